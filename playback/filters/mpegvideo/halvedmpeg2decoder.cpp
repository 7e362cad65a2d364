#include "playback/filters/mpegvideo/halvedmpeg2decoder.h"

#include "classlib/thread.h"

#include <malloc.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// libmpeg2's slice start codes run from 1 to 0xAF; a region ends before its end.
const int kFirstSliceCode = 1, kEndOfSliceCodes = 0xB0;
// The tallest picture whose slice start codes alone give their rows.
const unsigned kMaxLinesOfSliceCodes = 2800;
// What the worker may lag behind the caller: more than the largest picture MPEG-2 allows, so that
// only a stream of hostile length makes the caller wait.
const size_t kMaxQueuedBytes = 16 << 20;
// How long a thread that waits at a meeting point spins, the lock let go, before it sleeps. The
// other mostly comes within that (the worker waits so for the next picture's bytes while the
// caller skips past its rows, the caller for the worker's last slice), and a sleeper woken on an
// idle core starts late enough to cost a 1080p stream a few per cent of its pictures a second.
const int64_t kSpinMicroseconds = 300;
// The pauses between two looks at what a spinning thread waits for.
const int kPausesALook = 64;

bool IsStop(mpeg2_state_t state) { return state != STATE_BUFFER && state != STATE_INVALID; }

}  // namespace

void CHalvedMpeg2Decoder::AlignedFree::operator()(uint8_t* p) const { _aligned_free(p); }

std::unique_ptr<CHalvedMpeg2Decoder> CHalvedMpeg2Decoder::Create(int halves, int upperShare) {
  std::unique_ptr<CHalvedMpeg2Decoder> decoder(new (std::nothrow) CHalvedMpeg2Decoder);
  if (!decoder) return nullptr;
  decoder->m_upperShare =
      upperShare == kShareOfTheBytes ? upperShare : std::min(std::max(upperShare, 0), kWholeShare);
  decoder->m_upper = CreateMpeg2Decoder();
  if (!decoder->m_upper) return nullptr;
  LARGE_INTEGER frequency;
  if (::QueryPerformanceFrequency(&frequency)) decoder->m_spinCounts = frequency.QuadPart * kSpinMicroseconds / 1000000;
  decoder->m_info = *decoder->LiveInfo();
  if (halves < 2) return decoder;
  decoder->m_lower = CreateMpeg2Decoder();
  if (decoder->m_lower) {
    try {
      CHalvedMpeg2Decoder* self = decoder.get();
      decoder->m_worker = StartThread([self] { self->RunWorker(); });
    } catch (const std::bad_alloc&) {
    }
  }
  decoder->m_halved = bool(decoder->m_worker);
  if (!decoder->m_halved) decoder->m_lower.reset();
  return decoder;
}

CHalvedMpeg2Decoder::~CHalvedMpeg2Decoder() {
  if (!m_worker) return;
  {
    CAutoLock lock(m_lock);
    m_quit = true;
    m_workerWakes.WakeAll();
  }
  ::WaitForSingleObject(m_worker, INFINITE);
}

void CHalvedMpeg2Decoder::Buffer(const uint8_t* start, const uint8_t* end) {
  mpeg2_buffer(m_upper.get(), const_cast<uint8_t*>(start), const_cast<uint8_t*>(end));
  if (!m_halved || start == end) return;
  m_sliceBytes.Add(start, end);
  bool queued = false;
  {
    CAutoLock lock(m_lock);
    if (WaitForWorkerBelow(kMaxQueuedBytes)) {
      try {
        // Joined to what the worker has not taken yet: packets of a few bytes cost no more.
        if (m_pending.empty()) m_pending.swap(m_spare);
        m_pending.insert(m_pending.end(), start, end);
        m_queuedBytes += size_t(end - start);
        m_workerWakes.Wake();
        queued = true;
      } catch (const std::bad_alloc&) {
      }
    }
  }
  if (!queued) GiveUpHalving();
}

mpeg2_state_t CHalvedMpeg2Decoder::Parse() {
  if (m_readOn) {
    m_readOn = false;
    m_info = *LiveInfo();
    return m_readOnState;
  }
  const mpeg2_state_t state = ParseOn(false);
  if (state == STATE_SLICE && LiveInfo()->display_fbuf) {
    KeepShownInfo();
    m_readOnState = ParseOn(true);
    m_readOn = true;
  } else {
    m_info = *LiveInfo();
  }
  return state;
}

