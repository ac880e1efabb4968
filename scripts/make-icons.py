#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Draws Tonvex's pictures: the four 16x16 button faces, the program icon and the three file
icons, as PNG files under app/resources/. The output is committed; run this again only after
changing a drawing. Needs nothing beyond the Python standard library."""

import math
import struct
import sys
import zlib
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent / "app" / "resources"
ICON_SIZES = (16, 32, 48, 64, 128, 256)
SUPERSAMPLE = 4


def write_png(path, width, height, pixels):
    """pixels: rows of (r, g, b, a) byte tuples."""
    raw = bytearray()
    for row in pixels:
        raw.append(0)
        for rgba in row:
            raw.extend(rgba)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_bytes(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
                     chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b""))


# ---- the button faces: drawn pixel by pixel so that they stay crisp at 16x16 ----

BUTTON_FACES = {
    "rewind": """
        ................
        ................
        ................
        .......#......#.
        ......##.....##.
        .....###....###.
        ....####...####.
        ...#####..#####.
        ...#####..#####.
        ....####...####.
        .....###....###.
        ......##.....##.
        .......#......#.
        ................
        ................
        ................""",
    "play": """
        ................
        ................
        .....#..........
        .....##.........
        .....###........
        .....####.......
        .....#####......
        .....######.....
        .....######.....
        .....#####......
        .....####.......
        .....###........
        .....##.........
        .....#..........
        ................
        ................""",
    "pause": """
        ................
        ................
        ................
        ....###..###....
        ....###..###....
        ....###..###....
        ....###..###....
        ....###..###....
        ....###..###....
        ....###..###....
        ....###..###....
        ....###..###....
        ....###..###....
        ................
        ................
        ................""",
    "stop": """
        ................
        ................
        ................
        ................
        ....########....
        ....########....
        ....########....
        ....########....
        ....########....
        ....########....
        ....########....
        ....########....
        ................
        ................
        ................
        ................""",
}


def draw_button_faces():
    for name, art in BUTTON_FACES.items():
        rows = [line.strip() for line in art.strip().splitlines()]
        assert len(rows) == 16 and all(len(r) == 16 for r in rows), name
        pixels = [[(0, 0, 0, 255) if c == "#" else (0, 0, 0, 0) for c in row] for row in rows]
        write_png(ROOT / "buttons" / f"{name}.png", 16, 16, pixels)


# ---- the icons: shapes in unit coordinates (0..1 across the icon), supersampled ----

def rounded_rect(x0, y0, x1, y1, r):
    def inside(x, y):
        if not (x0 <= x <= x1 and y0 <= y <= y1):
            return False
        cx = min(max(x, x0 + r), x1 - r)
        cy = min(max(y, y0 + r), y1 - r)
        return (x - cx) ** 2 + (y - cy) ** 2 <= r * r
    return inside, (x0, y0, x1, y1)


def ellipse(cx, cy, rx, ry, angle=0.0):
    c, s = math.cos(angle), math.sin(angle)
    def inside(x, y):
        dx, dy = x - cx, y - cy
        u, v = dx * c + dy * s, -dx * s + dy * c
        return (u / rx) ** 2 + (v / ry) ** 2 <= 1.0
    r = max(rx, ry)
    return inside, (cx - r, cy - r, cx + r, cy + r)


def capsule(ax, ay, bx, by, r):
    def inside(x, y):
        vx, vy = bx - ax, by - ay
        t = ((x - ax) * vx + (y - ay) * vy) / (vx * vx + vy * vy)
        t = min(max(t, 0.0), 1.0)
        px, py = ax + t * vx, ay + t * vy
        return (x - px) ** 2 + (y - py) ** 2 <= r * r
    return inside, (min(ax, bx) - r, min(ay, by) - r, max(ax, bx) + r, max(ay, by) + r)


def polygon(points):
    def inside(x, y):
        result = False
        j = len(points) - 1
        for i in range(len(points)):
            xi, yi = points[i]
            xj, yj = points[j]
            if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
                result = not result
            j = i
        return result
    xs = [p[0] for p in points]
    ys = [p[1] for p in points]
    return inside, (min(xs), min(ys), max(xs), max(ys))


def hex_colour(text, alpha=255):
    return tuple(int(text[i:i + 2], 16) for i in (1, 3, 5)) + (alpha,)


def render(size, layers):
    """layers: (shape, colour) pairs painted in order; colour is RGBA or a function of (x, y)."""
    canvas = [[[0.0, 0.0, 0.0, 0.0] for _ in range(size)] for _ in range(size)]
    n = SUPERSAMPLE
    offsets = [(i + 0.5) / n for i in range(n)]
    for (inside, (bx0, by0, bx1, by1)), colour in layers:
        px0, py0 = max(int(bx0 * size) - 1, 0), max(int(by0 * size) - 1, 0)
        px1, py1 = min(int(bx1 * size) + 2, size), min(int(by1 * size) + 2, size)
        for py in range(py0, py1):
            for px in range(px0, px1):
                hits = sum(1 for oy in offsets for ox in offsets
                           if inside((px + ox) / size, (py + oy) / size))
                if hits == 0:
                    continue
                rgba = colour((px + 0.5) / size, (py + 0.5) / size) if callable(colour) else colour
                a = rgba[3] / 255.0 * hits / (n * n)
                dst = canvas[py][px]
                out_a = a + dst[3] * (1 - a)
                for k in range(3):
                    dst[k] = (rgba[k] * a + dst[k] * dst[3] * (1 - a)) / out_a if out_a else 0.0
                dst[3] = out_a
    return [[tuple(round(v) for v in p[:3]) + (round(p[3] * 255),) for p in row] for row in canvas]


def vertical_gradient(top, bottom, y0, y1):
    def colour(_x, y):
        t = min(max((y - y0) / (y1 - y0), 0.0), 1.0)
        return tuple(round(a + (b - a) * t) for a, b in zip(top, bottom))
    return colour


def beamed_notes(x, y, scale, colour):
    """Two eighth notes joined by a beam; (x, y) is the left note head's centre."""
    gap = 0.30 * scale
    stem = 0.42 * scale
    head_rx, head_ry = 0.085 * scale, 0.060 * scale
    width = 0.035 * scale
    layers = []
    for dx, dy in ((0.0, 0.0), (gap, -0.06 * scale)):
        layers.append((ellipse(x + dx, y + dy, head_rx, head_ry, -0.45), colour))
        sx = x + dx + head_rx * 0.85
        layers.append((rounded_rect(sx - width, y + dy - stem, sx, y + dy, 0.0), colour))
    left, right = x + head_rx * 0.85 - width, x + gap + head_rx * 0.85
    top_left, top_right = y - stem, y - 0.06 * scale - stem
    beam = 0.085 * scale
    layers.append((polygon([(left, top_left), (right, top_right),
                            (right, top_right + beam), (left, top_left + beam)]), colour))
    return layers


