"""A writer of MPEG-2 video coded as field pictures, which Debian's ffmpeg cannot encode: each frame
is a top field then a bottom field, each an I picture (every block its DC alone) or a P picture
whose macroblocks are all predicted and not coded. A P field's vectors point two field lines up
(none in the first row), so every row but the first reads the row above it in its reference: the
first field of its own frame for a bottom field, the previous frame's bottom field for a top one.

usage from a fixture script: write_field_pictures(path, width, height, ["IP", "PP", "II", ...])

Damaged on purpose, with overruns: a P field's slice of a row named there (frame, field from 0,
row) runs on through the next row's macroblocks, as a slice of a damaged stream may, and the next
row has no slice of its own.
"""

from mpegbitwriter import BitWriter

# Table B.12 and B.13: dct_dc_size_luminance and _chrominance by size.
LUMA_DC_SIZE = ["100", "00", "01", "101", "110", "1110", "11110", "111110", "1111110"]
CHROMA_DC_SIZE = ["00", "01", "10", "110", "1110", "11110", "111110", "1111110", "11111110"]
END_OF_BLOCK = "10"  # table B.14
# Table B.10: motion_code by magnitude, a sign bit after it.
MOTION_CODE = ["1", "01", "001", "0001", "000011"]


def dc_differential(w, table, diff):
    size = abs(diff).bit_length()
    w.code(table[size])
    if size:
        w.put(diff if diff > 0 else diff + (1 << size) - 1, size)


def motion_code(w, delta):
    w.code(MOTION_CODE[abs(delta)])
    if delta:
        w.put(1 if delta < 0 else 0, 1)


def sequence_headers(w, width, height):
    w.start_code(0xB3)
    w.put(width, 12)
    w.put(height, 12)
    w.put(2, 4)        # 4:3
    w.put(3, 4)        # 25 frames a second
    w.put(12500, 18)   # 5 Mbit/s
    w.put(1, 1)
    w.put(112, 10)
    w.put(0, 3)        # not constrained, default matrices
    w.start_code(0xB5)
    w.put(1, 4)        # sequence extension
    w.put(0x48, 8)     # main profile, main level
    w.put(0, 1)        # interlaced
    w.put(1, 2)        # 4:2:0
    w.put(0, 2 + 2 + 12)
    w.put(1, 1)
    w.put(0, 8 + 1 + 2 + 5)
    w.start_code(0xB8)
    w.put(0, 1 + 5 + 6)
    w.put(1, 1)
    w.put(0, 6 + 6)
    w.put(1, 1)        # closed GOP
    w.put(0, 1)


def picture_headers(w, frame, kind, structure):
    w.start_code(0x00)
    w.put(frame, 10)
    w.put(1 if kind == "I" else 2, 3)
    w.put(0xFFFF, 16)
    if kind == "P":
        w.put(0, 1)
        w.put(7, 3)
    w.put(0, 1)
    w.start_code(0xB5)
    w.put(8, 4)        # picture coding extension
    for f_code in ((15, 15) if kind == "I" else (1, 1)) + (15, 15):
        w.put(f_code, 4)
    w.put(0, 2)        # 8-bit DC
    w.put(structure, 2)
    w.put(0, 10)       # no frame prediction, default scans and tables, not progressive


def intra_macroblock(w, predictors, row, column, field):
    w.code("1")        # address increment 1
    w.code("1")        # intra
    for block in range(6):
        component = 0 if block < 4 else block - 3
        if component == 0:
            value = 16 + (row * 37 + column * 13 + block * 51 + field * 90) % 200
        else:
            value = 96 + (row * 5 + column * 7 + component * 20 + field * 9) % 64
        dc_differential(w, LUMA_DC_SIZE if component == 0 else CHROMA_DC_SIZE, value - predictors[component])
        predictors[component] = value
        w.code(END_OF_BLOCK)


def predicted_macroblock(w, column, vertical, select):
    w.code("1")        # address increment 1
    w.code("001")      # forward prediction, no coefficients
    w.code("01")       # field prediction
    w.put(select, 1)
    motion_code(w, 0)
    motion_code(w, vertical if column == 0 else 0)  # the next ones keep the first's vector


def field_picture(w, width, height, frame, kind, structure, overrun_rows=()):
    picture_headers(w, frame, kind, structure)
    columns, rows = width // 16, height // 32
    for row in range(rows):
        if row - 1 in overrun_rows:
            continue
        w.start_code(row + 1)
        w.put(8, 5)    # quantiser scale
        w.put(0, 1)
        predictors = [128, 128, 128]
        for column in range(columns * (2 if row in overrun_rows else 1)):
            if kind == "I":
                intra_macroblock(w, predictors, row, column, structure)
            else:
                # A bottom field refers to its frame's top field, a top field to the bottom one before.
                predicted_macroblock(w, column, -4 if row else 0, 0 if structure == 2 else 1)


def write_field_pictures(path, width, height, frames, overruns=()):
    w = BitWriter()
    sequence_headers(w, width, height)
    for frame, kinds in enumerate(frames):
        for field, kind in enumerate(kinds):
            rows = [row for (f, fi, row) in overruns if (f, fi) == (frame, field)]
            field_picture(w, width, height, frame, kind, field + 1, rows)
    w.start_code(0xB7)
    with open(path, "wb") as out:
        out.write(w.data())