mpeg2_state_t CHalvedMpeg2Decoder::ParseOn(bool early) {
  // The picture's references and the frame it goes into, or the frames given anew, may still be
  // in the join.
  if ((m_slicesNext || m_sequenceStarted) && m_halved) {
    CAutoLock lock(m_lock);
    WaitForJoin();
  }
  if (m_sequenceStarted) {
    m_sequenceStarted = false;
    GiveFrameBuffers();
  }
  if (m_holdingWorker) ReleaseWorker();
  m_workerAhead = false;
  const mpeg2_state_t state = mpeg2_parse(m_upper.get());
  m_slicesNext = state == STATE_PICTURE || state == STATE_PICTURE_2ND;
  if (state == STATE_SEQUENCE) m_sequenceStarted = true;
  if (!m_halved || !IsStop(state)) return state;
  ++m_callerStops;
  bool together;
  {
    CAutoLock lock(m_lock);
    together = WaitForWorkerAtStop(state);
  }
  if (!together) {
    GiveUpHalving();
    return state;
  }
  if (m_frameDecoding >= 0) JoinHalves();
  if (state == STATE_PICTURE || state == STATE_PICTURE_2ND) SplitRows(state);
  if (early && state == STATE_PICTURE) {
    // Its references are whole in the worker's frames; the caller's frame it decodes into is not
    // the one shown, and the caller decodes only once it is called again.
    ReleaseWorker();
    m_workerAhead = true;
  } else {
    m_holdingWorker = true;
  }
  return state;
}

void CHalvedMpeg2Decoder::KeepShownInfo() {
  const mpeg2_info_t* live = LiveInfo();
  m_info = *live;
  if (live->sequence) m_info.sequence = &(m_shown.sequence = *live->sequence);
  if (live->gop) m_info.gop = &(m_shown.gop = *live->gop);
  const mpeg2_picture_t* const pictures[4] = {live->current_picture, live->current_picture_2nd,
                                              live->display_picture, live->display_picture_2nd};
  const mpeg2_picture_t** pictureCopies[4] = {&m_info.current_picture, &m_info.current_picture_2nd,
                                              &m_info.display_picture, &m_info.display_picture_2nd};
  for (int i = 0; i < 4; ++i)
    if (pictures[i]) *pictureCopies[i] = &(m_shown.pictures[i] = *pictures[i]);
  const mpeg2_fbuf_t* const fbufs[3] = {live->current_fbuf, live->display_fbuf, live->discard_fbuf};
  const mpeg2_fbuf_t** fbufCopies[3] = {&m_info.current_fbuf, &m_info.display_fbuf, &m_info.discard_fbuf};
  for (int i = 0; i < 3; ++i)
    if (fbufs[i]) *fbufCopies[i] = &(m_shown.fbufs[i] = *fbufs[i]);
  // libmpeg2's user data lies in a buffer that reading on overwrites; a shown picture has none.
  m_info.user_data = nullptr;
  m_info.user_data_len = 0;
}

void CHalvedMpeg2Decoder::Reset(bool full) {
  m_readOn = false;
  if (m_halved) {
    bool aligned;
    {
      CAutoLock lock(m_lock);
      aligned = WorkerRestsInStep();
      StopWorker();
      m_callerStops = m_workerStops = m_released = 0;
    }
    m_holdingWorker = false;
    if (aligned && m_workerAhead) {
      // The caller has decoded none of the picture the worker went into, nor would one decoder
      // have: the worker's frame is the caller's again.
      if (m_frameDecoding >= 0) {
        CopyLines(0, m_frameDecoding, 0, m_height);
        m_sameFrom[m_frameDecoding] = 0;
      }
    } else if (aligned) {
      // A picture cut off by the reset may yet be shown or referred to: its halves are joined as
      // far as they came.
      if (m_frameDecoding >= 0) JoinHalves();
      CAutoLock lock(m_lock);
      WaitForJoin();
    }
    if (aligned) {
      mpeg2_reset(m_lower.get(), full);
    } else {
      GiveUpHalving();
    }
  }
  m_workerAhead = false;
  m_slicesNext = false;
  m_sequenceStarted = false;
  m_frameDecoding = -1;
  m_sliceBytes.Restart();
  mpeg2_reset(m_upper.get(), full);
  m_info = *LiveInfo();
}

void CHalvedMpeg2Decoder::WaitForWorkerToRest() {
  if (!m_halved) return;
  CAutoLock lock(m_lock);
  WorkerRestsInStep();
  while (m_joining) m_callerWakes.Sleep(m_lock);
}

