#include "playback/filters/flic/flicsource.h"

#include <cstdlib>

#include "dshowbase/dshowutil.h"
#include "playback/filters/support/mediatypebuilders.h"

namespace {

// The output rows a connected video type asks for; false for a type that is not RGB32 video.
bool OutputRows(const CMediaType& mt, long& cbRow, int& nRows, bool& bBottomUp) {
  BITMAPINFOHEADER bih = {};
  if (!CopyVideoBitmapHeader(&mt, &bih) || bih.biBitCount != 32 || bih.biWidth <= 0 || bih.biWidth > 65536 ||
      bih.biHeight == 0 || bih.biHeight < -65536 || bih.biHeight > 65536)
    return false;
  cbRow = bih.biWidth * 4;
  nRows = std::abs(bih.biHeight);
  bBottomUp = bih.biHeight > 0;
  return true;
}

}  // namespace

CFlicAnimationStream::CFlicAnimationStream(LPCOLESTR pszFileName, CSource* pFilter, HRESULT* phr)
    : CSeekableSourceStream(TEXT("CFlicAnimationStream"), pFilter, phr) {
  if (FAILED(*phr)) return;
  CAutoLock lock(&m_csShared);
  const HRESULT hr = m_animation.Open(pszFileName);
  if (FAILED(hr)) {
    *phr = hr;
    return;
  }
  SetFrameTimeAndDuration(m_animation.FrameDuration(), m_animation.FrameCount() * m_animation.FrameDuration());
}

HRESULT CFlicAnimationStream::CheckMediaType(const CMediaType* pmt) {
  return pmt->majortype == MEDIATYPE_Video && pmt->subtype == MEDIASUBTYPE_RGB32 &&
                 pmt->formattype == FORMAT_VideoInfo
             ? S_OK
             : E_INVALIDARG;
}

// Bottom-up first: Wine's GDI renderer, the one that draws in the pane's child window, connects
// to a top-down RGB32 type and draws it black. A renderer that wants top-down rows takes the second.
HRESULT CFlicAnimationStream::GetMediaType(int iPosition, CMediaType* pmt) {
  CAutoLock lock(m_pFilter->pStateLock());
  if (iPosition < 0) return E_INVALIDARG;
  if (iPosition > 1) return VFW_S_NO_MORE_ITEMS;
  BITMAPINFOHEADER bih = {};
  bih.biSize = sizeof(bih);
  bih.biWidth = m_animation.Width();
  bih.biHeight = iPosition == 0 ? m_animation.Height() : -m_animation.Height();
  bih.biPlanes = 1;
  bih.biBitCount = 32;
  bih.biCompression = BI_RGB;
  bih.biSizeImage = ImageSize();
  *pmt = CMediaType(&MEDIATYPE_Video);
  pmt->SetSubtype(&MEDIASUBTYPE_RGB32);
  pmt->SetTemporalCompression(TRUE);
  pmt->SetSampleSize(ImageSize());
  if (SetVideoInfoFormat(*pmt, reinterpret_cast<const BYTE*>(&bih), sizeof(bih), m_animation.FrameDuration()) ==
      nullptr)
    return E_OUTOFMEMORY;
  return S_OK;
}

HRESULT CFlicAnimationStream::DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProperties) {
  return SetOneBuffer(pAlloc, pProperties, ImageSize());
}

HRESULT CFlicAnimationStream::FillFrame(IMediaSample* pSample, int nFrame, BYTE* pBuffer, long& cbLength) {
  // A renderer that moves to another stride or orientation says so on a sample.
  TakeMediaTypeOf(pSample);
  long cbRow = 0;
  int nRows = 0;
  bool bBottomUp = false;
  if (!OutputRows(m_mt, cbRow, nRows, bBottomUp)) return S_FALSE;
  if (static_cast<LONGLONG>(cbRow) * nRows > cbLength) return E_FAIL;
  // A seek or a stop cuts a long catch-up short; the frame is then not delivered.
  if (!m_animation.ShowFrame(nFrame, [this] { return StopRequested(); })) return S_OK;
  m_animation.CopyRgb32(pBuffer, cbRow, nRows, bBottomUp);
  cbLength = cbRow * nRows;
  return S_OK;
}
