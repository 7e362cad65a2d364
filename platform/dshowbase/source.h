// CSource and CSourceStream: a push source whose output pins each run a streaming thread. The
// thread starts when the filter leaves Stopped, asks FillBuffer for sample after sample and
// delivers them, and ends the stream when FillBuffer answers S_FALSE (or an error).
#pragma once

#include "dshowbase/amthread.h"
#include "dshowbase/outputpin.h"

#include <vector>

class CSourceStream;

class CSource : public CBaseFilter {
public:
  CSource(LPCTSTR name, LPUNKNOWN outer, CLSID clsid);
  CSource(LPCTSTR name, LPUNKNOWN outer, CLSID clsid, HRESULT* phr);
  ~CSource() override;  // destroys the streams that are still attached

  int GetPinCount() override;
  CBasePin* GetPin(int n) override;
  // A stream registers itself while it is constructed and leaves as it is destroyed.
  HRESULT AddPin(CSourceStream* stream);
  HRESULT RemovePin(CSourceStream* stream);
  int FindPinNumber(IPin* pin);

  CCritSec* pStateLock() { return &m_cStateLock; }

protected:
  CCritSec m_cStateLock;  // the filter lock
  std::vector<CSourceStream*> m_paStreams;
};

class CSourceStream : public CAMThread, public CBaseOutputPin {
public:
  CSourceStream(LPCTSTR objectName, HRESULT* phr, CSource* source, LPCWSTR pinName);
  ~CSourceStream() override;

  // Fills one sample: S_OK to deliver it, S_FALSE at the end of the stream, an error to abort.
  virtual HRESULT FillBuffer(IMediaSample* sample) = 0;
  // On the streaming thread: before the first sample, after the last, and at each (re)start.
  virtual HRESULT OnThreadCreate() { return S_OK; }
  virtual HRESULT OnThreadDestroy() { return S_OK; }
  virtual HRESULT OnThreadStartPlay() { return S_OK; }
  virtual HRESULT DoBufferProcessingLoop();

  // A stream of one type answers this; the positional form and CheckMediaType use it.
  virtual HRESULT GetMediaType(CMediaType* type);
  HRESULT GetMediaType(int position, CMediaType* type) override;
  HRESULT CheckMediaType(const CMediaType* type) override;

  HRESULT Active() override;
  HRESULT Inactive() override;
  STDMETHODIMP QueryId(LPWSTR* id) override;

  // The commands of the streaming thread.
  enum Command { CMD_INIT, CMD_PAUSE, CMD_RUN, CMD_STOP, CMD_EXIT };
  HRESULT Init() { return static_cast<HRESULT>(CallWorker(CMD_INIT)); }
  HRESULT Exit() { return static_cast<HRESULT>(CallWorker(CMD_EXIT)); }
  HRESULT Run() { return static_cast<HRESULT>(CallWorker(CMD_RUN)); }
  HRESULT Pause() { return static_cast<HRESULT>(CallWorker(CMD_PAUSE)); }
  HRESULT Stop() { return static_cast<HRESULT>(CallWorker(CMD_STOP)); }
  using CBaseOutputPin::Run;  // the pin's Run(start) as well

protected:
  DWORD ThreadProc() override;
  Command GetRequest() { return static_cast<Command>(CAMThread::GetRequest()); }
  BOOL CheckRequest(Command* command) {
    return CAMThread::CheckRequest(reinterpret_cast<DWORD*>(command));
  }

  CSource* m_pFilter;  // the owning source, which holds this stream
};
