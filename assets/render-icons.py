#!/usr/bin/python3
"""Renders the logo's PNGs and the raw 32 x 32 RGBA icon from assets/logo.svg.

Run by hand after changing the drawing; its outputs are committed. Needs python3-gi
and the SVG loader of GdkPixbuf (librsvg2-common).
"""
import os
import sys

import gi

gi.require_version("GdkPixbuf", "2.0")
from gi.repository import GdkPixbuf  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
SVG = os.path.join(HERE, "logo.svg")
HICOLOR = (16, 24, 32, 48, 64, 128, 256, 512)


def render(size):
    return GdkPixbuf.Pixbuf.new_from_file_at_scale(SVG, size, size, False)


def save_png(pixbuf, path):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    pixbuf.savev(path, "png", [], [])


def raw_rgba(pixbuf):
    if not pixbuf.get_has_alpha():
        pixbuf = pixbuf.add_alpha(False, 0, 0, 0)
    width, height, stride = pixbuf.get_width(), pixbuf.get_height(), pixbuf.get_rowstride()
    pixels = pixbuf.get_pixels()
    return b"".join(pixels[row * stride:row * stride + width * 4] for row in range(height))


def main():
    save_png(render(625), os.path.join(ROOT, "ui", "public", "logo.png"))
    for size in HICOLOR:
        save_png(render(size), os.path.join(HERE, "icons", "hicolor", f"{size}x{size}", "apps", "harvio.png"))
    icon = raw_rgba(render(32))
    assert len(icon) == 4096
    with open(os.path.join(HERE, "icons", "icon-32x32.rgba"), "wb") as out:
        out.write(icon)
    return 0


if __name__ == "__main__":
    sys.exit(main())
