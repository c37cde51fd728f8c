#!/usr/bin/env python3
"""Draws the program's icon as SVG files, in the style of the program's pictures.

Run it from anywhere:  python3 tools/resources/draw_icon.py
It rewrites share/icons/zunoctrl.svg (the full icon: a slider, a knob and a few
keys on the dark badge of the control-mode icons) and share/icons/zunoctrl-small.svg
(the knob alone with bolder strokes, for the sizes below 32 pixels, where the full
icon turns to mush). The build rasterises them with rsvg-convert into the hicolor
sizes (share/CMakeLists.txt); the scalable icon installed is zunoctrl.svg.

It borrows the palette, the gradients and the knob's geometry (minimum at 230
degrees, 270 degrees of sweep) from draw_pictures.py, so that the icon looks like
the controls the program shows.
"""

import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import draw_pictures as dp  # noqa: E402

ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
OUT = os.path.join(ROOT, "share", "icons")
SIZE = 256


def badge():
    """The rounded dark tile of the control-mode icons, scaled to 256."""
    defs = dp.lin("badge", [(0, "#5a5a5a"), (1, "#2e2e2e")]) + dp.shadow("drop", 0, 4, 4, 0.55)
    body = (
        '<g filter="url(#drop)"><rect x="10" y="8" width="236" height="236" rx="50" fill="url(#badge)" '
        'stroke="#1a1a1a" stroke-width="5"/></g>'
        '<rect x="18" y="16" width="220" height="220" rx="43" fill="none" '
        'stroke="#ffffff" stroke-opacity="0.12" stroke-width="4"/>'
    )
    return defs, body


def knob(cx, cy, ring_r, ring_w, cap_r, lit, pointer_w):
    defs = (dp.rad("cap", [(0, "#6e6e6e"), (0.7, "#4a4a4a"), (1, "#333333")], 0.42, 0.36, 0.7)
            + dp.lin("rim", [(0, "#5e5e5e"), (1, "#1e1e1e")]))
    angle = dp.KNOB_MIN_DEG + dp.KNOB_SWEEP * lit
    x0, y0 = dp.polar(cx, cy, cap_r * 0.25, angle)
    x1, y1 = dp.polar(cx, cy, cap_r * 0.82, angle)
    body = (
        f'<path d="{dp.arc_path(cx, cy, ring_r, dp.KNOB_MIN_DEG, dp.KNOB_SWEEP)}" fill="none" '
        f'stroke="#161616" stroke-width="{ring_w + 4}" stroke-linecap="round"/>'
        f'<path d="{dp.arc_path(cx, cy, ring_r, dp.KNOB_MIN_DEG, dp.KNOB_SWEEP * lit)}" fill="none" '
        f'stroke="{dp.GREEN}" stroke-width="{ring_w}" stroke-linecap="round"/>'
        f'<circle cx="{cx}" cy="{cy}" r="{cap_r + cap_r * 0.08:.2f}" fill="url(#rim)"/>'
        f'<circle cx="{cx}" cy="{cy}" r="{cap_r}" fill="url(#cap)" stroke="#1a1a1a" stroke-width="3"/>'
        f'<path d="M{x0:.2f},{y0:.2f} L{x1:.2f},{y1:.2f}" stroke="#ffffff" stroke-width="{pointer_w}" '
        'stroke-linecap="round"/>'
    )
    return defs, body


def slider():
    defs = dp.lin("hat", [(0, "#7a7a7a"), (0.48, "#555555"), (0.52, "#444444"), (1, "#2e2e2e")])
    body = (
        '<rect x="46" y="40" width="22" height="176" rx="9" fill="#161616"/>'
        f'<rect x="46" y="124" width="22" height="92" rx="9" fill="{dp.GREEN}"/>'
        '<rect x="28" y="104" width="58" height="38" rx="9" fill="url(#hat)" stroke="#151515" stroke-width="3"/>'
        '<rect x="34" y="120" width="46" height="6" rx="3" fill="#ffffff"/>'
    )
    return defs, body


def keys():
    x, y, w, h = 104, 168, 118, 52
    white = w / 5.0
    defs = dp.lin("wk", [(0, "#d9d9d9"), (0.15, "#f7f7f7"), (1, "#e6e6e6")])
    body = f'<rect x="{x - 5}" y="{y - 5}" width="{w + 10}" height="{h + 10}" rx="8" fill="#161616"/>'
    for i in range(5):
        fill = dp.GREEN if i == 2 else "url(#wk)"
        body += (f'<rect x="{x + i * white + 1.5:.2f}" y="{y}" width="{white - 3:.2f}" height="{h}" '
                 f'rx="4" fill="{fill}"/>')
    for i in (1, 2, 4):
        body += (f'<rect x="{x + i * white - white * 0.3:.2f}" y="{y}" width="{white * 0.6:.2f}" '
                 f'height="{h * 0.58:.2f}" rx="3" fill="#1a1a1a"/>')
    return defs, body


def write(name, defs, body):
    with open(os.path.join(OUT, name), "w", encoding="utf-8") as f:
        f.write(dp.svg(SIZE, SIZE, body, defs).replace("draw_pictures.py", "draw_icon.py"))


def main():
    os.makedirs(OUT, exist_ok=True)
    bd, bb = badge()
    sd, sb = slider()
    kd, kb = knob(163, 100, 52, 15, 34, 0.62, 9)
    pd, pb = keys()
    write("zunoctrl.svg", bd + sd + kd + pd, bb + sb + kb + pb)
    kd, kb = knob(128, 132, 76, 34, 44, 0.62, 18)
    write("zunoctrl-small.svg", bd + kd, bb + kb)
    print(f"icons written to {OUT}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
