#!/usr/bin/env python3
"""Writes the BMP fixtures made for this project and prints their facts.

Each image is a formula of (x, y) from the top-left corner, so the facts the
tests check (size, SHA-256 of the RGB8 pixels top row first, sample pixels)
come from the formula, not from any reader. Run from this folder:

    python3 make_bitmaps.py

The files come out byte for byte the same on every run.
"""

import hashlib
import struct


def palette_colour(i):
    # Distinct channels, so a swapped or misindexed palette shows.
    return (i, 255 - i, (37 * i) % 256)


def header(width, height, bits, compression, palette_size, pixel_bytes):
    offset = 14 + 40 + 4 * palette_size
    file_header = b"BM" + struct.pack("<IHHI", offset + pixel_bytes, 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, compression, pixel_bytes,
                       2835, 2835, palette_size, 0)
    palette = b"".join(bytes((b, g, r, 0)) for r, g, b in map(palette_colour, range(palette_size)))
    return file_header + info + palette


def bottom_up_rows(width, height, row_bytes):
    stride = (len(row_bytes(0)) + 3) // 4 * 4
    out = b""
    for y in reversed(range(height)):
        row = row_bytes(y)
        out += row + bytes(stride - len(row))
    return out


def padded_rows_24():
    # 23 pixels of 3 bytes are 69, so every row carries 3 bytes of padding.
    width, height = 23, 11

    def rgb(x, y):
        return (10 * x + 5, 20 * y + 3, (7 * x * y) % 256)

    pixels = bottom_up_rows(
        width, height,
        lambda y: b"".join(bytes(reversed(rgb(x, y))) for x in range(width)))
    return width, height, 24, header(width, height, 24, 0, 0, len(pixels)) + pixels, rgb


def palette_8():
    # 16 wide: rows need no padding, so no byte of the file may go.
    width, height = 16, 12

    def index(x, y):
        return x + 16 * y

    pixels = bottom_up_rows(width, height,
                            lambda y: bytes(index(x, y) for x in range(width)))
    data = header(width, height, 8, 0, 256, len(pixels)) + pixels
    return width, height, 8, data, lambda x, y: palette_colour(index(x, y))


def rle8_runs():
    # Each row: a run, a ramp that no run fits (a literal, odd or even
    # length), and a closing run; rows end with 0 0, the image with 0 1.
    width, height = 40, 24

    def index(x, y):
        lead = 3 + y
        ramp = 5 + y % 4
        if x < lead:
            return 7 * y
        if x < lead + ramp:
            return (11 * x + 3 * y) % 256
        return 200 + y

    def encode(row):
        out = b""
        x = 0
        while x < len(row):
            run = 1
            while x + run < len(row) and row[x + run] == row[x] and run < 255:
                run += 1
            if run >= 3 or len(row) - x < 3:
                out += bytes((run, row[x]))
                x += run
                continue
            end = x
            while end < len(row) and end - x < 255 and not (
                    end + 2 < len(row) and row[end] == row[end + 1] == row[end + 2]):
                end += 1
            if end - x < 3:
                out += bytes((1, row[x]))
                x += 1
                continue
            literal = bytes(row[x:end])
            out += bytes((0, len(literal))) + literal + bytes(len(literal) % 2)
            x = end
        return out + bytes((0, 0))

    pixels = b"".join(encode([index(x, y) for x in range(width)])
                      for y in reversed(range(height))) + bytes((0, 1))
    data = header(width, height, 8, 1, 256, len(pixels)) + pixels
    return width, height, 8, data, lambda x, y: palette_colour(index(x, y))


def main():
    for name, make in (("padded_rows_24.bmp", padded_rows_24), ("palette_8.bmp", palette_8),
                       ("rle8_runs.bmp", rle8_runs)):
        width, height, bits, data, rgb = make()
        with open(name, "wb") as f:
            f.write(data)
        decoded = b"".join(bytes(rgb(x, y)) for y in range(height) for x in range(width))
        corners = [(0, 0), (width // 2, height // 2), (width - 1, height - 1)]
        print(name, f"{width} x {height}, {bits} bits, {len(data)} bytes")
        print("  rgb sha256", hashlib.sha256(decoded).hexdigest())
        print("  samples", ", ".join(f"({x},{y}) {list(rgb(x, y))}" for x, y in corners))


if __name__ == "__main__":
    main()
