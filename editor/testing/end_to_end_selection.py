#!/usr/bin/env python3
"""Runs the Plexa program on the X display it is given (xvfb-run provides
one) and works in its first scene view as a user does: picks the box tool in
the tool palette and presses Do, orbits the view with the mouse in View
Mode, drags a selection rectangle around the box in Selection Mode and
presses Select. Screenshots show the lit box, the turned view and the
selected vertices in the overlay's red."""

import sys

sys.dont_write_bytecode = True  # no cache beside the sources
from end_to_end_session import (SELECT_FROM_PICTURE, box_scene_script, changed_pixels,  # noqa: E402
                                click, count, drag, lit_bounds, region, settled, wait_until, xdotool)

RED = b'\xff\x00\x00'
YELLOW = b'\xc8\xc8\x00'


def turn_and_select(session, area, button, screen):
    check, keep = session.check, session.keep
    bx, by = button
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
    changed = changed_pixels(before, after)
    box = lit_bounds(after)
    check(box is not None and changed > 200,
          'orbiting turns the view: %d pixels changed, the box at %s' % (changed, box))
    if box is None:
        return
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


if __name__ == '__main__':
    sys.exit(box_scene_script(__doc__, turn_and_select))
