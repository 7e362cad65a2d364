#include "playback/filters/ac3dtsrepacker/dvdaudiounpack.h"

#include <algorithm>
#include <cstring>

#include "playback/filters/support/ac3dtstypes.h"
#include "playback/filters/support/bytereader.h"

namespace {

bool StartsWithCode(const CByteReader& in, BYTE code) {
  const BYTE* p = in.Current();
  return in.HasBytes(4) && p[0] == 0 && p[1] == 0 && p[2] == 1 && p[3] == code;
}
bool StartsWithAnyCode(const CByteReader& in) {
  const BYTE* p = in.Current();
  return in.HasBytes(4) && p[0] == 0 && p[1] == 0 && p[2] == 1 && p[3] >= 0xB9;
}

// An MPEG-2 pack header with its stuffing, or the 12 bytes of an MPEG-1 one.
bool SkipPackHeader(CByteReader& in) {
  if (!in.HasBytes(5)) return false;
  if ((in.Current()[4] & 0xC0) != 0x40) return in.Skip(12);
  return in.HasBytes(kPackHeaderSize) && in.Skip(kPackHeaderSize + (in.Current()[13] & 7));
}

class CSink {
public:
  CSink(BYTE* p, size_t cb) : m_p(p), m_cb(cb) {}
  void Append(const BYTE* p, size_t cb) {
    if (m_written + cb <= m_cb) std::memcpy(m_p + m_written, p, cb);
    m_written += cb;
  }
  size_t Written() const { return m_written; }

private:
  BYTE* m_p;
  size_t m_cb;
  size_t m_written = 0;
};

// A PES packet at the reader: a private-stream-1 payload goes to the sink, anything else is
// passed over. False when the packet is not whole.
bool TakePesPacket(CByteReader& in, CSink& sink) {
  const bool bPrivate = StartsWithCode(in, 0xBD);
  WORD cbPacket = 0;
  if (!in.Skip(4) || !in.ReadBe(cbPacket)) return false;
  CByteReader packet(in.Current(), std::min<size_t>(cbPacket, in.Remaining()));
  in.Skip(packet.Size());
  if (!bPrivate) return true;
  BYTE flags[2], cbHeaderData = 0;
  // The PES header and the substream's id, frame count and first-access-unit pointer.
  if (!packet.ReadBytes(flags, 2) || !packet.ReadLe(cbHeaderData) || !packet.Skip(cbHeaderData) || !packet.Skip(4))
    return false;
  sink.Append(packet.Current(), packet.Remaining());
  return true;
}

}  // namespace

size_t UnpackDvdAudio(const BYTE* pData, size_t cbData, BYTE* pOut, size_t cbOut) {
  CSink sink(pOut, cbOut);
  CByteReader in(pData, cbData);
  if (!StartsWithAnyCode(in)) {
    sink.Append(pData, cbData);
    return sink.Written();
  }
  // Packs and packets to the end: system headers, padding and other streams are passed over.
  while (StartsWithAnyCode(in)) {
    if (StartsWithCode(in, 0xBA)) {
      if (!SkipPackHeader(in)) break;
    } else if (!TakePesPacket(in, sink)) {
      break;
    }
  }
  return sink.Written();
}
