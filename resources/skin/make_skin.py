#!/usr/bin/env python3
"""Draws the skin artwork of the panel into BMP and ICO files: the panel's alpha mask, the
region buttons, the site-tree and menu image strips and the program icon.

Usage: make_skin.py OUTPUT_DIR

Plain Python 3 (struct, math). Shapes are signed-distance functions, so edges come out
anti-aliased without supersampling loops. The mask and the buttons are grey levels that the
panel reads as alpha values (0 = transparent, outside the window region)."""

import math
import os
import struct
import sys

# --------------------------------------------------------------------------------------------
# Files


def write_bmp_gray8(path, width, height, values):
    """8-bit BMP with a grey palette: the low byte of each pixel, once loaded, is its value."""
    stride = (width + 3) & ~3
    palette = b"".join(struct.pack("<BBBB", i, i, i, 0) for i in range(256))
    rows = []
    for y in range(height - 1, -1, -1):  # bottom-up
        row = bytes(values[y * width:(y + 1) * width])
        rows.append(row + b"\0" * (stride - width))
    write_bmp(path, width, height, 8, palette, b"".join(rows))


def write_bmp_rgb24(path, width, height, pixels):
    stride = (width * 3 + 3) & ~3
    rows = []
    for y in range(height - 1, -1, -1):
        row = bytearray()
        for r, g, b in pixels[y * width:(y + 1) * width]:
            row += bytes((b, g, r))
        rows.append(bytes(row) + b"\0" * (stride - width * 3))
    write_bmp(path, width, height, 24, b"", b"".join(rows))


def write_bmp(path, width, height, bits, palette, data):
    header = struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, 0, len(data), 2835, 2835,
                         len(palette) // 4, 0)
    offset = 14 + len(header) + len(palette)
    with open(path, "wb") as f:
        f.write(struct.pack("<2sIHHI", b"BM", offset + len(data), 0, 0, offset))
        f.write(header + palette + data)


def write_ico(path, images):
    """images: list of (size, rgba pixels). 32-bit entries with an empty AND mask."""
    entries = []
    blobs = []
    for size, pixels in images:
        xor = bytearray()
        for y in range(size - 1, -1, -1):
            for r, g, b, a in pixels[y * size:(y + 1) * size]:
                xor += bytes((b, g, r, a))
        and_stride = ((size + 31) // 32) * 4
        blob = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
        blob += bytes(xor) + b"\0" * (and_stride * size)
        blobs.append(blob)
        entries.append(size)
    offset = 6 + 16 * len(images)
    with open(path, "wb") as f:
        f.write(struct.pack("<HHH", 0, 1, len(images)))
        for size, blob in zip(entries, blobs):
            f.write(struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(blob), offset))
            offset += len(blob)
        for blob in blobs:
            f.write(blob)


# --------------------------------------------------------------------------------------------
# Shapes: signed distances in pixels (negative inside), sampled at pixel centres.


def clamp(v, lo=0.0, hi=1.0):
    return lo if v < lo else hi if v > hi else v


def coverage(distance):
    return clamp(0.5 - distance)


def lerp(a, b, t):
    return a + (b - a) * t


def sd_round_rect(px, py, left, top, right, bottom, radius):
    cx, cy = (left + right) / 2, (top + bottom) / 2
    hw, hh = (right - left) / 2 - radius, (bottom - top) / 2 - radius
    qx, qy = abs(px - cx) - hw, abs(py - cy) - hh
    outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
    return outside + min(max(qx, qy), 0.0) - radius


def sd_circle(px, py, cx, cy, radius):
    return math.hypot(px - cx, py - cy) - radius


