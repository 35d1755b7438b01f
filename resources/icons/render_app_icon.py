#!/usr/bin/env python3
"""Renders the Kestrum application icon, resources/icons/app.png.

The icon is a rounded-square badge in the brand gradient (#4f46e5 -> #2563eb -> #06b6d4)
holding an open white package with a white arrow dropping into it. Every shape is
described by a signed distance function; pixels near an edge are supersampled so the
edges come out antialiased, and the corners outside the badge stay fully transparent.

Only the Python 3 standard library is used: the PNG (colour type 6, 8-bit RGBA) is
written with zlib and struct.

    python3 render_app_icon.py [output.png]

Without an argument the icon is written next to this script as app.png.
"""

import math
import os
import struct
import sys
import zlib

SIZE = 256
SUPERSAMPLE = 5  # samples per axis for pixels that an edge passes through
EDGE_BAND = 1.5  # pixels whose centre is farther than this from every edge need one sample


def hex_colour(text):
    text = text.lstrip("#")
    return tuple(int(text[i:i + 2], 16) / 255.0 for i in (0, 2, 4))


def mix(a, b, t):
    return tuple(x + (y - x) * t for x, y in zip(a, b))


def gradient(stops, t):
    t = min(max(t, 0.0), 1.0)
    for (t0, c0), (t1, c1) in zip(stops, stops[1:]):
        if t <= t1:
            return mix(c0, c1, (t - t0) / (t1 - t0) if t1 > t0 else 0.0)
    return stops[-1][1]


def smoothstep(e0, e1, x):
    t = min(max((x - e0) / (e1 - e0), 0.0), 1.0)
    return t * t * (3.0 - 2.0 * t)


# ---------------------------------------------------------------------------------------
# Signed distance functions: negative inside, positive outside, in pixels.


def rounded_rect_sdf(x, y, cx, cy, half_w, half_h, radius):
    qx = abs(x - cx) - half_w + radius
    qy = abs(y - cy) - half_h + radius
    outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
    return outside + min(max(qx, qy), 0.0) - radius


class Polygon:
    """A simple polygon; sdf() is the exact signed distance to its outline."""

    def __init__(self, points):
        self.points = points
        self.edges = []
        for i, a in enumerate(points):
            b = points[(i + 1) % len(points)]
            ex, ey = b[0] - a[0], b[1] - a[1]
            self.edges.append((a[0], a[1], ex, ey, ex * ex + ey * ey))

    def sdf(self, x, y):
        best = float("inf")
        inside = False
        for ax, ay, ex, ey, len2 in self.edges:
            wx, wy = x - ax, y - ay
            t = min(max((wx * ex + wy * ey) / len2, 0.0), 1.0)
            dx, dy = wx - ex * t, wy - ey * t
            d2 = dx * dx + dy * dy
            if d2 < best:
                best = d2
            by = ay + ey
            if (ay > y) != (by > y):
                if x < ax + ex * (y - ay) / ey:
                    inside = not inside
        d = math.sqrt(best)
        return -d if inside else d


# ---------------------------------------------------------------------------------------
# Scene geometry (256 x 256 pixel space, y grows downwards).

BADGE = dict(cx=128.0, cy=128.0, half_w=116.0, half_h=116.0, radius=54.0)
BADGE_STOPS = [
    (0.0, hex_colour("#4f46e5")),
    (0.55, hex_colour("#2563eb")),
    (1.0, hex_colour("#06b6d4")),
]
SHADOW_COLOUR = hex_colour("#1e1b4b")
WHITE = (1.0, 1.0, 1.0)
RIGHT_FACE = hex_colour("#dbe4ff")
INSIDE_BACK = hex_colour("#312e81")
INSIDE_FRONT = hex_colour("#4338ca")

# An isometric box, open at the top. Top rim corners: back, left, front, right.
BACK, LEFT, FRONT, RIGHT = (128.0, 108.0), (60.0, 142.0), (128.0, 176.0), (196.0, 142.0)
WALL = 40.0  # height of the side walls


def below(p, dy=WALL):
    return (p[0], p[1] + dy)


CORNER = 4.0  # rounding of the box's outer corners
OPENING = Polygon([BACK, RIGHT, FRONT, LEFT])
LEFT_WALL = Polygon([LEFT, FRONT, below(FRONT), below(LEFT)])
RIGHT_WALL = Polygon([FRONT, RIGHT, below(RIGHT), below(FRONT)])
BOX = Polygon([BACK, RIGHT, below(RIGHT), below(FRONT), below(LEFT), LEFT])
RIM_WIDTH = 7.0
# Ground shadow: the box's footprint, pushed down a little and blurred.
FOOTPRINT = Polygon([below(BACK, WALL + 10), below(RIGHT, WALL + 10),
                     below(FRONT, WALL + 10), below(LEFT, WALL + 10)])

