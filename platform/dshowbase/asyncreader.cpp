/*
 * Serves byte ranges of a stream to a downstream pin, either at once or through a queue read by
 * one worker thread. The output pin turns sample times into byte spans and passes them to
 * CAsyncIo, whose Request queues them and starts the worker when needed; WaitForNext hands back
 * the finished reads. The lists, the flags and the count of reads in progress are guarded by
 * m_csLists, while the stream has its own lock, which queued and synchronous reads both take. A
 * flush or a stop returns unread requests as failed, and the worker must be stopped before the
 * stream is destroyed.
 */
#include "dshowbase/asyncreader.h"

#include "classlib/exceptions.h"
#include "classlib/thread.h"
#include "comsupport/comptr.h"

#include <algorithm>
#include <cassert>

namespace {
constexpr LONGLONG kUnits = 10000000;  // sample times of a pull pin are bytes times this

// Holds the stream's own lock for one scope, so that early returns and exceptions release it as
// well.
class CStreamLock {
public:
  explicit CStreamLock(CAsyncStream* stream) : m_stream(stream) { m_stream->Lock(); }
  ~CStreamLock() { m_stream->Unlock(); }
  CStreamLock(const CStreamLock&) = delete;
  CStreamLock& operator=(const CStreamLock&) = delete;

private:
  CAsyncStream* m_stream;
};

// Reads what lies of the span inside the content: S_FALSE when that is less than asked (nothing
// at all from a position at or past the end). A stream that cannot move its pointer there, or
// that throws, fails the read: the bytes would come from elsewhere.
HRESULT ReadAt(CAsyncStream* stream, LONGLONG position, LONG length, BOOL aligned, BYTE* buffer, LONG* actual) {
  *actual = 0;
  // Held across SetPointer and Read: the worker and the synchronous reads share one stream
  // pointer, and neither may move it between the other's two calls.
  CStreamLock lock(stream);
  return CallCatchingExceptions<HRESULT>(
      [&] {
        const LONGLONG size = stream->Size();
        // For 200 bytes at 900 in a stream of 1000, inside is 100 and the result S_FALSE; at 1200
        // the difference is -200 and max makes it 0.
        const LONG inside = static_cast<LONG>(std::max<LONGLONG>(0, std::min<LONGLONG>(length, size - position)));
        if (inside == 0) return length == 0 ? S_OK : S_FALSE;
        if (stream->SetPointer(position) != S_OK) return E_FAIL;
        DWORD read = 0;
        HRESULT hr = stream->Read(buffer, static_cast<DWORD>(inside), aligned, &read);
        if (FAILED(hr)) return hr;
        *actual = static_cast<LONG>(std::min<DWORD>(read, static_cast<DWORD>(inside)));
        return *actual == length ? S_OK : S_FALSE;
      },
      E_FAIL);
}
}  // namespace

CAsyncIo::CAsyncIo(CAsyncStream* stream) : m_pStream(stream) {}

CAsyncIo::~CAsyncIo() {
  // The reader stops the worker while its stream is still there (StopThread); this is the last net.
  StopThread();
}

void CAsyncIo::StopThread() {
  CHandle thread;
  {
    // Taken with the flag, so that no request can start another thread between the two.
    CAutoLock lock(&m_csLists);
    m_stopThread = true;
    m_workReady.Set();
    thread.Attach(m_thread.Detach());
  }
  // Only a running worker says the stream is still there (the destructor's call comes after it).
  if (thread) {
    // Tells the stream to cancel, so that the wait below need not sit out a long read. m_csLists
    // is free during the wait because the worker takes it to post its last result and to see the
    // flag.
    m_pStream->CancelReads(true);
    ::WaitForSingleObject(thread, INFINITE);
  }
  CAutoLock lock(&m_csLists);
  m_stopThread = false;
  // If a flush is still open, cancelling stays on until EndFlush turns it off.
  if (thread) m_pStream->CancelReads(m_flushing);
  // Reads nobody will make now come back unread.
  ReturnPendingUnread();
  if (!m_done.empty()) m_doneReady.Set();
}

// The caller holds m_csLists. Going through m_done lets WaitForNext give each context back, so the
// peer recovers its samples.
void CAsyncIo::ReturnPendingUnread() {
  for (Item& item : m_pending) {
    item.hr = VFW_E_WRONG_STATE;
    item.actual = 0;
    m_done.push_back(item);
  }
  m_pending.clear();
}

