// The DVD title-set reader over a title set the input lays out: the IFO file's first bytes, the
// sizes of its VOB files (menus first), then seeks and reads of sectors across the files.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cassert>
#include <string>

#include "playback/filters/disc/vobsetreader.h"

namespace {

const std::string& Folder() {
  static const std::string folder = [] {
    char name[] = "/tmp/fuzz-titleset-XXXXXX";
    if (!mkdtemp(name)) abort();
    return std::string(name);
  }();
  return folder;
}

void LayFile(const std::string& path, const uint8_t* data, size_t size, off_t length) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0 || (size && write(fd, data, size) != ssize_t(size)) || ftruncate(fd, length) != 0) abort();
  close(fd);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // 12 bytes of IFO, a count of VOB files, 2 bytes of size each (sectors, and the top bit for
  // one byte more), then 3 bytes per operation.
  if (size < 13) return 0;
  const std::string ifo = Folder() + "/VTS_01_0.IFO";
  LayFile(ifo, data, 12, 12);
  const int files = data[12] % 8;
  size_t at = 13;
  for (int i = 0; i < 8; ++i) {
    const std::string vob = Folder() + "/VTS_01_" + std::to_string(i) + ".vob";
    if (i >= files || at + 2 > size) {
      unlink(vob.c_str());
      continue;
    }
    const unsigned word = data[at] | data[at + 1] << 8;
    at += 2;
    uint8_t mark[2] = {uint8_t(i), uint8_t(word)};
    LayFile(vob, mark, 2, off_t(word & 0x3FF) * kDvdSectorSize + (word >> 15));
  }
  CVobSetReader reader;
  CStringArray paths;
  if (!reader.OpenTitleSet(CString(ifo.c_str()), paths)) return 0;
  BYTE sector[kDvdSectorSize];
  for (; at + 3 <= size; at += 3) {
    const int n = int(int16_t(data[at + 1] | data[at + 2] << 8));
    if (data[at] & 1) reader.SeekSector(n);
    for (int k = 0; k < (data[at] >> 1) % 4; ++k) reader.ReadSector(sector);
    assert(reader.GetPosition() >= 0 && reader.GetPosition() <= reader.GetLength());
  }
  return 0;
}
