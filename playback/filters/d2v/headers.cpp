// Start codes and headers: sequence, group of pictures, picture and their extensions.
#include <algorithm>
#include <cstring>

#include "playback/filters/d2v/projectdecoder.h"
#include "playback/filters/d2v/scan.h"

namespace d2v {

namespace {

const uint32_t kPictureStart = 0x100, kUserDataStart = 0x1B2, kSequenceHeader = 0x1B3,
               kExtensionStart = 0x1B5, kGroupStart = 0x1B8;

const uint8_t kDefaultIntraMatrix[64] = {  // in zig-zag order
  8,  16, 16, 19, 16, 19, 22, 22, 22, 22, 22, 22, 26, 24, 26, 27, 27, 27, 26, 26, 26, 26,
  27, 27, 27, 29, 29, 29, 34, 34, 34, 29, 29, 29, 27, 27, 29, 29, 32, 32, 34, 34, 37, 38,
  37, 35, 35, 34, 35, 38, 38, 40, 40, 40, 48, 48, 46, 46, 56, 56, 58, 69, 69, 83,
};

// 64 values in zig-zag order into raster order; 0 (not allowed) reads as 1.
void ReadMatrix(CBitReader& bits, uint8_t* matrix) {
  for (int i = 0; i < 64; ++i) matrix[kZigZag[i]] = static_cast<uint8_t>(std::max<uint32_t>(1, bits.Get(8)));
}

}  // namespace

void CDvdProjectDecoder::InitBitReader() {
  m_bytes.SetProgramStream(m_bProgramStream);
  m_bytes.Restart();
  m_bits.Restart();
}

bool CDvdProjectDecoder::ParseSequenceHeader() {
  int horizontal = static_cast<int>(m_bits.Get(12)), vertical = static_cast<int>(m_bits.Get(12));
  m_bits.Flush(4 + 4);   // aspect ratio, frame rate
  m_bits.Flush(18 + 1 + 10 + 1);  // bit rate, marker, VBV buffer size, constrained flag
  if (m_bits.Get(1)) {
    ReadMatrix(m_bits, m_intraMatrix[0]);
  } else {
    for (int i = 0; i < 64; ++i) m_intraMatrix[0][kZigZag[i]] = kDefaultIntraMatrix[i];
  }
  if (m_bits.Get(1))
    ReadMatrix(m_bits, m_nonIntraMatrix[0]);
  else
    std::memset(m_nonIntraMatrix[0], 16, 64);
  std::memcpy(m_intraMatrix[1], m_intraMatrix[0], 64);
  std::memcpy(m_nonIntraMatrix[1], m_nonIntraMatrix[0], 64);
  // Until a sequence extension says otherwise: an MPEG-1 style progressive 4:2:0 sequence.
  m_horizontalSize = horizontal;
  m_verticalSize = vertical;
  m_progressiveSequence = 1;
  m_chromaFormat = 1;
  m_bMpeg2 = false;
  ParseExtensions(true);
  return true;
}

void CDvdProjectDecoder::ParseSequenceExtension() {
  m_bits.Flush(8);  // profile and level
  m_progressiveSequence = static_cast<int>(m_bits.Get(1));
  m_chromaFormat = static_cast<int>(m_bits.Get(2));
  m_horizontalSize |= static_cast<int>(m_bits.Get(2)) << 12;
  m_verticalSize |= static_cast<int>(m_bits.Get(2)) << 12;
  m_bits.Flush(12 + 1 + 8 + 1 + 2 + 5);
  m_bMpeg2 = true;
}

void CDvdProjectDecoder::ParseQuantMatrixExtension() {
  if (m_bits.Get(1)) {
    ReadMatrix(m_bits, m_intraMatrix[0]);
    std::memcpy(m_intraMatrix[1], m_intraMatrix[0], 64);
  }
  if (m_bits.Get(1)) {
    ReadMatrix(m_bits, m_nonIntraMatrix[0]);
    std::memcpy(m_nonIntraMatrix[1], m_nonIntraMatrix[0], 64);
  }
  if (m_bits.Get(1)) ReadMatrix(m_bits, m_intraMatrix[1]);
  if (m_bits.Get(1)) ReadMatrix(m_bits, m_nonIntraMatrix[1]);
}

void CDvdProjectDecoder::ParsePictureCodingExtension() {
  for (auto& direction : m_fCode)
    for (int& f : direction) f = static_cast<int>(m_bits.Get(4));
  m_intraDcPrecision = static_cast<int>(m_bits.Get(2));
  m_pictureStructure = static_cast<int>(m_bits.Get(2));
  m_topFieldFirst = static_cast<int>(m_bits.Get(1));
  m_framePredFrameDct = static_cast<int>(m_bits.Get(1));
  m_concealmentVectors = static_cast<int>(m_bits.Get(1));
  m_qScaleType = static_cast<int>(m_bits.Get(1));
  m_intraVlcFormat = static_cast<int>(m_bits.Get(1));
  m_alternateScan = static_cast<int>(m_bits.Get(1));
  m_repeatFirstField = static_cast<int>(m_bits.Get(1));
  m_bits.Flush(1);  // chroma_420_type
  m_progressiveFrame = static_cast<int>(m_bits.Get(1));
  if (m_bits.Get(1)) m_bits.Flush(20);  // composite display information
  m_progressiveOfPicture = m_progressiveFrame != 0;
}

// The extension and user-data start codes after a header, up to the next other start code. A
// sequence extension counts only right after its sequence header, where the buffers are checked.
void CDvdProjectDecoder::ParseExtensions(bool afterSequenceHeader) {
  for (;;) {
    if (!m_bits.NextStartCode()) return;
    uint32_t code = m_bits.Show(32);
    if (code == kUserDataStart) {
      m_bits.Flush(32);
      continue;  // the search for the next start code skips its bytes
    }
    if (code != kExtensionStart) return;
    m_bits.Flush(32);
    switch (m_bits.Get(4)) {
      case 1:
        if (afterSequenceHeader) ParseSequenceExtension();
        break;
      case 3: ParseQuantMatrixExtension(); break;
      case 8: ParsePictureCodingExtension(); break;
      default: break;  // display, scalability and other extensions: not needed
    }
  }
}

void CDvdProjectDecoder::ParsePictureHeader() {
  m_temporalReference = static_cast<int>(m_bits.Get(10));
  m_pictureCodingType = static_cast<int>(m_bits.Get(3));
  m_bits.Flush(16);  // vbv_delay
  // MPEG-1 carries its f_codes here; MPEG-2 sets them in the picture coding extension.
  if (m_pictureCodingType == kPPicture || m_pictureCodingType == kBPicture) {
    m_bits.Flush(1);
    int forward = static_cast<int>(m_bits.Get(3));
    m_fCode[0][0] = m_fCode[0][1] = forward;
  }
  if (m_pictureCodingType == kBPicture) {
    m_bits.Flush(1);
    int backward = static_cast<int>(m_bits.Get(3));
    m_fCode[1][0] = m_fCode[1][1] = backward;
  }
  while (m_bits.Get(1) && !m_bits.AtEnd()) m_bits.Flush(8);  // extra information
  if (!m_bMpeg2) {
    m_pictureStructure = kFramePicture;
    m_framePredFrameDct = 1;
    m_progressiveFrame = 1;
    m_progressiveOfPicture = true;
    m_topFieldFirst = 0;
    m_repeatFirstField = 0;
    m_intraDcPrecision = 0;
    m_concealmentVectors = m_qScaleType = m_intraVlcFormat = m_alternateScan = 0;
  }
  ParseExtensions(false);
}

bool CDvdProjectDecoder::ReadPictureHeader() {
  m_bPictureHeaderValid = false;
  while (!m_bGeometryChanged && m_bits.NextStartCode()) {
    uint32_t code = m_bits.Get(32);
    if (code == kSequenceHeader) {
      ParseSequenceHeader();
      if (!AllocatePictureBuffers()) return false;
      continue;
    }
    if (code == kGroupStart) {
      m_bits.Flush(25 + 1 + 1);  // time code, closed_gop, broken_link
      ParseExtensions(false);
      continue;
    }
    if (code == kPictureStart) {
      if (m_codedWidth == 0) continue;  // no sequence header yet
      ParsePictureHeader();
      if (m_pictureCodingType < kIPicture || m_pictureCodingType > kBPicture || m_pictureStructure == 0)
        continue;
      if (m_pictureCodingType != kIPicture)
        for (int s = 0; s < (m_pictureCodingType == kBPicture ? 2 : 1); ++s)
          for (int t = 0; t < 2; ++t)
            if (m_fCode[s][t] == 0 || m_fCode[s][t] > 9) m_fCode[s][t] = 0;  // refused below
      m_bPictureHeaderValid = true;
      return true;
    }
  }
  return false;
}

}  // namespace d2v