// Request calls this with m_csLists held, so two requests cannot both start a worker.
HRESULT CAsyncIo::StartThread() {
  if (m_thread) return S_OK;
  m_thread = ::StartThread([this] { ThreadProc(); });
  return m_thread ? S_OK : E_OUTOFMEMORY;
}

void CAsyncIo::ThreadProc() {
  for (;;) {
    m_workReady.Wait();
    Item item;
    {
      CAutoLock lock(&m_csLists);
      // Tested before the queue, so pending reads do not delay a stop; StopThread returns them
      // unread.
      if (m_stopThread) return;
      if (m_pending.empty()) {
        // Request adds its item and sets the event under this same lock, so the reset cannot wipe
        // out the signal for a new item.
        m_workReady.Reset();
        continue;
      }
      item = m_pending.front();
      m_pending.pop_front();
      // Counted under the same lock as the pop, so a flushing WaitForNext cannot find the queue
      // empty and miss this read.
      ++m_inProgress;
    }
    // Runs without m_csLists, so that requests, flushes and a stop can get in while the stream is
    // busy.
    item.hr = ReadAt(m_pStream, item.position, item.length, item.aligned, item.buffer, &item.actual);
    CAutoLock lock(&m_csLists);
    --m_inProgress;
    m_done.push_back(item);
    m_doneReady.Set();
  }
}

HRESULT CAsyncIo::Request(LONGLONG position, LONG length, BOOL aligned, BYTE* buffer, LPVOID context,
                          DWORD_PTR user) {
  if (!buffer || length < 0 || position < 0) return E_INVALIDARG;
  if (aligned && (!IsAligned(position) || !IsAligned(length) ||
                  !IsAligned(static_cast<LONGLONG>(reinterpret_cast<ULONG_PTR>(buffer)))))
    return VFW_E_BADALIGN;
  CAutoLock lock(&m_csLists);
  if (m_flushing || m_stopThread) return VFW_E_WRONG_STATE;
  HRESULT hr = StartThread();
  if (FAILED(hr)) return hr;
  // Buffer and context are kept as bare pointers: both must stay valid until WaitForNext returns
  // the item.
  m_pending.push_back({position, length, aligned, buffer, context, user, S_OK, 0});
  m_workReady.Set();
  return S_OK;
}

HRESULT CAsyncIo::WaitForNext(DWORD timeout, LPVOID* context, DWORD_PTR* user, LONG* actual) {
  *context = nullptr;
  for (;;) {
    {
      CAutoLock lock(&m_csLists);
      if (!m_done.empty()) {
        Item item = m_done.front();
        m_done.pop_front();
        // During a flush the event stays set, so that further waiters wake and hear of it too.
        if (m_done.empty() && !m_flushing) m_doneReady.Reset();
        *context = item.context;
        *user = item.user;
        *actual = item.actual;
        return item.hr;
      }
      // A flush leaves nothing to wait for once the read in progress is back.
      if (m_flushing && m_inProgress == 0 && m_pending.empty()) return VFW_E_WRONG_STATE;
      // Reset while the lock still shows m_done empty; a read finishing later sets the event
      // again, so the wait below does not miss it.
      if (!m_flushing) m_doneReady.Reset();
    }
    if (!m_doneReady.Wait(timeout)) return VFW_E_TIMEOUT;
  }
}

HRESULT CAsyncIo::SyncReadAligned(LONGLONG position, LONG length, BYTE* buffer, LONG* actual) {
  if (!IsAligned(position) || !IsAligned(length) ||
      !IsAligned(static_cast<LONGLONG>(reinterpret_cast<ULONG_PTR>(buffer))))
    return VFW_E_BADALIGN;
  return ReadAt(m_pStream, position, length, TRUE, buffer, actual);
}

HRESULT CAsyncIo::SyncRead(LONGLONG position, LONG length, BYTE* buffer) {
  if (!buffer || length < 0 || position < 0) return E_INVALIDARG;
  LONG actual = 0;
  // The count is dropped here; S_FALSE is the caller's sign that fewer bytes than asked were read.
  return ReadAt(m_pStream, position, length, FALSE, buffer, &actual);
}

HRESULT CAsyncIo::Length(LONGLONG* total, LONGLONG* available) {
  if (!total || !available) return E_POINTER;
  *total = m_pStream->Size(available);
  return S_OK;
}

