#!/usr/bin/env python3
"""Runs the Plexa program on the X display it is given (xvfb-run provides
one) and works in its first scene view as a user does: picks the box tool in
the tool palette and presses Do, orbits the view with the mouse in View
Mode, drags a selection rectangle around the box in Selection Mode and
presses Select. Screenshots show the lit box, the turned view and the
selected vertices in the overlay's red."""

import argparse
import contextlib
import os
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # no cache beside the sources
from end_to_end import find_picture, read_ppm, read_xpm, write_png  # noqa: E402

RED = b'\xff\x00\x00'
YELLOW = b'\xc8\xc8\x00'

# The control bar lays its controls out at fixed places; measured from the
# top-left pixel of the tool palette's first button picture, the centres of
# its "Do" and "Select" buttons.
DO_FROM_PICTURE = (92, 195)
SELECT_FROM_PICTURE = (157, 195)


class Failed(Exception):
    pass


def run(*args):
    result = subprocess.run(args, capture_output=True, text=True, timeout=30)
    return result.stdout.split() if result.returncode == 0 else None


def xdotool(*args):
    if run('xdotool', *map(str, args)) is None:
        raise Failed('xdotool %s' % ' '.join(map(str, args)))


def screenshot():
    shot = subprocess.run(['import', '-window', 'root', '-depth', '8', 'ppm:-'],
                          capture_output=True, timeout=30)
    if shot.returncode != 0:
        raise Failed('no screenshot of the display')
    return read_ppm(shot.stdout)


def region(screen, box):
    """The rows of one screen rectangle (left, top, right, bottom), RGB bytes."""
    width, _, pixels = screen
    left, top, right, bottom = box
    return [pixels[(y * width + left) * 3:(y * width + right) * 3] for y in range(top, bottom)]


def count(rows, colour):
    found = 0
    for row in rows:
        at = row.find(colour)
        while at >= 0:
            if at % 3 == 0:
                found += 1
            at = row.find(colour, at + 1)
    return found


def lit_bounds(rows):
    """The bounding box (left, top, right, bottom) of the non-black pixels,
    relative to the rows' own corner; None when all are black."""
    left, top, right, bottom = None, None, None, None
    for y, row in enumerate(rows):
        stripped = row.lstrip(b'\0')
        if not stripped:
            continue
        first = (len(row) - len(stripped)) // 3
        last = (len(row.rstrip(b'\0')) + 2) // 3
        left = first if left is None else min(left, first)
        right = last if right is None else max(right, last)
        top = y if top is None else top
        bottom = y + 1
    return None if left is None else (left, top, right, bottom)


def view_area(screen, frame):
    """The view's client area: the black rectangle inside the main window,
    found as the extent of its long black runs (the toolbar's pictures have
    only short ones)."""
    left, top = frame[0], frame[1]
    black = b'\0' * 3 * 100
    found = None
    for y, row in enumerate(region(screen, frame)):
        at = row.find(black)
        while at >= 0 and at % 3 != 0:
            at = row.find(black, at + 1)
        if at < 0:
            continue
        start_x = left + at // 3
        run_end = at
        while run_end < len(row) and row[run_end:run_end + 3] == b'\0\0\0':
            run_end += 3
        end_x = left + run_end // 3
        y_abs = top + y
        if found is None:
            found = [start_x, y_abs, end_x, y_abs + 1]
        else:
            found = [min(found[0], start_x), found[1], max(found[2], end_x), y_abs + 1]
    return tuple(found) if found else None


def wait_until(what, condition, timeout=15):
    """Screenshots until condition(screen) holds; the last one."""
    deadline = time.time() + timeout
    while True:
        screen = screenshot()
        if condition(screen):
            return screen
        if time.time() > deadline:
            raise Failed('timed out waiting until ' + what)
        time.sleep(0.05)


def settled(area, timeout=15):
    """The first screenshot whose view area equals the one before it."""
    previous = None
    deadline = time.time() + timeout
    while True:
        screen = screenshot()
        rows = region(screen, area)
        if rows == previous:
            return screen
        if time.time() > deadline:
            raise Failed('the view kept changing')
        previous = rows