def program_icon():
    background = vertical_gradient(hex_colour("#3b4cc0"), hex_colour("#7b2d9e"), 0.06, 0.94)
    layers = [
        (rounded_rect(0.06, 0.06, 0.94, 0.94, 0.18), background),
        (rounded_rect(0.10, 0.10, 0.90, 0.50, 0.14), (255, 255, 255, 36)),
    ]
    layers += beamed_notes(0.33, 0.72, 1.05, (255, 255, 255, 255))
    return layers


def page():
    fold = 0.22
    x0, y0, x1, y1 = 0.18, 0.05, 0.82, 0.95
    outline, paper = hex_colour("#8a8a96"), hex_colour("#fbfbfd")
    edge = 0.025
    return [
        (polygon([(x0, y0), (x1 - fold, y0), (x1, y0 + fold), (x1, y1), (x0, y1)]), outline),
        (polygon([(x0 + edge, y0 + edge), (x1 - fold - edge * 0.4, y0 + edge),
                  (x1 - edge, y0 + fold + edge * 0.4), (x1 - edge, y1 - edge),
                  (x0 + edge, y1 - edge)]), paper),
        (polygon([(x1 - fold, y0), (x1 - fold, y0 + fold), (x1, y0 + fold)]), hex_colour("#c9c9d4")),
    ]


def gamepad(button_colours):
    cy = 0.68
    layers = [
        (capsule(0.31, cy, 0.69, cy, 0.185), hex_colour("#55555f")),
        (capsule(0.31, cy, 0.69, cy, 0.16), hex_colour("#d4d4dc")),
        (rounded_rect(0.225, cy - 0.025, 0.395, cy + 0.025, 0.006), hex_colour("#2b2b33")),
        (rounded_rect(0.285, cy - 0.085, 0.335, cy + 0.085, 0.006), hex_colour("#2b2b33")),
    ]
    for (dx, dy), colour in zip(((0.0, -0.062), (0.062, 0.0), (0.0, 0.062), (-0.062, 0.0)),
                                button_colours):
        layers.append((ellipse(0.69 + dx, cy + dy, 0.038, 0.038), hex_colour(colour)))
    return layers


def file_icon_1():
    return page() + gamepad(("#8c82c8", "#4b3a8c", "#4b3a8c", "#8c82c8"))


def file_icon_2():
    return page() + gamepad(("#3c64c8", "#d23c3c", "#e8c22c", "#3ca05a"))


def file_icon_3():
    layers = page()
    layers += [(ellipse(0.50, 0.60, 0.24, 0.24), hex_colour("#1f9e89"))]
    layers += beamed_notes(0.385, 0.70, 0.62, (255, 255, 255, 255))
    return layers


ICONS = {
    "tonvex": program_icon,
    "tonvex-file-1": file_icon_1,
    "tonvex-file-2": file_icon_2,
    "tonvex-file-3": file_icon_3,
}


def main():
    draw_button_faces()
    for name, drawing in ICONS.items():
        for size in ICON_SIZES:
            write_png(ROOT / "icons" / str(size) / f"{name}.png", size, size,
                      render(size, drawing()))
    return 0


if __name__ == "__main__":
    sys.exit(main())
