#!/usr/bin/env python3
"""Runs the Plexa program on the X display it is given (xvfb-run provides
one) with the box tool and the lights tool, and works with lights as a user
does: Do puts a lit box into the scene, the lights tool's button opens its
"Edit Lights" window, Delete drops the selected light, a double click puts
the 3D cursor on a corner of the box, Add puts a white light there, whose
cross shows in the view, and a drag in Edit Mode carries the light along,
changing the rendered box. Screenshots show each step."""

import argparse
import os
import sys
import time

sys.dont_write_bytecode = True  # no cache beside the sources
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                '..', '..', 'editor', 'testing'))
from end_to_end import find_picture, read_xpm  # noqa: E402
from end_to_end_session import (DO_FROM_PICTURE, Failed, Session, click, drag,  # noqa: E402
                                lit_bounds, region, run, settled, view_area, wait_until,
                                xdotool)

WHITE = b'\xff\xff\xff'

# The window's template is 278 x 162 dialog units; the centres of its
# Delete and Add buttons in those units.
DIALOG_UNITS = (278, 162)
DELETE_AT = (247, 150)
ADD_AT = (193, 150)


def white_pixels(rows):
    """The (x, y) of the pure white pixels of the rows."""
    found = set()
    for y, row in enumerate(rows):
        at = row.find(WHITE)
        while at >= 0:
            if at % 3 == 0:
                found.add((at // 3, y))
            at = row.find(WHITE, at + 1)
    return found


def bounds(points):
    xs = [x for x, _ in points]
    ys = [y for _, y in points]
    return (min(xs), min(ys), max(xs) + 1, max(ys) + 1) if points else None


def open_window(button, title, attempts=3):
    """Clicks the button until a window of that title shows (a click that
    comes while a menu is still closing only closes it)."""
    for _ in range(attempts):
        click(button)
        deadline = time.time() + 5
        while time.time() < deadline:
            found = run('xdotool', 'search', '--onlyvisible', '--name', title)
            if found:
                return found[0]
            time.sleep(0.1)
    raise Failed('no window named ' + title)


def window_geometry(window):
    values = dict(line.split('=') for line in run('xdotool', 'getwindowgeometry', '--shell',
                                                  window))
    return int(values['X']), int(values['Y']), int(values['WIDTH']), int(values['HEIGHT'])


def leftmost_lit(rows):
    """The leftmost non-black pixel, the picture of one of the box's corners."""
    best = None
    for y, row in enumerate(rows):
        stripped = row.lstrip(b'\0')
        if stripped:
            x = (len(row) - len(stripped)) // 3
            if best is None or x < best[0]:
                best = (x, y)
    return best


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--program', required=True)
    parser.add_argument('--plugins', required=True)
    parser.add_argument('--pictures', nargs=2, required=True,
                        help='the box tool and the lights tool palette button pictures')
    parser.add_argument('--screenshots', help='folder for the screenshots taken')
    args = parser.parse_args()
    args.tool = 'box_tool'
    args.tools = ['box_tool', 'lights']
    for name in ('box_tool', 'lights'):
        if not os.path.exists(os.path.join(args.plugins, name + '.so')):
            print('the plug-in %s.so is not built' % name)
            return 1
    with Session(args) as session:
        check, keep = session.check, session.keep
        frame = session.start()
        if frame is None:
            return session.result()
        box_picture, lights_picture = (read_xpm(p) for p in args.pictures)
        xdotool('key', 'alt+v')
        xdotool('key', 'v')
        screen = wait_until('the view is black and the palette shows both tools', lambda s: (
            view_area(s, frame) is not None and find_picture(s, box_picture) and
            find_picture(s, lights_picture)))
        area = view_area(screen, frame)
        box_button = find_picture(screen, box_picture)[0]
        lights_buttons = find_picture(screen, lights_picture)
        if not check(len(lights_buttons) == 1, 'the palette shows the lights tool\'s button'):
            return 1
        click((box_button[0] + 8, box_button[1] + 7))
        click((box_button[0] + DO_FROM_PICTURE[0], box_button[1] + DO_FROM_PICTURE[1]))
        wait_until('the box shows', lambda s: lit_bounds(region(s, area)))
        screen = settled(area)
        keep('lights_box', screen)
        corner = leftmost_lit(region(screen, area))
        check(corner is not None, 'Do adds a lit box, a corner at %s' % (corner,))

        # Edit Mode: the mouse moves the 3D cursor, and with it the light.
        xdotool('key', 'alt+v')
        xdotool('key', 'e')
        lx, ly = lights_buttons[0]
        dialog = open_window((lx + 8, ly + 7), '^Edit Lights$')
        width, height = window_geometry(dialog)[2:]
        # Out of the view's way, at the screen's bottom right.
        xdotool('windowmove', '--sync', dialog, 1280 - width - 4, 800 - height - 4)
        left, top = window_geometry(dialog)[:2]
        check(True, 'the lights tool opens its Edit Lights window, %dx%d' % (width, height))

        def press(at):
            click((left + at[0] * width // DIALOG_UNITS[0], top + at[1] * height // DIALOG_UNITS[1]))

        screen = settled(area)
        keep('lights_window', screen)
        press(DELETE_AT)  # light 0 goes; nothing is selected
        screen = settled(area)
        before = white_pixels(region(screen, area))

        # A double click takes the 3D cursor to the nearest corner of the box.
        xdotool('mousemove', area[0] + corner[0] + 2, area[1] + corner[1])
        xdotool('click', '--repeat', 2, '--delay', 80, 1)
        settled(area)
        press(ADD_AT)
        screen = wait_until('a white cross shows', lambda s: len(
            white_pixels(region(s, area)) - before) > 10)
        screen = settled(area)
        keep('lights_added', screen)
        added_rows = region(screen, area)
        cross = white_pixels(added_rows) - before
        cross_bounds = bounds(cross)
        check(len(cross) > 10 and abs(cross_bounds[0] - corner[0]) < 30 and
              abs(cross_bounds[1] - corner[1]) < 30,
              'Add draws the new light\'s white cross at the cursor on the box\'s corner: '
              '%d pixels in %s, corner %s' % (len(cross), cross_bounds, corner))

        # A drag in Edit Mode moves the cursor and the selected light.
        middle = ((area[0] + area[2]) // 2, (area[1] + area[3]) // 2)
        drag(middle, (middle[0] + 60, middle[1] + 30))
        screen = wait_until('the cross moves', lambda s: bounds(
            white_pixels(region(s, area)) - before) != cross_bounds)
        screen = settled(area)
        keep('lights_moved', screen)
        moved_rows = region(screen, area)
        moved = bounds(white_pixels(moved_rows) - before)
        check(moved is not None and moved != cross_bounds,
              'moving the mouse moves the cross from %s to %s' % (cross_bounds, moved))
        changed = sum(1 for a, b in zip(added_rows, moved_rows) for i in range(0, len(a), 3)
                      if a[i:i + 3] != b[i:i + 3] and b[i:i + 3] != WHITE and
                      a[i:i + 3] != WHITE)
        check(changed > 50, 'the moved light changes the rendered picture: %d pixels' % changed)
    return session.result()


if __name__ == '__main__':
    try:
        sys.exit(main())
    except Failed as failure:
        print('FAILED ' + str(failure))
        sys.exit(1)
