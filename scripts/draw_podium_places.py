#!/usr/bin/env python3
"""Draws the podium's three place pictures into assets/podium (first.png, second.png, third.png):
768 px wide RGB at 320 px per world unit, 480, 320 and 192 px high, covering the fronts of the
place blocks. A medal-coloured band over a dark line, a navy gradient below, and the place's
numeral centred on it in the medal colour, shaded light to dark, with a dark outline and a soft
shadow to the lower right. Run from the repository root."""
import os, sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from draw_ui_art import cover, seg, write_png  # noqa: E402
from draw_die_faces import DIGITS  # noqa: E402

OUT = os.path.join("assets", "podium")
W = 768
LINE, NAVY_TOP, NAVY_BOTTOM = (18, 30, 68), (28, 45, 99), (14, 24, 56)
OUTLINE = (10, 16, 40)
PLACES = [
    # file, height, band light, band dark, numeral height as a share of the picture
    ("first.png", 480, (255, 223, 136), (225, 163, 30), 0.5),
    ("second.png", 320, (241, 244, 249), (156, 168, 190), 0.66),
    ("third.png", 192, (242, 191, 141), (185, 116, 60), 0.66),
]


def mix(a, b, t):
    return tuple(a[k] + (b[k] - a[k]) * t for k in range(3))


def numeral(digit, h):
    """Stroke segments and stroke radius of the digit centred below the band."""
    gh = h * 0.5 if digit == "1" else h * 0.66
    gh = min(gh, h - 33 - 16)
    radius = max(gh * 0.08, 4.0)
    gw = gh * 0.62
    cy = 33 + (h - 33) / 2
    x0, y0 = W / 2 - gw / 2 + radius, cy - gh / 2 + radius
    w, hh = gw - 2 * radius, gh - 2 * radius
    segs = []
    for path in DIGITS[digit]:
        pts = [(x0 + x * w, y0 + y * hh) for (x, y) in path]
        segs += [(pts[k], pts[k + 1]) for k in range(len(pts) - 1)]
    return segs, radius, (cy - gh / 2, cy + gh / 2)


def distance(segs, x, y):
    return min(seg(x, y, a[0], a[1], b[0], b[1]) for (a, b) in segs)


def draw(name, h, light, dark, digit):
    px = bytearray(W * h * 3)
    segs, radius, (top, bottom) = numeral(digit, h)
    border = max(radius * 0.35, 2.0)
    shadow = radius * 0.6
    xs = [p for s in segs for p in (s[0][0], s[1][0])]
    left, right = min(xs) - radius - border - shadow - 4, max(xs) + radius + border + shadow + 4
    for y in range(h):
        if y <= 28:
            base = mix(light, dark, y / 28)
        elif y <= 32:
            base = LINE
        else:
            base = mix(NAVY_TOP, NAVY_BOTTOM, (y - 33) / max(h - 34, 1))
        for x in range(W):
            colour = base
            if y > 32 and left <= x <= right and top - radius - border - 2 <= y <= bottom + radius + border + shadow + 2:
                cx, cy = x + 0.5, y + 0.5
                ds = distance(segs, cx - shadow, cy - shadow) - radius - border
                colour = mix(colour, (4, 8, 20), 0.55 * max(0.0, min(1.0, 0.5 - ds / (shadow + 1))))
                d = distance(segs, cx, cy)
                colour = mix(colour, OUTLINE, cover(d - radius - border))
                t = max(0.0, min(1.0, (cy - top) / max(bottom - top, 1)))
                colour = mix(colour, mix(light, dark, t), cover(d - radius))
            o = (y * W + x) * 3
            px[o:o + 3] = bytes(int(round(c)) for c in colour)
    write_png(os.path.join(OUT, name), W, h, px, channels=3)


def main():
    os.makedirs(OUT, exist_ok=True)
    for i, (name, h, light, dark, _) in enumerate(PLACES):
        draw(name, h, light, dark, str(i + 1))


if __name__ == "__main__":
    main()
