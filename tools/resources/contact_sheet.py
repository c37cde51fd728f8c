#!/usr/bin/env python3
"""Writes a contact sheet of the built pictures: every PNG of a resources folder on
a checkerboard, scaled to fit its cell, labelled with its name and pixel size.

    python3 tools/resources/contact_sheet.py <resources dir> <sheet.svg>

The result is an SVG with the pictures embedded; rasterise it with rsvg-convert
(the build target `contact_sheet` does both steps).
"""

import base64
import html
import os
import re
import struct
import sys

CELL_W, CELL_H = 260, 250   # one cell: picture area plus two label lines
PIC = 220                   # the largest side a picture is drawn at
COLUMNS = 8
MARGIN = 20


def png_size(data):
    if data[:8] != b"\x89PNG\r\n\x1a\n" or data[12:16] != b"IHDR":
        raise ValueError("not a PNG file")
    return struct.unpack(">II", data[16:24])


def main(argv):
    if len(argv) != 3:
        sys.stderr.write(__doc__)
        return 2
    src, out = argv[1], argv[2]
    # Natural order, so that knobVOL2 comes before knobVOL10.
    def key(name):
        return [int(p) if p.isdigit() else p.lower() for p in re.split(r"(\d+)", name)]
    names = sorted((n for n in os.listdir(src) if n.endswith(".png")), key=key)
    if not names:
        sys.stderr.write(f"no pictures in {src}\n")
        return 1
    rows = (len(names) + COLUMNS - 1) // COLUMNS
    width = MARGIN * 2 + COLUMNS * CELL_W
    height = MARGIN * 2 + 50 + rows * CELL_H
    parts = [
        '<?xml version="1.0" encoding="UTF-8"?>',
        f'<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" '
        f'width="{width}" height="{height}" viewBox="0 0 {width} {height}">',
        '<defs><pattern id="check" width="16" height="16" patternUnits="userSpaceOnUse">'
        '<rect width="16" height="16" fill="#9a9a9a"/><rect width="8" height="8" fill="#6a6a6a"/>'
        '<rect x="8" y="8" width="8" height="8" fill="#6a6a6a"/></pattern></defs>',
        f'<rect width="{width}" height="{height}" fill="#1e1e1e"/>',
        f'<text x="{MARGIN}" y="{MARGIN + 26}" font-family="Open Sans Condensed Light" '
        f'font-size="30" fill="#a5cc2f">ZunoCtrl pictures: {len(names)}</text>',
    ]
    for i, name in enumerate(names):
        with open(os.path.join(src, name), "rb") as f:
            data = f.read()
        w, h = png_size(data)
        scale = min(1.0, PIC / max(w, h))
        dw, dh = w * scale, h * scale
        cx = MARGIN + (i % COLUMNS) * CELL_W
        cy = MARGIN + 50 + (i // COLUMNS) * CELL_H
        px = cx + (CELL_W - dw) / 2
        py = cy + (PIC - dh) / 2
        uri = "data:image/png;base64," + base64.b64encode(data).decode("ascii")
        label = html.escape(name[:-4])
        parts.append(f'<rect x="{cx + 4}" y="{cy}" width="{CELL_W - 8}" height="{PIC}" fill="url(#check)"/>')
        parts.append(f'<image x="{px:.1f}" y="{py:.1f}" width="{dw:.1f}" height="{dh:.1f}" '
                     f'preserveAspectRatio="none" xlink:href="{uri}"/>')
        parts.append(f'<text x="{cx + CELL_W / 2}" y="{cy + PIC + 14}" font-family="DejaVu Sans" '
                     f'font-size="12" fill="#ffffff" text-anchor="middle">{label}</text>')
        parts.append(f'<text x="{cx + CELL_W / 2}" y="{cy + PIC + 27}" font-family="DejaVu Sans" '
                     f'font-size="11" fill="#a0a0a0" text-anchor="middle">{w} x {h}'
                     f'{"" if scale == 1.0 else f"  (shown at {scale:.2f})"}</text>')
    parts.append("</svg>")
    with open(out, "w", encoding="utf-8") as f:
        f.write("\n".join(parts) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