def sd_segment(px, py, ax, ay, bx, by, half_width):
    dx, dy = bx - ax, by - ay
    t = clamp(((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy))
    return math.hypot(px - ax - t * dx, py - ay - t * dy) - half_width


def sd_polyline(px, py, points, half_width):
    return min(sd_segment(px, py, *points[i], *points[i + 1], half_width)
               for i in range(len(points) - 1))


def sd_polygon(px, py, points):
    """Convex or concave polygon, exact distance."""
    d = float("inf")
    inside = False
    n = len(points)
    for i in range(n):
        ax, ay = points[i]
        bx, by = points[(i + 1) % n]
        d = min(d, sd_segment(px, py, ax, ay, bx, by, 0.0))
        if (ay > py) != (by > py) and px < ax + (py - ay) * (bx - ax) / (by - ay):
            inside = not inside
    return -d if inside else d


def over(dst, src, alpha):
    """Paints an RGB colour over an RGB pixel with the given alpha."""
    return tuple(lerp(d, s, alpha) for d, s in zip(dst, src))


def to_bytes(rgb):
    return tuple(int(round(clamp(c, 0, 255))) for c in rgb)


# --------------------------------------------------------------------------------------------
# The panel's alpha mask (390 x 74): the body, an outline and two thin inset frames around the
# picture pane (2, 2, 66, 50) and the notice display (88, 8, 323, 65).

MASK_W, MASK_H = 390, 74


def skin_mask():
    values = []
    for y in range(MASK_H):
        for x in range(MASK_W):
            px, py = x + 0.5, y + 0.5
            d = sd_round_rect(px, py, 0, 0, MASK_W, MASK_H, 7)
            body = lerp(255, 244, y / (MASK_H - 1))  # a faint fall of light from the top
            rim = clamp(1.5 + d)  # the outermost pixel ring
            v = lerp(body, 150, rim)
            if inset_frame(x, y, (1, 1, 67, 51)) or inset_frame(x, y, (87, 7, 324, 66)):
                v = 212
            v *= coverage(d)
            values.append(int(round(v)))
    return values


def inset_frame(x, y, rect):
    left, top, right, bottom = rect
    on_x = left <= x < right and (y == top or y == bottom - 1)
    on_y = top <= y < bottom and (x == left or x == right - 1)
    return on_x or on_y


# --------------------------------------------------------------------------------------------
# Region buttons. A button is grey levels inside a rounded rectangle and 0 outside it; the
# panel cuts its window region to the non-zero pixels, so the edge is kept hard.

GLYPH = 62


def button(width, height, radius, glyph, pressed):
    inside = [[sd_round_rect(x + 0.5, y + 0.5, 0, 0, width, height, radius) < 0
               for x in range(width)] for y in range(height)]
    shift = 1 if pressed else 0
    values = []
    for y in range(height):
        for x in range(width):
            if not inside[y][x]:
                values.append(0)
                continue
            edge = any(not (0 <= x + dx < width and 0 <= y + dy < height and inside[y + dy][x + dx])
                       for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1)))
            t = y / (height - 1)
            if edge:
                v = 118 if pressed else 138
            elif pressed:
                v = lerp(206, 232, t)
            else:
                v = 255 if y == 1 else lerp(250, 226, t)
            if glyph and not edge:
                v = lerp(v, GLYPH, coverage(glyph(x + 0.5, y + 0.5 - shift)))
            values.append(max(1, int(round(v))))  # 0 would cut a hole into the region
    return values


def glyph_stop(px, py):
    return sd_round_rect(px, py, 5, 5.5, 11, 11.5, 1)


def glyph_next(px, py):
    triangle = sd_polygon(px, py, [(5, 5), (10, 8.5), (5, 12)])
    bar = sd_round_rect(px, py, 10, 5, 11.5, 12, 0.3)
    return min(triangle, bar)


def glyph_close(px, py):
    return min(sd_segment(px, py, 5, 5.5, 11, 11.5, 0.8),
               sd_segment(px, py, 11, 5.5, 5, 11.5, 0.8))


