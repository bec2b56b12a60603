#!/usr/bin/env python3
"""Draws the die's face picture into assets/dice/faces.png: 1024 x 768 RGB, a grid of 4 x 3 cells of
256 x 256 holding the values 1 to 10 in reading order (the last two cells empty). Each cell has a
cream gradient, the kite of a face outlined in gold along the texture points the die mesh uses, and
the numeral in heavy rounded strokes in dark navy; 6 and 9 are underlined. Run from the repository
root."""
import math, os, struct, sys, zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from draw_ui_art import cover, poly_sd, seg  # noqa: E402

OUT = os.path.join("assets", "dice", "faces.png")
W, H, CELL = 1024, 768, 256
TOP, BOTTOM = (255, 251, 238), (255, 244, 220)
GOLD, NAVY = (255, 198, 58), (14, 24, 56)
STROKE = 14.0
# The kite's corners in a cell as fractions of the cell: apex, right, far corner, left.
KITE = [(0.5, 0.0234375), (0.8779141, 0.7945156), (0.5, 0.9765625), (0.122086, 0.7945156)]
# Numerals: 86 px tall from 113 px below the cell's top, strokes of radius 10.
GLYPH_TOP, GLYPH_HEIGHT, RADIUS = 113.0, 86.0, 10.0
GLYPH_WIDTH = 58.0


def arc(cx, cy, rx, ry, a0, a1, n=28):
    pts = []
    for i in range(n + 1):
        a = math.radians(a0 + (a1 - a0) * i / n)
        pts.append((cx + rx * math.cos(a), cy + ry * math.sin(a)))
    return pts


def bezier(p0, p1, p2, n=20):
    pts = []
    for i in range(n + 1):
        t = i / n
        pts.append(tuple((1 - t) ** 2 * p0[k] + 2 * (1 - t) * t * p1[k] + t * t * p2[k] for k in range(2)))
    return pts


def turned(paths):
    return [[(1 - x, 1 - y) for (x, y) in p] for p in paths]


# Centre lines of each digit in a unit box (x right, y down).
SIX = [arc(0.5, 0.68, 0.5, 0.32, 0, 360), bezier((0.0, 0.68), (0.0, 0.0), (0.82, 0.0))]
DIGITS = {
    "0": [arc(0.5, 0.5, 0.5, 0.5, 0, 360)],
    "1": [[(0.6, 0.0), (0.6, 1.0)], [(0.6, 0.0), (0.18, 0.28)]],
    "2": [arc(0.5, 0.27, 0.5, 0.27, 180, 380) + [(0.0, 1.0), (1.0, 1.0)]],
    "3": [arc(0.5, 0.25, 0.45, 0.25, -160, 90), arc(0.5, 0.75, 0.5, 0.25, -90, 160)],
    "4": [[(0.72, 0.0), (0.0, 0.68), (1.0, 0.68)], [(0.72, 0.0), (0.72, 1.0)]],
    "5": [[(0.92, 0.0), (0.1, 0.0), (0.05, 0.46)], arc(0.5, 0.68, 0.5, 0.32, -145, 150)],
    "6": SIX,
    "7": [[(0.0, 0.0), (1.0, 0.0), (0.35, 1.0)]],
    "8": [arc(0.5, 0.23, 0.42, 0.23, 0, 360), arc(0.5, 0.72, 0.5, 0.28, 0, 360)],
    "9": turned(SIX),
}


def numeral_segments(text):
    """Stroke segments of a numeral in cell pixels, centred across the cell."""
    gap = 10.0
    width = len(text) * GLYPH_WIDTH + (len(text) - 1) * gap
    left = CELL / 2 - width / 2
    segs = []
    for i, ch in enumerate(text):
        x0 = left + i * (GLYPH_WIDTH + gap) + RADIUS
        w = GLYPH_WIDTH - 2 * RADIUS
        y0, h = GLYPH_TOP + RADIUS, GLYPH_HEIGHT - 2 * RADIUS
        for path in DIGITS[ch]:
            pts = [(x0 + x * w, y0 + y * h) for (x, y) in path]
            segs += [(pts[k], pts[k + 1]) for k in range(len(pts) - 1)]
    if text in ("6", "9"):
        y = GLYPH_TOP + GLYPH_HEIGHT + 9
        segs.append(((CELL / 2 - 18, y), (CELL / 2 + 18, y)))
    return segs


def mix(a, b, t):
    return tuple(a[k] + (b[k] - a[k]) * t for k in range(3))


def main():
    px = bytearray(W * H * 3)
    kite = [(x * CELL, y * CELL) for (x, y) in KITE]
    for value in range(12):
        cx, cy = (value % 4) * CELL, (value // 4) * CELL
        segs = numeral_segments(str(value + 1)) if value < 10 else []
        lo_y, hi_y = GLYPH_TOP - 2, GLYPH_TOP + GLYPH_HEIGHT + 26
        for y in range(CELL):
            base = mix(TOP, BOTTOM, y / (CELL - 1))
            for x in range(CELL):
                colour = base
                if value < 10:
                    p = (x + 0.5, y + 0.5)
                    sd = poly_sd(p[0], p[1], kite)
                    ring = max(sd, -sd - STROKE)  # inside the kite, STROKE px wide
                    colour = mix(colour, GOLD, cover(ring))
                    if segs and lo_y <= y <= hi_y and 40 <= x <= 216:
                        d = min(seg(p[0], p[1], a[0], a[1], b[0], b[1]) for (a, b) in segs) - RADIUS
                        colour = mix(colour, NAVY, cover(d))
                o = ((cy + y) * W + cx + x) * 3
                px[o:o + 3] = bytes(int(round(c)) for c in colour)
    raw = bytearray()
    for y in range(H):
        raw.append(0)
        raw.extend(px[y * W * 3:(y + 1) * W * 3])

    def chunk(kind, data):
        c = kind + data
        return struct.pack(">I", len(data)) + c + struct.pack(">I", zlib.crc32(c) & 0xFFFFFFFF)
    data = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", W, H, 8, 2, 0, 0, 0))
    data += chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b"")
    os.makedirs(os.path.dirname(OUT), exist_ok=True)
    with open(OUT, "wb") as f:
        f.write(data)


if __name__ == "__main__":
    main()
