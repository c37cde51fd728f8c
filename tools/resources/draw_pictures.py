#!/usr/bin/env python3
"""Draws the program's pictures as SVG files and writes their manifest.

Run it from anywhere:  python3 tools/resources/draw_pictures.py
It rewrites resources/pictures/*.svg and resources/pictures/manifest.csv. The SVG
files are the sources the build rasterises (rsvg-convert, one pixel per SVG unit);
they can be touched up by hand, but running this script again overwrites them, so
lasting changes belong here.

Design rules:
- Dark studio theme: chrome in dark greys, highlight green 165, 204, 47.
- Pictures that the program tints with the control's colour (slider track, wheel
  track, knob pointer and ring overlays, pad, switch knob, group master button)
  are drawn in white and light greys so that the tint shows the chosen colour.
- Sizes assume about 2.5 pixels per point where the program fixes a size in points.
- Words on buttons use Open Sans Condensed Light, the interface font.
"""

import math
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
OUT = os.path.join(ROOT, "resources", "pictures")

GREEN = "#a5cc2f"
GREEN_DARK = "#6f8c1a"
GREEN_LIGHT = "#c9e66e"
RED = "#e7004c"
FONT = "Open Sans Condensed Light"

PICTURES = []  # (name, width, height, insets or None, tinted, role)


def svg(w, h, body, defs=""):
    return (
        '<?xml version="1.0" encoding="UTF-8"?>\n'
        "<!-- Drawn by tools/resources/draw_pictures.py -->\n"
        f'<svg xmlns="http://www.w3.org/2000/svg" width="{w}" height="{h}" '
        f'viewBox="0 0 {w} {h}">\n'
        f"<defs>{defs}</defs>\n{body}\n</svg>\n"
    )


def add(name, w, h, body, defs="", insets=None, tinted=False, role=""):
    """Registers one picture. insets are (x, y, width, height) in pixels, the
    nine-slice cap insets the program uses, or None for a plain sprite or button."""
    PICTURES.append((name, w, h, insets, tinted, role))
    with open(os.path.join(OUT, name[:-4] + ".svg"), "w", encoding="utf-8") as f:
        f.write(svg(w, h, body, defs))


def lin(id_, stops, x1=0, y1=0, x2=0, y2=1):
    s = "".join(
        f'<stop offset="{o}" stop-color="{c}"'
        + (f' stop-opacity="{a}"' if a is not None else "")
        + "/>"
        for o, c, a in [(t + (None,))[:3] for t in stops]
    )
    return f'<linearGradient id="{id_}" x1="{x1}" y1="{y1}" x2="{x2}" y2="{y2}">{s}</linearGradient>'


def rad(id_, stops, cx=0.5, cy=0.5, r=0.5, fx=None, fy=None):
    s = "".join(
        f'<stop offset="{o}" stop-color="{c}"'
        + (f' stop-opacity="{a}"' if a is not None else "")
        + "/>"
        for o, c, a in [(t + (None,))[:3] for t in stops]
    )
    f = ""
    if fx is not None:
        f = f' fx="{fx}" fy="{fy}"'
    return f'<radialGradient id="{id_}" cx="{cx}" cy="{cy}" r="{r}"{f}>{s}</radialGradient>'


def shadow(id_, dx, dy, blur, opacity):
    return (
        f'<filter id="{id_}" x="-20%" y="-20%" width="140%" height="140%">'
        f'<feGaussianBlur in="SourceAlpha" stdDeviation="{blur}"/>'
        f'<feOffset dx="{dx}" dy="{dy}" result="b"/>'
        f'<feComponentTransfer><feFuncA type="linear" slope="{opacity}"/></feComponentTransfer>'
        '<feMerge><feMergeNode/><feMergeNode in="SourceGraphic"/></feMerge></filter>'
    )


def text(x, y, size, s, fill="#ffffff", anchor="middle", extra=""):
    return (
        f'<text x="{x}" y="{y}" font-family="{FONT}" font-size="{size}" '
        f'text-anchor="{anchor}" fill="{fill}" {extra}>{s}</text>'
    )


def polar(cx, cy, r, deg):
    """A point at deg degrees clockwise from twelve o'clock (SVG y grows downward)."""
    a = math.radians(deg)
    return cx + r * math.sin(a), cy - r * math.cos(a)


def arc_path(cx, cy, r, start, sweep):
    x0, y0 = polar(cx, cy, r, start)
    x1, y1 = polar(cx, cy, r, start + sweep)
    large = 1 if sweep > 180 else 0
    return f"M{x0:.3f},{y0:.3f} A{r},{r} 0 {large} 1 {x1:.3f},{y1:.3f}"


