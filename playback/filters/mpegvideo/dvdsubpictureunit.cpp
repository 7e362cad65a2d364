/*
 * Parses a DVD sub-picture unit's control sequences and draws its run-length coded pixels onto
 * planar video. ParseSubPictureControl must succeed first: it checks the offsets that
 * DrawSubPictureUnit then uses on the same data without checking them again. The picture is stored
 * as two fields of alternate lines, each with its own NibbleReader. NextCode takes one run from a
 * reader, and DrawRun clips it and blends it into the planes.
 */
#include "playback/filters/mpegvideo/dvdsubpictureunit.h"

#include <algorithm>

namespace {

unsigned BigEndian16(const uint8_t* p) { return unsigned(p[0]) << 8 | p[1]; }

// The commands of one control sequence, from p up to its end command (p then past it), or up to
// a command whose arguments would not fit the unit.
void ReadCommands(const uint8_t* data, size_t size, size_t& p, unsigned delay, SubPictureControl* c) {
  for (;;) {
    if (p >= size) return;
    const uint8_t command = data[p];
    const size_t arguments = command == 3 || command == 4 ? 2 : command == 5 ? 6 : command == 6 ? 4 : 0;
    // Any command above 6 ends the sequence, as does one whose arguments pass the unit's end.
    // Stepping over it leaves p beyond this sequence, which the caller compares with the next
    // offset.
    if (command > 6 || p + 1 + arguments > size) {
      ++p;
      return;
    }
    const uint8_t* a = data + p + 1;
    switch (command) {
      case 0: c->forced = true; break;
      case 1: c->forced = false; break;
      case 2: c->hasStop = true; c->stopDelay = delay; break;
      case 3: c->colour[0] = a[0]; c->colour[1] = a[1]; break;
      case 4: c->contrast[0] = a[0]; c->contrast[1] = a[1]; break;
      case 5:
        c->left = a[0] << 4 | a[1] >> 4;
        // Two 12-bit coordinates share three bytes, and the + 1 makes the end exclusive: bytes 00
        // 02 CF give left 0 and right 0x2CF + 1 = 720.
        c->right = ((a[1] & 15) << 8 | a[2]) + 1;
        c->top = a[3] << 4 | a[4] >> 4;
        c->bottom = ((a[4] & 15) << 8 | a[5]) + 1;
        break;
      case 6: c->firstField = BigEndian16(a); c->secondField = BigEndian16(a + 2); break;
    }
    p += 1 + arguments;
  }
}

// Nibbles of one field, from its offset up to its end.
class NibbleReader {
public:
  NibbleReader(const uint8_t* data, size_t start, size_t end) : m_data(data), m_pos(start * 2), m_end(end * 2) {}
  bool AtEnd() const { return m_pos >= m_end; }
  unsigned Next() {
    // Reading past the end yields zeros, so a code cut short still completes without touching
    // bytes outside the field.
    if (AtEnd()) return 0;
    unsigned byte = m_data[m_pos / 2];
    unsigned nibble = m_pos % 2 ? byte & 15 : byte >> 4;
    ++m_pos;
    return nibble;
  }
  void AlignToByte() { m_pos = (m_pos + 1) / 2 * 2; }

private:
  const uint8_t* m_data;
  size_t m_pos, m_end;
};

// One run-length code of 4, 8, 12 or 16 bits: the run length in its top bits (0 fills the
// rest of the line), the pixel code in its low two.
unsigned NextCode(NibbleReader& reader) {
  // The value read so far tells whether more nibbles follow. B is complete at once: run 2, pixel
  // 3. 1 is below 4, so with a following 6 it becomes 0x16: run 5, pixel 2.
  unsigned code = reader.Next();
  if (code >= 4) return code;
  code = code << 4 | reader.Next();
  if (code >= 16) return code;
  code = code << 4 | reader.Next();
  if (code >= 64) return code;
  return code << 4 | reader.Next();
}

uint8_t Nibble(const uint8_t bytes[2], int pixelCode) {
  switch (pixelCode) {
    case 0: return bytes[1] & 15;   // background
    case 1: return bytes[1] >> 4;   // pattern
    case 2: return bytes[0] & 15;   // emphasis 1
    default: return bytes[0] >> 4;  // emphasis 2
  }
}

void DrawRun(int line, int x, int length, int pixelCode, const SubPictureLook& look,
             const SubPicturePaletteEntry palette[16], const SubPicturePlanes& planes) {
  const int k = Nibble(look.contrast, pixelCode);
  // Contrast 0 is fully transparent, so the run leaves the picture untouched.
  if (k == 0 || line < look.clip.top || line >= look.clip.bottom || line >= planes.height) return;
  const int from = std::max<int>(x, look.clip.left), to = std::min<int>({x + length, int(look.clip.right), planes.pitch});
  if (from >= to) return;
  const SubPicturePaletteEntry& entry = palette[Nibble(look.colour, pixelCode)];
  BYTE* y = planes.y + ptrdiff_t(line) * planes.pitch;
  // Moves each pixel k sixteenths of the way to the palette colour: from 200 towards 40 with k = 8
  // gives 200 - 80 = 120.
  for (int i = from; i < to; ++i) y[i] = BYTE(y[i] - (((y[i] - entry.y) * k) >> 4));
  // The chroma planes have half the lines and half the columns, so they are blended on even lines
  // only.
  if (line % 2) return;
  const int chromaPitch = planes.pitch / 2;
  const int chromaFrom = (from + 1) / 2;
  const int chromaTo = std::min(chromaFrom + (to - from + 1) / 2, chromaPitch);
  BYTE* u = planes.u + ptrdiff_t(line / 2) * chromaPitch;
  BYTE* v = planes.v + ptrdiff_t(line / 2) * chromaPitch;
  for (int i = chromaFrom; i < chromaTo; ++i) {
    u[i] = BYTE(u[i] - (((u[i] - entry.cb) * k) >> 4));
    v[i] = BYTE(((((entry.cr - 128) * k) + ((v[i] - 128) * (15 - k))) >> 4) + 128);
  }
}

}  // namespace

