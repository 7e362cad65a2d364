#!/usr/bin/env python3
"""A small writer of FLIC animations (FLC, and FLI with 6-bit palettes): a ball that crosses a
striped sky, a key frame (whole palette and byte-run picture) every KEY frames and word or byte
deltas between them, so that nothing binary is kept in the tree.

  flicwriter.py OUT.flc [--size WxH] [--frames N] [--key K] [--speed S] [--fli]
"""

import argparse
import struct


def palette(shift):
    """256 colours: a sky of 192 blues, then a ball's 64 reds, moved by shift."""
    colours = []
    for i in range(256):
        if i < 192:
            colours.append(((i + shift) % 64, (i * 2 + shift) % 256 // 2, 128 + i // 3))
        else:
            colours.append((255 - (i - 192), (i * 3 + shift) % 256, 40))
    return colours


def picture(width, height, frame):
    rows = []
    cx, cy, r = (frame * 5) % width, height // 2 + (frame * 3) % (height // 2) - height // 4, max(4, height // 8)
    for y in range(height):
        row = bytearray((y * 192 // height + (x // 16)) % 192 for x in range(width))
        dy = y - cy
        if abs(dy) <= r:
            half = int((r * r - dy * dy) ** 0.5)
            for x in range(max(0, cx - half), min(width, cx + half + 1)):
                row[x] = 192 + (x + y) % 64
        rows.append(bytes(row))
    return rows


def chunk(kind, body):
    return struct.pack("<IH", 6 + len(body), kind) + body


def palette_chunk(colours, six_bit):
    body = struct.pack("<HBB", 1, 0, 0)  # one packet of all 256 entries
    for rgb in colours:
        body += bytes(c >> 2 if six_bit else c for c in rgb)
    return chunk(11 if six_bit else 4, body)


def byte_run(rows):
    body = bytearray()
    for row in rows:
        body.append(0)
        x = 0
        while x < len(row):
            run = 1
            while x + run < len(row) and run < 127 and row[x + run] == row[x]:
                run += 1
            if run >= 3:
                body += struct.pack("<bB", run, row[x])
                x += run
                continue
            literal = 1
            while x + literal < len(row) and literal < 127 and not (
                    x + literal + 2 < len(row) and row[x + literal] == row[x + literal + 1] == row[x + literal + 2]):
                literal += 1
            body += struct.pack("<b", -literal) + row[x:x + literal]
            x += literal
    return chunk(15, bytes(body))


def changed_spans(old, new, unit):
    """(start, end) spans of changed units, end exclusive, in pixels."""
    spans, x = [], 0
    while x < len(new):
        if old[x:x + unit] == new[x:x + unit]:
            x += unit
            continue
        start = x
        while x < len(new) and old[x:x + unit] != new[x:x + unit] and x - start < 127 * unit:
            x += unit
        spans.append((start, x))
    return spans


def packets(old, new, unit):
    out, x, count = bytearray(), 0, 0
    for start, end in changed_spans(old, new, unit):
        while start - x > 255:  # a skip longer than a byte: an empty packet carries it
            out += struct.pack("<Bb", 255, 0) + bytes(unit)  # repeats its value no times
            x += 255
            count += 1
        out += struct.pack("<Bb", start - x, (end - start) // unit) + new[start:end]
        x = end
        count += 1
    return count, bytes(out)


def word_delta(old_rows, new_rows):
    body, lines, skipped = bytearray(), 0, 0
    for old, new in zip(old_rows, new_rows):
        count, data = packets(old, new, 2)
        if count == 0:
            skipped += 1
            continue
        if skipped:
            body += struct.pack("<h", -skipped)
            skipped = 0
        body += struct.pack("<H", count) + data
        lines += 1
    return chunk(7, struct.pack("<H", lines) + bytes(body))


def byte_delta(old_rows, new_rows):
    changed = [y for y, (o, n) in enumerate(zip(old_rows, new_rows)) if o != n]
    if not changed:
        return chunk(12, struct.pack("<HH", 0, 0))
    first, last = changed[0], changed[-1]
    body = bytearray(struct.pack("<HH", first, last - first + 1))
    for y in range(first, last + 1):
        count, data = packets(old_rows[y], new_rows[y], 1)
        body += struct.pack("<B", count) + data
    return chunk(12, bytes(body))


def write(path, width=160, height=120, frames=48, key=10, speed=40, fli=False):
    out, previous = [], None
    for i in range(frames):
        rows = picture(width, height, i)
        if previous is None or i % key == 0:
            subs = [palette_chunk(palette(i), fli), byte_run(rows)]
        else:
            subs = [byte_delta(previous, rows) if fli else word_delta(previous, rows)]
        body = b"".join(subs)
        out.append(struct.pack("<IHH8x", 16 + len(body), 0xF1FA, len(subs)) + body)
        previous = rows
    data = b"".join(out)
    header = struct.pack("<IHHHHHHI", 128 + len(data), 0xAF11 if fli else 0xAF12, frames, width, height, 8, 0, speed)
    with open(path, "wb") as f:
        f.write(header.ljust(128, b"\0") + data)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("out")
    parser.add_argument("--size", default="160x120")
    parser.add_argument("--frames", type=int, default=48)
    parser.add_argument("--key", type=int, default=10)
    parser.add_argument("--speed", type=int, default=40)
    parser.add_argument("--fli", action="store_true")
    args = parser.parse_args()
    width, height = (int(v) for v in args.size.split("x"))
    write(args.out, width, height, args.frames, args.key, args.speed, args.fli)


if __name__ == "__main__":
    main()
