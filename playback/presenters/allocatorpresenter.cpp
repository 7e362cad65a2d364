/*
 * Holds what the allocator presenters share: the video size, the placement, the subtitle clock and
 * the way to the sub-picture queue, along with the factory that picks a presenter by class id. The
 * allocator and the queue may both be null, so each use tests them first. A placement change goes
 * to the allocator, then the queue, and ends in the PaintFrame of the derived class.
 */
#include "playback/presenters/allocatorpresenter.h"

#include <new>

#include "playback/presenters/qt7allocatorpresenter.h"
#include "playback/presenters/rm7allocatorpresenter.h"
#include "playback/presenters/vmr7allocatorpresenter.h"

const IID IID_ISubPicAllocatorPresenter = {0xcf75b1f0, 0x535c, 0x4074, {0x88, 0x69, 0xb1, 0x5f, 0x17, 0x7f, 0x94, 0x4e}};
const CLSID CLSID_VMR7Presenter = {0x495cf191, 0x810d, 0x44c7, {0x92, 0xc5, 0xe7, 0xd4, 0x6a, 0xe0, 0x0f, 0x44}};
const CLSID CLSID_RM7Presenter = {0x97b3462e, 0x1752, 0x4dfb, {0xa0, 0x38, 0x27, 0x10, 0x60, 0xbc, 0x7a, 0x94}};
const CLSID CLSID_QT7Presenter = {0x36cc5a71, 0x441c, 0x462a, {0x9d, 0x10, 0x48, 0xa1, 0x94, 0x85, 0x93, 0x8d}};

namespace {

int Width(const RECT& rc) { return rc.right - rc.left; }
int Height(const RECT& rc) { return rc.bottom - rc.top; }

}  // namespace

ISubPicAllocatorPresenterImpl::ISubPicAllocatorPresenterImpl(HWND hWnd, const CPlayerSettings& settings)
    : CUnknown("ISubPicAllocatorPresenterImpl", nullptr), m_hWnd(hWnd), m_settings(settings) {}

STDMETHODIMP ISubPicAllocatorPresenterImpl::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (riid == IID_ISubPicAllocatorPresenter) return GetInterface(static_cast<ISubPicAllocatorPresenter*>(this), ppv);
  return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP_(SIZE) ISubPicAllocatorPresenterImpl::QueryVideoSize(bool fCorrectAR) {
  SIZE size = m_NativeVideoSize;
  // The height is kept and the width derived: 720 by 576 at 16:9 gives 576 * 16 / 9 = 1024. The
  // product is taken in 64 bits so that it cannot overflow, and an unset ratio leaves the native
  // size.
  if (fCorrectAR && m_AspectRatio.cx > 0 && m_AspectRatio.cy > 0)
    size.cx = static_cast<LONG>(static_cast<LONGLONG>(size.cy) * m_AspectRatio.cx / m_AspectRatio.cy);
  return size;
}

STDMETHODIMP_(void) ISubPicAllocatorPresenterImpl::SetVideoPlacement(RECT window, RECT video) {
  // The comparisons need the old rectangles, so they come before the new ones are stored. A window
  // that moves at the same size repaints with false and keeps its queued sub-pictures; a new size
  // or video rectangle invalidates them first.
  const bool fWindowSizeChanged =
      Width(window) != Width(m_WindowRect) || Height(window) != Height(m_WindowRect);
  const bool fVideoRectChanged = !::EqualRect(&video, &m_VideoRect);
  const bool fWindowMoved = !::EqualRect(&window, &m_WindowRect);
  m_WindowRect = window;
  m_VideoRect = video;
  if (fWindowSizeChanged || fVideoRectChanged) {
    if (m_pAllocator) {
      m_pAllocator->SetCurSize(SIZE{Width(window), Height(window)});
      m_pAllocator->SetCurVideoRect(video);
    }
    if (m_pSubPicQueue) m_pSubPicQueue->Invalidate(-1);
  }
  if (fWindowMoved || fVideoRectChanged) PaintFrame(fWindowSizeChanged || fVideoRectChanged);
}

STDMETHODIMP_(void) ISubPicAllocatorPresenterImpl::SetSubtitleClock(REFERENCE_TIME rtNow) {
  m_rtNow = rtNow;
  if (m_pSubPicQueue) m_pSubPicQueue->SetTime(rtNow);
}

STDMETHODIMP_(void) ISubPicAllocatorPresenterImpl::SetSubtitleSource(ISubPictureSource* pSource) {
  // Without a queue the source is not remembered here, so a queue made later has to be given it
  // again.
  if (m_pSubPicQueue) m_pSubPicQueue->SetSubPictureSource(pSource);
}

STDMETHODIMP_(void) ISubPicAllocatorPresenterImpl::InvalidateSubtitles(REFERENCE_TIME rtInvalidate) {
  if (m_pSubPicQueue) m_pSubPicQueue->Invalidate(rtInvalidate);
}

// --- the factory ---

namespace {

template <class Presenter>
ISubPicAllocatorPresenterImpl* Construct(HWND hWnd, const CPlayerSettings& settings, HRESULT& hr) {
  return new (std::nothrow) Presenter(hWnd, settings, hr);
}

}  // namespace

HRESULT CreateAllocatorPresenter(REFCLSID clsid, HWND hWnd, const CPlayerSettings& settings, HRESULT* phr,
                                 ISubPicAllocatorPresenter** ppAP) {
  if (!ppAP) return E_POINTER;
  *ppAP = nullptr;
  HRESULT hr = S_OK;
  ISubPicAllocatorPresenterImpl* pAP = nullptr;
  if (clsid == CLSID_VMR7Presenter) {
    pAP = Construct<DSObjects::CVMR7AllocatorPresenter>(hWnd, settings, hr);
  } else if (clsid == CLSID_RM7Presenter) {
    pAP = Construct<DSObjects::CRM7AllocatorPresenter>(hWnd, settings, hr);
  } else if (clsid == CLSID_QT7Presenter) {
    pAP = Construct<DSObjects::CQT7AllocatorPresenter>(hWnd, settings, hr);
  } else {
    hr = E_FAIL;
  }
  // A null pointer with hr still S_OK means that the allocation failed, as the constructor never
  // ran.
  if (SUCCEEDED(hr) && !pAP) hr = E_OUTOFMEMORY;
  if (pAP) {
    *ppAP = pAP;
    // A new object starts with no references. After this AddRef, the Release on failure destroys a
    // presenter whose constructor reported an error, and the caller gets null.
    pAP->AddRef();
    if (FAILED(hr)) {
      (*ppAP)->Release();
      *ppAP = nullptr;
    }
  }
  if (phr) *phr = hr;
  return hr;
}
