#!/usr/bin/env python3
"""Draws the game's interface pictures into assets/ui (white-on-transparent emblems and face
symbols, the title logo and the menu backdrop). Run from the repository root."""
import math, os, struct, zlib

OUT = os.path.join("assets", "ui")


def write_png(path, w, h, px, channels=4):
    """Writes 8-bit RGBA pixels, or RGB ones with channels=3."""
    raw = bytearray()
    for y in range(h):
        raw.append(0)
        raw.extend(px[y * w * channels:(y + 1) * w * channels])
    def chunk(kind, data):
        c = kind + data
        return struct.pack(">I", len(data)) + c + struct.pack(">I", zlib.crc32(c) & 0xFFFFFFFF)
    data = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6 if channels == 4 else 2, 0, 0, 0))
    data += chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(data)


def cover(d):
    """Coverage of a signed distance (negative inside) over one pixel."""
    return max(0.0, min(1.0, 0.5 - d))


def seg(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(px - ax - t * dx, py - ay - t * dy)


def poly_inside(px, py, pts):
    inside = False
    for i in range(len(pts)):
        (x0, y0), (x1, y1) = pts[i], pts[i - 1]
        if (y0 > py) != (y1 > py) and px < (x1 - x0) * (py - y0) / (y1 - y0) + x0:
            inside = not inside
    return inside


def poly_sd(px, py, pts):
    d = min(seg(px, py, *pts[i - 1], *pts[i]) for i in range(len(pts)))
    return -d if poly_inside(px, py, pts) else d


def outline(sd, width):
    return lambda x, y: abs(sd(x, y)) - width / 2


def emblem(name, sd):
    px = bytearray()
    for y in range(64):
        for x in range(64):
            a = cover(sd(x + 0.5, y + 0.5))
            px += bytes((255, 255, 255, int(round(a * 255))))
    write_png(os.path.join(OUT, name + ".png"), 64, 64, px)


def union(*fs):
    return lambda x, y: min(f(x, y) for f in fs)


def circle(cx, cy, r):
    return lambda x, y: math.hypot(x - cx, y - cy) - r


def capsule(ax, ay, bx, by, r):
    return lambda x, y: seg(x, y, ax, ay, bx, by) - r


def polygon(pts):
    return lambda x, y: poly_sd(x, y, pts)


def box(x0, y0, x1, y1):
    return polygon([(x0, y0), (x1, y0), (x1, y1), (x0, y1)])


def main():
    os.makedirs(OUT, exist_ok=True)
    emblem("sword", union(polygon([(32, 4), (37, 12), (36, 42), (28, 42), (27, 12)]),
                          capsule(18, 44, 46, 44, 3.5), capsule(32, 46, 32, 56, 3), circle(32, 59, 4)))
    emblem("shield", polygon([(10, 8), (32, 4), (54, 8), (52, 34), (32, 60), (12, 34)]))
    emblem("leaf", union(lambda x, y: max(math.hypot(x - 22, y - 22) - 30, math.hypot(x - 42, y - 42) - 30),
                         capsule(12, 52, 20, 44, 2.5)))
    emblem("crown", union(polygon([(8, 20), (20, 34), (32, 12), (44, 34), (56, 20), (52, 50), (12, 50)]),
                          box(12, 52, 52, 58), circle(8, 18, 4), circle(32, 10, 4), circle(56, 18, 4)))
    emblem("moon", lambda x, y: max(math.hypot(x - 32, y - 32) - 26, -(math.hypot(x - 44, y - 24) - 22)))
    emblem("coin", union(outline(circle(32, 32, 24), 5), box(29, 18, 35, 46)))
    emblem("lock", union(box(12, 28, 52, 58), outline(lambda x, y: max(
        math.hypot(x - 32, y - 26) - 14, y - 30), 6)))
    emblem("cross", union(capsule(14, 14, 50, 50, 4), capsule(50, 14, 14, 50, 4)))
    emblem("circle", outline(circle(32, 32, 20), 7))
    emblem("square", outline(box(14, 14, 50, 50), 7))
    emblem("triangle", outline(polygon([(32, 10), (56, 52), (8, 52)]), 7))

    # Menu backdrop: dark blue rays from the centre with stars.
    w, h = 1920, 1080
    px = bytearray()
    seed = 12345
    stars = []
    for _ in range(220):
        seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF
        sx = seed % w
        seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF
        stars.append((sx, seed % h))
    star_at = {}
    for sx, sy in stars:
        for dy in (-1, 0, 1):
            for dx in (-1, 0, 1):
                star_at[(sx + dx, sy + dy)] = 1.0 if dx == 0 and dy == 0 else 0.45
    for y in range(h):
        for x in range(w):
            ang = math.atan2(y - h * 0.45, x - w * 0.5)
            ray = 0.5 + 0.5 * math.cos(ang * 16)
            dist = math.hypot(x - w * 0.5, y - h * 0.45) / w
            glow = max(0.0, 1.0 - dist * 1.6)
            r = 10 + 14 * ray * glow + 20 * glow
            g = 18 + 22 * ray * glow + 30 * glow
            b = 48 + 40 * ray * glow + 50 * glow
            s = star_at.get((x, y))
            if s:
                r, g, b = r + (255 - r) * s, g + (255 - g) * s, b + (255 - b) * s
            px += bytes((int(r), int(g), int(b), 255))
    write_png(os.path.join(OUT, "backdrop.png"), w, h, px)

    # Title logo: a die with pips and confetti under a lettered band.
    w, h = 960, 790
    die = polygon([(330, 330), (630, 330), (630, 630), (330, 630)])
    pips = [circle(400, 400, 28), circle(480, 480, 28), circle(560, 560, 28)]
    band = polygon([(80, 120), (880, 90), (900, 290), (60, 310)])
    confetti = []
    seed = 777
    for _ in range(60):
        seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF
        cx = seed % w
        seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF
        confetti.append((cx, 340 + seed % 430, seed % 4))
    colours = [(229, 72, 77), (62, 142, 247), (70, 185, 91), (242, 179, 61)]
    # Block letters of the name on a 5x5 grid each.
    letters = {
        "K": ["X...X", "X..X.", "XXX..", "X..X.", "X...X"], "E": ["XXXXX", "X....", "XXXX.", "X....", "XXXXX"],
        "L": ["X....", "X....", "X....", "X....", "XXXXX"], "V": ["X...X", "X...X", "X...X", ".X.X.", "..X.."],
        "O": [".XXX.", "X...X", "X...X", "X...X", ".XXX."], "R": ["XXXX.", "X...X", "XXXX.", "X..X.", "X...X"],
        "U": ["X...X", "X...X", "X...X", "X...X", ".XXX."], "A": [".XXX.", "X...X", "XXXXX", "X...X", "X...X"],
    }
    word = "KELVORU VAKLE"
    cell = 10
    total = len(word) * 6 * cell
    ox, oy = (w - total) // 2, 175
    lit = set()
    for i, ch in enumerate(word):
        for ry, row in enumerate(letters.get(ch, ["....."] * 5)):
            for rx, c in enumerate(row):
                if c == "X":
                    lit.add((i * 6 + rx, ry))
    px = bytearray()
    for y in range(h):
        for x in range(w):
            col = (0, 0, 0, 0)
            if cover(band(x + 0.5, y + 0.5)) > 0:
                a = cover(band(x + 0.5, y + 0.5))
                col = (24, 41, 90, int(a * 245))
            gx, gy = (x - ox) // cell, (y - oy) // cell
            if x >= ox and y >= oy and (gx, gy) in lit:
                col = (255, 198, 58, 255)
            d = die(x + 0.5, y + 0.5)
            if d < 0.5:
                a = cover(d)
                shade = 255 if min(pip(x + 0.5, y + 0.5) for pip in pips) > 0 else 30
                col = (shade, shade, shade, int(a * 255))
            for cx, cy, k in confetti:
                if abs(x - cx) < 7 and abs(y - cy) < 4 and not (330 <= x <= 630 and 330 <= y <= 630):
                    col = colours[k] + (255,)
            px += bytes(col)
    write_png(os.path.join(OUT, "logo.png"), w, h, px)


if __name__ == "__main__":
    main()
