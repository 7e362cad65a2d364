/*
 * Delivers a live MP3 stream as timed samples, with two threads around one queue. The receive
 * thread runs ReceiveLoop, which opens the connection and appends blocks of audio with their times
 * and title; the streaming thread takes them out in FillBuffer. m_csQueue guards the queue, its
 * byte count and the current title, while m_bStop and m_bReceiveEnded tell the threads when to
 * give up. OnThreadCreate starts the receive thread and StopReceiving ends it.
 */
#include "playback/filters/shoutcast/icystream.h"

#include <algorithm>
#include <cstring>

#include "classlib/asyncsocket.h"
#include "classlib/thread.h"
#include "playback/filters/support/fourcc.h"
#include "playback/filters/support/mediatypebuilders.h"

namespace {

const DWORD kBufferingPollMs = 50;
// Buffering starts at 0.1 s of queued audio or less and ends above 3 s.
const REFERENCE_TIME kLowWater = 1000000;
const REFERENCE_TIME kHighWater = 30000000;
const WORD kMp3FormatTag = 0x55;

}  // namespace

CIcyStream::CIcyStream(LPCOLESTR pszName, CSource* pFilter, HRESULT* phr)
    : CSourceStream(TEXT("CIcyStream"), phr, pFilter, L"Output") {
  if (FAILED(*phr)) return;
  // The name's lookup and the probe share the one open deadline.
  const DWORD dwStarted = ::GetTickCount();
  // This connection serves to learn the bit rate, sample rate and channels that GetMediaType
  // reports; ReceiveLoop opens another one on m_socket for the audio.
  CIcySocket probe;
  if (!ResolveIcyAddress(pszName, m_address, kOpenTimeoutMs) ||
      !probe.OpenStream(m_address, kOpenTimeoutMs - std::min<DWORD>(::GetTickCount() - dwStarted, kOpenTimeoutMs))) {
    *phr = E_FAIL;
    return;
  }
  m_nBitRate = probe.BitRate();
  m_nSampleRate = probe.SampleRate();
  m_nChannels = probe.Channels();
}

CIcyStream::~CIcyStream() { StopReceiving(); }

HRESULT CIcyStream::GetMediaType(CMediaType* pmt) {
  *pmt = CMediaType();
  pmt->SetType(&MEDIATYPE_Audio);
  const GUID subtype = FourCCGuid(kMp3FormatTag);
  pmt->SetSubtype(&subtype);
  const WAVEFORMATEX* pwfx = SetWaveFormat(*pmt, kMp3FormatTag, static_cast<WORD>(m_nChannels),
                                           static_cast<DWORD>(m_nSampleRate), static_cast<DWORD>(m_nBitRate / 8), 1, 0);
  return pwfx != nullptr ? S_OK : E_OUTOFMEMORY;
}

HRESULT CIcyStream::CheckMediaType(const CMediaType* pmt) {
  const GUID subtype = FourCCGuid(kMp3FormatTag);
  return *pmt->Type() == MEDIATYPE_Audio && *pmt->Subtype() == subtype && *pmt->FormatType() == FORMAT_WaveFormatEx
             ? S_OK
             : E_INVALIDARG;
}

HRESULT CIcyStream::DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pRequest) {
  CAutoLock lock(m_pFilter->pStateLock());
  pRequest->cBuffers = 2;
  // A block holds at most one read of this size, so a buffer this large takes any block whole.
  pRequest->cbBuffer = CIcySocket::kReadSize;
  ALLOCATOR_PROPERTIES actual = {};
  const HRESULT hr = pAlloc->SetProperties(pRequest, &actual);
  if (FAILED(hr)) return hr;
  return actual.cbBuffer < CIcySocket::kReadSize ? E_FAIL : S_OK;
}

HRESULT CIcyStream::Inactive() {
  // A FillBuffer that waits for the queue sees the flag and returns.
  m_bStop = true;
  return CSourceStream::Inactive();
}

LONGLONG CIcyStream::BufferProgress() {
  CAutoLock lock(&m_csQueue);
  if (!m_bBuffering) return 100;
  if (m_queue.empty()) return 0;
  // The span runs from the first block's start to the last one's: 15000000 units of 100 ns, or 1.5
  // s, give 50.
  const LONGLONG percent = (m_queue.back().start - m_queue.front().start) * 100 / kHighWater;
  return percent > 99 ? 100 : percent;
}

std::string CIcyStream::CurrentTitle() {
  CAutoLock lock(&m_csQueue);
  return m_strCurrentTitle;
}

bool CIcyStream::NeedsBuffering() {
  // Nothing more comes once the receive thread has ended: what is queued goes out as it is.
  if (m_bReceiveEnded) return false;
  CAutoLock lock(&m_csQueue);
  // A single block has a span of 0 and so counts as low, whatever its length.
  return m_queue.empty() || m_queue.back().start - m_queue.front().start <= kLowWater;
}

