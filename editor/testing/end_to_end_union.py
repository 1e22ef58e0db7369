#!/usr/bin/env python3
"""Runs the Plexa program on the X display it is given (xvfb-run provides
one) with a fresh profile naming the box tool and the union and
intersection tools, and combines two objects as a user does: the palette
shows the three buttons; the box tool's Do, twice, makes two overlapping
boxes; a selection rectangle and Select take both; the union tool's Do
makes one object of them, drawn with its own edges in the overlay and
rendered as the two boxes were, and Edit Undo (Ctrl+Z) brings the two boxes
back. Screenshots show each step."""

import argparse
import os
import sys
import time

sys.dont_write_bytecode = True  # no cache beside the sources
from end_to_end import find_picture, read_xpm  # noqa: E402
from end_to_end_selection import RED, YELLOW  # noqa: E402
from end_to_end_session import (DO_FROM_PICTURE, SELECT_FROM_PICTURE, Session,  # noqa: E402
                                click, count, drag, lit_bounds, region, settled, view_area,
                                wait_until, xdotool)


def arguments():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument('--program', required=True)
    parser.add_argument('--plugins', required=True)
    parser.add_argument('--tools', nargs=3, required=True,
                        help='the box, union and intersection plug-ins, without .so')
    parser.add_argument('--pictures', nargs=3, required=True,
                        help="the three tools' palette button pictures")
    parser.add_argument('--screenshots', help='folder for the screenshots taken')
    args = parser.parse_args()
    args.tool, args.picture = args.tools[0], args.pictures[0]
    return args


def differing(a, b):
    return sum(1 for x, y in zip(a, b) for i in range(0, len(x), 3) if x[i:i + 3] != y[i:i + 3])


def main():
    with Session(arguments()) as session:
        args = session.args
        check, keep = session.check, session.keep
        frame = session.start()
        if frame is None:
            return session.result()
        for tool in args.tools[1:]:
            if not check(os.path.exists(os.path.join(args.plugins, tool + '.so')),
                         'the plug-in %s.so is built' % tool):
                return session.result()
        pictures = [read_xpm(path) for path in args.pictures]
        xdotool('key', 'alt+v')
        xdotool('key', 'v')
        screen = wait_until('the palette shows the tools', lambda s: (
            view_area(s, frame) is not None and all(find_picture(s, p) for p in pictures)))
        area = view_area(screen, frame)
        keep('palette', screen)
        buttons = [find_picture(screen, p) for p in pictures]
        if not check(all(len(b) == 1 for b in buttons),
                     'the palette shows one button each for box, union and conjoin (%s)' %
                     buttons):
            return session.result()
        box_button, union_button, _ = (b[0] for b in buttons)
        do = (box_button[0] + DO_FROM_PICTURE[0], box_button[1] + DO_FROM_PICTURE[1])
        select = (box_button[0] + SELECT_FROM_PICTURE[0], box_button[1] + SELECT_FROM_PICTURE[1])

        # Two boxes, the second overlapping the first by half.
        click((box_button[0] + 8, box_button[1] + 7))
        click(do)
        screen = wait_until('the first box shows', lambda s: lit_bounds(region(s, area)))
        one = lit_bounds(region(settled(area), area))
        click(do)
        screen = wait_until('the second box shows',
                            lambda s: lit_bounds(region(s, area)) != one)
        screen = settled(area)
        keep('two_boxes', screen)
        two_rows = region(screen, area)
        two = lit_bounds(two_rows)
        check(two is not None and one is not None and
              (two[2] - two[0]) * (two[3] - two[1]) > (one[2] - one[0]) * (one[3] - one[1]),
              'the second Do adds an overlapping box: %s, then %s' % (one, two))
        if two is None:
            return session.result()

        # Selection Mode, a rectangle round both, Select.
        xdotool('key', 'alt+v')
        xdotool('key', 'l', 'l', 'Return')
        wait_until('the overlay shows', lambda s: count(region(s, area), YELLOW) > 100)
        outlined = region(settled(area), area)
        margin = 12
        corner = (max(area[0] + two[0] - margin, area[0] + 1),
                  max(area[1] + two[1] - margin, area[1] + 1))
        opposite = (min(area[0] + two[2] + margin, area[2] - 2),
                    min(area[1] + two[3] + margin, area[3] - 2))
        drag(corner, opposite)
        settled(area)
        click(select)
        screen = wait_until('red shows', lambda s: count(region(s, area), RED) > 0)
        screen = settled(area)
        keep('selected', screen)
        selected_rows = region(screen, area)
        check(count(selected_rows, RED) > 40,
              'Select marks both boxes red (%d pixels)' % count(selected_rows, RED))

        # The union tool's Do: one object, unselected, where the two were.
        click((union_button[0] + 8, union_button[1] + 7))
        click(do)
        screen = wait_until('the union shows', lambda s: count(region(s, area), RED) == 0)
        screen = settled(area)
        keep('union', screen)
        union_rows = region(screen, area)
        changed = differing(union_rows, outlined)
        check(changed > 20, 'the union draws other edges than the two boxes did '
              '(%d pixels differ)' % changed)
        check(count(union_rows, YELLOW) > 100, 'the union is drawn in the overlay')

        # View Mode renders it without the overlay.
        xdotool('key', 'alt+v')
        xdotool('key', 'v')
        screen = wait_until('the overlay goes', lambda s: count(region(s, area), YELLOW) == 0)
        screen = settled(area)
        keep('union_rendered', screen)
        rendered = region(screen, area)
        shades = len({row[i:i + 3] for row in rendered for i in range(0, len(row), 3)})
        check(lit_bounds(rendered) is not None and shades > 3,
              'the union renders lit, in %d shades' % shades)
        # From outside, the union of two solids looks like the two of them.
        alike = differing(rendered, two_rows)
        check(alike <= 10, 'the rendered union looks like the two boxes did '
              '(%d pixels differ)' % alike)

        # Undo brings the two boxes back, as they were rendered. Seen from
        # outside they look as the union did, so the view need not change:
        # it settles once the undone scene is drawn.
        xdotool('key', 'ctrl+z')
        time.sleep(0.5)
        screen = settled(area)
        keep('undone', screen)
        undone = region(screen, area)
        back = differing(undone, two_rows)
        check(back <= 10, 'after Undo the view shows the two boxes again (%d pixels differ)' %
              back)
    return session.result()


if __name__ == '__main__':
    sys.exit(main())
