/*
 * Serves the frames of a DVD2AVI project as a DirectShow video stream in YUY2. The constructor
 * opens the decoder and derives the frame time and duration from it, and GetMediaType offers one
 * format of the decoder's output size. ConnectedDimensions reads the format in force, which sizes
 * the buffer in DecideBufferSize and is read again for each frame in FillFrame. There the decoder
 * writes a whole frame into a private buffer, and the part that fits the connected format is
 * copied to the sample. Notify turns lateness into a skip of whole frames.
 */
#include "playback/filters/d2v/projectsource.h"

#include <dvdmedia.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "classlib/strings.h"
#include "playback/filters/support/mediatypebuilders.h"

namespace {

const REFERENCE_TIME kLatenessLimit = 100000000;  // 10 s

}  // namespace

CDvdProjectStream::CDvdProjectStream(LPCOLESTR pszFileName, CSource* pFilter, HRESULT* phr)
    : CSeekableSourceStream(TEXT("CDvdProjectStream"), pFilter, phr) {
  if (FAILED(*phr)) return;
  CAutoLock lock(&m_csShared);
  m_pDecoder.reset(new (std::nothrow) d2v::CDvdProjectDecoder);
  if (!m_pDecoder) {
    *phr = E_OUTOFMEMORY;
    return;
  }
  if (!pszFileName || !m_pDecoder->Open(static_cast<LPCSTR>(CString(pszFileName)), true)) {
    // With the decoder gone, GetMediaType and ConnectedDimensions refuse instead of using a
    // project that did not open.
    m_pDecoder.reset();
    *phr = E_FAIL;
    return;
  }
  const size_t frameBytes = size_t(m_pDecoder->OutputWidth()) * m_pDecoder->OutputHeight() * 2;  // YUY2
  m_pFrameBuffer.reset(new (std::nothrow) BYTE[frameBytes]);
  if (!m_pFrameBuffer) {
    *phr = E_OUTOFMEMORY;
    return;
  }
  // The rate counts thousandths of a frame per second and the result is in 100 ns units: 25000
  // gives 400000, which is 40 ms.
  m_rtFrameTime = 10000000000LL / m_pDecoder->FrameRate();
  const REFERENCE_TIME duration = REFERENCE_TIME(m_pDecoder->FrameCount()) * m_rtFrameTime;
  // A project can open with an empty frame list, since its last pictures are dropped from the
  // list; the duration is then 0 and the stream is refused.
  if (m_rtFrameTime <= 0 || duration <= 0) {
    *phr = E_FAIL;
    return;
  }
  SetFrameTimeAndDuration(m_rtFrameTime, duration);
  *phr = S_OK;
}

CDvdProjectStream::~CDvdProjectStream() {
  CAutoLock lock(&m_csShared);
  m_pFrameBuffer.reset();
  if (m_pDecoder) m_pDecoder->Close();
  m_pDecoder.reset();
}

HRESULT CDvdProjectStream::GetMediaType(int iPosition, CMediaType* pmt) {
  CAutoLock lock(m_pFilter->pStateLock());
  if (iPosition < 0) return E_INVALIDARG;
  if (iPosition > 0) return VFW_S_NO_MORE_ITEMS;
  if (!m_pDecoder) return E_UNEXPECTED;
  BITMAPINFOHEADER bih = {};
  bih.biSize = sizeof(BITMAPINFOHEADER);
  bih.biWidth = m_pDecoder->OutputWidth();
  bih.biHeight = m_pDecoder->OutputHeight();
  bih.biPlanes = 1;
  bih.biBitCount = 16;
  bih.biCompression = MAKEFOURCC('Y', 'U', 'Y', '2');
  bih.biSizeImage = DWORD(bih.biWidth) * bih.biHeight * 2;
  *pmt = CMediaType();
  pmt->SetType(&MEDIATYPE_Video);
  pmt->SetSubtype(&MEDIASUBTYPE_YUY2);
  pmt->SetTemporalCompression(FALSE);
  pmt->SetSampleSize(bih.biSizeImage);
  if (!SetVideoInfoFormat(*pmt, reinterpret_cast<const BYTE*>(&bih), sizeof(bih), m_rtFrameTime))
    return E_OUTOFMEMORY;
  return S_OK;
}