bool CIcyStream::WaitUntilBuffered() {
  for (;;) {
    ::Sleep(kBufferingPollMs);
    // Read before the queue, so that the thread's last block is seen with its end.
    const bool bEnded = m_bReceiveEnded;
    {
      CAutoLock lock(&m_csQueue);
      if (!m_queue.empty() && (bEnded || m_queue.back().start - m_queue.front().start > kHighWater)) return true;
    }
    if (m_bStop || bEnded) return false;
  }
}

HRESULT CIcyStream::FillBuffer(IMediaSample* pSample) {
  BYTE* pData = nullptr;
  if (FAILED(pSample->GetPointer(&pData)) || pData == nullptr) return S_FALSE;
  // The stream starts in buffering, and returns to it whenever the queue runs low.
  if (m_bBuffering || NeedsBuffering()) {
    m_bBuffering = true;
    if (m_bStop || !WaitUntilBuffered()) return S_FALSE;
    // Downstream drops what it holds from before the pause and gets a new segment before this
    // sample goes out.
    pSample->SetDiscontinuity(TRUE);
    DeliverBeginFlush();
    DeliverEndFlush();
    DeliverNewSegment(0, -1, 1.0);
    m_bBuffering = false;
  }
  {
    CAutoLock lock(&m_csQueue);
    // Empty only after the receive thread has ended: the stream ends with it.
    if (m_queue.empty()) return S_FALSE;
    CIcyBlock block = std::move(m_queue.front());
    m_queue.pop_front();
    m_cbQueued -= block.data.size();
    const long cb = std::min(static_cast<long>(block.data.size()), pSample->GetSize());
    memcpy(pData, block.data.data(), cb);
    pSample->SetActualDataLength(cb);
    pSample->SetTime(&block.start, &block.stop);
    // The title changes when its audio is handed out, not when it arrives, which can be seconds
    // earlier.
    m_strCurrentTitle = std::move(block.title);
  }
  pSample->SetSyncPoint(TRUE);
  return S_OK;
}

HRESULT CIcyStream::OnThreadCreate() {
  EmptyQueue();
  m_bBuffering = true;
  m_bStop = false;
  m_bReceiveEnded = false;
  // StopReceiving leaves the cancel set, and without this the new thread's open would fail at its
  // first wait. The flags above must also be reset before the thread reads them.
  m_socket.AllowBlockingCalls();
  m_hReceiveThread = StartThread([this] { ReceiveLoop(); });
  return m_hReceiveThread != NULL ? S_OK : E_FAIL;
}

HRESULT CIcyStream::OnThreadDestroy() {
  EmptyQueue();
  StopReceiving();
  return S_OK;
}

void CIcyStream::StopReceiving() {
  // The flag ends the loops and the cancel ends a wait on the socket; the thread may be in either.
  // The caller must not hold m_csQueue, which the thread may need before it can end.
  m_bStop = true;
  m_socket.CancelBlockingCall();
  if (m_hReceiveThread != NULL) ::WaitForSingleObject(m_hReceiveThread, INFINITE);
  m_hReceiveThread.Close();
}

void CIcyStream::EmptyQueue() {
  CAutoLock lock(&m_csQueue);
  m_queue.clear();
  m_cbQueued = 0;
}

bool CIcyStream::WaitForQueueRoom() {
  for (;;) {
    {
      CAutoLock lock(&m_csQueue);
      // Tested before a read, so the queue can pass the cap by one block at most.
      if (m_cbQueued < kMaxQueuedBytes) return true;
    }
    if (m_bStop) return false;
    ::Sleep(kBufferingPollMs);
  }
}

void CIcyStream::ReceiveLoop() {
  ::SetThreadPriority(::GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL);
  if (AfxSocketInit() && m_socket.OpenStream(m_address, kOpenTimeoutMs)) ReceiveAudio();
  m_socket.Close();
  m_bReceiveEnded = true;
}

void CIcyStream::ReceiveAudio() {
  // Not 0 here: SyncToFrame fails without a bit rate, and OpenStream with it.
  const LONGLONG bitRate = m_socket.BitRate();
  std::vector<BYTE> buffer(CIcySocket::kReadSize);
  REFERENCE_TIME running = 0;
  // The server's pace is not the player's: past a cap the thread waits for the player.
  while (!m_bStop && WaitForQueueRoom()) {
    const int n = m_socket.Receive(buffer.data(), CIcySocket::kReadSize);
    if (n <= 0) break;
    CIcyBlock block;
    block.data.assign(buffer.begin(), buffer.begin() + n);
    block.start = running;
    // Bytes times 8 bits times 10000000 units a second, divided by the rate: 4000 bytes at 128000
    // bit/s last 2500000 units, or 0.25 s.
    block.stop = running + n * 80000000LL / bitRate;
    running = block.stop;
    block.title = m_socket.Title();
    // Taken after the receive, so that a wait for the server never keeps the other thread from the
    // queue.
    CAutoLock lock(&m_csQueue);
    m_cbQueued += block.data.size();
    m_queue.push_back(std::move(block));
  }
}
