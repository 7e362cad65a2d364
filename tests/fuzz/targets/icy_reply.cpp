// The SHOUTcast source's reading of an ICY server's reply: the headers, the sync on a frame and the
// audio with its metadata cut out, as the source reads them. The first input byte says how the
// connection hands the rest on (bits 0-5: at most that many bytes a receive, 0 for all it is asked
// for; bit 7: the reply ends in an error rather than a close).
#include <algorithm>
#include <cassert>
#include <cstring>
#include <vector>

#include "playback/filters/shoutcast/icyreader.h"

namespace {

class CFuzzConnection : public CIcyByteSource {
public:
  CFuzzConnection(const uint8_t* data, size_t size, int cbMost, bool bEndsInError)
      : m_data(data), m_size(size), m_cbMost(cbMost), m_bEndsInError(bEndsInError) {}

  int ReceiveSome(BYTE* p, int cb) override {
    assert(cb > 0);
    if (m_at == m_size) return m_bEndsInError ? -1 : 0;
    size_t n = std::min(size_t(cb), m_size - m_at);
    if (m_cbMost) n = std::min(n, size_t(m_cbMost));
    std::memcpy(p, m_data + m_at, n);
    m_at += n;
    return int(n);
  }

private:
  const uint8_t* m_data;
  size_t m_size;
  size_t m_at = 0;
  int m_cbMost;
  bool m_bEndsInError;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  CFuzzConnection connection(data + 1, size - 1, data[0] & 0x3F, (data[0] & 0x80) != 0);
  CIcyReader reader(connection);
  reader.Restart();
  if (reader.ReadHeaders() != CIcyReader::HeaderEnd::Accepted || !reader.SyncToFrame()) return 0;
  assert(reader.BitRate() > 0 && reader.SampleRate() > 0 && reader.Channels() > 0);
  // As the source receives: a buffer of the read size, on the heap so that a write past it shows.
  std::vector<BYTE> buffer(CIcyReader::kReadSize);
  for (int n; (n = reader.Receive(buffer.data(), CIcyReader::kReadSize)) > 0;) {
    assert(n <= CIcyReader::kReadSize);
    assert(reader.Title().size() <= size_t(CIcyReader::kMaxMetadataBytes));
  }
  return 0;
}