# --------------------------------------------------------------------------
# Control-mode icons: 200 x 200 (the program's cap insets are 0, 0, 200, 200),
# shown 26.667 points square next to the control's name, so shapes are bold.
# --------------------------------------------------------------------------
def mode_icons():
    size = 200
    defs = lin("badge", [(0, "#5a5a5a"), (1, "#2e2e2e")])
    badge = (
        '<rect x="6" y="6" width="188" height="188" rx="40" fill="url(#badge)" '
        'stroke="#1a1a1a" stroke-width="4"/>'
        '<rect x="12" y="12" width="176" height="176" rx="34" fill="none" '
        'stroke="#ffffff" stroke-opacity="0.12" stroke-width="3"/>'
    )
    st = 'fill="none" stroke-linecap="round" stroke-linejoin="round"'
    wt = 'stroke="#ffffff"'
    # Touch: a fingertip pressing a point, with a ring around the point.
    touch = (
        f'<circle cx="100" cy="78" r="34" {st} stroke="{GREEN}" stroke-width="12"/>'
        f'<circle cx="100" cy="78" r="12" fill="{GREEN}"/>'
        '<path d="M88,160 L88,96 Q88,84 100,84 Q112,84 112,96 L112,124 '
        'Q124,118 134,126 Q142,134 140,148 L134,172 L92,172 Z" fill="#ffffff" '
        'stroke="#1a1a1a" stroke-width="4" stroke-linejoin="round"/>'
    )
    # Blow: three streams of air with curled ends.
    blow = (
        f'<path d="M34,72 L118,72 Q150,72 150,50 Q150,30 130,30 Q114,30 114,46" {st} {wt} stroke-width="14"/>'
        f'<path d="M26,104 L158,104" {st} stroke="{GREEN}" stroke-width="14"/>'
        f'<path d="M34,136 L128,136 Q160,136 160,158 Q160,178 140,178 Q124,178 124,162" {st} {wt} stroke-width="14"/>'
    )
    # Snap: a spark of rays around a bright centre.
    rays = ""
    for i in range(8):
        a = i * 45 + 22.5
        x0, y0 = polar(100, 100, 40, a)
        x1, y1 = polar(100, 100, 76 if i % 2 == 0 else 62, a)
        rays += f'<path d="M{x0:.1f},{y0:.1f} L{x1:.1f},{y1:.1f}" {st} {wt} stroke-width="14"/>'
    snap = rays + f'<circle cx="100" cy="100" r="24" fill="{GREEN}"/>'
    # Proximity gesture: a hand seen from the side above a sensor with waves.
    gesture = (
        f'<circle cx="100" cy="156" r="14" fill="{GREEN}"/>'
        f'<path d="{arc_path(100, 156, 40, -50, 100)}" {st} {wt} stroke-width="12"/>'
        f'<path d="{arc_path(100, 156, 70, -50, 100)}" {st} {wt} stroke-width="12"/>'
        f'<path d="{arc_path(100, 156, 100, -45, 90)}" {st} {wt} stroke-width="12" stroke-opacity="0.6"/>'
    )
    for name, body in [
        ("modeTouch.png", touch),
        ("modeBlow.png", blow),
        ("modeSnap.png", snap),
        ("modeGesture.png", gesture),
    ]:
        add(name, size, size, badge + body, defs, insets=(0, 0, 200, 200),
            role="control-mode icon, shown 26.667 pt square")


# --------------------------------------------------------------------------
# Slider: track 28 x 100 with 5-pixel ends (insets 0, 5, w, h - 10), the bar drawn
# over the unlit part with the same size and insets, the handle 168 x 92
# (67 x 37 points, the handle of a 32-point-wide slider).
# --------------------------------------------------------------------------
def slider():
    w, h = 28, 100
    defs = lin("trk", [(0, "#c8c8c8"), (0.35, "#ffffff"), (1, "#b4b4b4")], 0, 0, 1, 0)
    add("sliderBARStripe.png", w, h,
        f'<rect x="1" y="0.5" width="{w - 2}" height="{h - 1}" rx="5" ry="5" fill="url(#trk)"/>',
        defs, insets=(0, 5, w, h - 10), tinted=True,
        role="slider track; the tint shows below the handle")
    defs = lin("bar", [(0, "#1c1c1c"), (0.5, "#2c2c2c"), (1, "#1c1c1c")], 0, 0, 1, 0)
    add("sliderBAR.png", w, h,
        f'<rect x="1" y="0.5" width="{w - 2}" height="{h - 1}" rx="5" ry="5" fill="url(#bar)" '
        'stroke="#0e0e0e" stroke-width="1"/>'
        f'<rect x="4" y="3" width="{w - 8}" height="{h - 6}" rx="3" fill="none" '
        'stroke="#ffffff" stroke-opacity="0.06" stroke-width="1"/>',
        defs, insets=(0, 5, w, h - 10),
        role="covers the track above the handle; same size and insets as the track")
    w, h = 168, 92
    defs = lin("hat", [(0, "#6a6a6a"), (0.48, "#4a4a4a"), (0.52, "#3a3a3a"), (1, "#2a2a2a")]) + \
        shadow("hs", 0, 3, 3, 0.6)
    ridges = "".join(
        f'<path d="M30,{y} L138,{y}" stroke="#1a1a1a" stroke-width="3" stroke-opacity="0.7"/>'
        f'<path d="M30,{y + 3} L138,{y + 3}" stroke="#ffffff" stroke-width="1.5" stroke-opacity="0.12"/>'
        for y in (22, 32, 56, 66))
    add("sliderHAT.png", w, h,
        f'<g filter="url(#hs)"><rect x="6" y="5" width="156" height="78" rx="12" fill="url(#hat)" '
        'stroke="#151515" stroke-width="3"/></g>' + ridges +
        f'<rect x="18" y="43" width="132" height="6" rx="3" fill="#ffffff"/>',
        defs, insets=(0, 0, w, h), role="slider handle (whole picture stretched)")


# --------------------------------------------------------------------------
# Pitch wheel: track and cover 80 x 400 (32 x 160 points), both stretched whole;
# the cover lets the tinted track show through a rolling window. Handle 105 x 130
# (42 x 52 points).
# --------------------------------------------------------------------------
def wheel():
    w, h = 80, 400
    defs = lin("wt", [(0, "#bdbdbd"), (0.4, "#ffffff"), (1, "#a8a8a8")], 0, 0, 1, 0)
    add("pitchWheelBaseBar.png", w, h,
        f'<rect x="2" y="2" width="{w - 4}" height="{h - 4}" rx="12" fill="url(#wt)"/>',
        defs, insets=(0, 0, w, h), tinted=True, role="pitch wheel track, tinted")
    defs = lin("shade", [(0, "#000000", 0.85), (0.22, "#000000", 0.35), (0.42, "#000000", 0.0),
                         (0.58, "#000000", 0.0), (0.78, "#000000", 0.35), (1, "#000000", 0.85)])
    ribs = "".join(
        f'<path d="M10,{y} L70,{y}" stroke="#000000" stroke-opacity="0.22" stroke-width="3"/>'
        for y in range(24, h - 20, 16))
    add("pitchWheelBase.png", w, h,
        f'<rect x="2" y="2" width="{w - 4}" height="{h - 4}" rx="12" fill="url(#shade)"/>' + ribs +
        f'<rect x="2" y="2" width="{w - 4}" height="{h - 4}" rx="12" fill="none" '
        'stroke="#141414" stroke-width="4"/>'
        f'<path d="M0,{h / 2} L12,{h / 2} M{w - 12},{h / 2} L{w},{h / 2}" stroke="#ffffff" '
        'stroke-width="3"/>',
        defs, insets=(0, 0, w, h), role="pitch wheel cover: shading and centre marks over the track")
    w, h = 105, 130
    defs = lin("wh", [(0, "#5c5c5c"), (0.5, "#3c3c3c"), (1, "#2a2a2a")]) + shadow("whs", 0, 3, 3, 0.6)
    grips = "".join(
        f'<path d="M22,{y} L83,{y}" stroke="#161616" stroke-width="3" stroke-opacity="0.8"/>'
        for y in (28, 40, 90, 102))
    add("pitchWheelHat.png", w, h,
        f'<g filter="url(#whs)"><rect x="6" y="5" width="93" height="116" rx="14" fill="url(#wh)" '
        'stroke="#121212" stroke-width="3"/></g>' + grips +
        f'<rect x="14" y="61" width="77" height="7" rx="3.5" fill="#ffffff"/>',
        defs, insets=(0, 0, w, h), role="pitch wheel handle")


