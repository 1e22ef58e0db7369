#!/usr/bin/env python3
"""Runs the Plexa program on the X display it is given (xvfb-run provides
one), builds a box with the box tool, switches the overlay on and prints the
view through the print dialog to a PDF file. The page, rasterised with
pdftoppm, must hold the whole view picture: as wide as the page allows, the
view's shape kept, the box's shades and the overlay's yellow in it."""

import os
import subprocess
import sys
import time

sys.dont_write_bytecode = True  # no cache beside the sources
from end_to_end import read_ppm  # noqa: E402
from end_to_end_session import (box_scene_script, region, run, settled, wait_until,  # noqa: E402
                                xdotool)

WHITE = (255, 255, 255)
YELLOW = (200, 200, 0)


def pixels_of(rows):
    return [tuple(row[i:i + 3]) for row in rows for i in range(0, len(row), 3)]


def shades(rows, least):
    """The colours other than black that cover at least `least` pixels."""
    counts = {}
    for p in pixels_of(rows):
        counts[p] = counts.get(p, 0) + 1
    return sorted(p for p, n in counts.items() if n >= least and p != (0, 0, 0))


def near(a, b, tolerance):
    return all(abs(x - y) <= tolerance for x, y in zip(a, b))


def page_bounds(page):
    """The bounding box (left, top, right, bottom) of the page's pixels that
    are not white; None for a blank page."""
    width, height, data = page
    rows = [data[y * width * 3:(y + 1) * width * 3] for y in range(height)]
    left, top, right, bottom = None, None, None, None
    for y, row in enumerate(rows):
        xs = [i // 3 for i in range(0, len(row), 3) if tuple(row[i:i + 3]) != WHITE]
        if not xs:
            continue
        left = xs[0] if left is None else min(left, xs[0])
        right = xs[-1] + 1 if right is None else max(right, xs[-1] + 1)
        top = y if top is None else top
        bottom = y + 1
    return None if left is None else (left, top, right, bottom)


def wait_for_file(path, timeout=20):
    """Waits until the file exists and its size has stopped changing."""
    deadline = time.time() + timeout
    size = -1
    while time.time() < deadline:
        if os.path.exists(path):
            now = os.path.getsize(path)
            if now > 0 and now == size:
                return True
            size = now
        time.sleep(0.2)
    return False


def print_to_pdf(session, area, button, screen):
    check, keep = session.check, session.keep
    xdotool('key', 'alt+v')
    xdotool('key', 'o')
    wait_until('the overlay shows', lambda s: YELLOW in pixels_of(region(s, area)))
    screen = settled(area)
    keep('print_view', screen)
    view = region(screen, area)
    view_size = (area[2] - area[0], area[3] - area[1])
    box_shades = [p for p in shades(view, 200) if p != YELLOW]
    check(len(box_shades) >= 2, 'the box shows in %d shades' % len(box_shades))

    xdotool('key', 'ctrl+p')
    dialog = run('xdotool', 'search', '--sync', '--onlyvisible', '--name', '^Print')
    if not check(bool(dialog), 'File Print shows the print dialog'):
        return
    xdotool('windowfocus', '--sync', dialog[0])
    xdotool('key', 'Return')  # its printer: a PDF file in the home folder
    pdf = os.path.join(session.home, 'print.pdf')
    if not check(wait_for_file(pdf), 'printing writes %s' % pdf):
        return
    # At 300 dots per inch each picture pixel becomes a block of more
    # than 4 page pixels, which poppler fills without blending; every
    # second page pixel then still meets every picture pixel.
    raster = subprocess.run(['pdftoppm', '-r', '300', '-singlefile', pdf],
                            capture_output=True, timeout=60)
    if not check(raster.returncode == 0, 'pdftoppm reads the page'):
        return
    halved = subprocess.run(['convert', 'ppm:-', '-sample', '50%', 'ppm:-'],
                            input=raster.stdout, capture_output=True, timeout=60)
    if not check(halved.returncode == 0, 'the page is sampled down'):
        return
    page = read_ppm(halved.stdout)
    keep('print_page', page)
    width, height, data = page
    bounds = page_bounds(page)
    if not check(bounds is not None, 'the page is not blank'):
        return
    printed = (bounds[2] - bounds[0], bounds[3] - bounds[1])
    check(printed[0] > width * 0.85,
          'the picture spans the page: %d of %d pixels' % (printed[0], width))
    shape = printed[0] / printed[1]
    want = view_size[0] / view_size[1]
    check(abs(shape / want - 1) < 0.03,
          'the picture keeps the view\'s shape: %.3f, the view %.3f' % (shape, want))
    rows = [data[y * width * 3 + bounds[0] * 3:y * width * 3 + bounds[2] * 3]
            for y in range(bounds[1], bounds[3])]
    on_page = set(pixels_of(rows))
    black = sum(1 for p in pixels_of(rows) if p == (0, 0, 0))
    check(black < printed[0] * printed[1] * 0.97, 'the picture is not all black')
    missing = [p for p in box_shades if not any(near(p, q, 2) for q in on_page)]
    check(not missing, 'the page holds the box\'s %d shades (missing %s)' % (
        len(box_shades), missing))
    # Enlarged onto the page, the overlay's lines cover more pixels, not fewer.
    yellow_view = sum(1 for p in pixels_of(view) if p == YELLOW)
    yellow_page = sum(1 for p in pixels_of(rows) if near(p, YELLOW, 2))
    check(yellow_page >= yellow_view > 0, 'the page holds the overlay\'s yellow: %d '
          'pixels, %d in the view' % (yellow_page, yellow_view))


if __name__ == '__main__':
    sys.exit(box_scene_script(__doc__, print_to_pdf))
