"""A model of the channel resampler's rule, written from its description, and the cases it is
checked on: each case file holds the rates, the sample size, the input blocks and the output the
model gives for them. Usage: resampler_model.py OUTPUT_FOLDER"""
import math
import os
import random
import struct
import sys

ONE = 0x80000
PHASES = 256
HISTORY = 512


class Resampler:
    def __init__(self, out_rate, in_rate, size, filtered=True):
        self.size = size
        self.step = (in_rate * ONE + out_rate // 2) // out_rate
        self.position = 0
        self.held = 0
        self.taps = 1
        self.table = None
        if filtered and self.step > ONE:
            self.taps = ((self.step + 0x7FFFF) >> 17) & ~3
            self.table = self._coefficients()
        self.history = [0] * (HISTORY + self.taps)
        if self.table is not None:
            silence = 0x80 if size == 1 else 0
            for i in range(self.taps):
                self.history[i] = silence
            self.held = self.taps // 2

    def _coefficients(self):
        t = self.taps
        table = [[0] * t for _ in range(PHASES)]
        scale = 8589934592.0 / self.step
        for i in range(t * 128):
            x = float(i) * 2048.0 / self.step
            c = int(math.floor(scale * (1.0 - x) + 0.5)) if x < 1.0 else 0
            for k in (t * 128 - i, t * 128 + i):
                table[k % PHASES][t - 1 - k // PHASES] = c
        for phase in table:
            diff = 16384 - sum(phase)
            correction = int(diff / t) if diff >= 0 else -int(-diff / t)
            for tap in range(t):
                phase[tap] += correction
        return table

    def _saturate(self, s):
        if self.size == 1:
            if s < 0:
                return 0
            if s >= 0x400000:
                return 255
            return min(255, (s + 8192) >> 14)
        if s < -0x20000000:
            return -32768
        if s >= 0x20000000:
            return 32767
        return min(32767, (s + 8192) >> 14)

    def resample(self, samples, n_out):
        out = []
        consumed = 0
        while len(out) < n_out:
            wanted = n_out - len(out)
            needed = (((wanted - 1) * self.step + self.position) >> 19) + self.taps - self.held
            k = min(needed, HISTORY - self.held, len(samples) - consumed)
            if k <= 0:
                break
            self.history[self.held:self.held + k] = samples[consumed:consumed + k]
            consumed += k
            room = (k + self.held - self.taps) * ONE - self.position + 0x7FFFF
            outputs = 0 if room < 0 else min(room // self.step + 1, wanted)
            for _ in range(outputs):
                index = self.position >> 19
                if self.table is None:
                    out.append(self.history[index])
                else:
                    phase = self.table[(self.position >> 11) % PHASES]
                    s = sum(self.history[index + tap] * phase[tap] for tap in range(self.taps))
                    out.append(self._saturate(s))
                self.position += self.step
            total = k + self.held
            self.position -= total << 19
            keep = -(self.position >> 19)
            if keep > 0:
                self.history[0:keep] = self.history[total - keep:total]
                self.position += keep << 19
                self.held = keep
            else:
                self.held = 0
        return out


def signal(kind, count, size, rng):
    top = 127 if size == 1 else 32767
    bias = 128 if size == 1 else 0
    if kind == "sine":
        return [bias + int(round(top * 0.9 * math.sin(2 * math.pi * 1000 * i / 48000.0))) for i in range(count)]
    if kind == "full":  # full scale square: the sums meet the saturation
        return [bias + (top if (i // 7) % 2 else -top - (1 if size == 2 else 0)) for i in range(count)]
    return [rng.randint(0, 255) if size == 1 else rng.randint(-32768, 32767) for _ in range(count)]


def write_case(folder, name, out_rate, in_rate, size, blocks, filtered=True):
    model = Resampler(out_rate, in_rate, size, filtered)
    with open(os.path.join(folder, name + ".case"), "w") as f:
        f.write("%d %d %d %d %d %d\n" % (out_rate, in_rate, size, int(filtered), model.step, model.taps))
        for samples in blocks:
            n_out = len(samples) * out_rate // in_rate
            out = model.resample(samples, n_out)
            f.write("%d %s\n" % (n_out, " ".join(map(str, samples))))
            f.write("%d %s\n" % (len(out), " ".join(map(str, out))))


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    rng = random.Random(37)
    for in_rate, out_rate in ((48000, 44100), (96000, 44100), (96000, 48000), (88200, 44100), (192000, 44100)):
        for size in (1, 2):
            for kind in ("sine", "full", "noise"):
                blocks = [signal(kind, count, size, rng) for count in (1, 5, 480, 1024, 4096, 333)]
                write_case(folder, "%d_%d_%d_%s" % (in_rate, out_rate, size, kind), out_rate, in_rate, size, blocks)
    write_case(folder, "unfiltered_48000_44100_2", 44100, 48000, 2, [signal("noise", 2000, 2, rng)], filtered=False)
    write_case(folder, "up_44100_48000_2", 48000, 44100, 2, [signal("noise", 2000, 2, rng)])


if __name__ == "__main__":
    main()
