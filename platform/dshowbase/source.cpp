#include "dshowbase/source.h"

#include <algorithm>
#include <cassert>

#include "classlib/exceptions.h"

CSource::CSource(LPCTSTR name, LPUNKNOWN outer, CLSID clsid)
    : CBaseFilter(name, outer, &m_cStateLock, clsid) {}

CSource::CSource(LPCTSTR name, LPUNKNOWN outer, CLSID clsid, HRESULT*) : CSource(name, outer, clsid) {}

CSource::~CSource() {
  // Each stream's destructor takes itself out of the list.
  while (!m_paStreams.empty()) delete m_paStreams.back();
}

int CSource::GetPinCount() {
  CAutoLock lock(&m_cStateLock);
  return static_cast<int>(m_paStreams.size());
}

CBasePin* CSource::GetPin(int n) {
  CAutoLock lock(&m_cStateLock);
  if (n < 0 || n >= static_cast<int>(m_paStreams.size())) return nullptr;
  return m_paStreams[n];
}

HRESULT CSource::AddPin(CSourceStream* stream) {
  CAutoLock lock(&m_cStateLock);
  m_paStreams.push_back(stream);
  IncrementPinVersion();
  return S_OK;
}

HRESULT CSource::RemovePin(CSourceStream* stream) {
  CAutoLock lock(&m_cStateLock);
  auto found = std::find(m_paStreams.begin(), m_paStreams.end(), stream);
  if (found == m_paStreams.end()) return S_FALSE;
  m_paStreams.erase(found);
  IncrementPinVersion();
  return S_OK;
}

int CSource::FindPinNumber(IPin* pin) {
  CAutoLock lock(&m_cStateLock);
  for (size_t i = 0; i < m_paStreams.size(); ++i)
    if (static_cast<IPin*>(m_paStreams[i]) == pin) return static_cast<int>(i);
  return -1;
}

CSourceStream::CSourceStream(LPCTSTR objectName, HRESULT* phr, CSource* source, LPCWSTR pinName)
    : CAMThread(phr),
      CBaseOutputPin(objectName, source, source->pStateLock(), phr, pinName),
      m_pFilter(source) {
  HRESULT hr = m_pFilter->AddPin(this);
  if (FAILED(hr) && phr) *phr = hr;
}

CSourceStream::~CSourceStream() {
  assert(!ThreadExists());  // the filter is stopped before it is destroyed
  m_pFilter->RemovePin(this);
}

HRESULT CSourceStream::GetMediaType(CMediaType*) { return E_UNEXPECTED; }

HRESULT CSourceStream::GetMediaType(int position, CMediaType* type) {
  CAutoLock lock(m_pFilter->pStateLock());
  if (position < 0) return E_INVALIDARG;
  if (position > 0) return VFW_S_NO_MORE_ITEMS;
  return GetMediaType(type);
}

HRESULT CSourceStream::CheckMediaType(const CMediaType* type) {
  CAutoLock lock(m_pFilter->pStateLock());
  CMediaType offered;
  HRESULT hr = GetMediaType(&offered);
  if (FAILED(hr)) return E_FAIL;
  return offered == *type ? S_OK : E_FAIL;
}

HRESULT CSourceStream::Active() {
  CAutoLock lock(m_pFilter->pStateLock());
  if (m_pFilter->IsActive()) return S_FALSE;  // already paused or running
  if (!IsConnected()) return S_OK;
  HRESULT hr = CBaseOutputPin::Active();
  if (FAILED(hr)) return hr;
  assert(!ThreadExists());
  if (!Create()) return E_FAIL;
  hr = Init();
  if (FAILED(hr)) {
    // The thread has ended after its answer: its handle goes, and the allocator with it.
    Close();
    CBaseOutputPin::Inactive();
    return hr;
  }
  return Pause();
}

HRESULT CSourceStream::Inactive() {
  CAutoLock lock(m_pFilter->pStateLock());
  if (!IsConnected()) return S_OK;
  // The allocator goes first: a thread waiting for a buffer then gets an error and looks for
  // its next command.
  HRESULT hr = CBaseOutputPin::Inactive();
  if (FAILED(hr)) return hr;
  if (ThreadExists()) {
    hr = Stop();
    if (FAILED(hr)) return hr;
    hr = Exit();
    if (FAILED(hr)) return hr;
    Close();
  }
  return S_OK;
}

STDMETHODIMP CSourceStream::QueryId(LPWSTR* id) { return AMGetWideString(Name(), id); }

DWORD CSourceStream::ThreadProc() {
  Command command;
  while ((command = GetRequest()) != CMD_INIT) Reply(static_cast<DWORD>(E_UNEXPECTED));

  HRESULT hr = CallCatchingExceptions<HRESULT>([this] { return OnThreadCreate(); }, E_FAIL);
  if (FAILED(hr)) {
    OnThreadDestroy();
    Reply(static_cast<DWORD>(hr));
    return 1;
  }
  Reply(S_OK);

  do {
    command = GetRequest();
    switch (command) {
      case CMD_EXIT:
      case CMD_STOP:
        Reply(S_OK);
        break;
      case CMD_RUN:  // a run straight from init streams as a pause does
      case CMD_PAUSE:
        Reply(S_OK);
        DoBufferProcessingLoop();
        break;
      default:
        Reply(static_cast<DWORD>(E_NOTIMPL));
        break;
    }
  } while (command != CMD_EXIT);

  return FAILED(OnThreadDestroy()) ? 1 : 0;
}

HRESULT CSourceStream::DoBufferProcessingLoop() {
  CallCatchingExceptions<HRESULT>([this] { return OnThreadStartPlay(); }, E_FAIL);
  Command command;
  do {
    while (!CheckRequest(&command)) {
      IMediaSample* sample = nullptr;
      HRESULT hr = GetDeliveryBuffer(&sample, nullptr, nullptr, 0);
      if (FAILED(hr)) {
        // Decommitted: a stop is on its way.
        ::Sleep(1);
        continue;
      }
      // A file read that throws ends the stream as a failed read, not the process.
      hr = CallCatchingExceptions<HRESULT>([&] { return FillBuffer(sample); }, E_FAIL);
      if (hr == S_OK) {
        hr = Deliver(sample);
        sample->Release();
        // Downstream refused (flushing or stopping): wait for the next command.
        if (hr != S_OK) return S_OK;
      } else if (hr == S_FALSE) {
        sample->Release();
        DeliverEndOfStream();
        return S_OK;
      } else {
        sample->Release();
        DeliverEndOfStream();
        m_pFilter->NotifyEvent(EC_ERRORABORT, hr, 0);
        return hr;
      }
    }
    // Pause and run change nothing for a thread that is already streaming; a stop or an exit is
    // answered by the command loop the thread returns to.
    if (command == CMD_RUN || command == CMD_PAUSE) Reply(S_OK);
    else if (command != CMD_STOP && command != CMD_EXIT) Reply(static_cast<DWORD>(E_UNEXPECTED));
  } while (command != CMD_STOP && command != CMD_EXIT);
  return S_FALSE;
}
