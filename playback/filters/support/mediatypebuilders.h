// Format blocks of media types, built at the offsets of their structures (offsetof), never at
// positions typed in by hand: VIDEOINFOHEADER and VIDEOINFOHEADER2 around a bitmap header,
// MPEG1VIDEOINFO and MPEG2VIDEOINFO around a sequence header, WAVEFORMATEX. Each replaces the
// type's format block and format type, and hands back the new block for the fields the caller
// still sets (null, with the type's format left empty, when out of memory).
#pragma once

#include "dshowbase/mediatype.h"

// pBitmapInfo: a bitmap header as a file stores it, with what follows it (palette, codec data).
// A header shorter than BITMAPINFOHEADER is padded with zeros, so that the block always holds one.
VIDEOINFOHEADER* SetVideoInfoFormat(CMediaType& mt, const BYTE* pBitmapInfo, size_t cbBitmapInfo,
                                    REFERENCE_TIME rtAvgTimePerFrame);
VIDEOINFOHEADER2* SetVideoInfo2Format(CMediaType& mt, const BYTE* pBitmapInfo, size_t cbBitmapInfo,
                                      REFERENCE_TIME rtAvgTimePerFrame);
// The sequence header follows the video header, counted in cbSequenceHeader.
MPEG1VIDEOINFO* SetMpeg1VideoFormat(CMediaType& mt, const VIDEOINFOHEADER& header, const BYTE* pSequenceHeader,
                                    DWORD cbSequenceHeader);
MPEG2VIDEOINFO* SetMpeg2VideoFormat(CMediaType& mt, const VIDEOINFOHEADER2& header, const BYTE* pSequenceHeader,
                                    DWORD cbSequenceHeader);
// pWaveFormat: a wave format as a file stores it, possibly the 16-byte form without cbSize, with
// its extra bytes. The block always holds a whole WAVEFORMATEX, and its cbSize never counts more
// extra bytes than were given.
WAVEFORMATEX* SetWaveFormat(CMediaType& mt, const BYTE* pWaveFormat, size_t cbWaveFormat);
// An 18-byte WAVEFORMATEX with cbSize 0 and the fields given.
WAVEFORMATEX* SetWaveFormat(CMediaType& mt, WORD wFormatTag, WORD nChannels, DWORD nSamplesPerSec,
                            DWORD nAvgBytesPerSec, WORD nBlockAlign, WORD wBitsPerSample);