# --------------------------------------------------------------------------
# Knob: body, pointer and 17 ring overlays, all 384 x 384 so that they line up
# when stretched to the same square. The pointer at rotation 0 points at the
# minimum, 50 degrees clockwise from straight down (230 degrees from twelve
# o'clock); the ring runs 270 degrees clockwise from there and overlay k lights
# k/17 of it.
# --------------------------------------------------------------------------
KNOB = 384
KNOB_MIN_DEG = 230.0
KNOB_SWEEP = 270.0
KNOB_RING_R = 168
KNOB_CAP_R = 128


def knob():
    c = KNOB / 2
    defs = (rad("cap", [(0, "#6e6e6e"), (0.7, "#4a4a4a"), (1, "#333333")], 0.42, 0.36, 0.7)
            + lin("rim", [(0, "#5e5e5e"), (1, "#1e1e1e")])
            + shadow("ks", 0, 6, 7, 0.65))
    ticks = ""
    for i in range(11):
        a = KNOB_MIN_DEG + KNOB_SWEEP * i / 10
        x0, y0 = polar(c, c, KNOB_RING_R + 14, a)
        x1, y1 = polar(c, c, KNOB_RING_R + 22, a)
        ticks += (f'<path d="M{x0:.2f},{y0:.2f} L{x1:.2f},{y1:.2f}" stroke="#9a9a9a" '
                  'stroke-width="3" stroke-linecap="round"/>')
    body = (
        f'<path d="{arc_path(c, c, KNOB_RING_R, KNOB_MIN_DEG, KNOB_SWEEP)}" fill="none" '
        'stroke="#1b1b1b" stroke-width="20" stroke-linecap="round"/>'
        + ticks +
        f'<g filter="url(#ks)"><circle cx="{c}" cy="{c}" r="{KNOB_CAP_R + 8}" fill="url(#rim)"/></g>'
        f'<circle cx="{c}" cy="{c}" r="{KNOB_CAP_R}" fill="url(#cap)" stroke="#1a1a1a" stroke-width="3"/>'
        f'<circle cx="{c}" cy="{c}" r="{KNOB_CAP_R - 10}" fill="none" stroke="#ffffff" '
        'stroke-opacity="0.08" stroke-width="3"/>'
    )
    add("knobVOL0.png", KNOB, KNOB, body, defs, insets=(0, 0, KNOB, KNOB),
        role="knob body: groove for the ring, scale ticks and the cap (not tinted)")

    x0, y0 = polar(c, c, KNOB_CAP_R * 0.30, KNOB_MIN_DEG)
    x1, y1 = polar(c, c, KNOB_CAP_R * 0.86, KNOB_MIN_DEG)
    pointer = (
        f'<path d="M{x0:.2f},{y0:.2f} L{x1:.2f},{y1:.2f}" stroke="#000000" stroke-opacity="0.35" '
        'stroke-width="22" stroke-linecap="round"/>'
        f'<path d="M{x0:.2f},{y0:.2f} L{x1:.2f},{y1:.2f}" stroke="#ffffff" stroke-width="14" '
        'stroke-linecap="round"/>'
    )
    add("knobVOLPOINT.png", KNOB, KNOB, pointer, "", insets=(0, 0, KNOB, KNOB), tinted=True,
        role="knob pointer; at rotation 0 it points at the minimum (230 deg from 12 o'clock)")

    defs = shadow("glow", 0, 0, 4, 0.5)
    for k in range(1, 18):
        sweep = KNOB_SWEEP * k / 17
        ring = (
            f'<g filter="url(#glow)"><path d="{arc_path(c, c, KNOB_RING_R, KNOB_MIN_DEG, sweep)}" '
            'fill="none" stroke="#ffffff" stroke-width="14" stroke-linecap="round"/></g>'
        )
        add(f"knobVOL{k}.png", KNOB, KNOB, ring, defs, insets=(0, 0, KNOB, KNOB), tinted=True,
            role=f"knob ring overlay lighting {k}/17 of 270 deg clockwise from the minimum")


# --------------------------------------------------------------------------
# Pad: 130 x 131, the layout the pad's cap insets (10, 9, 110, 113) describe:
# 10-pixel sides and 9-pixel top and bottom rows hold the rounded frame.
# --------------------------------------------------------------------------
def pad():
    w, h = 130, 131
    defs = lin("pd", [(0, "#d6d6d6"), (1, "#a6a6a6")]) + lin("pe", [(0, "#ffffff", 0.5), (1, "#ffffff", 0)])
    add("padDefault.png", w, h,
        f'<rect x="1.5" y="1.5" width="{w - 3}" height="{h - 3}" rx="9" fill="url(#pd)" '
        'stroke="#6a6a6a" stroke-width="3"/>'
        f'<rect x="10" y="9" width="110" height="40" rx="6" fill="url(#pe)"/>',
        defs, insets=(10, 9, 110, 113), tinted=True, role="pad, released (button, not nine-sliced)")
    defs = rad("ph", [(0, "#ffffff"), (0.75, "#f2f2f2"), (1, "#dcdcdc")]) + \
        lin("pe", [(0, "#ffffff", 0.7), (1, "#ffffff", 0)])
    add("padHover.png", w, h,
        f'<rect x="1.5" y="1.5" width="{w - 3}" height="{h - 3}" rx="9" fill="url(#ph)" '
        'stroke="#ffffff" stroke-width="3"/>'
        f'<rect x="10" y="9" width="110" height="40" rx="6" fill="url(#pe)"/>'
        f'<rect x="7" y="6" width="{w - 14}" height="{h - 12}" rx="7" fill="none" '
        'stroke="#ffffff" stroke-width="4" stroke-opacity="0.9"/>',
        defs, insets=(10, 9, 110, 113), tinted=True, role="pad while its value is above 0")


