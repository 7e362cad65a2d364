"""Bits for crafted MPEG video: fixed-width fields, VLC codes written as text, start codes on a byte
boundary."""


class BitWriter:
    def __init__(self):
        self.bits = []

    def put(self, value, count):
        self.bits += [(value >> (count - 1 - i)) & 1 for i in range(count)]

    def code(self, text):
        self.bits += [int(c) for c in text]

    def start_code(self, code):
        while len(self.bits) % 8:
            self.bits.append(0)
        self.put(0x000001, 24)
        self.put(code, 8)

    def data(self):
        bits = self.bits + [0] * (-len(self.bits) % 8)
        return bytes(int("".join(map(str, bits[i:i + 8])), 2) for i in range(0, len(bits), 8))
