#!/usr/bin/env python3
"""Renders plexa.svg into the PNG sizes of the hicolor theme beside it
(plexa-<size>.png), through librsvg and cairo. Run by hand after changing
the picture; the PNGs are committed so the build needs no SVG renderer."""

import ctypes
import ctypes.util
import os
import sys

SIZES = (16, 22, 24, 32, 48, 64, 128, 256)


def load(name):
    path = ctypes.util.find_library(name)
    if path is None:
        sys.exit('render_icons: lib%s is not installed' % name)
    return ctypes.CDLL(path)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    rsvg, cairo = load('rsvg-2'), load('cairo')
    rsvg.rsvg_handle_new_from_file.restype = ctypes.c_void_p
    rsvg.rsvg_handle_new_from_file.argtypes = [ctypes.c_char_p, ctypes.c_void_p]
    rsvg.rsvg_handle_render_cairo.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
    cairo.cairo_image_surface_create.restype = ctypes.c_void_p
    cairo.cairo_create.restype = ctypes.c_void_p
    cairo.cairo_create.argtypes = [ctypes.c_void_p]
    cairo.cairo_scale.argtypes = [ctypes.c_void_p, ctypes.c_double, ctypes.c_double]
    cairo.cairo_surface_write_to_png.argtypes = [ctypes.c_void_p, ctypes.c_char_p]
    cairo.cairo_destroy.argtypes = [ctypes.c_void_p]
    cairo.cairo_surface_destroy.argtypes = [ctypes.c_void_p]
    handle = rsvg.rsvg_handle_new_from_file(os.path.join(here, 'plexa.svg').encode(), None)
    if not handle:
        sys.exit('render_icons: plexa.svg does not load')
    for size in SIZES:
        surface = cairo.cairo_image_surface_create(0, size, size)  # ARGB32
        context = cairo.cairo_create(surface)
        cairo.cairo_scale(context, size / 256.0, size / 256.0)
        rsvg.rsvg_handle_render_cairo(handle, context)
        out = os.path.join(here, 'plexa-%d.png' % size)
        if cairo.cairo_surface_write_to_png(surface, out.encode()) != 0:
            sys.exit('render_icons: cannot write ' + out)
        cairo.cairo_destroy(context)
        cairo.cairo_surface_destroy(surface)


if __name__ == '__main__':
    main()