# --------------------------------------------------------------------------
# Switch: body 240 x 80 (96 x 32 points) and knob 120 x 80 (half of it). The
# knob covers the right half when off and the left half when on, so the body
# shows the on mark (a bar) on its right half and the off mark (a ring) on its
# left half; both read the same when the switch is turned.
# --------------------------------------------------------------------------
def switch():
    w, h = 240, 80
    defs = lin("sb", [(0, "#151515"), (1, "#353535")])
    add("switchBase.png", w, h,
        f'<rect x="2" y="2" width="{w - 4}" height="{h - 4}" rx="14" fill="url(#sb)" '
        'stroke="#0c0c0c" stroke-width="3"/>'
        f'<circle cx="60" cy="40" r="13" fill="none" stroke="#8c8c8c" stroke-width="5"/>'
        f'<rect x="177" y="24" width="6" height="32" rx="3" fill="{GREEN}"/>',
        defs, insets=(0, 0, w, h), role="switch body (not tinted)")
    w, h = 120, 80
    defs = lin("sk", [(0, "#ffffff"), (1, "#bcbcbc")]) + shadow("sks", 0, 2, 2, 0.6)
    grips = "".join(
        f'<path d="M{x},24 L{x},56" stroke="#7a7a7a" stroke-width="3" stroke-linecap="round"/>'
        for x in (48, 60, 72))
    add("switchSlider.png", w, h,
        f'<g filter="url(#sks)"><rect x="5" y="5" width="{w - 10}" height="{h - 12}" rx="11" '
        'fill="url(#sk)" stroke="#5a5a5a" stroke-width="2"/></g>' + grips,
        defs, tinted=True, role="switch knob (button), tinted")


# --------------------------------------------------------------------------
# Keyboard: 1004 x 600 (400 x 240 points at 2.51 pixels per point). Twelve equal
# key slots of 80 pixels between side margins of 22 pixels; the keys start 50
# pixels below the top and end 16 pixels above the bottom. Black keys at slots 1,
# 3, 6, 8 and 10. The two highlights are one slot: 80 x 534.
# --------------------------------------------------------------------------
PIANO_W, PIANO_H = 1004, 600
PIANO_MARGIN, PIANO_TOP, PIANO_BOTTOM = 22, 50, 16
PIANO_SLOT = (PIANO_W - 2 * PIANO_MARGIN) // 12
PIANO_KEY_H = PIANO_H - PIANO_TOP - PIANO_BOTTOM
BLACK_KEYS = (1, 3, 6, 8, 10)


def key_shape(x, fill, stroke):
    return (f'<rect x="{x + 2}" y="0" width="{PIANO_SLOT - 4}" height="{PIANO_KEY_H - 2}" '
            f'rx="8" fill="{fill}" stroke="{stroke}" stroke-width="2"/>')


def piano():
    assert PIANO_SLOT * 12 + 2 * PIANO_MARGIN == PIANO_W
    defs = (lin("case", [(0, "#262626"), (1, "#121212")])
            + lin("wk", [(0, "#d9d9d9"), (0.15, "#f7f7f7"), (1, "#e6e6e6")])
            + lin("bk", [(0, "#2a2a2a"), (0.85, "#4c4c4c"), (1, "#383838")]))
    keys = ""
    for k in range(12):
        x = PIANO_MARGIN + k * PIANO_SLOT
        if k in BLACK_KEYS:
            keys += key_shape(x, "url(#bk)", "#000000")
            keys += (f'<rect x="{x + 7}" y="4" width="{PIANO_SLOT - 14}" height="{PIANO_KEY_H - 14}" '
                     'rx="5" fill="none" stroke="#ffffff" stroke-opacity="0.10" stroke-width="2"/>')
        else:
            keys += key_shape(x, "url(#wk)", "#8a8a8a")
    body = (
        f'<rect x="0" y="0" width="{PIANO_W}" height="{PIANO_H}" rx="18" fill="url(#case)"/>'
        f'<rect x="{PIANO_MARGIN - 4}" y="{PIANO_TOP - 8}" width="{PIANO_W - 2 * PIANO_MARGIN + 8}" '
        f'height="6" fill="{GREEN}" opacity="0.85"/>'
        f'<g transform="translate(0,{PIANO_TOP})">{keys}</g>'
    )
    add("pianoDefault.png", PIANO_W, PIANO_H, body, defs, insets=(0, 0, PIANO_W, PIANO_H),
        role=f"keyboard: margins {PIANO_MARGIN} px, keys from {PIANO_TOP} px below the top, "
             f"12 slots of {PIANO_SLOT} px, black keys 1 3 6 8 10")
    defs = lin("wp", [(0, "#b6d85a"), (1, GREEN)])
    add("pianoWhitePressed.png", PIANO_SLOT, PIANO_KEY_H,
        key_shape(0, "url(#wp)", GREEN_DARK), defs,
        role="highlight of a held white key: one slot")
    defs = lin("bp", [(0, GREEN_DARK), (1, GREEN)])
    add("pianoBlackPressed.png", PIANO_SLOT, PIANO_KEY_H,
        key_shape(0, "url(#bp)", "#3c4c0c"), defs,
        role="highlight of a held black key: one slot")


# --------------------------------------------------------------------------
# Canvas background, stretched over the whole canvas and drawn additively, so it
# is the canvas colour itself: a mid grey on which the black control names and
# the dark grid lines read well.
# --------------------------------------------------------------------------
def background():
    w, h = 1024, 768
    defs = rad("bg", [(0, "#8e8e8e"), (1, "#6c6c6c")], 0.5, 0.5, 0.75)
    add("background.png", w, h, f'<rect width="{w}" height="{h}" fill="url(#bg)"/>', defs,
        role="canvas background, stretched over the canvas, additive blending")


