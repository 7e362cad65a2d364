// The decoder's buffers and the picture level: which store a picture writes and which one is
// due for display after it.
#include "playback/filters/d2v/projectdecoder.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <new>
#include <utility>

namespace d2v {

namespace {

// The kernels read and write up to 16 bytes beyond a line's end; every buffer carries room.
const size_t kSlack = 64;

}  // namespace

bool CAlignedBuffer::Allocate(size_t size, const BufferSource& source) {
  Free();
  if (source) {
    m_data = source(size + kSlack);
    assert(reinterpret_cast<uintptr_t>(m_data) % 64 == 0);
  } else {
    m_storage.reset(new (std::nothrow) uint8_t[size + kSlack + 64]());
    if (m_storage) m_data = m_storage.get() + (64 - reinterpret_cast<uintptr_t>(m_storage.get()) % 64) % 64;
  }
  if (!m_data) return false;
  m_size = size;
  return true;
}

void CAlignedBuffer::Free() {
  m_storage.reset();
  m_data = nullptr;
  m_size = 0;
}

CDvdProjectDecoder::CDvdProjectDecoder(BufferSource planeSource) : m_planeSource(std::move(planeSource)) {
  std::memset(m_blocks, 0, sizeof m_blocks);
}

CDvdProjectDecoder::~CDvdProjectDecoder() = default;

// Derives the geometry of the sequence just parsed; the first one allocates the buffers, a later
// one must match them (false ends decoding cleanly), and only 4:2:0 and 4:2:2 up to the size cap
// are decoded.
bool CDvdProjectDecoder::AllocatePictureBuffers() {
  if ((m_chromaFormat != 1 && m_chromaFormat != 2) || m_horizontalSize > kMaxCodedSize ||
      m_verticalSize > kMaxCodedSize) {
    m_bGeometryChanged = true;
    return false;
  }
  int mbWidth = (m_horizontalSize + 15) / 16;
  int mbHeight = m_progressiveSequence ? (m_verticalSize + 15) / 16 : 2 * ((m_verticalSize + 31) / 32);
  if (mbWidth == 0 || mbHeight == 0) {
    m_bGeometryChanged = true;
    return false;
  }
  if (m_codedWidth != 0) {
    int chromaHeight = m_chromaFormat == 1 ? 8 * mbHeight : 16 * mbHeight;
    if (mbWidth != m_mbWidth || mbHeight != m_mbHeight || chromaHeight != m_chromaHeight) {
      m_bGeometryChanged = true;
      return false;
    }
    return true;
  }
  m_mbWidth = mbWidth;
  m_mbHeight = mbHeight;
  m_codedWidth = 16 * mbWidth;
  m_codedHeight = 16 * mbHeight;
  m_chromaWidth = m_codedWidth / 2;
  m_chromaHeight = m_chromaFormat == 1 ? m_codedHeight / 2 : m_codedHeight;
  m_blockCount = m_chromaFormat == 1 ? 6 : 8;
  if (!AllocatePlanes()) {
    FreePlanes();
    m_mbWidth = m_mbHeight = m_codedWidth = m_codedHeight = m_chromaWidth = m_chromaHeight = 0;
    m_bGeometryChanged = true;
    return false;
  }
  SetCrop(0, 0, 0, 0);
  return true;
}

// The 4:4:4 planes serve the RGB output only.
bool CDvdProjectDecoder::AllocatePlanes() {
  const size_t luma = size_t(m_codedWidth) * m_codedHeight, chroma = size_t(m_chromaWidth) * m_chromaHeight;
  for (FrameStore& store : m_stores)
    if (!store.planes[0].Allocate(luma, m_planeSource) || !store.planes[1].Allocate(chroma, m_planeSource) ||
        !store.planes[2].Allocate(chroma, m_planeSource))
      return false;
  if (!m_luminanceBuffer.Allocate(luma, m_planeSource)) return false;
  for (int c = 0; c < 2; ++c) {
    if (!m_chroma422[c].Allocate(size_t(m_chromaWidth) * m_codedHeight, m_planeSource)) return false;
    if (!m_bYuy2 && !m_chroma444[c].Allocate(luma, m_planeSource)) return false;
  }
  return true;
}

void CDvdProjectDecoder::FreePlanes() {
  for (FrameStore& store : m_stores)
    for (CAlignedBuffer& plane : store.planes) plane.Free();
  m_luminanceBuffer.Free();
  for (int c = 0; c < 2; ++c) {
    m_chroma422[c].Free();
    m_chroma444[c].Free();
  }
}

void CDvdProjectDecoder::SetCrop(int top, int bottom, int left, int right) {
  m_cropTop = top;
  m_cropLeft = left;
  m_outputWidth = m_codedWidth - left - right;
  m_outputHeight = m_codedHeight - top - bottom;
}

void CDvdProjectDecoder::DecodePicture(bool output, uint8_t* dest, int pitch) {
  if (!m_bPictureHeaderValid || m_codedWidth == 0) return;
  if (m_pictureStructure == kFramePicture) m_bSecondField = false;
  // A second field belongs to the frame whose flag already travelled with the first.
  if (m_pictureCodingType != kBPicture && !m_bSecondField) {
    m_progressiveForward = m_progressiveBackward;
    m_progressiveBackward = m_progressiveOfPicture;
  }
  if (m_pictureCodingType == kBPicture) {
    m_current = m_auxiliary;
  } else {
    if (!m_bSecondField) std::swap(m_forward, m_backward);
    m_current = m_backward;
  }
  DecodeSlices();
  ++m_picturesDecoded;
  if (output && (m_pictureStructure == kFramePicture || m_bSecondField)) {
    if (m_pictureCodingType == kBPicture)
      WriteFrame(*m_auxiliary, m_progressiveOfPicture, dest, pitch);
    else
      WriteFrame(*m_forward, m_progressiveForward, dest, pitch);
  }
  if (m_pictureStructure != kFramePicture) m_bSecondField = !m_bSecondField;
}

}  // namespace d2v
