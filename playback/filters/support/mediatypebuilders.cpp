/*
 * Builds the format block of a media type from a fixed header and a run of bytes that a file
 * supplies. Every setter ends in AllocFormat, which sizes the block, copies the bytes to their
 * offset and sets the format type last. The setters then fill in the fixed fields, which
 * AllocFormat leaves at zero.
 */
#include "playback/filters/support/mediatypebuilders.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <limits>

namespace {

// A zeroed format block of `prefix` bytes and then `cbTail` given bytes, at least `cbMinimum`
// bytes long; null when out of memory or beyond what a format length can hold.
BYTE* AllocFormat(CMediaType& mt, const GUID& formatType, size_t prefix, const BYTE* pTail, size_t cbTail,
                  size_t cbMinimum) {
  // The old block is given up before the new bytes are copied, so pTail must not point into it.
  mt.ResetFormatBuffer();
  // Set before anything can fail, so that an early return never leaves the old format type on an
  // empty block.
  mt.SetFormatType(&FORMAT_None);
  if (pTail == nullptr) cbTail = 0;
  const size_t cbLimit = std::numeric_limits<ULONG>::max();
  // Subtracting on this side keeps the sum from overflowing, and the later cast to ULONG loses
  // nothing.
  if (cbTail > cbLimit - prefix) return nullptr;
  // For VIDEOINFOHEADER the prefix is 48 and the minimum 88: a 12-byte bitmap header gives max(60,
  // 88) = 88, its last 28 bytes zero.
  const size_t cb = std::max(prefix + cbTail, cbMinimum);
  BYTE* pFormat = mt.AllocFormatBuffer(static_cast<ULONG>(cb));
  if (pFormat == nullptr) return nullptr;
  if (cbTail != 0) std::memcpy(pFormat + prefix, pTail, cbTail);
  mt.SetFormatType(&formatType);
  return pFormat;
}

template <class THeader>
THeader* SetVideoFormat(CMediaType& mt, const GUID& formatType, const BYTE* pBitmapInfo, size_t cbBitmapInfo,
                        REFERENCE_TIME rtAvgTimePerFrame) {
  constexpr size_t prefix = offsetof(THeader, bmiHeader);
  auto* pHeader = reinterpret_cast<THeader*>(
      AllocFormat(mt, formatType, prefix, pBitmapInfo, cbBitmapInfo, prefix + sizeof(BITMAPINFOHEADER)));
  if (pHeader != nullptr) pHeader->AvgTimePerFrame = rtAvgTimePerFrame;
  return pHeader;
}

// The sequence header follows the video header at `prefix`, the offset of its first byte.
template <class TInfo, class THeader>
TInfo* SetMpegVideoFormat(CMediaType& mt, const GUID& formatType, size_t prefix, const THeader& header,
                          const BYTE* pSequenceHeader, DWORD cbSequenceHeader) {
  // The minimum of sizeof(TInfo) counts when the sequence header is absent or short: the block
  // must still hold the whole structure that the caller writes through.
  auto* pInfo = reinterpret_cast<TInfo*>(
      AllocFormat(mt, formatType, prefix, pSequenceHeader, cbSequenceHeader, sizeof(TInfo)));
  if (pInfo == nullptr) return nullptr;
  pInfo->hdr = header;
  // A null pointer counts as no bytes, just as AllocFormat treats it.
  pInfo->cbSequenceHeader = pSequenceHeader != nullptr ? cbSequenceHeader : 0;
  return pInfo;
}

}  // namespace

VIDEOINFOHEADER* SetVideoInfoFormat(CMediaType& mt, const BYTE* pBitmapInfo, size_t cbBitmapInfo,
                                    REFERENCE_TIME rtAvgTimePerFrame) {
  return SetVideoFormat<VIDEOINFOHEADER>(mt, FORMAT_VideoInfo, pBitmapInfo, cbBitmapInfo, rtAvgTimePerFrame);
}

VIDEOINFOHEADER2* SetVideoInfo2Format(CMediaType& mt, const BYTE* pBitmapInfo, size_t cbBitmapInfo,
                                      REFERENCE_TIME rtAvgTimePerFrame) {
  return SetVideoFormat<VIDEOINFOHEADER2>(mt, FORMAT_VideoInfo2, pBitmapInfo, cbBitmapInfo, rtAvgTimePerFrame);
}

MPEG1VIDEOINFO* SetMpeg1VideoFormat(CMediaType& mt, const VIDEOINFOHEADER& header, const BYTE* pSequenceHeader,
                                    DWORD cbSequenceHeader) {
  return SetMpegVideoFormat<MPEG1VIDEOINFO>(mt, FORMAT_MPEGVideo, offsetof(MPEG1VIDEOINFO, bSequenceHeader), header,
                                            pSequenceHeader, cbSequenceHeader);
}

MPEG2VIDEOINFO* SetMpeg2VideoFormat(CMediaType& mt, const VIDEOINFOHEADER2& header, const BYTE* pSequenceHeader,
                                    DWORD cbSequenceHeader) {
  return SetMpegVideoFormat<MPEG2VIDEOINFO>(mt, FORMAT_MPEG2Video, offsetof(MPEG2VIDEOINFO, dwSequenceHeader), header,
                                            pSequenceHeader, cbSequenceHeader);
}

WAVEFORMATEX* SetWaveFormat(CMediaType& mt, const BYTE* pWaveFormat, size_t cbWaveFormat) {
  auto* pWave = reinterpret_cast<WAVEFORMATEX*>(
      AllocFormat(mt, FORMAT_WaveFormatEx, 0, pWaveFormat, cbWaveFormat, sizeof(WAVEFORMATEX)));
  if (pWave == nullptr) return nullptr;
  // A 16-byte format has no cbSize; whatever the padding put there counts nothing.
  if (cbWaveFormat < sizeof(WAVEFORMATEX)) pWave->cbSize = 0;
  // Cannot wrap below zero, because the block is at least sizeof(WAVEFORMATEX) long.
  const size_t cbExtra = mt.FormatLength() - sizeof(WAVEFORMATEX);
  // A 20-byte format whose cbSize claims 22 has cbExtra 2, so cbSize becomes 2.
  pWave->cbSize = static_cast<WORD>(std::min<size_t>(pWave->cbSize, cbExtra));
  return pWave;
}

WAVEFORMATEX* SetWaveFormat(CMediaType& mt, WORD wFormatTag, WORD nChannels, DWORD nSamplesPerSec,
                            DWORD nAvgBytesPerSec, WORD nBlockAlign, WORD wBitsPerSample) {
  auto* pWave = reinterpret_cast<WAVEFORMATEX*>(
      AllocFormat(mt, FORMAT_WaveFormatEx, 0, nullptr, 0, sizeof(WAVEFORMATEX)));
  if (pWave == nullptr) return nullptr;
  pWave->wFormatTag = wFormatTag;
  pWave->nChannels = nChannels;
  pWave->nSamplesPerSec = nSamplesPerSec;
  pWave->nAvgBytesPerSec = nAvgBytesPerSec;
  pWave->nBlockAlign = nBlockAlign;
  pWave->wBitsPerSample = wBitsPerSample;
  return pWave;
}
