/*
 * Turns a raw file into a seekable stream of equal chunks. The constructor opens the file and
 * derives the chunk format from its first bytes; type negotiation then offers that format in
 * several wrappings, and FillFrame reads chunk nFrame straight from its offset and puts in front
 * of it the headers that the agreed type calls for. m_format is set once, in the constructor, and
 * determines the chunk size, buffer size and duration.
 */
#include "playback/filters/ac3dts/ac3dtssource.h"

#include "playback/filters/support/ac3dtstypes.h"
#include "playback/filters/support/fourcc.h"
#include "playback/filters/support/mediatypebuilders.h"

namespace {

// Both headers fit in front of a chunk.
const int kHeaderRoom = kPackHeaderSize + kPesHeaderSize;

// length x frame time / chunk without the product's overflow.
REFERENCE_TIME ScaledDuration(ULONGLONG cbFile, const Ac3DtsStreamFormat& format) {
  const ULONGLONG cbChunk = static_cast<ULONGLONG>(format.cbChunk);
  const ULONGLONG rtChunk = static_cast<ULONGLONG>(format.rtChunk);
  // With 1792-byte chunks of 320,000 units, 4480 bytes give 2 whole chunks, 640,000, plus 896 x
  // 320,000 / 1792 = 160,000, together 800,000 or 80 ms.
  return static_cast<REFERENCE_TIME>(cbFile / cbChunk * rtChunk + cbFile % cbChunk * rtChunk / cbChunk);
}

void SetStreamWaveFormat(CMediaType& mt, const Ac3DtsStreamFormat& format, bool bWaveForm) {
  if (bWaveForm) {
    SetWaveFormat(mt, format.wFormatTag, 2, format.nSamplesPerSec, format.nAvgBytesPerSec, 1, 0);
  } else {
    SetWaveFormat(mt, WAVE_FORMAT_PCM, 6, format.nSamplesPerSec, format.nAvgBytesPerSec, 0, 0);
  }
}

}  // namespace

CAc3DtsFileStream::CAc3DtsFileStream(LPCOLESTR pszFileName, CSource* pFilter, HRESULT* phr)
    : CSeekableSourceStream(TEXT("CAc3DtsFileStream"), pFilter, phr) {
  if (FAILED(*phr)) return;
  CAutoLock lock(&m_csShared);
  BYTE head[12] = {};
  DWORD cbHead = 0;
  // A chunk length of 0 means unrecognised; refusing it here also keeps ScaledDuration from
  // dividing by zero.
  if (!m_file.Open(pszFileName) || m_file.ReadAt(0, head, sizeof(head), cbHead) != S_OK ||
      (m_format = RecogniseAc3DtsStream(head, cbHead)).cbChunk == 0) {
    *phr = E_FAIL;
    return;
  }
  SetFrameTimeAndDuration(m_format.rtChunk, ScaledDuration(m_file.Length(), m_format));
}

HRESULT CAc3DtsFileStream::CheckMediaType(const CMediaType* pmt) {
  return IsDvdAc3DtsMediaType(*pmt) || IsWaveAc3DtsMediaType(*pmt) ? S_OK : E_INVALIDARG;
}

HRESULT CAc3DtsFileStream::GetMediaType(int iPosition, CMediaType* pmt) {
  CAutoLock lock(m_pFilter->pStateLock());
  // The DVD forms, then the WAVE form.
  const bool bWaveForm = iPosition == kDvdAudioFormCount;
  if (iPosition < 0 || iPosition > kDvdAudioFormCount) return VFW_S_NO_MORE_ITEMS;
  if (bWaveForm) {
    *pmt = CMediaType(&MEDIATYPE_Audio);
    const GUID subtype = FourCCGuid(m_format.wFormatTag);
    pmt->SetSubtype(&subtype);
  } else if (!SetDvdAudioForm(*pmt, iPosition, m_format.subtype)) {
    return S_OK;
  }
  SetStreamWaveFormat(*pmt, m_format, bWaveForm);
  return pmt->pbFormat != nullptr ? S_OK : E_OUTOFMEMORY;
}

HRESULT CAc3DtsFileStream::DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProperties) {
  // Room for both headers is reserved whichever type was agreed, and FillFrame insists on that
  // same minimum.
  return SetOneBuffer(pAlloc, pProperties, m_format.cbChunk + kHeaderRoom);
}

HRESULT CAc3DtsFileStream::FillFrame(IMediaSample*, int nFrame, BYTE* pBuffer, long& cbLength) {
  if (nFrame < 0 || cbLength < m_format.cbChunk + kHeaderRoom) return E_FAIL;
  const GUID& major = m_mt.majortype;
  BYTE* p = pBuffer;
  // A pack carries a PES packet, so this type gets both headers and plain PES only the second.
  if (major == MEDIATYPE_DVD_ENCRYPTED_PACK) {
    WritePackHeader(p);
    p += kPackHeaderSize;
  }
  if (major == MEDIATYPE_DVD_ENCRYPTED_PACK || major == MEDIATYPE_MPEG2_PES) {
    WritePesHeader(p, m_format.cbChunk, m_format.substreamId, 1);
    p += kPesHeaderSize;
  }
  DWORD cbRead = 0;
  // Widening before the multiplication keeps offsets beyond 2 GB right.
  const HRESULT hr = m_file.ReadAt(static_cast<ULONGLONG>(nFrame) * m_format.cbChunk, p, m_format.cbChunk, cbRead);
  if (FAILED(hr)) return hr;
  // A shorter last piece of the file is never delivered.
  if (cbRead < static_cast<DWORD>(m_format.cbChunk)) return S_FALSE;
  cbLength = static_cast<long>(p - pBuffer) + m_format.cbChunk;
  return S_OK;
}