bool ParseSubPictureControl(const uint8_t* data, size_t length, SubPictureControl* control) {
  *control = SubPictureControl();
  if (length < 4) return false;
  const size_t size = BigEndian16(data), controlOffset = BigEndian16(data + 2);
  // A unit still arriving announces more bytes than it has, and fails here until the rest is
  // appended.
  if (size > length || controlOffset > size) return false;
  control->controlOffset = controlOffset;
  size_t sequence = controlOffset;
  for (;;) {
    if (sequence + 4 > size) return false;
    const unsigned delay = BigEndian16(data + sequence);
    const size_t next = BigEndian16(data + sequence + 2);
    if (next > size || next < controlOffset) return false;
    size_t p = sequence + 4;
    // All sequences write into the same control, so a later command replaces an earlier one of its
    // kind.
    ReadCommands(data, size, p, delay, control);
    // The last sequence points at itself or backwards, which puts p past next. Going on only when
    // next is at or after p makes the loop end.
    if (p > next || p >= size) break;
    sequence = next;
  }
  // Keeps both fields between the four header bytes and the control sequences, in order, so each
  // reader's range lies inside the unit.
  return control->firstField >= 4 && control->firstField <= control->secondField &&
         control->secondField <= controlOffset;
}

void DrawSubPictureUnit(const uint8_t* data, const SubPictureControl& control, const SubPictureLook& look,
                        const SubPicturePaletteEntry palette[16], const SubPicturePlanes& planes) {
  NibbleReader fields[2] = {NibbleReader(data, control.firstField, control.secondField),
                            NibbleReader(data, control.secondField, control.controlOffset)};
  for (int line = control.top; line < control.bottom; ++line) {
    NibbleReader& reader = fields[(line - control.top) % 2];
    // The other field may still have lines, so an exhausted one skips its line instead of ending
    // the drawing.
    if (reader.AtEnd()) continue;
    for (int x = control.left; x < control.right && !reader.AtEnd();) {
      const unsigned code = NextCode(reader);
      // A run length of 0 reaches to the right edge: at x = 100 with right = 720 it covers 620
      // pixels.
      const int length = code >> 2 ? int(code >> 2) : control.right - x;
      DrawRun(line, x, std::min(length, control.right - x), int(code & 3), look, palette, planes);
      x += length;
    }
    // Each coded line starts on a whole byte, so a leftover half byte is skipped.
    reader.AlignToByte();
  }
}