void CHalvedMpeg2Decoder::ReleaseWorker() {
  CAutoLock lock(m_lock);
  m_holdingWorker = false;
  m_released = m_callerStops;
  m_workerWakes.Wake();
}

bool CHalvedMpeg2Decoder::WaitForWorkerAtStop(mpeg2_state_t state) {
  const int64_t spinUntil = SpinUntil();
  for (;;) {
    if (m_workerStops == m_callerStops) return m_workerState == state;
    if (m_workerStops > m_callerStops || (!m_workerParsing && m_pending.empty())) return false;
    Await(m_callerWakes, spinUntil);
  }
}

bool CHalvedMpeg2Decoder::WorkerRestsInStep() {
  for (;;) {
    const bool atStop = m_workerWaitsAtStop && m_released < m_workerStops;
    if (atStop) return m_workerStops == m_callerStops + (m_workerAhead ? 1 : 0);
    if (!m_workerParsing && m_pending.empty()) return m_workerStops == m_callerStops;
    m_callerWakes.Sleep(m_lock);
  }
}

bool CHalvedMpeg2Decoder::WaitForWorkerBelow(size_t bytes) {
  while (m_queuedBytes >= bytes) {
    if (m_workerWaitsAtStop && m_released < m_workerStops) return false;
    m_callerWakes.Sleep(m_lock);
  }
  return true;
}

void CHalvedMpeg2Decoder::StopWorker() {
  m_dropQueue = true;
  m_workerWakes.Wake();
  while (m_workerParsing) m_callerWakes.Sleep(m_lock);
  m_dropQueue = false;
  // The worker's frame is the caller's again before anything more is decoded into either.
  WaitForJoin();
  m_pending.clear();
  m_queuedBytes = 0;
}

void CHalvedMpeg2Decoder::GiveUpHalving() {
  {
    CAutoLock lock(m_lock);
    StopWorker();
  }
  m_halved = false;
  m_holdingWorker = false;
  m_workerAhead = false;
  m_frameDecoding = -1;
  mpeg2_slice_region(m_upper.get(), kFirstSliceCode, kEndOfSliceCodes);
}

void CHalvedMpeg2Decoder::RunWorker() {
  CAutoLock lock(m_lock);
  while (WorkerStep()) {
  }
}

bool CHalvedMpeg2Decoder::WorkerStep() {
  const int64_t spinUntil = SpinUntil();
  while (m_pending.empty() && !m_quit) {
    if (m_join.frame >= 0) {
      TakeJoin();
    } else {
      Await(m_workerWakes, spinUntil);
    }
  }
  if (m_quit) return false;
  std::vector<uint8_t> range;
  range.swap(m_pending);
  m_workerParsing = true;
  mpeg2dec_t* lower = m_lower.get();
  mpeg2_buffer(lower, range.data(), range.data() + range.size());
  for (;;) {
    m_lock.Unlock();
    const mpeg2_state_t state = mpeg2_parse(lower);
    m_lock.Lock();
    if (state == STATE_BUFFER || m_dropQueue || m_quit) break;
    if (!IsStop(state)) continue;
    // libmpeg2 writes frames only between a picture's stop and the stop after its slices: a join
    // may wait past the headers in between. Where the caller meets the worker at any other stop,
    // the join is done: the caller may show that frame there, or give the frames anew.
    const bool slicesNext = state == STATE_PICTURE || state == STATE_PICTURE_2ND;
    if (!slicesNext && m_join.frame >= 0) TakeJoin();
    ++m_workerStops;
    m_workerState = state;
    m_workerWaitsAtStop = true;
    m_callerWakes.Wake();
    const int64_t releaseSpinUntil = SpinUntil();
    while (m_released < m_workerStops && !m_dropQueue && !m_quit) {
      // While the caller shows a picture; at a picture's end the worker reads on first.
      if (m_join.frame >= 0 && state != STATE_SLICE) {
        TakeJoin();
      } else {
        Await(m_workerWakes, releaseSpinUntil);
      }
    }
    m_workerWaitsAtStop = false;
    if (m_dropQueue || m_quit) break;
    if (slicesNext && m_join.frame >= 0) TakeJoin();
  }
  m_queuedBytes -= range.size();
  range.clear();
  m_spare.swap(range);
  m_workerParsing = false;
  m_callerWakes.Wake();
  return !m_quit;
}

