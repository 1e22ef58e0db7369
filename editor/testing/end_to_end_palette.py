#!/usr/bin/env python3
"""Runs the Plexa program twice on the X display it is given over one
profile and checks the surface palette as a user sees it. The profile holds
a red surface type, a textured one and a damaged record: the first run
shows the two as swatches, skips the damaged record with a note, and a click
on the red swatch makes the box tool build a red box; File > Exit rewrites
the profile's palette without the damaged key. The second run shows the same
swatches, pixel for pixel."""

import argparse
import os
import subprocess
import sys
import time

sys.dont_write_bytecode = True  # no cache beside the sources
from end_to_end import find_picture, read_xpm  # noqa: E402
from end_to_end_session import (Failed, Session, click, lit_bounds, region, run,  # noqa: E402
                                screenshot, view_area, wait_until, xdotool)

SWATCH = (80, 64)
WHITE = b'\xff\xff\xff'
# The surface type editor's short form lays its controls out at fixed places;
# measured from its top-left corner, the centres of these.
EDITOR_COLOUR = (68, 171)
EDITOR_TEXTURED = (303, 199)
EDITOR_FILE_NAME = (492, 252)
EDITOR_OK = (56, 348)
EDITOR_TO_PALETTE = (457, 348)
# The surface palette bar is docked at the main window's right edge, inside
# this many pixels of it.
DOCK_WIDTH = 260


def leaning(rows, component):
    """Pixels whose component (0 red, 1 green, 2 blue) is the strongest by a
    clear margin."""
    found = 0
    for row in rows:
        for i in range(0, len(row), 3):
            c = row[i:i + 3]
            if all(c[component] >= c[k] + 40 for k in range(3) if k != component):
                found += 1
    return found


def lit(rows):
    return sum(1 for row in rows for i in range(0, len(row), 3) if row[i:i + 3] != b'\0\0\0')


def swatches(screen, box):
    """The pictures of the released palette cells inside box (left, top,
    right, bottom), top to bottom and left to right, as screen rectangles.
    A released cell's frame starts with a white line along its top and down
    its left side, each 4 or 5 pixels longer than the picture, which sits 2
    pixels inside; white boxes of other sizes (the lists) are no cells."""
    width, _, pixels = screen

    def white(x, y):
        at = (y * width + x) * 3
        return pixels[at:at + 3] == WHITE

    found = []
    for y in range(box[1], box[3] - SWATCH[1] - 4):
        x = box[0]
        while x < box[2]:
            if not white(x, y):
                x += 1
                continue
            start = x
            while x < box[2] and white(x, y):
                x += 1
            # A top line of its own: the row above is not part of it.
            if (SWATCH[0] + 4 <= x - start <= SWATCH[0] + 5 and not white(start + 2, y - 1) and
                    all(white(start, y + k) for k in range(SWATCH[1] + 4))):
                found.append((start + 2, y + 2, start + 2 + SWATCH[0], y + 2 + SWATCH[1]))
    return found


def ini_values(path, section):
    """The keys and values of one section of the profile, quotes removed."""
    values, current = {}, None
    for line in open(path):
        line = line.rstrip('\n')
        if line.startswith('['):
            current = line.strip('[]')
        elif current == section and '=' in line:
            key, value = line.split('=', 1)
            if len(value) >= 2 and value[0] == '"' and value[-1] == '"':
                value = value[1:-1].replace('\\"', '"').replace('\\\\', '\\')
            values[key] = value
    return values


def arguments():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument('--program', required=True)
    parser.add_argument('--plugins', required=True)
    parser.add_argument('--tool', required=True, help='the box tool plug-in, without .so')
    parser.add_argument('--picture', required=True, help="the tool's palette button picture")
    parser.add_argument('--textures', required=True, help='the test data textures folder')
    parser.add_argument('--screenshots', help='folder for the screenshots taken')
    return parser.parse_args()


