#!/usr/bin/env python3
"""Draws the window icon into assets/icon/window.png: a golden crescent moon and a white die on a
night-blue rounded square, 256 x 256 RGBA. Run from the repository root."""
import math, os, sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from draw_ui_art import cover, write_png  # noqa: E402

SIZE = 256
OUT = os.path.join("assets", "icon", "window.png")


def rounded_box(px, py, cx, cy, hx, hy, r):
    qx, qy = abs(px - cx) - hx + r, abs(py - cy) - hy + r
    return math.hypot(max(qx, 0.0), max(qy, 0.0)) + min(max(qx, qy), 0.0) - r


def over(dst, src, a):
    return [s * a + d * (1.0 - a) for s, d in zip(src, dst)]


def main():
    px = bytearray(SIZE * SIZE * 4)
    for y in range(SIZE):
        for x in range(SIZE):
            p, q = x + 0.5, y + 0.5
            # Background: a rounded square shading from night blue to deep violet.
            bg = cover(rounded_box(p, q, 128, 128, 124, 124, 40))
            t = q / SIZE
            col = [0.10 + 0.12 * t, 0.14 + 0.04 * t, 0.36 + 0.10 * t]
            alpha = bg
            # Crescent moon: a disc with a shifted disc cut out.
            moon = max(math.hypot(p - 104, q - 104) - 70, -(math.hypot(p - 134, q - 84) - 58))
            col = over(col, [0.99, 0.80, 0.33], cover(moon))
            # Die: a white rounded square with five dark pips.
            die = rounded_box(p, q, 178, 178, 46, 46, 12)
            col = over(col, [0.97, 0.96, 0.92], cover(die))
            for cx, cy in ((158, 158), (198, 158), (178, 178), (158, 198), (198, 198)):
                col = over(col, [0.16, 0.14, 0.30], cover(math.hypot(p - cx, q - cy) - 7.5))
            i = (y * SIZE + x) * 4
            px[i:i + 4] = bytes([round(max(0.0, min(1.0, c)) * 255) for c in col] + [round(alpha * 255)])
    os.makedirs(os.path.dirname(OUT), exist_ok=True)
    write_png(OUT, SIZE, SIZE, px)


if __name__ == "__main__":
    main()
