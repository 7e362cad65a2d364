"""Small landscape pictures for the demo feeds, drawn in plain Python and written as 24-bit BMP
files (a format every picture loader reads), so the repository holds no binary artwork."""

import math
import struct

WIDTH, HEIGHT = 160, 120


def _mix(a, b, t):
    return tuple(int(a[i] + (b[i] - a[i]) * t) for i in range(3))


class Canvas:
    def __init__(self, width=WIDTH, height=HEIGHT):
        self.width, self.height = width, height
        self.pixels = [[(0, 0, 0)] * width for _ in range(height)]

    def sky(self, top, bottom, until=None):
        until = self.height if until is None else until
        for y in range(until):
            row = _mix(top, bottom, y / max(until - 1, 1))
            self.pixels[y] = [row] * self.width

    def disc(self, cx, cy, r, colour, glow=0):
        for y in range(max(0, cy - r - glow), min(self.height, cy + r + glow + 1)):
            for x in range(max(0, cx - r - glow), min(self.width, cx + r + glow + 1)):
                d = math.hypot(x - cx, y - cy)
                if d <= r:
                    self.pixels[y][x] = colour
                elif glow and d <= r + glow:
                    self.pixels[y][x] = _mix(colour, self.pixels[y][x], (d - r) / glow)

    def hills(self, base, amplitude, period, phase, colour):
        for x in range(self.width):
            top = int(base - amplitude * (1 + math.sin(x / period + phase)) / 2)
            for y in range(max(0, top), self.height):
                self.pixels[y][x] = colour

    def sea(self, top, near, far):
        for y in range(top, self.height):
            t = (y - top) / max(self.height - top - 1, 1)
            colour = _mix(far, near, t)
            for x in range(self.width):
                wave = math.sin(x / 5.0 + y * 1.7) > 0.93
                self.pixels[y][x] = _mix(colour, (255, 255, 255), 0.5) if wave else colour

    def box(self, x0, y0, x1, y1, colour):
        for y in range(max(0, y0), min(self.height, y1)):
            for x in range(max(0, x0), min(self.width, x1)):
                self.pixels[y][x] = colour

    def dots(self, seed, count, colour, until):
        state = seed
        for _ in range(count):
            state = (state * 1103515245 + 12345) & 0x7FFFFFFF
            x = state % self.width
            state = (state * 1103515245 + 12345) & 0x7FFFFFFF
            y = state % until
            self.pixels[y][x] = colour

    def bmp(self):
        row_size = (self.width * 3 + 3) & ~3
        data = bytearray()
        for y in range(self.height - 1, -1, -1):  # bottom-up rows
            row = bytearray()
            for r, g, b in self.pixels[y]:
                row += bytes((b, g, r))
            data += row + b"\0" * (row_size - len(row))
        header = struct.pack("<2sIHHI", b"BM", 54 + len(data), 0, 0, 54)
        info = struct.pack("<IiiHHIIiiII", 40, self.width, self.height, 1, 24, 0, len(data), 2835, 2835, 0, 0)
        return header + info + bytes(data)


def _cafe(c):
    c.sky((40, 40, 90), (250, 160, 90), 80)
    c.disc(120, 70, 10, (255, 230, 150), 6)
    c.sea(80, (20, 50, 90), (60, 90, 140))
    c.box(10, 40, 50, 80, (120, 70, 40))
    c.box(18, 50, 42, 64, (255, 210, 120))


def _terraces(c):
    c.sky((150, 180, 220), (230, 235, 245))
    for i, shade in enumerate((235, 245, 250, 255)):
        c.hills(60 + i * 15, 18, 14 + i * 3, i, (shade - 20, shade - 10, shade))


def _workshop(c):
    c.sky((70, 70, 80), (120, 110, 100))
    c.box(0, 85, 160, 120, (60, 55, 50))
    c.disc(80, 70, 30, (200, 160, 60), 4)
    c.disc(80, 70, 12, (120, 90, 30))


def _railway(c):
    c.sky((90, 150, 220), (200, 225, 245), 70)
    c.sea(70, (20, 70, 130), (70, 130, 190))
    c.box(0, 88, 160, 96, (90, 80, 70))
    c.box(40, 72, 110, 90, (230, 120, 60))
    for x in range(46, 106, 14):
        c.box(x, 76, x + 9, 83, (200, 230, 250))


def _onsen(c):
    c.sky((120, 140, 170), (210, 215, 225))
    c.hills(70, 40, 22, 2, (240, 245, 250))
    c.box(0, 90, 160, 120, (130, 110, 90))
    c.disc(80, 105, 40, (170, 200, 190))
    c.dots(7, 250, (255, 255, 255), 90)


def _stars(c):
    c.sky((5, 5, 30), (30, 30, 80))
    c.dots(11, 160, (255, 255, 230), 100)
    for t in range(30):
        x, y = 30 + t * 3, 20 + t
        c.box(x, y, x + 2, y + 1, (255, 255, 255))
    c.hills(110, 20, 25, 1, (10, 20, 15))


def _birds(c):
    c.sky((170, 200, 230), (235, 240, 245), 75)
    c.sea(75, (40, 80, 120), (100, 140, 170))
    for i in range(9):
        x, y = 25 + i * 13, 90 + (i % 3) * 7
        c.box(x, y, x + 7, y + 4, (110, 70, 50))
        c.box(x + 5, y - 2, x + 8, y + 1, (40, 90, 40))


def _market(c):
    c.sky((200, 220, 240), (250, 250, 250), 60)
    c.box(0, 60, 160, 120, (150, 140, 130))
    for i, colour in enumerate(((220, 60, 50), (240, 180, 40), (60, 140, 200), (80, 170, 90))):
        c.box(8 + i * 38, 45, 40 + i * 38, 62, colour)
        c.box(10 + i * 38, 62, 38 + i * 38, 95, (230, 220, 200))


def _lighthouse(c):
    c.sky((60, 120, 200), (180, 215, 245), 85)
    c.sea(85, (20, 60, 110), (60, 110, 170))
    c.box(70, 25, 90, 88, (250, 250, 250))
    for y in (40, 60):
        c.box(70, y, 90, y + 8, (210, 40, 40))
    c.box(66, 18, 94, 26, (50, 50, 60))
    c.disc(80, 14, 5, (255, 240, 160), 5)


def _sunset(c):
    c.sky((120, 60, 120), (255, 150, 60), 75)
    c.disc(80, 75, 18, (255, 220, 120), 8)
    c.sea(75, (90, 40, 60), (230, 120, 70))
    c.box(0, 100, 70, 108, (50, 40, 45))


SCENES = {
    "cafe": _cafe, "terraces": _terraces, "workshop": _workshop, "railway": _railway,
    "onsen": _onsen, "stars": _stars, "birds": _birds, "market": _market,
    "lighthouse": _lighthouse, "sunset": _sunset,
}


def render(name):
    """The BMP bytes of one scene, or None for an unknown name."""
    scene = SCENES.get(name)
    if scene is None:
        return None
    canvas = Canvas()
    scene(canvas)
    return canvas.bmp()
