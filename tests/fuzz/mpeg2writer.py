"""Crafted MPEG-2 video for the seeds: a sequence of any geometry with one intra picture whose
slices hold macroblocks at chosen addresses, every block a DC of size 0 and an end of block."""


from mpegbitwriter import BitWriter


def intra_stream(width, height, progressive_sequence, picture_structure, slices, chroma_format=1):
    """`slices`: [(slice row counted from 1, [macroblock address increments])]."""
    w = BitWriter()
    w.start_code(0xB3)
    w.put(width & 0xFFF, 12)
    w.put(height & 0xFFF, 12)
    w.put(1, 4)  # square pixels
    w.put(3, 4)  # 25 pictures a second
    w.put(0x3FFFF, 18)
    w.put(1, 1)
    w.put(112, 10)
    w.put(0, 3)  # not constrained, default matrices
    w.start_code(0xB5)
    w.put(1, 4)  # sequence extension
    w.put(0x48, 8)
    w.put(progressive_sequence, 1)
    w.put(chroma_format, 2)
    w.put(width >> 12, 2)
    w.put(height >> 12, 2)
    w.put(0, 12)
    w.put(1, 1)
    w.put(0, 8)
    w.put(0, 1)
    w.put(0, 7)
    w.start_code(0xB8)
    w.put(0, 25)
    w.put(1, 1)  # closed GOP
    w.put(0, 1)
    w.start_code(0x00)
    w.put(0, 10)
    w.put(1, 3)  # I picture
    w.put(0xFFFF, 16)
    w.put(0, 1)
    w.start_code(0xB5)
    w.put(8, 4)  # picture coding extension
    w.put(0xFFFF, 16)
    w.put(0, 2)  # intra DC precision 8
    w.put(picture_structure, 2)
    w.put(0, 1)
    w.put(1 if picture_structure == 3 else 0, 1)  # frame_pred_frame_dct
    w.put(0, 6)
    w.put(1 if progressive_sequence else 0, 1)  # progressive_frame
    w.put(0, 1)
    blocks = 6 if chroma_format == 1 else 8
    for row, increments in slices:
        w.start_code(row)
        w.put(8, 5)  # quantiser scale code
        w.put(0, 1)
        for increment in increments:
            w.code("0000001000" * ((increment - 1) // 33) + ADDRESS_INCREMENT[(increment - 1) % 33 + 1])
            w.code("1")  # intra
            if picture_structure == 3:
                w.code("0")  # frame DCT
            for b in range(blocks):
                w.code("100" if b < 4 else "00")  # DC size 0
                w.code("10")  # end of block
    w.start_code(0xB7)
    return w.data()


ADDRESS_INCREMENT = {1: "1", 2: "011", 3: "010", 4: "0011", 5: "0010", 6: "00011", 7: "00010", 8: "0000111",
                     9: "0000110", 10: "00001011", 11: "00001010", 12: "00001001", 13: "00001000",
                     14: "00000111", 15: "00000110", 16: "0000010111", 17: "0000010110", 18: "0000010101",
                     19: "0000010100", 20: "0000010011", 21: "0000010010", 22: "00000100011",
                     23: "00000100010", 24: "00000100001", 25: "00000100000", 26: "00000011111",
                     27: "00000011110", 28: "00000011101", 29: "00000011100", 30: "00000011011",
                     31: "00000011010", 32: "00000011001", 33: "00000011000"}