def glyph_gear(px, py):
    cx, cy = 8.5, 8.5
    angle = math.atan2(py - cy, px - cx)
    teeth = 0.5 + 0.5 * math.cos(8 * angle)
    outer = math.hypot(px - cx, py - cy) - (3.6 + 1.4 * clamp(teeth * 1.6 - 0.3))
    hole = -sd_circle(px, py, cx, cy, 1.6)
    return max(outer, hole)


def glyph_plus(px, py):
    return min(sd_segment(px, py, 3.5, 6, 8.5, 6, 0.75), sd_segment(px, py, 6, 3.5, 6, 8.5, 0.75))


def glyph_minus(px, py):
    return sd_segment(px, py, 3.5, 6, 8.5, 6, 0.75)


# (file name, width, height, corner radius, glyph, bits)
BUTTONS = [
    ("button_stop", 16, 17, 3, glyph_stop, 8),
    ("button_next", 16, 17, 3, glyph_next, 8),
    ("button_close", 16, 17, 3, glyph_close, 8),
    ("button_settings", 51, 17, 4, glyph_gear, 8),
    ("button_register", 51, 16, 4, None, 8),
    ("button_enlarge", 12, 12, 3, glyph_plus, 24),
    ("button_normal", 12, 12, 3, glyph_minus, 24),
]


# --------------------------------------------------------------------------------------------
# 16 x 16 image strips on the mask colour (252, 252, 252).

MASK_COLOUR = (252, 252, 252)
FOLDER_COLOURS = [  # folder colours 0-6
    (222, 72, 64), (238, 146, 44), (86, 172, 80), (40, 168, 168),
    (64, 126, 220), (146, 96, 200), (226, 104, 160),
]
PLAIN_FOLDER = (232, 190, 84)


def darker(rgb, f=0.72):
    return tuple(c * f for c in rgb)


def lighter(rgb, f=0.45):
    return tuple(lerp(c, 255, f) for c in rgb)


def paint(px, py, layers, background):
    colour = background
    for distance, rgb in layers:
        colour = over(colour, rgb, coverage(distance))
    return colour


def folder(colour):
    def layers(px, py):
        tab = sd_round_rect(px, py, 1.5, 2.5, 7.5, 6.5, 1)
        body = sd_round_rect(px, py, 1.5, 4.5, 14.5, 13.5, 1.2)
        shape = min(tab, body)
        front = sd_round_rect(px, py, 2.5, 6.5, 13.5, 12.5, 0.8)
        return [(shape, darker(colour, 0.62)), (shape + 1, darker(colour, 0.9)), (front, colour)]
    return layers


def keyword(px, py):
    ring = sd_circle(px, py, 6.5, 6.5, 4.6)
    lens = sd_circle(px, py, 6.5, 6.5, 3.4)
    handle = sd_segment(px, py, 9.8, 9.8, 13.6, 13.6, 1.3)
    return [(handle, (96, 80, 64)), (ring, (58, 92, 146)), (lens, (214, 232, 250))]


def feed(px, py):
    square = sd_round_rect(px, py, 1, 1, 15, 15, 3)
    dot = sd_circle(px, py, 4.6, 11.4, 1.5)
    arcs = min(abs(sd_circle(px, py, 3.6, 12.4, 5.2)) - 0.9,
               abs(sd_circle(px, py, 3.6, 12.4, 8.6)) - 0.9)
    arcs = max(arcs, -(px - 3.0), -(12.9 - py))  # only the quarter towards the upper right
    return [(square, (214, 104, 18)), (square + 1, (246, 146, 34)),
            (max(dot, square + 2), (255, 255, 255)), (max(arcs, square + 2), (255, 255, 255))]


def forward(px, py):
    arrow = sd_polygon(px, py, [(2, 6), (8, 6), (8, 2.5), (14, 8), (8, 13.5), (8, 10), (2, 10)])
    return [(arrow, (46, 128, 58)), (arrow + 1, (92, 184, 96))]