# --------------------------------------------------------------------------
# Palette (right panel, 96 points wide): background, tongue, delete button and
# one button per control type (72.81 points square).
# --------------------------------------------------------------------------
def tile(pressed, content, defs_extra=""):
    s = 182
    defs = (lin("tile", [(0, "#4c4c4c"), (1, "#2c2c2c")]) if not pressed
            else lin("tile", [(0, "#3e4a1c"), (1, "#26301a")])) + defs_extra
    border = GREEN if pressed else "#1a1a1a"
    body = (
        f'<rect x="4" y="4" width="{s - 8}" height="{s - 8}" rx="24" fill="url(#tile)" '
        f'stroke="{border}" stroke-width="{6 if pressed else 4}"/>'
        f'<rect x="10" y="10" width="{s - 20}" height="{s - 20}" rx="19" fill="none" '
        'stroke="#ffffff" stroke-opacity="0.08" stroke-width="3"/>' + content
    )
    return s, body, defs


def palette_icons():
    for pressed in (False, True):
        fg = GREEN if pressed else "#e6e6e6"
        dim = "#7a7a7a" if not pressed else "#8fae2a"
        dark = "#1a1a1a"
        suffix = "Pressed" if pressed else "Default"
        # slider
        c = (f'<rect x="82" y="30" width="18" height="122" rx="6" fill="{dark}"/>'
             f'<rect x="82" y="98" width="18" height="54" rx="6" fill="{fg}"/>'
             f'<rect x="56" y="82" width="70" height="28" rx="6" fill="#5a5a5a" stroke="{dark}" stroke-width="3"/>'
             f'<rect x="62" y="94" width="58" height="4" rx="2" fill="#ffffff"/>')
        s, b, d = tile(pressed, c)
        add(f"iconSlider{suffix}.png", s, s, b, d, role=f"palette button: slider{', touched' if pressed else ''}")
        # pad
        c = (f'<rect x="40" y="40" width="102" height="102" rx="14" fill="{fg}" stroke="{dark}" stroke-width="4"/>'
             f'<rect x="50" y="50" width="82" height="30" rx="8" fill="#ffffff" opacity="0.45"/>')
        s, b, d = tile(pressed, c)
        add(f"iconPad{suffix}.png", s, s, b, d, role=f"palette button: pad{', touched' if pressed else ''}")
        # knob
        c = (f'<path d="{arc_path(91, 95, 58, KNOB_MIN_DEG, KNOB_SWEEP)}" fill="none" stroke="{dark}" '
             'stroke-width="12" stroke-linecap="round"/>'
             f'<path d="{arc_path(91, 95, 58, KNOB_MIN_DEG, KNOB_SWEEP * 0.6)}" fill="none" stroke="{fg}" '
             'stroke-width="12" stroke-linecap="round"/>'
             f'<circle cx="91" cy="95" r="40" fill="#505050" stroke="{dark}" stroke-width="4"/>')
        x0, y0 = polar(91, 95, 12, KNOB_MIN_DEG + KNOB_SWEEP * 0.6)
        x1, y1 = polar(91, 95, 34, KNOB_MIN_DEG + KNOB_SWEEP * 0.6)
        c += (f'<path d="M{x0:.1f},{y0:.1f} L{x1:.1f},{y1:.1f}" stroke="{fg}" stroke-width="9" '
              'stroke-linecap="round"/>')
        s, b, d = tile(pressed, c)
        add(f"iconKnob{suffix}.png", s, s, b, d, role=f"palette button: knob{', touched' if pressed else ''}")
        # switch
        c = (f'<rect x="30" y="66" width="122" height="50" rx="12" fill="{dark}"/>'
             f'<rect x="36" y="72" width="58" height="38" rx="9" fill="{fg}"/>'
             f'<rect x="122" y="80" width="5" height="22" rx="2.5" fill="{dim}"/>')
        s, b, d = tile(pressed, c)
        add(f"iconSwitch{suffix}.png", s, s, b, d, role=f"palette button: switch{', touched' if pressed else ''}")
        # pitch wheel
        dd = lin("wg", [(0, "#000000", 0.8), (0.5, "#000000", 0), (1, "#000000", 0.8)])
        c = (f'<rect x="66" y="28" width="50" height="126" rx="10" fill="{fg}"/>'
             f'<rect x="66" y="28" width="50" height="126" rx="10" fill="url(#wg)" stroke="{dark}" stroke-width="4"/>'
             f'<rect x="54" y="78" width="74" height="26" rx="6" fill="#505050" stroke="{dark}" stroke-width="3"/>'
             f'<rect x="60" y="89" width="62" height="4" rx="2" fill="#ffffff"/>')
        s, b, d = tile(pressed, c, dd)
        add(f"iconPitchWheel{suffix}New.png", s, s, b, d, role=f"palette button: pitch wheel{', touched' if pressed else ''}")
        # keyboard
        kx, ky, kw, kh = 30, 48, 122, 86
        sw = kw / 7.0
        c = f'<rect x="{kx - 4}" y="{ky - 4}" width="{kw + 8}" height="{kh + 8}" rx="6" fill="{dark}"/>'
        for i in range(7):
            c += (f'<rect x="{kx + i * sw + 1:.1f}" y="{ky}" width="{sw - 2:.1f}" height="{kh}" rx="3" '
                  f'fill="{fg if i != 2 else "#ffffff"}"/>')
        for i in (1, 2, 4, 5, 6):
            c += (f'<rect x="{kx + i * sw - sw * 0.3:.1f}" y="{ky}" width="{sw * 0.6:.1f}" height="{kh * 0.58:.1f}" '
                  f'rx="2" fill="{dark}"/>')
        s, b, d = tile(pressed, c)
        add(f"iconPiano{suffix}.png", s, s, b, d, role=f"palette button: keyboard{', touched' if pressed else ''}")


def trash(fg, lid):
    return (f'<path d="M58,62 L124,62 L116,146 Q115,152 108,152 L74,152 Q67,152 66,146 Z" fill="none" '
            f'stroke="{fg}" stroke-width="9" stroke-linejoin="round"/>'
            f'<path d="M46,52 L136,52" stroke="{lid}" stroke-width="10" stroke-linecap="round"/>'
            f'<path d="M76,50 L80,36 L102,36 L106,50" fill="none" stroke="{lid}" stroke-width="8" '
            'stroke-linejoin="round"/>'
            f'<path d="M80,80 L82,132 M91,80 L91,132 M102,80 L100,132" stroke="{fg}" stroke-width="6" '
            'stroke-linecap="round"/>')