void CHalvedMpeg2Decoder::GiveFrameBuffers() {
  const mpeg2_sequence_t* seq = LiveInfo()->sequence;
  if (!seq) return;
  const size_t luma = size_t(seq->width) * seq->height, chroma = size_t(seq->chroma_width) * seq->chroma_height;
  if ((luma != m_lumaSize || chroma != m_chromaSize) && !AllocateFrames(luma, chroma)) {
    // libmpeg2 allocates its own then, which only the caller's decoder can use.
    if (m_halved) GiveUpHalving();
    return;
  }
  m_width = int(seq->width);
  m_height = int(seq->height);
  m_chromaWidth = int(seq->chroma_width);
  // Chroma has as many lines as luma, or half as many (4:2:0).
  m_chromaShift = seq->chroma_height == seq->height ? 0 : 1;
  for (int i = 0; i < 3; ++i) {
    // The id is the frame's number from 1, the same in both decoders.
    void* id = reinterpret_cast<void*>(intptr_t(i + 1));
    uint8_t* upper[3] = {m_frames[0][i][0].get(), m_frames[0][i][1].get(), m_frames[0][i][2].get()};
    mpeg2_set_buf(m_upper.get(), upper, id);
    if (!m_halved) continue;
    uint8_t* lower[3] = {m_frames[1][i][0].get(), m_frames[1][i][1].get(), m_frames[1][i][2].get()};
    mpeg2_set_buf(m_lower.get(), lower, id);
  }
}

bool CHalvedMpeg2Decoder::AllocateFrames(size_t luma, size_t chroma) {
  m_lumaSize = m_chromaSize = 0;
  for (auto& frames : m_frames)
    for (auto& frame : frames)
      for (Plane& plane : frame) plane.reset();
  for (int half = 0; half < (m_halved ? 2 : 1); ++half) {
    for (auto& frame : m_frames[half]) {
      for (int i = 0; i < 3; ++i) {
        const size_t size = i == 0 ? luma : chroma;
        frame[i].reset(static_cast<uint8_t*>(_aligned_malloc(size, 64)));
        if (!frame[i]) return false;
        // A slice that never came leaves what was there before: the same in either way of decoding.
        std::memset(frame[i].get(), i == 0 ? 0 : 0x80, size);
      }
    }
  }
  std::fill(m_sameFrom, m_sameFrom + 3, 0);
  m_lumaSize = luma;
  m_chromaSize = chroma;
  return true;
}

void CHalvedMpeg2Decoder::CopyLines(int from, int frame, int first, int end) {
  const int to = 1 - from;
  const size_t lumaFirst = size_t(first) * m_width, lumaBytes = size_t(end - first) * m_width;
  std::memcpy(m_frames[to][frame][0].get() + lumaFirst, m_frames[from][frame][0].get() + lumaFirst, lumaBytes);
  const size_t chromaFirst = size_t(first >> m_chromaShift) * m_chromaWidth;
  const size_t chromaBytes = size_t((end - first) >> m_chromaShift) * m_chromaWidth;
  for (int i = 1; i < 3; ++i)
    std::memcpy(m_frames[to][frame][i].get() + chromaFirst, m_frames[from][frame][i].get() + chromaFirst, chromaBytes);
}

void CHalvedMpeg2Decoder::JoinHalves() {
  // The caller shows the picture now, or only after the worker has gone on and come to a stop.
  const mpeg2_fbuf_t* shown = LiveInfo()->display_fbuf;
  const bool shownNow = shown && int(reinterpret_cast<intptr_t>(shown->id)) - 1 == m_frameDecoding;
  if (shownNow) CopyLines(1, m_frameDecoding, m_lowerFirstLine, m_height);
  // Only a picture that others refer to is needed whole in the worker's frames; a B picture's upper
  // rows go there only once a later picture in this frame gives the worker rows above its lower
  // ones (SplitRows), since a row whose slices are missing then shows what was there.
  m_sameFrom[m_frameDecoding] = m_decodingReference ? 0 : m_lowerFirstLine;
  if (m_decodingReference || !shownNow) {
    CAutoLock lock(m_lock);
    m_join = {m_frameDecoding, m_lowerFirstLine, !shownNow, m_decodingReference};
    m_workerWakes.Wake();
  }
  m_frameDecoding = -1;
}

