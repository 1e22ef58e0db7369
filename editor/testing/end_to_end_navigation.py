#!/usr/bin/env python3
"""Runs the Plexa program on the X display it is given (xvfb-run provides
one) and navigates its first scene view as a user of 3D editors does: builds
a box with the box tool, then in Edit Mode wheels to zoom in, middle-drags
to orbit, Shift-middle-drags to pan and presses Home to frame the scene.
Screenshots show the box growing, turning, sliding and coming back to the
centre."""

import sys

sys.dont_write_bytecode = True  # no cache beside the sources
from end_to_end_session import (box_scene_script, changed_pixels, lit_bounds, region,  # noqa: E402
                                settled, wait_until, xdotool)


def middle_drag(start, offset, shift=False, steps=10):
    xdotool('mousemove', *start)
    if shift:
        xdotool('keydown', 'shift')
    xdotool('mousedown', 2)
    for i in range(1, steps + 1):
        xdotool('mousemove', start[0] + offset[0] * i // steps, start[1] + offset[1] * i // steps)
    xdotool('mouseup', 2)
    if shift:
        xdotool('keyup', 'shift')


def size(box):
    return (box[2] - box[0]) * (box[3] - box[1])


def centre(box):
    return ((box[0] + box[2]) / 2, (box[1] + box[3]) / 2)

def navigate(session, area, button, screen):
    """Edit Mode (the overlay stays off: only the box and the 3D cursor
    show), then the wheel, middle drags and Home."""
    check, keep = session.check, session.keep
    xdotool('key', 'alt+v')
    xdotool('key', 'e')
    screen = settled(area)
    keep('start', screen)
    start = lit_bounds(region(screen, area))
    check(start is not None, 'a box in Edit Mode at %s' % (start,))
    if start is None:
        return
    middle = ((area[0] + area[2]) // 2, (area[1] + area[3]) // 2)

    # Three notches forwards: the box grows.
    xdotool('mousemove', *middle)
    for _ in range(3):
        xdotool('click', 4)
    screen = wait_until('the zoom shows',
                        lambda s: lit_bounds(region(s, area)) != start)
    screen = settled(area)
    keep('wheeled', screen)
    zoomed = lit_bounds(region(screen, area))
    check(zoomed is not None and size(zoomed) > 1.5 * size(start),
          'the wheel zooms in Edit Mode: the box from %s to %s' % (start, zoomed))

    # A middle drag orbits: the picture turns, the box stays in view.
    before = region(screen, area)
    middle_drag(middle, (-40, 0))
    screen = wait_until('the orbit shows', lambda s: region(s, area) != before)
    screen = settled(area)
    keep('orbited', screen)
    after = region(screen, area)
    changed = changed_pixels(before, after)
    orbited = lit_bounds(after)
    check(orbited is not None and changed > 200,
          'a middle drag orbits: %d pixels changed, the box at %s' % (changed, orbited))
    if orbited is None:
        return

    # With Shift it pans: the box follows the pointer to the right.
    middle_drag(middle, (60, 0), shift=True)
    screen = wait_until('the pan shows', lambda s: lit_bounds(region(s, area)) != orbited)
    screen = settled(area)
    keep('panned', screen)
    panned = lit_bounds(region(screen, area))
    shift = centre(panned)[0] - centre(orbited)[0] if panned else 0
    rise = centre(panned)[1] - centre(orbited)[1] if panned else 0
    check(panned is not None and 45 <= shift <= 75 and abs(rise) < 10,
          'Shift and a middle drag of 60 pixels pan the box %.0f right, %.0f down' %
          (shift, rise))

    # Home frames the scene: the box comes back to the centre whole.
    xdotool('key', 'Home')
    screen = wait_until('the framing shows',
                        lambda s: lit_bounds(region(s, area)) != panned)
    screen = settled(area)
    keep('framed', screen)
    framed = lit_bounds(region(screen, area))
    width, height = area[2] - area[0], area[3] - area[1]
    if check(framed is not None, 'Home shows the box at %s' % (framed,)):
        off = (centre(framed)[0] - width / 2, centre(framed)[1] - height / 2)
        # The box's centre is the picture's; perspective makes its
        # nearer faces larger, so its picture is a little off.
        check(abs(off[0]) < width / 10 and abs(off[1]) < height / 10,
              'the framed box sits at the centre (%.0f, %.0f off)' % off)
        check(size(framed) > size(area) / 5,
              'the framed box fills the view (%d of %d pixels)' % (size(framed), size(area)))
        check(framed[0] > 2 and framed[1] > 2 and framed[2] < width - 2 and
              framed[3] < height - 2, 'the whole framed box is in view')


if __name__ == '__main__':
    sys.exit(box_scene_script(__doc__, navigate))