HRESULT CDvdProjectStream::CheckMediaType(const CMediaType* pmt) {
  if (pmt && *pmt->Type() == MEDIATYPE_Video && *pmt->Subtype() == MEDIASUBTYPE_YUY2 &&
      *pmt->FormatType() == FORMAT_VideoInfo)
    return S_OK;
  return E_INVALIDARG;
}

HRESULT CDvdProjectStream::SetMediaType(const CMediaType* pmt) {
  if (m_pDecoder && *pmt->Subtype() != MEDIASUBTYPE_YUY2) return E_FAIL;
  return CSourceStream::SetMediaType(pmt);
}

// Only a YUY2 frame no taller than ours, in a format block that holds its header and in a
// buffer that holds the whole frame, is filled: nothing is read or written outside either.
bool CDvdProjectStream::ConnectedDimensions(Dimensions* d) const {
  const CMediaType& mt = CurrentMediaType();
  const BITMAPINFOHEADER* bih = nullptr;
  if (*mt.FormatType() == FORMAT_VideoInfo && mt.FormatLength() >= sizeof(VIDEOINFOHEADER))
    bih = &reinterpret_cast<const VIDEOINFOHEADER*>(mt.Format())->bmiHeader;
  else if (*mt.FormatType() == FORMAT_VideoInfo2 && mt.FormatLength() >= sizeof(VIDEOINFOHEADER2))
    bih = &reinterpret_cast<const VIDEOINFOHEADER2*>(mt.Format())->bmiHeader;
  if (!bih || !m_pDecoder) return false;
  // The sign of a bitmap's height tells only the row order, so the size checks use its magnitude.
  const LONG height = bih->biHeight < 0 ? -bih->biHeight : bih->biHeight;
  // The limits also keep the size in bits within an int: 16384 x 4096 x 16 is 2^30.
  if (bih->biBitCount != 16 || bih->biWidth <= 0 || bih->biWidth > 16384 || height <= 0 ||
      height > m_pDecoder->OutputHeight())
    return false;
  *d = {int(bih->biWidth), int(height), bih->biBitCount};
  return true;
}

HRESULT CDvdProjectStream::DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProperties) {
  Dimensions d;
  if (!ConnectedDimensions(&d)) return E_FAIL;
  return SetOneBuffer(pAlloc, pProperties, d.width * d.height * d.bits / 8);
}

HRESULT CDvdProjectStream::FillFrame(IMediaSample* pSample, int nFrame, BYTE* pBuffer, long& cbLength) {
  if (!m_pDecoder) return S_FALSE;
  // The downstream filter may change the format on a sample.
  if (FAILED(TakeMediaTypeOf(pSample))) return S_FALSE;
  Dimensions d;
  if (!ConnectedDimensions(&d)) return S_FALSE;
  const long inputPitch = m_pDecoder->OutputWidth() * d.bits / 8, outputPitch = d.width * d.bits / 8;
  // On entry cbLength is the room in the buffer; on success it becomes the bytes of the frame.
  if (long(outputPitch) * d.height > cbLength) return S_FALSE;
  // A frame the stream does not hold is a failed read, not the end of the project; a catch-up
  // cut short by a seek or a stop is not delivered at all.
  if (!m_pDecoder->GetFrame(nFrame, m_pFrameBuffer.get(), inputPitch, [this] { return StopRequested(); }))
    return E_FAIL;
  // The rows may differ in length: 720 pixels decoded for a connected width of 768 copy 1440 bytes
  // into rows 1536 apart.
  const long line = std::min(inputPitch, outputPitch);
  for (int y = 0; y < d.height; ++y)
    std::memcpy(pBuffer + size_t(y) * outputPitch, m_pFrameBuffer.get() + size_t(y) * inputPitch, line);
  cbLength = outputPitch * d.height;
  return S_OK;
}

STDMETHODIMP CDvdProjectStream::Notify(IBaseFilter* pSender, Quality q) {
  if (q.Late > 0 && q.Late < kLatenessLimit && m_rtFrameTime > 0) {
    CAutoLock lock(&m_csShared);
    // Dividing first rounds down to whole frames: 1000000 late at 400000 a frame passes 800000,
    // two frames.
    SkipAhead(q.Late / m_rtFrameTime * m_rtFrameTime);
  }
  return S_OK;
}
