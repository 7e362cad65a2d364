// The asynchronous reader: a file source filter whose one output pin "Output" lets the parser
// downstream pull bytes through IAsyncReader. The bytes come from a CAsyncStream that the
// concrete reader supplies; CAsyncIo queues the reads and answers them on a worker thread.
#pragma once

#include "dshowbase/amevent.h"
#include "dshowbase/basepin.h"
#include "classlib/handle.h"

#include <deque>

class CAsyncStream {
public:
  virtual ~CAsyncStream() = default;
  virtual HRESULT SetPointer(LONGLONG position) = 0;
  // Reads up to `bytesToRead` at the pointer; `aligned` says the caller keeps Alignment().
  virtual HRESULT Read(PBYTE buffer, DWORD bytesToRead, BOOL aligned, LPDWORD bytesRead) = 0;
  // The whole length; `available` gets what can be read now.
  virtual LONGLONG Size(LONGLONG* available = nullptr) = 0;
  virtual DWORD Alignment() = 0;
  // The stream's lock, held around each SetPointer and Read pair.
  virtual void Lock() = 0;
  virtual void Unlock() = 0;
  // Set while a flush or a stop waits for the read in progress, from outside the stream's lock:
  // a stream whose reads are long (many slow sectors) ends the one running early with what it has.
  virtual void CancelReads(bool /*cancelled*/) {}
};

class CAsyncIo {
public:
  explicit CAsyncIo(CAsyncStream* stream);
  ~CAsyncIo();
  // Ends the worker thread after the read in progress; reads still queued come back unread. The
  // next Request starts it again. The reader calls it while its stream is still there.
  void StopThread();
  bool ThreadRuns() const { return static_cast<bool>(m_thread); }
  CAsyncIo(const CAsyncIo&) = delete;
  CAsyncIo& operator=(const CAsyncIo&) = delete;

  // Queues a read; VFW_E_WRONG_STATE while flushing.
  HRESULT Request(LONGLONG position, LONG length, BOOL aligned, BYTE* buffer, LPVOID context, DWORD_PTR user);
  // The next finished read, in the order they finish; VFW_E_TIMEOUT, or VFW_E_WRONG_STATE with
  // a null context once a flush has taken every read back.
  HRESULT WaitForNext(DWORD timeout, LPVOID* context, DWORD_PTR* user, LONG* actual);
  HRESULT SyncReadAligned(LONGLONG position, LONG length, BYTE* buffer, LONG* actual);
  HRESULT SyncRead(LONGLONG position, LONG length, BYTE* buffer);
  HRESULT Length(LONGLONG* total, LONGLONG* available);
  // Reads queued when a flush begins come back unread with VFW_E_WRONG_STATE.
  HRESULT BeginFlush();
  HRESULT EndFlush();
  LONG Alignment() { return static_cast<LONG>(m_pStream->Alignment()); }
  BOOL IsAligned(LONGLONG value) { return (value & (Alignment() - 1)) == 0; }

private:
  struct Item {
    LONGLONG position;
    LONG length;
    BOOL aligned;
    BYTE* buffer;
    LPVOID context;
    DWORD_PTR user;
    HRESULT hr;
    LONG actual;
  };
  void ThreadProc();
  void ReadItem(Item& item);
  // Under the list lock: the queued reads go to the finished ones with VFW_E_WRONG_STATE.
  void ReturnPendingUnread();
  HRESULT StartThread();

  CAsyncStream* m_pStream;
  CCritSec m_csLists;  // the lists, the counts and the flags below
  std::deque<Item> m_pending;
  std::deque<Item> m_done;
  int m_inProgress = 0;
  bool m_flushing = false;
  bool m_stopThread = false;
  CAMEvent m_workReady{TRUE};  // set while reads are pending or the thread must stop
  CAMEvent m_doneReady{TRUE};  // set while finished reads wait or a flush answers
  CHandle m_thread;
};

class CAsyncReader;

class CAsyncOutputPin : public IAsyncReader, public CBasePin {
public:
  CAsyncOutputPin(HRESULT* phr, CAsyncReader* reader, CAsyncIo* io, CCritSec* lock);

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  HRESULT GetMediaType(int position, CMediaType* type) override;
  HRESULT CheckMediaType(const CMediaType* type) override;
  HRESULT CheckConnect(IPin* pin) override;
  HRESULT CompleteConnect(IPin* receivePin) override;
  HRESULT BreakConnect() override;

  // IAsyncReader. Sample times carry byte positions times 10,000,000.
  STDMETHODIMP RequestAllocator(IMemAllocator* preferred, ALLOCATOR_PROPERTIES* properties,
                                IMemAllocator** actual) override;
  STDMETHODIMP Request(IMediaSample* sample, DWORD_PTR user) override;
  STDMETHODIMP WaitForNext(DWORD timeout, IMediaSample** sample, DWORD_PTR* user) override;
  STDMETHODIMP SyncReadAligned(IMediaSample* sample) override;
  STDMETHODIMP SyncRead(LONGLONG position, LONG length, BYTE* buffer) override;
  STDMETHODIMP Length(LONGLONG* total, LONGLONG* available) override;
  // IAsyncReader's flush; the same methods answer IPin's, which nobody calls on an output pin.
  STDMETHODIMP BeginFlush() override;
  STDMETHODIMP EndFlush() override;

private:
  HRESULT ReadSpanOf(IMediaSample* sample, LONGLONG* position, LONG* length, BYTE** buffer);

  CAsyncReader* m_pReader;
  CAsyncIo* m_pIo;
  bool m_bQueriedForAsyncReader = false;  // a parser that never asks cannot pull
};

class CAsyncReader : public CBaseFilter {
public:
  CAsyncReader(LPCTSTR name, LPUNKNOWN outer, CAsyncStream* stream, HRESULT* phr, REFCLSID clsid);

  ~CAsyncReader() override;

  int GetPinCount() override { return 1; }
  CBasePin* GetPin(int n) override;
  // The I/O worker ends with the stream's last user: at a stop, or when the pin is disconnected.
  STDMETHODIMP Stop() override;
  // The type the pin offers; the concrete reader sets it when it opens its content.
  const CMediaType* LoadType() const { return &m_mt; }

protected:
  CCritSec m_csFilter;
  CAsyncIo m_Io;
  CAsyncOutputPin m_OutputPin;
  CMediaType m_mt;
};