def drag(start, end, steps=12):
    xdotool('mousemove', *start)
    xdotool('mousedown', 1)
    for i in range(1, steps + 1):
        xdotool('mousemove', start[0] + (end[0] - start[0]) * i // steps,
                start[1] + (end[1] - start[1]) * i // steps)
    xdotool('mouseup', 1)


def click(at):
    xdotool('mousemove', *at)
    xdotool('click', 1)


def find_window(title):
    found = run('xdotool', 'search', '--sync', '--onlyvisible', '--name', title)
    if not found:
        raise Failed('no window named ' + title)
    return found[0]


def main_window_frame():
    """The main window, showing the first scene, focused; its screen
    rectangle (left, top, right, bottom)."""
    window = find_window('^Plexa - Plexa1$')
    xdotool('windowfocus', '--sync', window)
    geometry = run('xdotool', 'getwindowgeometry', '--shell', window)
    values = dict(line.split('=') for line in geometry)
    return (int(values['X']), int(values['Y']), int(values['X']) + int(values['WIDTH']),
            int(values['Y']) + int(values['HEIGHT']))


def box_tool_arguments():
    """The command line of the scripts that drive the box tool; None, after
    saying why, when the plug-in is not built."""
    parser = argparse.ArgumentParser()
    parser.add_argument('--program', required=True)
    parser.add_argument('--plugins', required=True)
    parser.add_argument('--tool', required=True, help='the box tool plug-in, without .so')
    parser.add_argument('--picture', required=True, help="the tool's palette button picture")
    parser.add_argument('--screenshots', help='folder for the screenshots taken')
    args = parser.parse_args()
    if not os.path.exists(os.path.join(args.plugins, args.tool + '.so')):
        print('the plug-in %s.so is not built' % args.tool)
        return None
    return args


class Report:
    """The checks' lines as they pass or fail, and the screenshots kept."""

    def __init__(self, screenshots):
        self.failures = []
        self.screenshots = screenshots

    def check(self, ok, what):
        print(('ok    ' if ok else 'FAILED ') + what, flush=True)
        if not ok:
            self.failures.append(what)
        return ok

    def keep(self, name, screen):
        if self.screenshots:
            os.makedirs(self.screenshots, exist_ok=True)
            path = os.path.join(self.screenshots, name + '.png')
            write_png(path, screen)
            print('screenshot: %s' % path)


@contextlib.contextmanager
def box_tool_program(args, report):
    """The program with a fresh profile that lists only the box tool (or
    args.tools) and is
    past its first run (no About box over the view). A Failed raised inside
    is a failed check; the program's output is shown when any check failed."""
    with tempfile.TemporaryDirectory(prefix='plexa_e2e_') as home:
        env = dict(os.environ, XDG_CONFIG_HOME=home)
        env.pop('QT_QPA_PLATFORM', None)
        os.makedirs(os.path.join(home, 'Plexa'))
        # Scripts with several tools give their list as args.tools.
        tools = getattr(args, 'tools', None) or [args.tool]
        with open(os.path.join(home, 'Plexa', 'Plexa.ini'), 'w') as f:
            f.write('[Run]\nFirst=0\n[Tools]\n' +
                    ''.join('%d=%s\n' % (i, tool) for i, tool in enumerate(tools)))
        log = open(os.path.join(home, 'plexa.log'), 'w+')
        program = subprocess.Popen([args.program], env=env, stdout=log, stderr=subprocess.STDOUT)
        try:
            yield
        except Failed as failure:
            report.check(False, str(failure))
        finally:
            if program.poll() is None:
                program.kill()
                program.wait()
            log.seek(0)
            output = log.read()
            if report.failures and output:
                print('--- program output ---\n' + output)


def main():
    args = box_tool_arguments()
    if args is None:
        return 1
    report = Report(args.screenshots)
    check, keep = report.check, report.keep
    with box_tool_program(args, report):
        frame = main_window_frame()
        check(True, 'the main window shows the first scene, Plexa1')

        # View Mode switches the overlay off: the view is black until the
        # box comes.
        picture = read_xpm(args.picture)
        xdotool('key', 'alt+v')
        xdotool('key', 'v')
        screen = wait_until('the view is black and the palette shows the tool', lambda s: (
            view_area(s, frame) is not None and find_picture(s, picture) and
            lit_bounds(region(s, view_area(s, frame))) is None))
        area = view_area(screen, frame)
        check(area[2] - area[0] > 200 and area[3] - area[1] > 150,
              'the view is a black area of %dx%d at %d,%d' % (
                  area[2] - area[0], area[3] - area[1], area[0], area[1]))
        buttons = find_picture(screen, picture)
        if not check(len(buttons) == 1, 'one palette button shows the box tool (at %s)' %
                     buttons):
            return 1
        bx, by = buttons[0]

        click((bx + 8, by + 7))
        click((bx + DO_FROM_PICTURE[0], by + DO_FROM_PICTURE[1]))
        screen = wait_until('the box shows', lambda s: lit_bounds(region(s, area)))
        screen = settled(area)
        keep('box', screen)
        before = region(screen, area)
        box = lit_bounds(before)
        check(box is not None and box[2] - box[0] > 20 and box[3] - box[1] > 20,
              'Do adds a lit box, %s in the view' % (box,))
        shades = len({row[i:i + 3] for row in before for i in range(0, len(row), 3)})
        check(shades > 3, 'the box shows its faces in %d shades' % shades)

        # Orbit: a drag to the left turns the camera around the box.
        middle = ((area[0] + area[2]) // 2, (area[1] + area[3]) // 2)
        drag(middle, (middle[0] - 45, middle[1] - 6))
        screen = wait_until('the orbit shows', lambda s: region(s, area) != before)
        screen = settled(area)
        keep('orbited', screen)
        after = region(screen, area)
        changed = sum(1 for a, b in zip(before, after) for i in range(0, len(a), 3)
                      if a[i:i + 3] != b[i:i + 3])
        box = lit_bounds(after)
        check(box is not None and changed > 200,
              'orbiting turns the view: %d pixels changed, the box at %s' % (changed, box))
        if box is None:
            return 1
        margin = 12
        check(box[0] >= margin and box[1] >= margin and box[2] <= area[2] - area[0] - margin and
              box[3] <= area[3] - area[1] - margin,
              'the whole box stays in view, so a rectangle can hold all its corners')
        check(count(after, RED) == 0, 'nothing is red before the selection')

        # Selection Mode switches the overlay on; the rectangle goes round
        # the box's picture and with it round every corner vertex.
        # "l" names both Grid Lines and Selection Mode in the View menu:
        # the second press reaches Selection Mode, Return chooses it.
        xdotool('key', 'alt+v')
        xdotool('key', 'l', 'l', 'Return')
        wait_until('the overlay shows', lambda s: count(region(s, area), YELLOW) > 100)
        corner = (max(area[0] + box[0] - margin, area[0] + 1),
                  max(area[1] + box[1] - margin, area[1] + 1))
        opposite = (min(area[0] + box[2] + margin, area[2] - 2),
                    min(area[1] + box[3] + margin, area[3] - 2))
        drag(corner, opposite)
        settled(area)
        click((bx + SELECT_FROM_PICTURE[0], by + SELECT_FROM_PICTURE[1]))
        screen = wait_until('red shows', lambda s: count(region(s, area), RED) > 0)
        screen = settled(area)
        keep('selected', screen)
        rows = region(screen, area)
        red = count(rows, RED)
        inside = count([row[(corner[0] - area[0]) * 3:(opposite[0] - area[0]) * 3]
                        for row in rows[corner[1] - area[1]:opposite[1] - area[1]]], RED)
        check(red > 20, 'Select draws the selected items in red (%d pixels)' % red)
        check(inside == red, 'the red lies inside the selection rectangle (%d of %d)' % (
            inside, red))
        # Corners of the box lie in every quarter of its picture.
        half = ((box[0] + box[2]) // 2, (box[1] + box[3]) // 2)
        quarters = [count([row[x0 * 3:x1 * 3] for row in rows[y0:y1]], RED)
                    for x0, x1 in ((box[0], half[0]), (half[0], box[2]))
                    for y0, y1 in ((box[1], half[1]), (half[1], box[3]))]
        check(min(quarters) > 0, 'red in every quarter of the box (%s)' % quarters)
    return 1 if report.failures else 0

if __name__ == '__main__':
    sys.exit(main())
