// CIcySourceFilter: the source of SHOUTcast (ICY) MP3 radio streams addressed by URL. It reports
// the buffering through IAMOpenProgress and the stream title through IAMMediaContent.
#pragma once

#include <atomic>
#include <string>

#include "playback/filters/shoutcast/icystream.h"
#include "playback/filters/sourcebase/singlestreamsource.h"

class CIcySourceFilter : public CSingleStreamSource<CIcyStream>, public IAMOpenProgress, public CMediaContentImpl {
public:
  CIcySourceFilter(LPUNKNOWN pUnk, HRESULT* phr);

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  // Total 100, current the buffer fill; either pointer may be null.
  STDMETHODIMP QueryProgress(LONGLONG* pllTotal, LONGLONG* pllCurrent) override;
  STDMETHODIMP AbortOperation() override { return E_NOTIMPL; }

  STDMETHODIMP Load(LPCOLESTR pszName, const AM_MEDIA_TYPE* pmt) override;

  // The title the server sent for the audio last delivered.
  STDMETHODIMP get_Title(BSTR* pbstrTitle) override;

private:
  // The one stream, null before a Load. Read without the filter lock: a renderer may ask for the
  // title from the delivery thread that a Stop holding the lock waits for.
  std::atomic<CIcyStream*> m_pStream{nullptr};
};

// The paths the source is tried on: those with "://" anywhere.
bool IsIcySourcePath(const CString& strPath);

// A stream title as the server sent it: UTF-8 when it is valid UTF-8 (as most servers send
// today), else text of the ANSI code page.
CStringW IcyTitleText(const std::string& title);
