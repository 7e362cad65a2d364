// CHalvedMpeg2Decoder: libmpeg2 decoding each picture in two halves at once, the upper slice rows
// on the caller's thread and the lower ones on a worker of its own.
#pragma once

#include "classlib/critsec.h"
#include "classlib/handle.h"
#include "dshowbase/condvar.h"
#include "playback/filters/mpegvideo/libmpeg2decoder.h"
#include "playback/filters/mpegvideo/slicerowbytes.h"

#include <cstdint>
#include <memory>
#include <vector>

// Two decoders read the same bytes; each decodes only the slices of its rows (a slice starts
// afresh, so either decoder may take it) and skips the rest, into three frames of its own, which
// the two make alike after each picture (or field): the lower rows go into the caller's frame
// (by the caller when it shows the picture at once, else by the worker at the stop), the upper
// rows into the worker's, so that a row whose slices are missing later shows the same in either
// (a B picture's, to which none refers, only once a later picture in its frame needs them).
// A slice that libmpeg2 reads on past its end, as it does with a damaged one, may write rows below
// its own. The lower half therefore decodes the last upper row as well (the join takes it from the
// upper half), so that what that row writes into the lower rows lands there as in one decoder,
// before their own slices; what the upper half writes below its rows gives way to the lower
// half's. No write of one thread meets one of the other. Both stop at every state but
// STATE_BUFFER and STATE_INVALID (which come from the headers alone, so both meet the same ones in
// the same order) until the other has come to it too: a picture starts only once both halves of
// the one before are written, since its motion vectors may point anywhere in its references, and
// the caller reads a finished picture while the worker joins. The worker reads a copy of the bytes,
// so the caller may hand on its range as soon as it has parsed it. Should the two ever disagree
// about a stop, the caller's decoder takes every row from then on and the worker is left idle.
// Where the halves meet follows the stream alone, never the threads' timing: by default the row
// above which the last picture of the same coding type held kUpperBytes of its slice bytes, else
// a share of the rows fixed at Create.
// Before it returns a shown picture's STATE_SLICE, Parse reads on to the next stop (with one decoder
// too, so that a reset there leaves both ways alike) and returns that stop next; Info shows the
// picture meanwhile from a copy. When that stop starts a picture, the worker is let into its lower
// slices at once, while the caller shows the last one: it writes only frames of its own, and the
// picture shown is in the caller's, whose rows are joined only after both halves of the next.
//
// Used as a libmpeg2 decoder: Buffer, Parse and Info as mpeg2_buffer, mpeg2_parse and mpeg2_info.
class CHalvedMpeg2Decoder {
public:
  // The whole of a picture's slice rows, in the units of the upper half's share.
  static const int kWholeShare = CSliceRowBytes::kWholeShare;
  // The upper half's share: where the last picture of the kind held kUpperBytes of its slice bytes.
  static const int kShareOfTheBytes = -1;
  // Of a picture's slice bytes, in kWholeShare, those the upper half takes by default: less than
  // half, since the caller also shows each picture while the worker goes on with the next.
  static const int kUpperBytes = kWholeShare * 35 / 100;
  // A decoder on the caller's thread alone when `halves` is 1 (or no worker could start); null
  // when out of memory. The upper half takes `upperShare` of each picture's slice rows (at least
  // one, and one less than all); half of them until a picture of the kind has gone by.
  static std::unique_ptr<CHalvedMpeg2Decoder> Create(int halves, int upperShare = kShareOfTheBytes);
  ~CHalvedMpeg2Decoder();
  CHalvedMpeg2Decoder(const CHalvedMpeg2Decoder&) = delete;
  CHalvedMpeg2Decoder& operator=(const CHalvedMpeg2Decoder&) = delete;

  // The same pointer throughout; what it shows changes with Parse and Reset.
  const mpeg2_info_t* Info() const { return &m_info; }
  // After Parse gave STATE_BUFFER, or after a Reset. The range stays the caller's: it must stay
  // as it is until Parse gives STATE_BUFFER again.
  void Buffer(const uint8_t* start, const uint8_t* end);
  mpeg2_state_t Parse();
  void TagPicture(uint32_t tag) { mpeg2_tag_picture(m_upper.get(), tag, 0); }
  // mpeg2_reset of both: `full` forgets the sequence too.
  void Reset(bool full);
  bool Halved() const { return m_halved; }
  // Waits until the worker rests (out of bytes, or at a stop it may not pass yet), so that what it
  // may do while the caller holds a stop is done: for a test, the time a filter's delivery gives.
  void WaitForWorkerToRest();

private:
  struct AlignedFree {
    void operator()(uint8_t* p) const;
  };
  using Plane = std::unique_ptr<uint8_t, AlignedFree>;

  // Deep copies of what a shown picture's info points at, kept while Parse has read on.
  struct ShownInfo {
    mpeg2_sequence_t sequence;
    mpeg2_gop_t gop;
    mpeg2_picture_t pictures[4];
    mpeg2_fbuf_t fbufs[3];
  };

