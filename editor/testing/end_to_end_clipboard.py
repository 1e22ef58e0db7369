#!/usr/bin/env python3
"""Runs the Plexa program on the X display it is given (xvfb-run provides
one) and moves an object from one scene into another as a user does: the
box tool's Do puts a box into the first scene, a selection rectangle and
Select take all of it, Edit Copy (Ctrl+C) keeps it, File New opens a second
scene and Edit Paste (Ctrl+V) puts the box there, where it shows at the
same place in the second scene's view; Edit Undo (Ctrl+Z) takes it away
again. Screenshots show each step."""

import sys

sys.dont_write_bytecode = True  # no cache beside the sources
from end_to_end import find_picture, read_xpm  # noqa: E402
from end_to_end_selection import RED, YELLOW  # noqa: E402
from end_to_end_session import (DO_FROM_PICTURE, SELECT_FROM_PICTURE, Failed, Session,  # noqa: E402
                                arguments, click, count, drag, find_window, lit_bounds, region,
                                settled, view_area, wait_until, xdotool)


def main():
    with Session(arguments(__doc__)) as session:
        args = session.args
        check, keep = session.check, session.keep
        frame = session.start()
        if frame is None:
            return session.result()

        # Both scenes side by side (Window Tile), the views about one size
        # (the tiling rounds), so one camera shows a box about alike. Both
        # in View Mode (no overlay), so each view is found as a black area:
        # the first from the left, the second to the right of it.
        def all_black(s):
            """Every view in the frame shows black: none draws an overlay."""
            area = view_area(s, frame)
            return area is not None and lit_bounds(region(s, area)) is None

        def tiled(s):
            """The two views side by side, both black: the first found from
            the left, the second to the right of it."""
            first = view_area(s, frame)
            second = first and view_area(s, (first[2] + 1, frame[1], frame[2], frame[3]))
            if not second or lit_bounds(region(s, first)) or lit_bounds(region(s, second)):
                return None
            return [first, second]

        def view_mode(what, condition):
            """View Mode for the active view, asked again when a slow
            program lost the keys while its menu opened."""
            for attempt in range(3):
                xdotool('key', 'alt+v')
                xdotool('key', 'v')
                try:
                    return wait_until(what, condition, timeout=10 + 10 * attempt)
                except Failed:
                    if attempt == 2:
                        raise
                    xdotool('key', 'Escape')

        view_mode('Plexa1 in View Mode', all_black)
        xdotool('key', 'ctrl+n')
        find_window('^Plexa - Plexa2$')
        check(True, 'File New opens Plexa2')
        xdotool('key', 'alt+w')
        xdotool('key', 't')
        picture = read_xpm(args.picture)
        screen = view_mode('two views side by side, both in View Mode', tiled)
        areas = tiled(screen)
        both = (areas[0][0], areas[0][1], areas[1][2], areas[1][3])
        screen = settled(both)
        keep('tiled', screen)
        areas = tiled(screen) or areas
        if not check(None not in areas and areas[0][1] == areas[1][1] and
                     abs((areas[0][2] - areas[0][0]) - (areas[1][2] - areas[1][0])) <= 4 and
                     areas[0][3] - areas[0][1] == areas[1][3] - areas[1][1],
                     'Tile shows the two views side by side (%s)' % areas):
            return 1

        def activate(view):
            """A click on the child window's title bar makes its scene
            the active one, then View Mode (no overlay)."""
            click(((view[0] + view[2]) // 2, view[1] - 10))
            xdotool('key', 'alt+v')
            xdotool('key', 'v')

        def title_blue(view):
            """How blue the child window's title bar is: the active
            child's is the highlight colour."""
            width, _, pixels = screen
            at = (((view[1] - 10) * width) + (view[0] + view[2]) // 2) * 3
            return pixels[at + 2] - pixels[at]

        # Plexa2, the scene File New made, is the active child.
        second_area, first_area = sorted(areas, key=title_blue, reverse=True)
        check(title_blue(second_area) > title_blue(first_area) + 40,
              'the active child (Plexa2) shows a highlighted title bar')
        activate(first_area)
        screen = wait_until('the palette shows the tool', lambda s: find_picture(s, picture))
        buttons = find_picture(screen, picture)
        if not check(len(buttons) == 1, 'one palette button shows the box tool'):
            return 1
        bx, by = buttons[0]
        click((bx + 8, by + 7))
        click((bx + DO_FROM_PICTURE[0], by + DO_FROM_PICTURE[1]))
        wait_until('the box shows', lambda s: lit_bounds(region(s, first_area)))
        screen = settled(first_area)
        keep('first_scene', screen)
        first = lit_bounds(region(screen, first_area))
        check(first is not None and first[2] - first[0] > 20,
              'Do adds a lit box to Plexa1, %s in its view' % (first,))
        if first is None:
            return 1

        # Selection Mode ("l" twice in the View menu), a rectangle round
        # the box, Select, Copy.
        xdotool('key', 'alt+v')
        xdotool('key', 'l', 'l', 'Return')
        wait_until('the overlay shows', lambda s: count(region(s, first_area), YELLOW) > 100)
        margin = 12
        corner = (max(first_area[0] + first[0] - margin, first_area[0] + 1),
                  max(first_area[1] + first[1] - margin, first_area[1] + 1))
        opposite = (min(first_area[0] + first[2] + margin, first_area[2] - 2),
                    min(first_area[1] + first[3] + margin, first_area[3] - 2))
        drag(corner, opposite)
        settled(first_area)
        click((bx + SELECT_FROM_PICTURE[0], by + SELECT_FROM_PICTURE[1]))
        wait_until('red shows', lambda s: count(region(s, first_area), RED) > 0)
        keep('selected', settled(first_area))
        xdotool('key', 'ctrl+c')

        activate(second_area)
        screen = settled(second_area)
        check(lit_bounds(region(screen, second_area)) is None,
              'Plexa2 is empty: its view is black in View Mode')
        xdotool('key', 'ctrl+v')
        wait_until('the pasted box shows', lambda s: lit_bounds(region(s, second_area)))
        screen = settled(second_area)
        keep('second_scene_pasted', screen)
        second = lit_bounds(region(screen, second_area))

        def from_centre(bounds, view):
            """The box's edges from the middle of its view."""
            half = ((view[2] - view[0]) // 2, (view[3] - view[1]) // 2)
            return (bounds[0] - half[0], bounds[1] - half[1], bounds[2] - half[0],
                    bounds[3] - half[1])
        placed = [from_centre(first, first_area), from_centre(second, second_area)]
        check(second is not None and all(abs(a - b) <= 3 for a, b in zip(*placed)),
              'Paste shows the box in Plexa2 where it was in Plexa1 (%s, %s from the '
              'centres)' % tuple(placed))
        check(count(region(screen, first_area), RED) > 0,
              'the box stays in Plexa1, still selected')

        xdotool('key', 'ctrl+z')
        wait_until('the box goes', lambda s: lit_bounds(region(s, second_area)) is None)
        keep('second_scene_undone', settled(second_area))
        check(True, 'Undo takes the pasted box out of Plexa2')
    return session.result()

if __name__ == '__main__':
    sys.exit(main())
