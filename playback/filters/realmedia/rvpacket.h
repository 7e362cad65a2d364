// The header that starts each RealVideo packet payload, and each frame inside one, and the coded
// frame size of a RealVideo 4 key frame. Both read bytes from the file: every length and offset is
// checked against the bytes there before it is used.
#pragma once

#include <windows.h>

#include <cstddef>

struct RvPacketHeader {
  enum Type : BYTE { kPartOfFrame = 0x00, kWholeFrame = 0x40, kLastPartOfFrame = 0x80, kFrameOfSeveral = 0xC0 };

  // No frame is larger than this; a header that says more is damaged.
  static constexpr DWORD kMaxFrameLength = 16 * 1024 * 1024;

  BYTE type = kWholeFrame;
  DWORD frameLength = 0;
  DWORD offset = 0;     // of this part within the frame
  DWORD timestamp = 0;  // ms, of a frame of several
  bool bSingleSlice = false;
  size_t size = 0;      // of the header; the frame's bytes follow

  // Reads the header at the start of the bytes; false when they do not hold a whole one, or when
  // its part lies outside its frame (0 <= offset <= frame length <= kMaxFrameLength).
  bool Read(const BYTE* data, size_t length);
  // The bytes of this part: those after the header, up to the frame's end.
  size_t PartLength(size_t length) const;
};

// The frame size that a RealVideo 4 key frame codes, from the frame's first bytes; false when they
// end before the size does.
bool DecodeRv40FrameSize(const BYTE* data, size_t length, DWORD& width, DWORD& height);