def palette_panel():
    w, h = 240, 800
    strip = round(0.052 * w)
    defs = lin("pr", [(0, "#262626"), (0.2, "#363636"), (1, "#2c2c2c")], 0, 0, 1, 0)
    add("panelRight.png", w, h,
        f'<rect width="{w}" height="{h}" fill="url(#pr)"/>'
        f'<rect width="{strip}" height="{h}" fill="#1c1c1c"/>'
        f'<rect x="{strip}" width="2" height="{h}" fill="{GREEN}" opacity="0.7"/>',
        defs, insets=(0, 0, w, h), role="palette background, stretched whole; dark strip stays on screen")
    # Tongue: 58.29 x 60.2 points, sticking out to the left of the palette.
    w, h = 146, 150
    defs = lin("tg", [(0, "#3e3e3e"), (1, "#262626")]) + shadow("ts", -2, 2, 3, 0.5)
    for state, deg in (("Closed", 0), ("Opened", 180)):
        chevron = (f'<g transform="rotate({deg} 70 75)"><path d="M82,50 L56,75 L82,100" fill="none" '
                   f'stroke="{GREEN}" stroke-width="12" stroke-linecap="round" stroke-linejoin="round"/></g>')
        add(f"rightPanelTongue{state}.png", w, h,
            f'<g filter="url(#ts)"><path d="M{w},8 L30,8 Q10,8 10,28 L10,122 Q10,142 30,142 L{w},142 Z" '
            'fill="url(#tg)" stroke="#141414" stroke-width="3"/></g>' + chevron,
            defs, role=f"palette tongue, palette {state.lower()}; the arrow shows where it slides")
    s, body, defs = tile(False, trash("#e6e6e6", "#e6e6e6"))
    add("deleteDefault.png", s, s, body, defs, role="delete button of the palette")
    defs = lin("tile", [(0, "#5a1020"), (1, "#34080f")])
    body = (f'<rect x="4" y="4" width="{s - 8}" height="{s - 8}" rx="24" fill="url(#tile)" '
            f'stroke="{RED}" stroke-width="6"/>' + trash("#ffffff", "#ffffff"))
    add("deleteHover.png", s, s, body, defs, role="delete button of the palette, touched")


# --------------------------------------------------------------------------
# Properties panel (256 points wide): background, tongue, toolbar buttons
# (40.99 points square), sub-panel background, master, zoom and OSC buttons.
# --------------------------------------------------------------------------
def tool_button(active, glyph, defs_extra=""):
    s = 102
    if active:
        defs = lin("tb", [(0, "#c2e35a"), (1, "#8fb22a")])
        fg, border = "#1e2a05", "#56700f"
    else:
        defs = lin("tb", [(0, "#525252"), (1, "#303030")])
        fg, border = "#ededed", "#161616"
    body = (f'<rect x="3" y="3" width="{s - 6}" height="{s - 6}" rx="16" fill="url(#tb)" '
            f'stroke="{border}" stroke-width="3"/>' + glyph(fg))
    return s, body, defs + defs_extra


