// CIcyStream: the SHOUTcast source's one output. A receive thread of its own drains the server
// into a queue of time-stamped blocks; the streaming thread delivers them after buffering: it waits
// until 3 s are queued whenever 0.1 s or less is left, and then starts a new segment at 0. Once the
// receive thread has ended (the server closed, or an error), the rest of the queue goes out and
// the stream ends.
#pragma once

#include <atomic>
#include <deque>
#include <string>
#include <vector>

#include "classlib/handle.h"
#include "dshowbase/source.h"
#include "playback/filters/shoutcast/icysocket.h"

// A piece of received audio with its times (100 ns, from the connection's start) and the stream
// title that was current when it arrived.
struct CIcyBlock {
  std::vector<BYTE> data;
  REFERENCE_TIME start = 0, stop = 0;
  std::string title;
};

class CIcyStream : public CSourceStream {
public:
  // Opening the stream (connect, headers, frame sync) may take this long, at Load and at play.
  static constexpr DWORD kOpenTimeoutMs = 8000;
  // The receive thread waits while this much audio is queued.
  static constexpr size_t kMaxQueuedBytes = 1 << 20;

  // Probes the server once: E_FAIL when the name is no address or the stream cannot be opened.
  CIcyStream(LPCOLESTR pszName, CSource* pFilter, HRESULT* phr);
  ~CIcyStream() override;

  HRESULT GetMediaType(CMediaType* pmt) override;
  HRESULT CheckMediaType(const CMediaType* pmt) override;
  HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pRequest) override;
  HRESULT Inactive() override;

  // Percent of the buffering done: 100 while not buffering.
  LONGLONG BufferProgress();
  // The title of the block last handed to a sample.
  std::string CurrentTitle();

protected:
  HRESULT FillBuffer(IMediaSample* pSample) override;
  HRESULT OnThreadCreate() override;
  HRESULT OnThreadDestroy() override;

private:
  // The receive thread: opens the stream, queues its audio until the server, a stop or an error
  // ends it, and then says so.
  void ReceiveLoop();
  void ReceiveAudio();
  bool WaitForQueueRoom();
  bool NeedsBuffering();
  bool WaitUntilBuffered();
  void EmptyQueue();
  void StopReceiving();

  CCritSec m_csQueue;  // the queue, its byte count and the current title
  std::deque<CIcyBlock> m_queue;
  size_t m_cbQueued = 0;
  CIcySocket m_socket;
  IcyAddress m_address;
  std::atomic<bool> m_bBuffering{false};
  std::atomic<bool> m_bStop{false};
  std::atomic<bool> m_bReceiveEnded{false};
  std::string m_strCurrentTitle;
  CHandle m_hReceiveThread;

  // What the probe found, for the media type.
  int m_nBitRate = 0, m_nSampleRate = 0, m_nChannels = 0;
};