HRESULT CAsyncIo::BeginFlush() {
  CAutoLock lock(&m_csLists);
  // From here on Request refuses, so m_pending cannot fill again while waiters drain m_done.
  m_flushing = true;
  m_pStream->CancelReads(true);
  ReturnPendingUnread();
  m_doneReady.Set();  // a waiting WaitForNext collects them, then hears of the flush
  return S_OK;
}

HRESULT CAsyncIo::EndFlush() {
  CAutoLock lock(&m_csLists);
  m_flushing = false;
  m_pStream->CancelReads(false);
  // Results not yet collected keep the event set, so the next WaitForNext gets them at once.
  if (m_done.empty()) m_doneReady.Reset();
  return S_OK;
}

CAsyncOutputPin::CAsyncOutputPin(HRESULT* phr, CAsyncReader* reader, CAsyncIo* io, CCritSec* lock)
    : CBasePin("Async output pin", reader, lock, phr, L"Output", PINDIR_OUTPUT), m_pReader(reader), m_pIo(io) {}

STDMETHODIMP CAsyncOutputPin::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (riid == IID_IAsyncReader) {
    // Shows that the peer knows the pull interface: CheckConnect clears the flag, and
    // CompleteConnect refuses the connection if nobody has asked since.
    m_bQueriedForAsyncReader = true;
    return GetInterface(static_cast<IAsyncReader*>(this), ppv);
  }
  return CBasePin::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CAsyncOutputPin::GetMediaType(int position, CMediaType* type) {
  if (position < 0) return E_INVALIDARG;
  if (position > 0) return VFW_S_NO_MORE_ITEMS;
  return type->Set(*m_pReader->LoadType());
}

HRESULT CAsyncOutputPin::CheckMediaType(const CMediaType* type) {
  CAutoLock lock(m_pLock);
  const CMediaType* offered = m_pReader->LoadType();
  // Major type and subtype decide; the format block is not compared.
  return *type->Type() == *offered->Type() && *type->Subtype() == *offered->Subtype() ? S_OK : S_FALSE;
}

HRESULT CAsyncOutputPin::CheckConnect(IPin* pin) {
  m_bQueriedForAsyncReader = false;
  return CBasePin::CheckConnect(pin);
}

HRESULT CAsyncOutputPin::CompleteConnect(IPin* receivePin) {
  return m_bQueriedForAsyncReader ? CBasePin::CompleteConnect(receivePin) : VFW_E_NO_TRANSPORT;
}

HRESULT CAsyncOutputPin::BreakConnect() {
  m_bQueriedForAsyncReader = false;
  // The worker may still be writing into the peer's buffers, so it ends before the base class
  // breaks the connection.
  m_pIo->StopThread();
  return CBasePin::BreakConnect();
}

STDMETHODIMP CAsyncOutputPin::RequestAllocator(IMemAllocator* preferred, ALLOCATOR_PROPERTIES* properties,
                                               IMemAllocator** actual) {
  if (!properties || !actual) return E_POINTER;
  *actual = nullptr;
  ALLOCATOR_PROPERTIES wanted = *properties;
  // Buffers must keep the stream's alignment for aligned reads.
  if (wanted.cbAlign == 0 || !m_pIo->IsAligned(wanted.cbAlign)) wanted.cbAlign = m_pIo->Alignment();

  if (preferred) {
    ALLOCATOR_PROPERTIES granted = {};
    // An allocator may grant other values than those asked for, so the granted alignment is
    // tested; if it does not suit the stream, the standard allocator is tried instead.
    if (SUCCEEDED(preferred->SetProperties(&wanted, &granted)) && m_pIo->IsAligned(granted.cbAlign)) {
      preferred->AddRef();
      *actual = preferred;
      return S_OK;
    }
  }
  CComPtr<IMemAllocator> allocator;
  HRESULT hr = allocator.CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER);
  if (FAILED(hr)) return hr;
  ALLOCATOR_PROPERTIES granted = {};
  hr = allocator->SetProperties(&wanted, &granted);
  if (FAILED(hr)) return hr;
  if (!m_pIo->IsAligned(granted.cbAlign)) return E_FAIL;
  *actual = allocator.Detach();
  return S_OK;
}

