// The allocator-presenters' face to the media pane, its shared implementation (sizes, placement,
// the sub-picture clock and queue), the presenter class ids and the factory.
#pragma once

#include <windows.h>

#include "playback/settings/playersettings.h"
#include "playback/presenters/subpicture.h"

// {CF75B1F0-535C-4074-8869-B15F177F944E}
extern const IID IID_ISubPicAllocatorPresenter;
struct ISubPicAllocatorPresenter : public IUnknown {
  virtual STDMETHODIMP CreateVideoRenderer(IUnknown** ppRenderer) = 0;
  virtual STDMETHODIMP_(SIZE) QueryVideoSize(bool fCorrectAR) = 0;
  virtual STDMETHODIMP_(void) SetVideoPlacement(RECT window, RECT video) = 0;
  virtual STDMETHODIMP_(bool) PaintFrame(bool fAll) = 0;
  virtual STDMETHODIMP_(void) SetSubtitleClock(REFERENCE_TIME rtNow) = 0;
  virtual STDMETHODIMP_(double) QueryFrameRate() = 0;
  virtual STDMETHODIMP_(void) SetSubtitleSource(ISubPictureSource* pSource) = 0;
  virtual STDMETHODIMP_(void) InvalidateSubtitles(REFERENCE_TIME rtInvalidate) = 0;
};
__CRT_UUID_DECL(ISubPicAllocatorPresenter, 0xcf75b1f0, 0x535c, 0x4074, 0x88, 0x69, 0xb1, 0x5f, 0x17, 0x7f, 0x94, 0x4e)

// {495CF191-810D-44C7-92C5-E7D46AE00F44}
extern const CLSID CLSID_VMR7Presenter;
// {97B3462E-1752-4DFB-A038-271060BC7A94}
extern const CLSID CLSID_RM7Presenter;
// {36CC5A71-441C-462A-9D10-48A19485938D}
extern const CLSID CLSID_QT7Presenter;

class ISubPicAllocatorPresenterImpl : public CUnknown, public ISubPicAllocatorPresenter {
public:
  ISubPicAllocatorPresenterImpl(HWND hWnd, const CPlayerSettings& settings);
  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  STDMETHODIMP CreateVideoRenderer(IUnknown** ppRenderer) override { return E_NOTIMPL; }
  STDMETHODIMP_(SIZE) QueryVideoSize(bool fCorrectAR) override;
  STDMETHODIMP_(void) SetVideoPlacement(RECT window, RECT video) override;
  STDMETHODIMP_(void) SetSubtitleClock(REFERENCE_TIME rtNow) override;
  STDMETHODIMP_(double) QueryFrameRate() override { return m_fps; }
  STDMETHODIMP_(void) SetSubtitleSource(ISubPictureSource* pSource) override;
  STDMETHODIMP_(void) InvalidateSubtitles(REFERENCE_TIME rtInvalidate) override;

protected:
  CCritSec m_csLock;  // re-entered by the same thread: PaintFrame from a frame's Blt
  HWND m_hWnd;
  const CPlayerSettings& m_settings;
  SIZE m_NativeVideoSize = {}, m_AspectRatio = {};
  RECT m_VideoRect = {}, m_WindowRect = {};
  REFERENCE_TIME m_rtNow = 0;
  double m_fps = 25.0;
  CComPtr<ISubPictureAllocator> m_pAllocator;
  CComPtr<ISubPictureQueue> m_pSubPicQueue;
};

// Makes the presenter of a class id for a window, reading the given settings; E_FAIL for a class
// id outside the table.
HRESULT CreateAllocatorPresenter(REFCLSID clsid, HWND hWnd, const CPlayerSettings& settings, HRESULT* phr,
                                 ISubPicAllocatorPresenter** ppAP);
