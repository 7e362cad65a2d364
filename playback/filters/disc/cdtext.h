// CD-Text: the texts of a disc and its tracks from the 18-byte packs of the extended table of
// contents, first language block only.
#pragma once

#include <windows.h>

#include "classlib/strings.h"

#include <array>
#include <vector>

class CCdText {
public:
  enum PackType { kTitle = 0x80, kPerformer = 0x81, kSongwriter = 0x82, kComposer = 0x83,
                  kArranger = 0x84, kMessage = 0x85, kUpcIsrc = 0x8E };
  static constexpr int kHeadSize = 4;
  static constexpr int kPackSize = 18;

  // `data` is what the drive returned: a 4-byte head, then packs. Tracks above `lastTrack` are dropped.
  void Parse(const BYTE* data, size_t size, int lastTrack);
  // Track 0 stands for the whole disc; empty when the disc gave none.
  CStringW Text(int packType, int track) const;

private:
  void ParseType(const BYTE* packs, size_t count, int packType, int lastTrack);

  // [pack type - 0x80][track]
  std::array<std::vector<CStringW>, 16> m_texts;
};
