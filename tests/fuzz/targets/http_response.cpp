// The reader of a server's answer: the status line, the header lines and the body as the head
// frames it (a length, chunks, up to the close), over any bytes, handed over by the connection in
// pieces of the sizes the input's first bytes choose.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "net/httpresponse.h"

namespace {

// The input's bytes as a connection hands them: at most the piece size per receive (or all that
// is asked for, piece size 0), then the close.
class CInputStream : public CByteStream {
public:
  CInputStream(const uint8_t* data, size_t size, size_t piece) : m_data(data), m_size(size), m_piece(piece) {}
  HRESULT Send(const char*, size_t) override { return S_OK; }
  HRESULT Receive(char* buffer, size_t size, size_t& read) override {
    read = std::min(size, m_size - m_given);
    if (m_piece != 0) read = std::min(read, m_piece);
    std::memcpy(buffer, m_data + m_given, read);
    m_given += read;
    return S_OK;
  }
  size_t Given() const { return m_given; }

private:
  const uint8_t* m_data;
  size_t m_size;
  size_t m_piece;
  size_t m_given = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const bool headRequest = data[0] & 1;
  const size_t bodyBlock = 1 + (data[0] >> 1) * 97;  // 1 byte to about 12 KB per body read
  CInputStream stream(data + 2, size - 2, data[1]);
  CHttpResponse response(stream);
  const HRESULT hr = response.ReadHead(headRequest);
  // However many heads come before the answer (interim ones), no more than the cap is read.
  if (stream.Given() > HTTP_HEAD_CAP) std::abort();
  if (FAILED(hr)) return 0;
  const DWORD status = response.Status();
  if (status == 0 || status > 999 || (status >= 100 && status <= 199)) std::abort();
  response.Header("Content-Type");
  response.Header("content-length");
  std::vector<BYTE> block(bodyBlock);
  size_t body = 0;
  for (;;) {
    size_t read = 0;
    if (FAILED(response.ReadBody(block.data(), block.size(), read)) || read == 0) break;
    if (read > block.size()) std::abort();
    body += read;
    // The body is made of the input's bytes: never more of it than came.
    if (body > stream.Given()) std::abort();
  }
  if (headRequest && body != 0) std::abort();
  return 0;
}