def edit(px, py):
    body = sd_segment(px, py, 4.5, 11.5, 12, 4, 2.1)
    tip = sd_polygon(px, py, [(2, 14), (2.8, 10.6), (5.4, 13.2)])
    band = max(body, -sd_segment(px, py, 4.5, 11.5, 10.5, 5.5, 3))
    return [(body, (180, 130, 40)), (body + 0.9, (246, 200, 80)), (band, (150, 150, 156)),
            (tip, (60, 60, 60))]


def delete(px, py):
    cross = min(sd_segment(px, py, 3.5, 3.5, 12.5, 12.5, 1.7),
                sd_segment(px, py, 12.5, 3.5, 3.5, 12.5, 1.7))
    return [(cross, (176, 36, 36)), (cross + 0.8, (232, 76, 64))]


def strip(painters):
    width = 16 * len(painters)
    pixels = []
    for y in range(16):
        for x in range(width):
            layers = painters[x // 16](x % 16 + 0.5, y + 0.5)
            rgb = to_bytes(paint(0, 0, layers, MASK_COLOUR))
            if rgb == MASK_COLOUR and any(coverage(d) > 0 for d, _ in layers):
                rgb = (253, 253, 253)  # a painted pixel must never read as transparent
            pixels.append(rgb)
    return width, pixels


# Tree: 0 keyword entry, 1 feed entry, 2 plain folder, 3-9 folder colours 0-6.
TREE_IMAGES = [keyword, feed, folder(PLAIN_FOLDER)] + [folder(c) for c in FOLDER_COLOURS]
# Menu: 0 forward, 1 edit site, 2 delete site, 3 new folder / no colour, 4-10 folder colours.
MENU_IMAGES = [forward, edit, delete, folder(PLAIN_FOLDER)] + [folder(c) for c in FOLDER_COLOURS]


# --------------------------------------------------------------------------------------------
# The program icon: a deep-sea tile with two white wave lines.


def icon(size):
    s = size / 32.0
    top, bottom = (28, 170, 214), (16, 88, 168)
    waves = [[(x * s, (y0 + 2.6 * math.sin(x / 4.2 + phase)) * s) for x in range(3, 30)]
             for y0, phase in ((13.5, 0.0), (20.5, 1.4))]
    stroke = max(0.7, 1.5 * s) if size >= 32 else 0.7  # thin lines keep the small icon crisp
    pixels = []
    for y in range(size):
        for x in range(size):
            px, py = x + 0.5, y + 0.5
            tile = sd_round_rect(px, py, 0.5, 0.5, size - 0.5, size - 0.5, 6.5 * s)
            colour = over(top, bottom, y / (size - 1))
            for line in waves:
                colour = over(colour, (255, 255, 255), coverage(sd_polyline(px, py, line, stroke)))
            alpha = coverage(tile)
            pixels.append(to_bytes(colour) + (int(round(alpha * 255)),))
    return pixels


# --------------------------------------------------------------------------------------------


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "."
    os.makedirs(out, exist_ok=True)
    write_bmp_gray8(os.path.join(out, "skin_mask.bmp"), MASK_W, MASK_H, skin_mask())
    for name, width, height, radius, glyph, bits in BUTTONS:
        for suffix, pressed in (("", False), ("_down", True)):
            values = button(width, height, radius, glyph, pressed)
            path = os.path.join(out, name + suffix + ".bmp")
            if bits == 8:
                write_bmp_gray8(path, width, height, values)
            else:
                write_bmp_rgb24(path, width, height, [(v, v, v) for v in values])
    for name, painters in (("sitetree_images", TREE_IMAGES), ("sitemenu_images", MENU_IMAGES)):
        width, pixels = strip(painters)
        write_bmp_rgb24(os.path.join(out, name + ".bmp"), width, 16, pixels)
    write_ico(os.path.join(out, "tidelark.ico"), [(n, icon(n)) for n in (16, 32, 48)])


if __name__ == "__main__":
    main()