class PaletteRun:
    """The palette and the view of one run's main window."""

    def __init__(self, session, frame):
        self.session = session
        self.frame = frame
        self.area = None

    def palette_swatches(self, count, what):
        """Waits until count swatches show in the surface palette bar; the
        screenshot and the swatches."""
        frame = self.frame
        box = (frame[2] - DOCK_WIDTH, frame[1], frame[2], frame[3])
        found = []

        def shown(screen):
            found[:] = swatches(screen, box)
            return len(found) == count
        try:
            screen = wait_until(what, shown)
        except Failed:
            self.session.keep('no_swatches', screenshot())
            raise
        return screen, list(found)

    def view_mode(self):
        """View Mode, whose view is black without the overlay; the view's
        area."""
        xdotool('key', 'alt+v')
        xdotool('key', 'v')
        frame = self.frame
        screen = wait_until('the view is black', lambda s: (
            view_area(s, frame) is not None and
            lit_bounds(region(s, view_area(s, frame))) is None))
        self.area = view_area(screen, frame)
        return self.area


def window_box(window):
    """A window's (left, top, right, bottom) on the screen."""
    values = dict(line.split('=') for line in run_tool('getwindowgeometry', '--shell', window))
    return (int(values['X']), int(values['Y']), int(values['X']) + int(values['WIDTH']),
            int(values['Y']) + int(values['HEIGHT']))


def run_tool(*args):
    found = run('xdotool', *args)
    if not found:
        raise Failed('xdotool %s' % ' '.join(args))
    return found


def keys(*names):
    for name in names:
        xdotool('key', name)
        time.sleep(0.1)