void CHalvedMpeg2Decoder::TakeJoin() {
  const Join join = m_join;
  m_join.frame = -1;
  m_joining = true;
  m_lock.Unlock();
  if (join.upperRows) CopyLines(0, join.frame, 0, join.firstLowerLine);
  if (join.lowerRows) CopyLines(1, join.frame, join.firstLowerLine, m_height);
  m_lock.Lock();
  m_joining = false;
  m_callerWakes.Wake();
}

void CHalvedMpeg2Decoder::WaitForJoin() {
  if (m_join.frame >= 0) TakeJoin();
  const int64_t spinUntil = SpinUntil();
  while (m_joining) Await(m_callerWakes, spinUntil);
}

int64_t CHalvedMpeg2Decoder::SpinUntil() const {
  LARGE_INTEGER now;
  ::QueryPerformanceCounter(&now);
  return now.QuadPart + m_spinCounts;
}

void CHalvedMpeg2Decoder::Await(CConditionVariable& wakes, int64_t spinUntil) {
  LARGE_INTEGER now;
  ::QueryPerformanceCounter(&now);
  if (now.QuadPart >= spinUntil) {
    wakes.Sleep(m_lock);
    return;
  }
  m_lock.Unlock();
  for (int i = 0; i < kPausesALook; ++i) YieldProcessor();
  m_lock.Lock();
}

void CHalvedMpeg2Decoder::SplitRows(mpeg2_state_t state) {
  const mpeg2_info_t* info = LiveInfo();
  const mpeg2_picture_t* picture = state == STATE_PICTURE ? info->current_picture : info->current_picture_2nd;
  // A field picture's slice rows are a field's: half as many.
  const bool field = state == STATE_PICTURE_2ND || (picture && picture->nb_fields == 1);
  const int rows = int(info->sequence->height) / (field ? 32 : 16);
  const mpeg2_fbuf_t* frame = info->current_fbuf;
  m_frameDecoding = frame ? int(reinterpret_cast<intptr_t>(frame->id)) - 1 : -1;
  if (m_frameDecoding < 0 || m_frameDecoding > 2 || !m_frames[1][m_frameDecoding][0]) m_frameDecoding = -1;
  m_decodingReference = !picture || (picture->flags & PIC_MASK_CODING_TYPE) != PIC_FLAG_CODING_TYPE_B;
  // An MPEG-1 slice runs on across rows to where the next one starts, which may be within a row;
  // in a picture taller than 2800 lines a slice's start code gives its row only with the bits after
  // it, so one code stands for rows in either half. The caller takes the whole picture.
  if (!(info->sequence->flags & SEQ_FLAG_MPEG2) || info->sequence->height > kMaxLinesOfSliceCodes) {
    m_lowerFirstLine = m_height;
    mpeg2_slice_region(m_upper.get(), kFirstSliceCode, kEndOfSliceCodes);
    mpeg2_slice_region(m_lower.get(), kEndOfSliceCodes, kEndOfSliceCodes);
    return;
  }
  const int upperRows =
      std::min(std::max(1, (rows * UpperShare(picture) + kWholeShare / 2) / kWholeShare), std::max(1, rows - 1));
  const int split = kFirstSliceCode + upperRows;
  m_lowerFirstLine = std::min(upperRows * (field ? 32 : 16), m_height);
  if (m_frameDecoding >= 0 && m_sameFrom[m_frameDecoding] > m_lowerFirstLine) {
    {
      CAutoLock lock(m_lock);
      WaitForJoin();
    }
    CopyLines(0, m_frameDecoding, m_lowerFirstLine, m_sameFrom[m_frameDecoding]);
    m_sameFrom[m_frameDecoding] = m_lowerFirstLine;
  }
  mpeg2_slice_region(m_upper.get(), kFirstSliceCode, split);
  // The lower half decodes the last upper row too, which the join then takes from the upper half:
  // a damaged slice there that libmpeg2 reads on past its end writes into the first lower row as
  // it does in one decoder, where that row's own slices, if any, come after it.
  mpeg2_slice_region(m_lower.get(), split - 1, kEndOfSliceCodes);
}

int CHalvedMpeg2Decoder::UpperShare(const mpeg2_picture_t* picture) const {
  if (m_upperShare != kShareOfTheBytes) return m_upperShare;
  const int codingType = picture ? int(picture->flags & PIC_MASK_CODING_TYPE) : 0;
  const int share = m_sliceBytes.UpperShareOfTheBytes(codingType);
  return share >= 0 ? share : kWholeShare / 2;
}
