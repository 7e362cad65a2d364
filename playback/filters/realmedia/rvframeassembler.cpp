/*
 * Collects the parts of one RealVideo frame at a time and writes them out as a single sample. Add
 * walks the part headers in a packet and stores copies; at a frame's end DeliverFrame has
 * BuildFrame lay the sample out, passes it on and calls Reset. The state between packets is one
 * unfinished frame, so packets must come in stream order and from one thread at a time.
 */
#include "playback/filters/realmedia/rvframeassembler.h"

#include <algorithm>
#include <cstring>

#include "playback/filters/realmedia/rvpacket.h"
#include "playback/filters/support/bytereader.h"

HRESULT CRvFrameAssembler::Add(const Packet& p, REFERENCE_TIME segmentStart, const Deliver& deliver) {
  HRESULT hr = S_OK;
  // A new start time means the frame before is over, even if its last part never came. The members
  // are set after this call because it resets them.
  if (p.rtStart != m_rtFrameStart && FAILED(hr = DeliverFrame(deliver))) return hr;
  m_bDiscontinuity = m_bDiscontinuity || p.bDiscontinuity;
  m_bSyncPoint = p.bSyncPoint != FALSE;
  m_rtFrameStart = p.rtStart;

  const BYTE* data = p.pData.data();
  size_t left = p.pData.size();
  // Each turn uses up at least the header's type byte, so the loop ends.
  while (left > 0) {
    RvPacketHeader header;
    // A damaged header leaves nothing in the rest of the payload to find.
    if (!header.Read(data, left) || header.frameLength > m_maxSampleLength) break;
    if (header.type == RvPacketHeader::kFrameOfSeveral) {
      // Packets arrive with segment-relative times but this header holds a file time, so the
      // segment's start is taken off.
      m_rtFrameStart = static_cast<REFERENCE_TIME>(header.timestamp) * 10000 - segmentStart;
    }
    const size_t length = header.PartLength(left);
    m_bSingleSlice = m_bSingleSlice || header.bSingleSlice;
    if (m_segments.size() < kMaxSlices) {
      m_segments.push_back(Segment{std::vector<BYTE>(data + header.size, data + header.size + length), header.offset});
    } else {
      m_bDamaged = true;
    }
    data += header.size + length;
    left -= header.size + length;
    if (header.type == RvPacketHeader::kLastPartOfFrame || header.type == RvPacketHeader::kFrameOfSeveral ||
        header.offset + length >= header.frameLength) {
      if (FAILED(hr = DeliverFrame(deliver))) return hr;
      // What follows in this packet belongs to the packet's time.
      m_rtFrameStart = p.rtStart;
    }
  }
  return hr;
}

HRESULT CRvFrameAssembler::DeliverFrame(const Deliver& deliver) {
  std::unique_ptr<Packet> frame = !m_segments.empty() && !m_bDamaged ? BuildFrame() : nullptr;
  // A frame dropped as damaged leaves its discontinuity to the next one.
  const bool bOwed = m_bDiscontinuity && !m_segments.empty() && !frame;
  const HRESULT hr = frame ? deliver(std::move(frame)) : S_OK;
  Reset();
  m_bDiscontinuity = bOwed;
  return hr;
}

// Needs at least one part. Parts of 600 and 400 bytes at offsets 0 and 600 give 1 + 16 + 1000 =
// 1017 bytes, with a first byte of 1.
std::unique_ptr<Packet> CRvFrameAssembler::BuildFrame() const {
  size_t frameLength = 0;
  size_t carried = 0;
  for (const Segment& s : m_segments) {
    frameLength = std::max<size_t>(frameLength, s.offset + s.data.size());
    carried += s.data.size();
  }
  const size_t entries = m_bSingleSlice ? 1 : m_segments.size();
  // Parts that leave most of their frame unfilled are damage: zeros in their place would make a
  // few bytes of the file cost a whole frame each.
  if (frameLength > kMostUnfilledFactor * carried) return nullptr;
  if (1 + 8 * entries + frameLength > m_maxSampleLength) return nullptr;
  auto frame = std::make_unique<Packet>();
  frame->pData.assign(1 + 8 * entries + frameLength, 0);
  BYTE* p = frame->pData.data();
  // The count is stored less one, so 256 slices fit the byte as 255.
  p[0] = static_cast<BYTE>(entries - 1);
  for (size_t i = 0; i < entries; ++i) {
    StoreLe<DWORD>(p + 1 + 8 * i, 1);
    StoreLe<DWORD>(p + 5 + 8 * i, m_bSingleSlice ? 0 : m_segments[i].offset);
  }
  BYTE* frameBytes = p + 1 + 8 * entries;
  for (const Segment& s : m_segments) {
    // The frame's length is the furthest end of its parts, so each copy fits; gaps stay zero.
    if (!s.data.empty()) memcpy(frameBytes + s.offset, s.data.data(), s.data.size());
  }
  frame->rtStart = m_rtFrameStart;
  frame->rtStop = m_rtFrameStart + 1;
  frame->bDiscontinuity = m_bDiscontinuity;
  frame->bSyncPoint = m_bSyncPoint;
  return frame;
}

void CRvFrameAssembler::Reset() {
  m_segments.clear();
  m_rtFrameStart = 0;
  m_bDiscontinuity = m_bSyncPoint = m_bSingleSlice = m_bDamaged = false;
}
