// The Video-CD reader's track file: the input is the RIFF "CDXA" file. Its header, the content
// found in its first sectors, then the whole stream read as the reader's output pin reads it, in
// pieces, and a read across its end.
#include <cassert>
#include <vector>

#include "playback/filters/disc/xatrackfile.h"
#include "tests/fuzz/inputfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static CInputFile input;
  input.Write(data, size);
  CXaTrackFile track;
  if (!track.Open(CString(input.Name().c_str()))) return 0;
  assert(track.Size() >= 0 && track.Size() <= LONGLONG(size) / kRawSectorSize * kXaPayloadSize);
  track.DetectContent();
  const LONGLONG length = track.Size();
  assert(length >= 0 && length <= LONGLONG(size) / kRawSectorSize * kXaPayloadSize);
  // On the heap and no larger than asked, so that a write past it shows.
  const DWORD piece = 3000;
  std::vector<BYTE> buffer(piece);
  LONGLONG position = 0;
  for (DWORD n; (n = track.Read(position, buffer.data(), piece)) > 0; position += n) assert(n <= piece);
  assert(position == length);
  if (length > 0) assert(track.Read(length - 1, buffer.data(), piece) == 1);
  assert(track.Read(length, buffer.data(), piece) == 0);
  return 0;
}