def properties_panel():
    w, h = 320, 800
    strip = round(0.085 * w)
    defs = lin("pl", [(0, "#2c2c2c"), (0.8, "#343434"), (1, "#262626")], 0, 0, 1, 0)
    add("panelLeft.png", w, h,
        f'<rect width="{w}" height="{h}" fill="url(#pl)"/>'
        f'<rect x="{w - strip}" width="{strip}" height="{h}" fill="#1c1c1c"/>'
        f'<rect x="{w - strip - 2}" width="2" height="{h}" fill="{GREEN}" opacity="0.7"/>',
        defs, insets=(0, 0, w, h),
        role="properties panel background, stretched whole; dark strip stays on screen")
    # Tongue: 65.0 x 67.1 points, its left part lies on the panel's strip.
    w, h = 163, 168
    defs = lin("tg", [(0, "#3e3e3e"), (1, "#262626")]) + shadow("ts", 2, 2, 3, 0.5)
    for state, deg in (("Closed", 0), ("Opened", 180)):
        chevron = (f'<g transform="rotate({deg} 96 84)"><path d="M84,56 L112,84 L84,112" fill="none" '
                   f'stroke="{GREEN}" stroke-width="13" stroke-linecap="round" stroke-linejoin="round"/></g>')
        add(f"leftPanelTongue{state}.png", w, h,
            f'<g filter="url(#ts)"><path d="M0,9 L128,9 Q152,9 152,33 L152,135 Q152,159 128,159 L0,159 Z" '
            'fill="url(#tg)" stroke="#141414" stroke-width="3"/></g>' + chevron,
            defs, role=f"properties tongue, panel {state.lower()}; the arrow shows where it slides")

    def new_glyph(fg):
        return (f'<path d="M32,20 L60,20 L74,34 L74,82 L32,82 Z" fill="none" stroke="{fg}" stroke-width="6" '
                'stroke-linejoin="round"/>'
                f'<path d="M60,20 L60,34 L74,34" fill="none" stroke="{fg}" stroke-width="5" stroke-linejoin="round"/>'
                f'<path d="M53,46 L53,70 M41,58 L65,58" stroke="{fg}" stroke-width="6" stroke-linecap="round"/>')

    def save_glyph(fg):
        return (f'<path d="M24,22 L70,22 L80,32 L80,80 L24,80 Z" fill="none" stroke="{fg}" stroke-width="6" '
                'stroke-linejoin="round"/>'
                f'<rect x="36" y="28" width="30" height="16" fill="{fg}"/>'
                f'<rect x="34" y="56" width="36" height="20" rx="2" fill="none" stroke="{fg}" stroke-width="5"/>')

    def load_glyph(fg):
        return (f'<path d="M20,34 L20,80 L82,80 L82,42 L50,42 L44,34 Z" fill="none" stroke="{fg}" '
                'stroke-width="6" stroke-linejoin="round"/>'
                f'<path d="M51,72 L51,52 M41,60 L51,50 L61,60" fill="none" stroke="{fg}" stroke-width="6" '
                'stroke-linecap="round" stroke-linejoin="round"/>')

    def move_glyph(fg):
        g = (f'<path d="M51,18 L51,84 M18,51 L84,51" stroke="{fg}" stroke-width="6" stroke-linecap="round"/>')
        for deg in (0, 90, 180, 270):
            g += (f'<g transform="rotate({deg} 51 51)"><path d="M40,28 L51,16 L62,28" fill="none" '
                  f'stroke="{fg}" stroke-width="6" stroke-linecap="round" stroke-linejoin="round"/></g>')
        return g

    for base, glyph, role in (("new", new_glyph, "new patch"), ("save", save_glyph, "save patch"),
                              ("load", load_glyph, "load patch")):
        for active in (False, True):
            s, body, defs = tool_button(active, glyph)
            add(f"{base}{'Active' if active else 'Default'}New.png", s, s, body, defs,
                role=f"toolbar: {role}, {'pressed' if active else 'normal'}")
    # The edit/play button shows the state of the move tool: in edit mode
    # (moveDefaultNew) the arrows are lit green, in play mode (moveActiveNew, the
    # state at start) they are plain, inviting a tap to start moving controls.
    s, body, defs = tool_button(True, move_glyph)
    add("moveDefaultNew.png", s, s, body, defs, role="toolbar: edit mode on (controls can be moved)")
    s, body, defs = tool_button(False, move_glyph)
    add("moveActiveNew.png", s, s, body, defs, role="toolbar: play mode on (tap for edit mode)")

    # Sub-panel background: cap insets (20, 20, w - 40, h - 40).
    w, h = 120, 120
    defs = lin("sp", [(0, "#444444"), (1, "#3a3a3a")])
    add("leftMenuPanel.png", w, h,
        f'<rect x="1.5" y="1.5" width="{w - 3}" height="{h - 3}" rx="12" fill="url(#sp)" '
        'stroke="#1c1c1c" stroke-width="3"/>'
        f'<rect x="5" y="5" width="{w - 10}" height="{h - 10}" rx="9" fill="none" stroke="#ffffff" '
        'stroke-opacity="0.07" stroke-width="2"/>',
        defs, insets=(20, 20, w - 40, h - 40), role="settings sub-panel background (nine-slice)")

    # Group master button: 186 x 32 points, tinted white or highlight green.
    w, h = 465, 80
    defs = lin("gm", [(0, "#d2d2d2"), (1, "#a2a2a2")])
    star = []
    for i in range(10):
        r = 18 if i % 2 == 0 else 8
        x, y = polar(58, 40, r, i * 36)
        star.append(f"{x:.1f},{y:.1f}")
    add("groupMasterBtnDefault.png", w, h,
        f'<rect x="2" y="2" width="{w - 4}" height="{h - 4}" rx="12" fill="url(#gm)" '
        'stroke="#4a4a4a" stroke-width="3"/>'
        f'<polygon points="{" ".join(star)}" fill="#2e2e2e"/>'
        + text(w / 2 + 20, 53, 40, "GROUP MASTER", fill="#2e2e2e"),
        defs, tinted=True, role="group master button; tinted highlight green when the control is master")

    # Zoom and OSC buttons: 32 x 32 points.
    s = 80

    def small(active, glyph):
        if active:
            d = lin("zb", [(0, "#c2e35a"), (1, "#8fb22a")])
            fg, border = "#1e2a05", "#56700f"
        else:
            d = lin("zb", [(0, "#565656"), (1, "#333333")])
            fg, border = "#ededed", "#161616"
        return (f'<rect x="3" y="3" width="{s - 6}" height="{s - 6}" rx="14" fill="url(#zb)" '
                f'stroke="{border}" stroke-width="3"/>' + glyph(fg)), d

    minus = lambda fg: f'<path d="M22,40 L58,40" stroke="{fg}" stroke-width="9" stroke-linecap="round"/>'
    plus = lambda fg: (f'<path d="M22,40 L58,40 M40,22 L40,58" stroke="{fg}" stroke-width="9" '
                       'stroke-linecap="round"/>')
    for name, glyph, active, role in (
            ("zoomOutDefault.png", minus, False, "size down"), ("zoomOutActive.png", minus, True, "size down, pressed"),
            ("zoomInDefault.png", plus, False, "size up"), ("zoomInActive.png", plus, True, "size up, pressed")):
        body, d = small(active, glyph)
        add(name, s, s, body, d, role=f"item settings: {role}")
    d = lin("ob", [(0, "#2a2a2a"), (1, "#3e3e3e")])
    add("btnOFFSimple.png", s, s,
        f'<circle cx="40" cy="40" r="35" fill="url(#ob)" stroke="#161616" stroke-width="3"/>'
        f'<circle cx="40" cy="40" r="17" fill="none" stroke="#8c8c8c" stroke-width="6"/>',
        d, role="OSC switch: off")
    d = rad("on", [(0, GREEN_LIGHT), (1, GREEN)])
    add("btnONSimple.png", s, s,
        f'<circle cx="40" cy="40" r="35" fill="url(#on)" stroke="#56700f" stroke-width="3"/>'
        f'<circle cx="40" cy="40" r="15" fill="#ffffff"/>',
        d, role="OSC switch: on (also its pressed picture)")


# --------------------------------------------------------------------------
# Dialogs. The message box and the two dialogs are light, because their texts are
# dark (message grey 100, field and list text black, status red). Their cap insets
# leave 15 (14) pixels left, 13 top, 23 (22) right and 25 (24) bottom, where the
# drop shadow lies. The dialog pictures are drawn at 2.5 pixels per point of their
# shown size, with the well behind the name field or the file list.
# --------------------------------------------------------------------------
def popup_frame(w, h, left, top, right, bottom):
    defs = lin("pp", [(0, "#f4f4f4"), (1, "#dadada")]) + (
        '<filter id="ps" x="-10%" y="-10%" width="130%" height="130%">'
        '<feGaussianBlur in="SourceAlpha" stdDeviation="4"/>'
        '<feOffset dx="4" dy="6"/><feComponentTransfer><feFuncA type="linear" slope="0.55"/>'
        '</feComponentTransfer><feMerge><feMergeNode/><feMergeNode in="SourceGraphic"/></feMerge></filter>')
    x0, y0 = left - 10, top - 10
    pw = w - x0 - (right - 6)
    ph = h - y0 - (bottom - 4)
    body = (f'<g filter="url(#ps)"><rect x="{x0}" y="{y0}" width="{pw}" height="{ph}" rx="10" '
            'fill="url(#pp)" stroke="#2a2a2a" stroke-width="2"/></g>'
            f'<rect x="{x0 + 4}" y="{y0 + 4}" width="{pw - 8}" height="4" rx="2" fill="{GREEN}"/>')
    return body, defs