  CHalvedMpeg2Decoder() = default;
  const mpeg2_info_t* LiveInfo() const { return mpeg2_info(m_upper.get()); }
  // Parse's work up to the next state, the worker met at a stop; `early` lets the worker into the
  // slices of a picture that starts at that stop before the caller goes on.
  mpeg2_state_t ParseOn(bool early);
  // Info, from now on a copy of the picture shown at this stop.
  void KeepShownInfo();
  void RunWorker();
  // The worker's parse of the bytes it was given, to their end; false when it is to end.
  bool WorkerStep();
  // Waits (the lock held) until the worker has come to the caller's latest stop; false when it
  // went past it or stopped elsewhere.
  bool WaitForWorkerAtStop(mpeg2_state_t state);
  // Waits (the lock held) until the worker has less than `bytes` left to parse; false when it
  // waits at a stop the caller has not come to.
  bool WaitForWorkerBelow(size_t bytes);
  // Waits (the lock held) until the worker rests; true when it rests where the caller stands: at
  // the caller's latest stop, or past it within the slices it was let into early.
  bool WorkerRestsInStep();
  // Lets the worker past the stop the caller returned last.
  void ReleaseWorker();
  // The worker drops what it holds and waits (the lock held).
  void StopWorker();
  void GiveUpHalving();
  // At the start of a sequence: each decoder's three frame buffers.
  void GiveFrameBuffers();
  // Three frames of these plane sizes for each decoder, blank; false (and none) when out of memory.
  bool AllocateFrames(size_t luma, size_t chroma);
  // Copies lines [first, end) of frame `frame` (and the chroma lines beside them) from the frames
  // of one decoder (0 the caller's, 1 the worker's) to the other's.
  void CopyLines(int from, int frame, int first, int end);
  // At the first stop after a picture's (or field's) slices: the lower rows into the caller's
  // frame now when the caller shows the picture at this stop, else by the worker; the upper rows
  // of a picture others refer to into the worker's frame by the worker.
  void JoinHalves();
  // The worker's part of JoinHalves (the lock held, let go while it copies), by the worker while the
  // caller shows a picture (which is not the one joined, or one whose rows the join only reads), or
  // by the caller when it needs the join done first.
  void TakeJoin();
  // Waits (the lock held) until the join posted is done, doing it when nobody has taken it.
  void WaitForJoin();
  // Where a wait that starts now stops spinning, in performance counts.
  int64_t SpinUntil() const;
  // One turn of a wait (the lock held): until `spinUntil` a pause with the lock let go, then a sleep
  // until `wakes` is woken; either may come back with nothing changed.
  void Await(CConditionVariable& wakes, int64_t spinUntil);
  // At the start of a picture or of its second field: which slice rows each decoder takes.
  void SplitRows(mpeg2_state_t state);
  // The upper half's share of the rows of a picture of this coding type.
  int UpperShare(const mpeg2_picture_t* picture) const;

  Mpeg2DecoderPtr m_upper, m_lower;
  bool m_halved = false;
  CHandle m_worker;
  int64_t m_spinCounts = 0;  // of the performance counter, that a wait at a meeting point spins

  // The caller's side alone.
  uint32_t m_callerStops = 0;
  bool m_holdingWorker = false;  // the worker waits at the caller's latest stop
  bool m_sequenceStarted = false;  // the caller returned STATE_SEQUENCE last
  mpeg2_info_t m_info = {};        // what Info shows
  ShownInfo m_shown = {};
  bool m_readOn = false;            // Parse read on past a shown picture to m_readOnState
  mpeg2_state_t m_readOnState = STATE_BUFFER;
  bool m_workerAhead = false;  // let into the slices of the picture at the caller's latest stop
  bool m_slicesNext = false;   // the caller's latest stop starts a picture or field
  int m_upperShare = kShareOfTheBytes;  // of each picture's slice rows, in kWholeShare
  CSliceRowBytes m_sliceBytes{kUpperBytes};  // of the bytes given to Buffer
  Plane m_frames[2][3][3];  // by decoder, frame and plane
  size_t m_lumaSize = 0, m_chromaSize = 0;
  // The frames' sizes in lines and bytes a line, set while the worker waits at a sequence.
  int m_width = 0, m_height = 0, m_chromaWidth = 0, m_chromaShift = 1;
  // The picture being decoded: its frame (0-2, -1 for none), the first line of the lower half,
  // whether other pictures refer to it.
  int m_frameDecoding = -1, m_lowerFirstLine = 0;
  bool m_decodingReference = true;
  // By frame: the line from which the worker's frame is the caller's (the upper rows of a B
  // picture stay behind).
  int m_sameFrom[3] = {};

  // Shared, under m_lock.
  CCritSec m_lock;
  CConditionVariable m_callerWakes, m_workerWakes;
  std::vector<uint8_t> m_pending;  // bytes the worker has yet to take
  std::vector<uint8_t> m_spare;    // the last bytes it parsed, kept for their memory
  size_t m_queuedBytes = 0;        // bytes it has yet to parse, taken or not
  bool m_workerParsing = false;    // the worker has bytes in hand
  uint32_t m_workerStops = 0;    // the stops the worker came to
  mpeg2_state_t m_workerState = STATE_BUFFER;  // the last of them
  uint32_t m_released = 0;       // the stops the worker may go past
  bool m_workerWaitsAtStop = false;
  bool m_dropQueue = false;
  // What the worker copies of a picture at the stop after it: its frame (-1 for nothing), where its
  // lower rows begin, whether the lower rows go into the caller's frame and the upper ones into the
  // worker's.
  struct Join {
    int frame, firstLowerLine;
    bool lowerRows, upperRows;
  } m_join = {-1, 0, false, false};
  bool m_joining = false;  // a join is being copied
  bool m_quit = false;
};
