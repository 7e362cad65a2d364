// CRvFrameAssembler: joins the parts of RealVideo frames, as the packets of a RealMedia file carry
// them, into one sample per frame: a slice count, a table of slice offsets, then the frame.
#pragma once

#include <windows.h>
#include <strmif.h>

#include <functional>
#include <memory>
#include <vector>

#include "playback/filters/splitterbase/packet.h"

class CRvFrameAssembler {
public:
  // Takes each finished frame; a failure ends the packet being joined.
  using Deliver = std::function<HRESULT(std::unique_ptr<Packet>)>;

  // The sample's slice count is one byte.
  static constexpr size_t kMaxSlices = 256;
  // A frame is joined only when its parts carry at least this share (1 in n) of its bytes.
  static constexpr size_t kMostUnfilledFactor = 2;

  // No frame sample, with its slice table, is longer than maxSampleLength (the file that holds
  // the frame, say): a longer one is damaged and dropped.
  explicit CRvFrameAssembler(DWORD maxSampleLength) : m_maxSampleLength(maxSampleLength) {}

  // Adds the parts in the packet's payload (its start segment-relative); frames finish when the
  // next packet has another start, at a frame's last part, or when a part reaches the frame's end.
  HRESULT Add(const Packet& p, REFERENCE_TIME segmentStart, const Deliver& deliver);
  // Drops the frame in assembly.
  void Reset();

private:
  struct Segment {
    std::vector<BYTE> data;
    DWORD offset;
  };

  HRESULT DeliverFrame(const Deliver& deliver);
  std::unique_ptr<Packet> BuildFrame() const;

  DWORD m_maxSampleLength;
  std::vector<Segment> m_segments;
  REFERENCE_TIME m_rtFrameStart = 0;
  bool m_bDiscontinuity = false;
  bool m_bSyncPoint = false;
  bool m_bSingleSlice = false;
  bool m_bDamaged = false;  // more slices than a sample can count: the frame is dropped
};