def slice_px(t, lo, hi, size_pt, size_px):
    """Where a point t (points from the left or top edge of the shown picture)
    lies in a nine-slice picture whose caps lo and hi are drawn at one pixel per
    point and whose centre is stretched to fill size_pt."""
    if t <= lo:
        return t
    if t >= size_pt - hi:
        return size_px - (size_pt - t)
    return lo + (t - lo) * (size_px - lo - hi) / (size_pt - lo - hi)


def dialogs():
    w, h = 200, 160
    body, defs = popup_frame(w, h, 15, 13, 23, 25)
    add("popupPanel.png", w, h, body, defs, insets=(15, 13, w - 38, h - 38),
        role="message box background (nine-slice), shown 378 x 250 pt")

    # Save dialog: 453.6 x 300 points; the name field's top-left corner at
    # (0.084 w, 0.603 h) from the bottom, 0.817 w x 0.198 h; the status line right
    # below it. The engine draws the caps at one pixel per point and stretches the
    # centre, so the well is placed through that same mapping.
    w, h = 1134, 750
    wp, hp = 453.6, 300.0
    caps = (15, 13, 23, 25)
    body, defs = popup_frame(w, h, *caps)
    x0, x1 = slice_px(0.084 * wp, caps[0], caps[2], wp, w), slice_px(0.901 * wp, caps[0], caps[2], wp, w)
    y0, y1 = slice_px(0.397 * hp, caps[1], caps[3], hp, h), slice_px(0.595 * hp, caps[1], caps[3], hp, h)
    ty = slice_px(0.397 * hp - 22, caps[1], caps[3], hp, h)
    body += (f'<rect x="{x0:.1f}" y="{y0:.1f}" width="{x1 - x0:.1f}" height="{y1 - y0:.1f}" rx="10" '
             'fill="#ffffff" stroke="#9a9a9a" stroke-width="3"/>'
             + text(w / 2, ty, 72, "SAVE PATCH", fill="#505050"))
    add("SavePopup.png", w, h, body, defs, insets=(15, 13, w - 38, h - 38),
        role="save dialog background (nine-slice), shown 453.6 x 300 pt; white well behind the name")

    # Load dialog: 364.2 x 300 points; the list's top-left corner at (0.086 w,
    # 0.689 h) from the bottom, 0.788 w x 0.385 h.
    w, h = 911, 750
    wp, hp = 364.2, 300.0
    caps = (14, 13, 22, 24)
    body, defs = popup_frame(w, h, *caps)
    x0, x1 = slice_px(0.086 * wp - 3, caps[0], caps[2], wp, w), slice_px(0.874 * wp + 3, caps[0], caps[2], wp, w)
    y0, y1 = slice_px(0.311 * hp - 3, caps[1], caps[3], hp, h), slice_px(0.696 * hp + 3, caps[1], caps[3], hp, h)
    ty = slice_px(0.311 * hp - 22, caps[1], caps[3], hp, h)
    body += (f'<rect x="{x0:.1f}" y="{y0:.1f}" width="{x1 - x0:.1f}" height="{y1 - y0:.1f}" rx="10" '
             'fill="#ffffff" stroke="#9a9a9a" stroke-width="3"/>'
             + text(w / 2, ty, 72, "LOAD PATCH", fill="#505050"))
    add("loadPopup.png", w, h, body, defs, insets=(14, 13, w - 36, h - 37),
        role="load dialog background (nine-slice), shown 364.2 x 300 pt; white well behind the list")

    # Word buttons: 64.4 x 35 and 96.25 x 35 points.
    def word(name, label, w, hover, danger=False):
        h = 88
        if hover:
            top, bottom = ("#ff3b78", RED) if danger else ("#c2e35a", "#8fb22a")
            fg, border = ("#ffffff", "#7a0026") if danger else ("#1e2a05", "#56700f")
        else:
            top, bottom, fg, border = "#5a5a5a", "#363636", "#ffffff", "#161616"
        defs = lin("wb", [(0, top), (1, bottom)])
        body = (f'<rect x="3" y="3" width="{w - 6}" height="{h - 6}" rx="14" fill="url(#wb)" '
                f'stroke="{border}" stroke-width="3"/>' + text(w / 2, 60, 50, label, fill=fg))
        add(name, w, h, body, defs,
            role=f'"{label}" button{", pressed" if hover else ""}')

    for hover in (False, True):
        sfx = "Hover" if hover else "Default"
        word(f"btnSave{sfx}.png", "Save", 161, hover)
        word(f"overwrite{sfx}.png", "Overwrite", 241, hover)
        word(f"discard{sfx}.png", "Discard", 241, hover, danger=True)
        word(f"btnLoad{sfx}.png", "Load", 241, hover)
        word(f"deleteFile{sfx}.png", "Delete", 241, hover, danger=True)


def write_manifest():
    lines = [
        "# Pictures of the program, written by tools/resources/draw_pictures.py.",
        "# name,width,height,inset_x,inset_y,inset_width,inset_height,tinted,role",
        "# Sizes are pixels. The insets are the nine-slice cap insets the program",
        "# applies to the picture (x, y, width, height of the stretched centre; '-'",
        "# for pictures shown as plain sprites or buttons). tinted = the program",
        "# multiplies the picture by a control's colour.",
    ]
    for name, w, h, ins, tinted, role in sorted(PICTURES, key=lambda p: p[0].lower()):
        i = ",".join(str(v) for v in ins) if ins else "-,-,-,-"
        lines.append(f"{name},{w},{h},{i},{'yes' if tinted else 'no'},{role.replace(',', ';')}")
    with open(os.path.join(OUT, "manifest.csv"), "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")


def main():
    os.makedirs(OUT, exist_ok=True)
    for old in os.listdir(OUT):
        if old.endswith(".svg"):
            os.remove(os.path.join(OUT, old))
    mode_icons()
    slider()
    wheel()
    knob()
    pad()
    switch()
    piano()
    background()
    palette_panel()
    palette_icons()
    properties_panel()
    dialogs()
    write_manifest()
    print(f"{len(PICTURES)} pictures written to {OUT}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
