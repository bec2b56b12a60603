#!/usr/bin/env python3
"""Draws the board's space pictures into assets/board: one 512 x 512 disc per space kind (start,
blue, red, event, shop, wheel, duel, thief, jail) and the moon's space, each a coloured disc with a
light rim and a white emblem on a transparent ground. Run from the repository root."""
import math, os, sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from draw_ui_art import cover, seg, write_png  # noqa: E402

OUT = os.path.join("assets", "board")
SIZE = 512
C = SIZE / 2.0


def box(px, py, hx, hy):
    qx, qy = abs(px) - hx, abs(py) - hy
    return math.hypot(max(qx, 0.0), max(qy, 0.0)) + min(max(qx, qy), 0.0)


# Emblems as signed distances in pixels around the centre (x right, y down).
def start(x, y):
    # An arrow pointing up: a head from y = -150 to -20 over a shaft down to 140.
    shaft = box(x, y - 60, 26, 80)
    head = max((abs(x) - (y + 150) * 110.0 / 130.0) * 0.76, y + 20, -(y + 150))
    return min(shaft, head)


def plus(x, y):
    return min(box(x, y, 110, 30), box(x, y, 30, 110))


def minus(x, y):
    return box(x, y, 110, 30)


def event(x, y):
    # A five-pointed star.
    a = math.atan2(y, x) + math.pi / 2
    r = math.hypot(x, y)
    k = (a % (2 * math.pi / 5)) / (2 * math.pi / 5)
    edge = 120 - 60 * (1 - abs(2 * k - 1))
    return r - edge


def shop(x, y):
    # A coin: a ring round a dot.
    r = math.hypot(x, y)
    return min(abs(r - 95) - 22, r - 35)


def wheel(x, y):
    r = math.hypot(x, y)
    rim = abs(r - 105) - 16
    spokes = min(seg(x, y, -105 * math.cos(t), -105 * math.sin(t), 105 * math.cos(t), 105 * math.sin(t)) - 12
                 for t in (0.0, math.pi / 3, 2 * math.pi / 3))
    return min(rim, spokes)


def duel(x, y):
    return min(seg(x, y, -100, -100, 100, 100), seg(x, y, -100, 100, 100, -100)) - 24


def thief(x, y):
    # A diamond.
    return (abs(x) + abs(y) - 120) * 0.7071


def jail(x, y):
    bars = min(box(x - dx, y, 14, 115) for dx in (-75, -25, 25, 75))
    frame = min(box(x, y - 105, 100, 14), box(x, y + 105, 100, 14))
    return min(bars, frame)


def moon(x, y):
    return max(math.hypot(x, y) - 120, -(math.hypot(x - 55, y - 30) - 100))


KINDS = [
    ("start", (240, 240, 240), start, (60, 60, 70)),
    ("blue", (52, 120, 230), plus, (255, 255, 255)),
    ("red", (220, 60, 60), minus, (255, 255, 255)),
    ("event", (140, 80, 200), event, (255, 240, 150)),
    ("shop", (40, 160, 90), shop, (255, 220, 90)),
    ("wheel", (240, 150, 40), wheel, (255, 255, 255)),
    ("duel", (170, 40, 40), duel, (255, 255, 255)),
    ("thief", (60, 60, 70), thief, (200, 200, 210)),
    ("jail", (110, 110, 120), jail, (30, 30, 35)),
    ("moon", (40, 50, 110), moon, (255, 215, 120)),
]


def draw(name, fill, emblem, ink):
    px = bytearray(SIZE * SIZE * 4)
    rim = tuple(min(255, c + 70) for c in fill)
    for j in range(SIZE):
        for i in range(SIZE):
            x, y = i + 0.5 - C, j + 0.5 - C
            r = math.hypot(x, y)
            disc = cover(r - 240)
            if disc <= 0.0:
                continue
            ring = cover(abs(r - 225) - 12)
            mark = cover(emblem(x, y))
            col = [fill[k] * (1 - ring) + rim[k] * ring for k in range(3)]
            col = [col[k] * (1 - mark) + ink[k] * mark for k in range(3)]
            o = (j * SIZE + i) * 4
            px[o:o + 4] = bytes([int(round(col[0])), int(round(col[1])), int(round(col[2])), int(round(255 * disc))])
    write_png(os.path.join(OUT, name + ".png"), SIZE, SIZE, px)


if __name__ == "__main__":
    os.makedirs(OUT, exist_ok=True)
    only = sys.argv[1:]
    for kind in KINDS:
        if not only or kind[0] in only:
            draw(*kind)
