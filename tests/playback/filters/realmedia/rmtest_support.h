// What the RealMedia tests share: the fixtures that ffmpeg and the fixture script made for this
// run (fixtures.txt: "name video-packets bytes-from times-from"), the corpus files, a reader
// over bytes in memory, and a writer of small RealMedia files for the cases no tool makes.
#pragma once

#include <windows.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "playback/filters/realmedia/rmfile.h"
#include "tests/support/filebytes.h"
#include "tests/support/memoryasyncreader.h"

// Parses the text lists of fixtures, opens RealMedia bytes from memory through CRmFileReader, and
// builds RealMedia files as strings. In rmwrite, Be16 and Be32 make the numbers, the builders join
// them into a body, and Chunk puts the id, size and version in front. Packet results go through
// Data, and IndexEntry results, joined by the caller, through Index. The builders check nothing,
// so a test can also write fields that contradict each other.
inline std::string RmFixturePath(const std::string& name) { return std::string(RM_FIXTURES) + "\\" + name; }
inline std::string CorpusPath(const std::string& name) { return std::string(TIDELARK_CORPORA) + "\\media\\" + name; }

struct RmFixture {
  std::string name;
  int videoPackets;
  std::string bytesFrom, timesFrom;
};

inline std::vector<RmFixture> RmFixtures() {
  std::vector<RmFixture> fixtures;
  std::istringstream lines(FileBytes(RmFixturePath("fixtures.txt")));
  // One record is refilled for each line. The first field that does not parse ends the loop, so a
  // malformed line also drops all lines after it.
  RmFixture f;
  while (lines >> f.name >> f.videoPackets >> f.bytesFrom >> f.timesFrom) fixtures.push_back(f);
  return fixtures;
}

// One video packet as ffprobe lists it.
struct ProbedPacket {
  LONGLONG dtsMs;
  size_t size;
  bool bKey;
};

inline std::vector<ProbedPacket> ProbedPackets(const std::string& name) {
  std::vector<ProbedPacket> packets;
  std::istringstream lines(FileBytes(RmFixturePath(name + ".packets")));
  ProbedPacket p;
  std::string key;
  while (lines >> p.dtsMs >> p.size >> key) {
    // Any word other than exactly "K" counts as not a key frame, but the word must be there or the
    // packet is lost.
    p.bKey = key == "K";
    packets.push_back(p);
  }
  return packets;
}

struct OpenedRm {
  HRESULT hr = E_FAIL;
  std::unique_ptr<CRmFileReader> file;
};

inline OpenedRm OpenRmBytes(const std::string& bytes) {
  OpenedRm opened;
  auto* reader = new MemoryAsyncReader(bytes);
  opened.file = std::make_unique<CRmFileReader>(reader, opened.hr);
  // This gives up the function's own hold on the reader, so the file reader must keep a reference
  // for as long as it reads.
  reader->Release();
  return opened;
}

// Big-endian pieces of a RealMedia file.
namespace rmwrite {

// The casts keep the low 16 bits only: 0x1234 gives 12 34, and so does 0x51234.
inline std::string Be16(unsigned value) { return {static_cast<char>(value >> 8), static_cast<char>(value)}; }
inline std::string Be32(unsigned value) { return Be16(value >> 16) + Be16(value & 0xFFFF); }
// The 10 is the id (4, so it must have four characters), the size (4) and the version (2).
// FileHeader's 8-byte body gives a size of 18.
inline std::string Chunk(const std::string& id, const std::string& body, unsigned version = 0) {
  return id + Be32(static_cast<unsigned>(10 + body.size())) + Be16(version) + body;
}
inline std::string FileHeader() { return Chunk(".RMF", Be32(0) + Be32(4)); }
inline std::string Properties(unsigned durationMs, unsigned maxPacket = 1000) {
  return Chunk("PROP", Be32(0) + Be32(0) + Be32(maxPacket) + Be32(0) + Be32(0) + Be32(durationMs) + Be32(0) +
                           Be32(0) + Be32(0) + Be16(1) + Be16(0));
}
inline std::string MediaProperties(unsigned stream, const std::string& name, const std::string& mime,
                                   const std::string& typeSpecific, unsigned durationMs = 0) {
  // The name and the MIME type each have a one-byte length, so neither may exceed 255 bytes.
  return Chunk("MDPR", Be16(stream) + Be32(0) + Be32(0) + Be32(1000) + Be32(0) + Be32(0) + Be32(0) +
                           Be32(durationMs) + std::string(1, static_cast<char>(name.size())) + name +
                           std::string(1, static_cast<char>(mime.size())) + mime +
                           Be32(static_cast<unsigned>(typeSpecific.size())) + typeSpecific);
}
// The 34-byte RealVideo header.
inline std::string RealVideoHeader(const std::string& codec, unsigned width, unsigned height) {
  // The leading 34 counts itself and holds only while codec has four characters.
  return Be32(34) + "VIDO" + codec + Be16(width) + Be16(height) + Be16(12) + Be32(0) + Be32(25 << 16) +
         Be32(0) + Be32(0x10000000);
}
inline std::string Packet(unsigned stream, unsigned timestampMs, unsigned flags, const std::string& payload,
                          unsigned version = 0) {
  // The fixed fields take 12 bytes, so a 100-byte payload writes 112. Above 65,523 payload bytes
  // the 16-bit length wraps.
  return Be16(version) + Be16(static_cast<unsigned>(12 + payload.size())) + Be16(stream) + Be32(timestampMs) +
         std::string(1, '\0') + std::string(1, static_cast<char>(flags)) + payload;
}
inline std::string Data(const std::vector<std::string>& packets) {
  std::string body = Be32(static_cast<unsigned>(packets.size())) + Be32(0);
  for (const std::string& p : packets) body += p;
  return Chunk("DATA", body);
}
inline std::string Index(unsigned stream, unsigned count, const std::string& entries) {
  // The count is the caller's and is not taken from the entries, which are 14 bytes each.
  return Chunk("INDX", Be32(count) + Be16(stream) + Be32(0) + entries);
}
inline std::string IndexEntry(unsigned timestampMs, unsigned offset, unsigned packet) {
  return Be16(0) + Be32(timestampMs) + Be32(offset) + Be32(packet);
}

}  // namespace rmwrite