# The arrow: a shaft and a head whose tip lands inside the opening.
ARROW_TIP_Y = 154.0
ARROW = Polygon([
    (115.0, 42.0), (141.0, 42.0), (141.0, 108.0), (166.0, 108.0),
    (128.0, ARROW_TIP_Y), (90.0, 108.0), (115.0, 108.0),
])
ARROW_ROUND = 3.0
ARROW_GAP = 7.0  # gradient-coloured gap that separates the arrow from the box


def over(dst, colour, alpha):
    """Composites a straight colour with coverage alpha over a premultiplied pixel."""
    if alpha <= 0.0:
        return dst
    r, g, b, a = dst
    k = 1.0 - alpha
    return (colour[0] * alpha + r * k, colour[1] * alpha + g * k,
            colour[2] * alpha + b * k, alpha + a * k)


def background(x, y):
    """The badge's own colour at a point: gradient, gloss and the box's ground shadow."""
    t = ((x - 12.0) + (y - 12.0)) / 464.0
    colour = gradient(BADGE_STOPS, t)
    gloss = 0.16 * (1.0 - smoothstep(12.0, 150.0, y))
    colour = mix(colour, WHITE, gloss)
    shadow = 0.30 * (1.0 - smoothstep(-10.0, 14.0, FOOTPRINT.sdf(x, y)))
    return mix(colour, SHADOW_COLOUR, shadow)


def sample(x, y):
    """Premultiplied RGBA of the icon at one point, and its distance to the nearest edge."""
    d_badge = rounded_rect_sdf(x, y, **BADGE)
    edge = abs(d_badge)
    if d_badge > 0.0:
        return (0.0, 0.0, 0.0, 0.0), edge
    px = (0.0, 0.0, 0.0, 0.0)
    px = over(px, background(x, y), 1.0)

    d_box = BOX.sdf(x, y) - CORNER
    edge = min(edge, abs(d_box))
    d_arrow = ARROW.sdf(x, y) - ARROW_ROUND
    edge = min(edge, abs(d_arrow), abs(d_arrow - ARROW_GAP))

    if d_box <= 0.0:
        d_left = LEFT_WALL.sdf(x, y)
        d_right = RIGHT_WALL.sdf(x, y)
        d_open = OPENING.sdf(x, y)
        edge = min(edge, abs(d_left), abs(d_right), abs(d_open + RIM_WIDTH))
        if d_open + RIM_WIDTH < 0.0:
            # Inside of the box: darker at the back wall, lighter towards the front.
            t = (y - BACK[1]) / (FRONT[1] - BACK[1])
            px = over(px, mix(INSIDE_BACK, INSIDE_FRONT, t), 1.0)
        elif d_right <= 0.0 and d_left > 0.0:
            px = over(px, RIGHT_FACE, 1.0)
        else:
            px = over(px, WHITE, 1.0)

    if d_arrow <= ARROW_GAP:
        px = over(px, background(x, y), 1.0)
    if d_arrow <= 0.0:
        px = over(px, WHITE, 1.0)
    return px, edge


def render():
    rows = []
    offsets = [(i + 0.5) / SUPERSAMPLE for i in range(SUPERSAMPLE)]
    n = float(SUPERSAMPLE * SUPERSAMPLE)
    for py in range(SIZE):
        row = bytearray()
        for px in range(SIZE):
            colour, edge = sample(px + 0.5, py + 0.5)
            if edge < EDGE_BAND:
                acc = [0.0, 0.0, 0.0, 0.0]
                for oy in offsets:
                    for ox in offsets:
                        c, _ = sample(px + ox, py + oy)
                        for k in range(4):
                            acc[k] += c[k]
                colour = tuple(v / n for v in acc)
            r, g, b, a = colour
            if a > 0.0:
                r, g, b = r / a, g / a, b / a  # PNG stores straight alpha
            row += bytes(min(255, max(0, int(round(v * 255.0)))) for v in (r, g, b, a))
        rows.append(bytes(row))
    return rows


def png_chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def write_png(path, rows):
    raw = b"".join(b"\x00" + row for row in rows)  # filter type 0 on every row
    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)  # 8-bit RGBA
    data = (b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", header)
            + png_chunk(b"IDAT", zlib.compress(raw, 9)) + png_chunk(b"IEND", b""))
    with open(path, "wb") as f:
        f.write(data)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "app.png")
    write_png(out, render())
    print("wrote", out)


if __name__ == "__main__":
    main()