// The byte span a sample asks for, cut to the content's end; the sample's stop time follows.
HRESULT CAsyncOutputPin::ReadSpanOf(IMediaSample* sample, LONGLONG* position, LONG* length, BYTE** buffer) {
  if (!sample) return E_POINTER;
  REFERENCE_TIME start = 0, stop = 0;
  HRESULT hr = sample->GetTime(&start, &stop);
  if (FAILED(hr)) return hr;
  if (start < 0 || stop < start) return E_INVALIDARG;
  // Times are byte offsets scaled by kUnits: a start of 81920000000 is byte 8192.
  LONGLONG from = start / kUnits, span = (stop - start) / kUnits;
  // The peer's times must fit the peer's own buffer.
  if (span > sample->GetSize()) return E_INVALIDARG;
  LONGLONG total = 0, available = 0;
  m_pIo->Length(&total, &available);
  if (from + span > total) {
    span = total > from ? total - from : 0;
    LONG align = m_pIo->Alignment();
    // With 10000 bytes in total, alignment 512 and 4096 bytes asked at 8192, 1808 remain and round
    // up to 2048. The stop time becomes byte 10240, and ReadAt later cuts the read to 1808.
    span = (span + align - 1) / align * align;  // aligned reads stay aligned; Read stops at the end
    // Rounding up can pass the end of the sample's buffer, which the earlier test covered for the
    // unrounded span.
    if (span > sample->GetSize()) span = sample->GetSize();
    REFERENCE_TIME newStop = (from + span) * kUnits;
    sample->SetTime(&start, &newStop);
  }
  *position = from;
  *length = static_cast<LONG>(span);
  return sample->GetPointer(buffer);
}

STDMETHODIMP CAsyncOutputPin::Request(IMediaSample* sample, DWORD_PTR user) {
  LONGLONG position = 0;
  LONG length = 0;
  BYTE* buffer = nullptr;
  HRESULT hr = ReadSpanOf(sample, &position, &length, &buffer);
  if (FAILED(hr)) return hr;
  // The sample travels as the context and no reference is added here, so the peer must hold its
  // own until WaitForNext returns it.
  return m_pIo->Request(position, length, TRUE, buffer, sample, user);
}

STDMETHODIMP CAsyncOutputPin::WaitForNext(DWORD timeout, IMediaSample** sample, DWORD_PTR* user) {
  if (!sample || !user) return E_POINTER;
  LPVOID context = nullptr;
  LONG actual = 0;
  HRESULT hr = m_pIo->WaitForNext(timeout, &context, user, &actual);
  *sample = static_cast<IMediaSample*>(context);
  // A failed or cancelled read still gives its sample back, with the data length untouched; a
  // short read counts as success and sets the smaller length.
  if (*sample && SUCCEEDED(hr)) (*sample)->SetActualDataLength(actual);
  return hr;
}

STDMETHODIMP CAsyncOutputPin::SyncReadAligned(IMediaSample* sample) {
  LONGLONG position = 0;
  LONG length = 0;
  BYTE* buffer = nullptr;
  HRESULT hr = ReadSpanOf(sample, &position, &length, &buffer);
  if (FAILED(hr)) return hr;
  LONG actual = 0;
  hr = m_pIo->SyncReadAligned(position, length, buffer, &actual);
  if (SUCCEEDED(hr)) sample->SetActualDataLength(actual);
  return hr;
}

STDMETHODIMP CAsyncOutputPin::SyncRead(LONGLONG position, LONG length, BYTE* buffer) {
  return m_pIo->SyncRead(position, length, buffer);
}

STDMETHODIMP CAsyncOutputPin::Length(LONGLONG* total, LONGLONG* available) {
  return m_pIo->Length(total, available);
}

STDMETHODIMP CAsyncOutputPin::BeginFlush() { return m_pIo->BeginFlush(); }

STDMETHODIMP CAsyncOutputPin::EndFlush() { return m_pIo->EndFlush(); }

// The filter and its pin share m_csFilter, while the request queue in m_Io has a lock of its own.
CAsyncReader::CAsyncReader(LPCTSTR name, LPUNKNOWN outer, CAsyncStream* stream, HRESULT* phr, REFCLSID clsid)
    : CBaseFilter(name, outer, &m_csFilter, clsid), m_Io(stream), m_OutputPin(phr, this, &m_Io, &m_csFilter) {}

CBasePin* CAsyncReader::GetPin(int n) { return n == 0 ? &m_OutputPin : nullptr; }

STDMETHODIMP CAsyncReader::Stop() {
  HRESULT hr = CBaseFilter::Stop();
  // Reads still queued come back through WaitForNext with VFW_E_WRONG_STATE; a later Request
  // starts a new worker.
  m_Io.StopThread();
  return hr;
}

CAsyncReader::~CAsyncReader() {
  // By now the derived reader's stream is gone: a read still running would use it.
  assert(!m_Io.ThreadRuns());
}
