// A CD drive for the tests, built from a table of contents, CD-DA samples and CD-Text packs:
// the machines have no drive, and Wine's devices answer no CD-ROM request.
#pragma once

#include "playback/filters/disc/cddrive.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

// Shared between a test and the drives opened on it, so a change made here after the opening is
// seen by the next request, and the counters can be read while a reader is alive.
struct TestDisc {
  CDROM_TOC toc = {};
  bool tocFails = false;
  std::string samples;  // from logical sector 0 on
  std::string cdText;   // what READ_TOC_EX answers: a 4-byte head, then packs; empty: no CD-Text
  std::vector<CString> openedPaths;
  // Counts every request, the refused ones included, because the drive adds to it before it checks
  // anything.
  int rawReads = 0;
};

// Turns a logical sector into minute, second and frame at 75 frames a second, after the 150 frames
// that come before sector 0. Sector 0 becomes 0:02:00, and sector 4350 gives 4500 frames, which is
// 1:00:00.
inline void SetAddress(TRACK_DATA& entry, int sector) {
  const int frames = sector + 150;
  entry.Address[1] = static_cast<UCHAR>(frames / 75 / 60);
  entry.Address[2] = static_cast<UCHAR>(frames / 75 % 60);
  entry.Address[3] = static_cast<UCHAR>(frames % 75);
}

struct TestTrack {
  int startSector;
  UCHAR control;  // 4: data
};

// Tracks numbered from `first`, then the lead-out.
inline CDROM_TOC MakeToc(int first, const std::vector<TestTrack>& tracks, int leadOut) {
  CDROM_TOC toc = {};
  // The length leaves out its own two bytes: 2 for the track numbers and 8 for each entry, the
  // lead-out included. Three tracks give 2 + 8 * 4 = 34.
  const int length = 2 + 8 * static_cast<int>(tracks.size() + 1);
  toc.Length[0] = static_cast<UCHAR>(length >> 8);
  toc.Length[1] = static_cast<UCHAR>(length);
  toc.FirstTrack = static_cast<UCHAR>(first);
  toc.LastTrack = static_cast<UCHAR>(first + tracks.size() - 1);
  // Runs one step past the last track, and that step writes the lead-out as track 0xAA.
  for (size_t i = 0; i <= tracks.size(); ++i) {
    TRACK_DATA& entry = toc.TrackData[i];
    entry.Adr = 1;
    entry.Control = i < tracks.size() ? tracks[i].control : 0;
    entry.TrackNumber = static_cast<UCHAR>(i < tracks.size() ? first + i : 0xAA);
    SetAddress(entry, i < tracks.size() ? tracks[i].startSector : leadOut);
  }
  return toc;
}

// The head READ_TOC_EX puts before the packs: their length + 2, big-endian, and two reserved bytes.
inline std::string WithCdTextHead(const std::string& packs) {
  const size_t length = packs.size() + 2;
  return std::string{static_cast<char>(length >> 8), static_cast<char>(length), 0, 0} + packs;
}

// The packs of one text type for tracks 0 (the disc), 1, 2, ...
inline std::string CdTextPacks(BYTE type, const std::vector<std::string>& texts, int block = 0, BYTE sequence = 0) {
  // The texts are laid end to end, each with its closing NUL, and the run is then cut every 12
  // bytes, so one pack can hold the end of one text and the start of the next.
  std::string run;
  std::vector<int> trackAt, positionAt;
  for (size_t t = 0; t < texts.size(); ++t) {
    for (size_t c = 0; c <= texts[t].size(); ++c) {
      run += c < texts[t].size() ? texts[t][c] : '\0';
      trackAt.push_back(static_cast<int>(t));
      positionAt.push_back(static_cast<int>(c));
    }
  }
  std::string packs;
  // A pack's track and position are those of its first text byte. With "Album" and "First song"
  // the run is 6 + 11 = 17 bytes; the second pack starts at byte 12, which is character 6 of text
  // 1.
  for (size_t at = 0; at < run.size(); at += 12) {
    std::string pack(18, '\0');
    pack[0] = static_cast<char>(type);
    pack[1] = static_cast<char>(trackAt[at]);
    pack[2] = static_cast<char>(sequence++);
    // The position has only four bits, so a later one stays at 15 and cannot spill into the block
    // number above it.
    pack[3] = static_cast<char>(block << 4 | std::min(positionAt[at], 15));
    // A short last piece leaves the NULs already in the pack as padding. The replaced and the new
    // part have the same length, so the pack stays at 18 bytes.
    pack.replace(4, std::min<size_t>(12, run.size() - at), run.substr(at, 12));
    packs += pack;
  }
  return packs;
}

class CTestCdDrive : public CCdDrive {
public:
  explicit CTestCdDrive(std::shared_ptr<TestDisc> disc) : m_disc(std::move(disc)) {}

  bool ReadToc(CDROM_TOC* toc) override {
    if (m_disc->tocFails) return false;
    *toc = m_disc->toc;
    return true;
  }
  bool ReadTocEx(const CDROM_READ_TOC_EX& request, void* buffer, DWORD size, DWORD* returned) override {
    // Only a CD-Text request with Msf unset is answered. A buffer smaller than the text gets its
    // beginning, and returned tells how much.
    if (request.Format != CDROM_READ_TOC_EX_FORMAT_CDTEXT || request.Msf || m_disc->cdText.empty()) return false;
    *returned = static_cast<DWORD>(std::min<size_t>(size, m_disc->cdText.size()));
    std::memcpy(buffer, m_disc->cdText.data(), *returned);
    return true;
  }
  bool RawRead(const RAW_READ_INFO& request, void* buffer, DWORD size, DWORD* returned) override {
    ++m_disc->rawReads;
    const LONGLONG offset = request.DiskOffset.QuadPart;
    // The offset counts 2048 bytes to a sector even for audio, so it must be a multiple of that.
    // Sector 10 is asked for as 20480 and is then found in the samples at 10 * kCdDaSectorSize.
    if (request.TrackMode != CDDA || request.SectorCount != 1 || size < kCdDaSectorSize || offset % 2048) return false;
    const size_t at = static_cast<size_t>(offset / 2048) * kCdDaSectorSize;
    if (offset < 0 || at + kCdDaSectorSize > m_disc->samples.size()) return false;
    std::memcpy(buffer, m_disc->samples.data() + at, kCdDaSectorSize);
    *returned = kCdDaSectorSize;
    return true;
  }

private:
  std::shared_ptr<TestDisc> m_disc;
};

// The opener and its drives hold the disc by shared_ptr, so it outlives the test's own pointer.
// Each call gives a new drive on the same disc.
inline CCdDriveOpener TestDriveOpener(std::shared_ptr<TestDisc> disc) {
  return [disc](const CString& path) -> std::unique_ptr<CCdDrive> {
    disc->openedPaths.push_back(path);
    return std::make_unique<CTestCdDrive>(disc);
  };
}
