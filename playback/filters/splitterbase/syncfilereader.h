// CSyncFileReader: IAsyncReader over a local file, for the source forms of the splitters. Only the
// synchronous reads are offered; a read is exact or it fails.
#pragma once

#include "dshowbase/dshowdecls.h"
#include "classlib/critsec.h"
#include "classlib/handle.h"
#include "dshowbase/unknown.h"

class CSyncFileReader : public CUnknown, public IAsyncReader {
public:
  // hr is S_OK when the file opened, else E_FAIL.
  CSyncFileReader(LPCWSTR pszFileName, HRESULT& hr);

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  STDMETHODIMP RequestAllocator(IMemAllocator*, ALLOCATOR_PROPERTIES*, IMemAllocator**) override { return E_NOTIMPL; }
  STDMETHODIMP Request(IMediaSample*, DWORD_PTR) override { return E_NOTIMPL; }
  STDMETHODIMP WaitForNext(DWORD, IMediaSample**, DWORD_PTR*) override { return E_NOTIMPL; }
  STDMETHODIMP SyncReadAligned(IMediaSample*) override { return E_NOTIMPL; }
  STDMETHODIMP SyncRead(LONGLONG llPosition, LONG lLength, BYTE* pBuffer) override;
  STDMETHODIMP Length(LONGLONG* pTotal, LONGLONG* pAvailable) override;
  STDMETHODIMP BeginFlush() override { return E_NOTIMPL; }
  STDMETHODIMP EndFlush() override { return E_NOTIMPL; }

private:
  CHandle m_file;
  CCritSec m_csPosition;  // the file's position, from a seek to the end of the read after it
  LONGLONG m_length = 0;
};
