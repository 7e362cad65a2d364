// What the three disc readers share above their streams: a file source on the asynchronous
// reader that opens its content in Load, names its file and says it is a source.
#pragma once

#include "dshowbase/asyncreader.h"
#include "dshowbase/dshowdecls.h"
#include "classlib/strings.h"
#include "playback/filters/support/sourceinterfaces.h"

// The streams of the disc readers: byte-aligned, under a lock of their own that their reads
// take too.
class CDiscStream : public CAsyncStream {
public:
  DWORD Alignment() override { return 1; }
  void Lock() override { m_lock.Lock(); }
  void Unlock() override { m_lock.Unlock(); }

protected:
  CCritSec m_lock;
};

class CDiscSourceFilter : public CAsyncReader, public CFileSourceFilterImpl, public CSourceMiscFlagsImpl {
public:
  CDiscSourceFilter(LPCTSTR name, LPUNKNOWN outer, CAsyncStream* stream, HRESULT* phr, REFCLSID clsid);

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  // IFileSourceFilter; the media type given to Load is not used.
  STDMETHODIMP Load(LPCOLESTR fileName, const AM_MEDIA_TYPE* type) override;

protected:
  // Opens the content; on success sets the stream subtype the output pin offers.
  virtual bool OpenContent(const CString& fileName, GUID* subtype) = 0;
  // Whether a failed open takes the type of an earlier file away (its stream is then closed).
  virtual bool FailedOpenClearsType() const { return false; }
};
