// The output stage: one displayed picture, cropped, as YUY2 (or RGB24) into the caller's buffer.
#include "playback/filters/d2v/projectdecoder.h"

namespace d2v {

// Turns one stored picture into output rows in stages: optional luminance filter, 4:2:0 chroma
// raised to 4:2:2, then packing as YUY2 or conversion to RGB24. Each stage that runs redirects the
// plane pointers to its own buffer, so later stages needn't know which ones ran. Cropping is
// applied afterwards through start offsets, so every buffer keeps the full picture's layout.
void CDvdProjectDecoder::WriteFrame(const FrameStore& store, bool progressive, uint8_t* dest, int pitch) {
  m_fault = 0;
  const int lumaPitch = m_codedWidth, chromaPitch = m_chromaWidth;
  const uint8_t* luma = store.planes[0].get();
  if (m_bLuminanceFilter) {
    // Only the displayed rows are filtered, written at the same offset as in the source, so the
    // crop arithmetic below fits either buffer.
    const size_t first = size_t(m_cropTop) * lumaPitch;
    FilterLuminance({luma + first, lumaPitch}, m_luminanceBuffer.get() + first, lumaPitch, m_codedWidth,
                    m_outputHeight, m_gain, m_offset);
    luma = m_luminanceBuffer.get();
  }
  const uint8_t* chroma[2] = {store.planes[1].get(), store.planes[2].get()};
  if (m_chromaFormat == 1)
    for (int c = 0; c < 2; ++c) {
      UpsampleChroma420To422({chroma[c], chromaPitch}, m_chroma422[c].get(), chromaPitch, m_chromaWidth,
                             m_chromaHeight, progressive);
      chroma[c] = m_chroma422[c].get();
    }
  const uint8_t* y = luma + size_t(m_cropTop) * lumaPitch + m_cropLeft;
  // Chroma has full height by now but half width: a crop of 8 rows and 16 columns skips 8 chroma
  // rows and 8 samples.
  const size_t chromaStart = size_t(m_cropTop) * chromaPitch + m_cropLeft / 2;
  if (m_bYuy2) {
    PackYuy2({y, lumaPitch}, {chroma[0] + chromaStart, chromaPitch}, {chroma[1] + chromaStart, chromaPitch}, dest,
             pitch, m_outputWidth, m_outputHeight);
    return;
  }
  for (int r = 0; r < m_outputHeight; ++r) {
    const size_t line = size_t(m_cropTop + r);
    for (int c = 0; c < 2; ++c)
      UpsampleChromaLine422To444(chroma[c] + line * chromaPitch, m_chroma444[c].get() + line * lumaPitch,
                                 m_chromaWidth);
    const size_t at = line * lumaPitch + m_cropLeft;
    ConvertLineToRgb24(y + size_t(r) * lumaPitch, m_chroma444[0].get() + at, m_chroma444[1].get() + at,
                       dest + size_t(r) * pitch, m_outputWidth, *m_rgb);
  }
}

}  // namespace d2v
