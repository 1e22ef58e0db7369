#!/usr/bin/env python3
"""Runs the Plexa program on the X display it is given (xvfb-run provides
one) with a fresh profile, and checks what a user sees at the first run: the
main window with its first scene, the About box, one tool palette button per
listed tool showing that tool's picture; then closes the About box and quits
through File > Exit, and expects a clean exit with the run recorded."""

import argparse
import os
import re
import struct
import subprocess
import sys
import tempfile
import time
import zlib


def read_xpm(path):
    text = open(path).read()
    strings = re.findall(r'"((?:[^"\\]|\\.)*)"', text)
    width, height, count, cpp = map(int, strings[0].split()[:4])
    colours = {}
    for line in strings[1:1 + count]:
        code, rest = line[:cpp], line[cpp:].split()
        value = rest[rest.index('c') + 1]
        colours[code] = None if value.lower() == 'none' else bytes(
            int(value[i:i + 2], 16) for i in (1, 3, 5))
    rows = []
    for line in strings[1 + count:1 + count + height]:
        rows.append([colours[line[i * cpp:(i + 1) * cpp]] for i in range(width)])
    return width, height, rows


def read_ppm(data):
    # P6 <w> <h> <max>\n<rgb bytes>; header fields separated by white space.
    fields, pos = [], 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        start = pos
        while not data[pos:pos + 1].isspace():
            pos += 1
        fields.append(data[start:pos])
    assert fields[0] == b'P6' and fields[3] == b'255', fields
    return int(fields[1]), int(fields[2]), data[pos + 1:]


def find_picture(screen, picture):
    """Top-left corners where the picture appears pixel for pixel."""
    sw, sh, pixels = screen
    pw, ph, rows = picture
    first = b''.join(rows[0])
    found = []
    for y in range(sh - ph + 1):
        line = pixels[y * sw * 3:(y + 1) * sw * 3]
        x = line.find(first)
        while x >= 0:
            if x % 3 == 0:
                px = x // 3
                if px + pw <= sw and all(
                        pixels[((y + r) * sw + px) * 3:((y + r) * sw + px + pw) * 3] ==
                        b''.join(rows[r]) for r in range(1, ph)):
                    found.append((px, y))
            x = line.find(first, x + 1)
    return found


def write_png(path, screen):
    width, height, pixels = screen
    raw = b''.join(b'\0' + pixels[y * width * 3:(y + 1) * width * 3] for y in range(height))

    def chunk(kind, data):
        return (struct.pack('>I', len(data)) + kind + data +
                struct.pack('>I', zlib.crc32(kind + data) & 0xffffffff))

    with open(path, 'wb') as f:
        f.write(b'\x89PNG\r\n\x1a\n' +
                chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 2, 0, 0, 0)) +
                chunk(b'IDAT', zlib.compress(raw)) + chunk(b'IEND', b''))


class Checks:
    """Prints each check as it is made and keeps the failed ones; keep()
    writes a screenshot into `folder` when one is given."""

    def __init__(self, folder=None):
        self.failures = []
        self.folder = folder

    def __call__(self, ok, what):
        print(('ok    ' if ok else 'FAILED ') + what, flush=True)
        if not ok:
            self.failures.append(what)
        return ok

    def keep(self, name, screen):
        if self.folder:
            os.makedirs(self.folder, exist_ok=True)
            write_png(os.path.join(self.folder, name + '.png'), screen)


def xdotool(*args):
    result = subprocess.run(['xdotool', *args], capture_output=True, text=True)
    return result.stdout.split() if result.returncode == 0 else []


def wait_for_window(title, timeout):
    deadline = time.time() + timeout
    while time.time() < deadline:
        windows = xdotool('search', '--onlyvisible', '--name', '^%s$' % re.escape(title))
        if windows:
            return windows[0]
        time.sleep(0.2)
    return None


def wait_gone(title, timeout):
    deadline = time.time() + timeout
    while time.time() < deadline:
        if not xdotool('search', '--onlyvisible', '--name', '^%s$' % re.escape(title)):
            return True
        time.sleep(0.2)
    return False


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--program', required=True)
    parser.add_argument('--plugins', required=True)
    parser.add_argument('--tools', nargs='*', default=[])
    parser.add_argument('--pictures', nargs='*', default=[])
    parser.add_argument('--screenshot')
    args = parser.parse_args()

    failures = []

    def check(ok, what):
        print(('ok    ' if ok else 'FAILED ') + what, flush=True)
        if not ok:
            failures.append(what)
        return ok

    for tool in args.tools:
        if not os.path.exists(os.path.join(args.plugins, tool + '.so')):
            print('the plug-in %s.so is not built' % tool)
            return 1

    with tempfile.TemporaryDirectory(prefix='plexa_e2e_') as home:
        env = dict(os.environ, XDG_CONFIG_HOME=home)
        env.pop('QT_QPA_PLATFORM', None)
        if args.tools:
            os.makedirs(os.path.join(home, 'Plexa'))
            with open(os.path.join(home, 'Plexa', 'Plexa.ini'), 'w') as f:
                f.write('[Tools]\n' + ''.join('%d=%s\n' % (i, t) for i, t in enumerate(args.tools)))
        log = open(os.path.join(home, 'plexa.log'), 'w+')
        program = subprocess.Popen([args.program], env=env, stdout=log, stderr=subprocess.STDOUT)
        try:
            main_window = wait_for_window('Plexa - Plexa1', 30)
            check(main_window is not None, 'the main window shows the first scene, Plexa1')
            about = wait_for_window('About PLEXA', 10)
            check(about is not None, 'the first run shows the About box')
            if main_window is None:
                return 1
            time.sleep(1.5)  # let every window finish painting

            shot = subprocess.run(['import', '-window', 'root', '-depth', '8', 'ppm:-'], capture_output=True)
            if not check(shot.returncode == 0, 'a screenshot of the display'):
                return 1
            screen = read_ppm(shot.stdout)
            if args.screenshot:
                write_png(args.screenshot, screen)
                print('screenshot: %s' % args.screenshot)
            buttons = 0
            for picture in args.pictures:
                found = find_picture(screen, read_xpm(picture))
                check(len(found) == 1, 'one palette button shows %s (found at %s)' % (
                    os.path.relpath(picture), found))
                buttons += len(found)
            check(buttons == len(args.tools), '%d palette buttons for %d tools' % (
                buttons, len(args.tools)))

            if about is not None:
                xdotool('windowfocus', '--sync', about)
                xdotool('key', 'Return')
                check(wait_gone('About PLEXA', 10), 'OK closes the About box')

            xdotool('windowfocus', '--sync', main_window)
            xdotool('key', 'alt+f')
            time.sleep(0.5)
            xdotool('key', 'x')
            try:
                status = program.wait(20)
            except subprocess.TimeoutExpired:
                status = None
            check(status == 0, 'File > Exit ends the program cleanly (exit status %s)' % status)
            with open(os.path.join(home, 'Plexa', 'Plexa.ini')) as f:
                profile = f.read()
            check(re.search(r'^First=0$', profile, re.M) is not None,
                  'the profile records the first run')
        finally:
            if program.poll() is None:
                program.kill()
                program.wait()
            log.seek(0)
            output = log.read()
            if failures and output:
                print('--- program output ---\n' + output)
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
