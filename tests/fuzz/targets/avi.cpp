// The AVI parser: the RIFF tree, the stream headers and INFO tags, and the index of every stream,
// then the index's lookups by time as the splitter's seeking asks them.
#include <cassert>
#include <limits>

#include "playback/filters/avi/avifile.h"
#include "tests/fuzz/memoryreader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CMemoryReader reader(data, size);
  {
    HRESULT hr = E_FAIL;
    CAviFile file(&reader, hr);
    if (SUCCEEDED(hr)) {
      const REFERENCE_TIME total = file.GetTotalTime();
      for (const auto& strm : file.m_strms) {
        strm->BlockAlign();
        strm->IsSingleTextChunk();
        const REFERENCE_TIME past = total < std::numeric_limits<REFERENCE_TIME>::max() - 10000000 ? total + 10000000 : total;
        for (REFERENCE_TIME t : {REFERENCE_TIME(0), total / 3, total / 2, total, past}) {
          const int n = strm->ChunkAtTime(t);
          const int key = strm->KeyChunkAtTime(t);
          assert(n == -1 || (n >= 0 && size_t(n) < strm->m_cs.size()));
          assert(key == n || (key >= 0 && key < n));
        }
        for (size_t i = 0; i < strm->m_cs.size(); i += 1 + strm->m_cs.size() / 8)
          strm->TimeOfChunk(INT64(i), strm->m_cs[i].Total());
      }
    }
  }
  assert(reader.References() == 1);
  return 0;
}