def make_surface(session, texture):
    """Scene > Surfaces; the new-surface cell; the colour #00c000 in the
    colour chooser; the texture file typed in and Textured checked;
    "-> Palette"; OK. False when the dialog does not show."""
    check, keep = session.check, session.keep
    xdotool('windowfocus', '--sync', session.window)
    keys('alt+s', 's')
    found = run('xdotool', 'search', '--sync', '--onlyvisible', '--name', '^Surface Type Editor$')
    if not check(bool(found), 'Scene > Surfaces opens the surface type editor'):
        return False
    dialog = window_box(found[0])
    print('the surface type editor at %s' % (dialog,))
    screen = wait_until('the strip shows its cells', lambda s: len(swatches(s, dialog)) == 3)
    cells = swatches(screen, dialog)
    keep('editor_opened', screen)
    new_cell = cells[-1]
    click(((new_cell[0] + new_cell[2]) // 2, (new_cell[1] + new_cell[3]) // 2))
    # Released cells: the two saved surface types; the new one is pressed.
    wait_until('the new surface type is made',
               lambda s: len(swatches(s, dialog)) == 3 and swatches(s, dialog)[2] != new_cell)

    at = (lambda offset: (dialog[0] + offset[0], dialog[1] + offset[1]))
    click(at(EDITOR_COLOUR))
    chooser = run('xdotool', 'search', '--sync', '--onlyvisible', '--name', '^Select Colou?r$')
    if not check(bool(chooser), '"Colour..." opens the colour chooser'):
        return False
    keys('alt+h', 'ctrl+a')
    xdotool('type', '#00c000')
    keys('Return')
    time.sleep(0.5)
    # Each field applies as it loses the focus.
    click(at(EDITOR_FILE_NAME))
    keys('ctrl+a')
    xdotool('type', texture)
    click(at(EDITOR_TEXTURED))
    time.sleep(0.5)
    click(at(EDITOR_TO_PALETTE))
    screen = screenshot()
    keep('editor_filled', screen)
    click(at(EDITOR_OK))
    gone = subprocess.run(['xdotool', 'search', '--onlyvisible', '--name',
                           '^Surface Type Editor$'], capture_output=True).returncode != 0
    deadline = time.time() + 10
    while not gone and time.time() < deadline:
        time.sleep(0.2)
        gone = subprocess.run(['xdotool', 'search', '--onlyvisible', '--name',
                               '^Surface Type Editor$'], capture_output=True).returncode != 0
    return check(gone, 'OK closes the surface type editor')


def main():
    args = arguments()
    texture = os.path.join(os.path.abspath(args.textures), 'm_rifl.bmp')
    red = '255, 0, 0, 0, 0, 1.000000, 0.000000, 1.000000, 1.000000, 0, 0, 0, 0, 0.000000'
    # Placed at the preview's scale of a 256-pixel texture: 180 / 256.
    textured = ('255, 255, 255, 1, 0, 1.000000, 0.000000, 0.703125, 0.703125, 0, 0, 0, 0, '
                '0.000000, ' + texture)
    palette = '[Palette]\n0="%s"\n1="%s"\n2="12, 34, not a record"\n' % (red, textured)
    picture = read_xpm(args.picture)
    with Session(args) as session:
        check, keep = session.check, session.keep
        first_swatches = None
        frame = session.start(more_profile=palette)
        if frame is not None:
            run = PaletteRun(session, frame)
            screen, shown = run.palette_swatches(2, 'two swatches show in the surface palette')
            keep('first_run', screen)
            check(True, 'the surface palette shows two swatches at %s' % shown)
            reds = [leaning(region(screen, s), 0) for s in shown]
            check(reds[1] > 500 and reds[0] < reds[1] // 4,
                  'the second swatch is the red surface type, the first the textured one '
                  '(red pixels %s)' % reds)
            check('[Palette] 2: ' in session.output() and 'skipped' in session.output(),
                  'the damaged record is skipped with a note on standard error')
            if make_surface(session, texture):
                screen, shown = run.palette_swatches(3, 'the new swatch shows in the palette')
                keep('new_swatch', screen)
                green = leaning(region(screen, shown[2]), 1)
                check(green > 200, 'the new swatch at the end of the palette is the green '
                      'textured surface (%d green pixels)' % green)
            first_swatches = [region(screen, s) for s in shown]

            # The red swatch is not the engine's first surface type, so a red
            # box shows that the click reached the tool.
            click(((shown[1][0] + shown[1][2]) // 2, (shown[1][1] + shown[1][3]) // 2))
            area = run.view_mode()
            screen = wait_until('the palette shows the box tool',
                                lambda s: find_picture(s, picture))
            built = session.box_with_tool(screen, area)
            if built is not None:
                keep('red_box', built[2])
                rows = region(built[2], area)
                check(leaning(rows, 0) > 0.9 * lit(rows) > 100,
                      'after the click on the red swatch, Do builds a red box (%d of %d lit '
                      'pixels red)' % (leaning(rows, 0), lit(rows)))
            status = session.quit(unsaved=True)
            check(status == 0, 'File > Exit, not saving the box, ends the program cleanly '
                  '(status %s)' % status)
            saved = ini_values(session.profile_path(), 'Palette')
            made = saved.get('0', '')
            check(made.startswith('0, 192, 0, 1, ') and made.endswith(', ' + texture),
                  'the new surface type is saved first, green and textured: %s' % made)
            check(sorted(saved) == ['0', '1', '2'] and saved.get('1') == red and
                  saved.get('2') == textured,
                  'the saved records follow it in their order, and the damaged key is gone: '
                  '%s' % saved)

        frame = session.start(keep_profile=True)
        if frame is not None and first_swatches is not None:
            run = PaletteRun(session, frame)
            screen, shown = run.palette_swatches(len(first_swatches),
                                                 'the swatches show again')
            keep('second_run', screen)
            check([region(screen, s) for s in shown] == first_swatches,
                  'the second run shows the same swatches, pixel for pixel')
            status = session.quit()
            check(status == 0, 'File > Exit ends the second run cleanly (status %s)' % status)
    return session.result()


if __name__ == '__main__':
    sys.exit(main())
