// Locks. The filter lock serialises state changes and seeks (see the splitter base). The index lock
// guards the streams' indexes and the duration, which the demultiplexing thread publishes once
// after a scan of a file without an index while the graph's thread reads them for key frames,
// frame numbers and the duration; it is held over no other lock and no call out.
#include "playback/filters/avi/avisplitter.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "dshowbase/dshowutil.h"
#include "playback/filters/support/bytereader.h"
#include "playback/filters/support/mediatypebuilders.h"

namespace {

// Chunk ids are compared as DWORDs just as they are read from the file, so the first character
// sits in the lowest byte.
constexpr DWORD kRiff = MakeFourCC("RIFF");
constexpr DWORD kList = MakeFourCC("LIST");

// The lists whose contents hold data chunks.
bool IsDataList(DWORD type) {
  // The scan and the delivery step into these lists alone. "AVI " and "AVIX" are the types of the
  // outer RIFF parts: without them the walk would jump over a whole part and never meet the "movi"
  // list inside. Header and INFO lists are skipped as one block.
  return type == MakeFourCC("AVI ") || type == MakeFourCC("rec ") || type == MakeFourCC("AVIX") ||
         type == MakeFourCC("movi");
}

// RIFF bodies are padded to an even length and the size field leaves out both the pad byte and the
// 8-byte header: a chunk at 100 with size 5 is followed by one at 100 + 5 + 1 + 8 = 114. The sum
// is made in 64 bits, so a size near 4 GB does not wrap.
UINT64 NextChunk(UINT64 start, DWORD size) { return start + size + (size & 1) + 8; }

// A format block padded with zeros to at least `minimum` bytes.
std::vector<BYTE> PaddedFormat(const std::vector<BYTE>& strf, size_t minimum) {
  std::vector<BYTE> format(std::max(strf.size(), minimum), 0);
  std::copy(strf.begin(), strf.end(), format.begin());
  return format;
}

// Builds the one type that a stream's pin offers. With bKnown false the type is unfinished and the
// caller makes no pin for the stream.
CMediaType StreamMediaType(const CAviFile::strm_t& s, UINT64 fileLength, bool& bKnown) {
  CMediaType mt;
  bKnown = true;
  UINT64 sampleSize = 0x100000;
  const DWORD type = s.m_strh.fccType;
  std::vector<BYTE> format;
  if (type == MakeFourCC("vids")) {
    mt.majortype = MEDIATYPE_Video;
    // The bitmap header is read by every filter downstream: a short "strf" is padded to hold one.
    const REFERENCE_TIME avgTimePerFrame =
        s.m_strh.dwRate != 0
            ? static_cast<REFERENCE_TIME>(static_cast<UINT64>(s.m_strh.dwScale) * 10000000 / s.m_strh.dwRate)
            : 0;
    // The frame time is cut, not rounded: scale 1001 and rate 30000 give 333666 units. The product
    // is made in 64 bits because scale times 10,000,000 soon leaves 32.
    const VIDEOINFOHEADER* vih = SetVideoInfoFormat(mt, s.m_strf.data(), s.m_strf.size(), avgTimePerFrame);
    if (!vih) {
      bKnown = false;
      return mt;
    }
    const BITMAPINFOHEADER& bih = vih->bmiHeader;
    if (bih.biCompression == BI_RGB || bih.biCompression == BI_BITFIELDS) {
      mt.subtype = bih.biBitCount == 16   ? MEDIASUBTYPE_RGB565
                   : bih.biBitCount == 24 ? MEDIASUBTYPE_RGB24
                   : bih.biBitCount == 32 ? MEDIASUBTYPE_RGB32
                                          : GUID_NULL;
    } else {
      mt.subtype = FourCCGuid(bih.biCompression);
    }
    // A negative height marks a top-down bitmap, so only the magnitude counts for the size. Four
    // bytes per pixel cover the deepest RGB format handled here: 1920 x 1080 gives 8,294,400
    // bytes.
    const UINT64 width = static_cast<UINT32>(std::abs(bih.biWidth));
    const UINT64 height = static_cast<UINT32>(std::abs(bih.biHeight));
    sampleSize = width * height * 4;
  } else if (type == MakeFourCC("auds")) {
    mt.majortype = MEDIATYPE_Audio;
    WAVEFORMATEX* wfe = SetWaveFormat(mt, s.m_strf.data(), s.m_strf.size());
    if (!wfe) {
      bKnown = false;
      return mt;
    }
    mt.subtype = FourCCGuid(wfe->wFormatTag);
    // For PCM the block size follows from the other fields, 2 channels of 16 bits making 4 bytes,
    // so the file's own value is replaced in the offered type. The stream's m_strf, from which
    // chunk times are computed, is left as it was.
    if (wfe->wFormatTag == WAVE_FORMAT_PCM) wfe->nBlockAlign = static_cast<WORD>(wfe->nChannels * wfe->wBitsPerSample / 8);
    // Room for one second at four bytes per sample and channel: stereo at 48000 Hz gives 384,000
    // bytes.
    sampleSize = static_cast<UINT64>(wfe->nChannels) * wfe->nSamplesPerSec * 4;
  } else if (type == MakeFourCC("mids") || type == MakeFourCC("txts")) {
    // The DirectShow major types for MIDI, text and interleaved DV are GUIDs made from these same
    // stream codes, so no table is needed.
    mt.majortype = FourCCGuid(type);
    mt.subtype = GUID_NULL;
    mt.formattype = FORMAT_None;
  } else if (type == MakeFourCC("iavs")) {
    mt.majortype = FourCCGuid(type);
    mt.subtype = FourCCGuid(s.m_strh.fccHandler);
    mt.formattype = FORMAT_DvInfo;
    // DVINFO is eight DWORDs, 32 bytes: a shorter "strf" must not leave readers of the format past
    // its end.
    format = PaddedFormat(s.m_strf, 32);
  } else {
    bKnown = false;
    return mt;
  }
  // Only the interleaved branch fills `format`; video and audio have set theirs through the
  // helpers above, and MIDI and text have none.
  if (!format.empty()) mt.SetFormat(format.data(), static_cast<ULONG>(format.size()));
  // A size suggested by the header replaces the estimate, with half as much again for chunks that
  // exceed it: 65536 becomes 98304.
  if (s.m_strh.dwSuggestedBufferSize != 0) sampleSize = static_cast<UINT64>(s.m_strh.dwSuggestedBufferSize) * 3 / 2;
  // No sample is larger than the file; a hostile header must not size the buffers beyond it.
  sampleSize = std::min<UINT64>(sampleSize, std::max<UINT64>(fileLength, 1));
  // Allocator buffer sizes are signed 32-bit values, hence the second limit.
  mt.SetSampleSize(static_cast<ULONG>(std::min<UINT64>(sampleSize, std::numeric_limits<LONG>::max())));
  return mt;
}

// The fallback for a stream without a name of its own; a type not listed here gets no pin, so its
// empty label is never shown.
CString PinLabelOf(DWORD type) {
  if (type == MakeFourCC("vids")) return "Video";
  if (type == MakeFourCC("auds")) return "Audio";
  if (type == MakeFourCC("mids")) return "Midi";
  if (type == MakeFourCC("txts")) return "Text";
  if (type == MakeFourCC("iavs")) return "Interleaved";
  return CString();
}

}  // namespace

// --- output pin ---

HRESULT CAviSplitterOutputPin::CheckConnect(IPin* pPin) {
  static const GUID vmr = GuidFromText("{B87BEB7B-8D29-423F-AE4D-6582C10175AC}");
  static const GUID overlayMixer = GuidFromText("{CD8743A1-3736-11D0-9E69-00C04FD7C15B}");
  // One Indeo type among those offered is enough to refuse the two renderers; with any other type,
  // or any other peer, the base class decides.
  for (const CMediaType& mt : OfferedTypes()) {
    if (mt.majortype == MEDIATYPE_Video &&
        (mt.subtype == FourCCGuid(MakeFourCC("IV32")) || mt.subtype == FourCCGuid(MakeFourCC("IV31")) ||
         mt.subtype == FourCCGuid(MakeFourCC("IF09")))) {
      // The class id belongs to the filter that owns the peer pin, as a pin has none itself.
      CLSID peer = FilterClassId(PinOwnerFilter(pPin));
      if (peer == vmr || peer == overlayMixer) return E_FAIL;
    }
  }
  return CBaseOutputPin::CheckConnect(pPin);
}

// --- filter ---

CAviSplitterFilter::CAviSplitterFilter(LPUNKNOWN pUnk, HRESULT* phr)
    : CAviSplitterFilter(pUnk, phr, CLSID_OwnAviSplitter) {}

// The other constructors end here, so that the source filter can pass its own class id to the same
// base.
CAviSplitterFilter::CAviSplitterFilter(LPUNKNOWN pUnk, HRESULT* phr, const CLSID& clsid)
    : CBaseSplitterFilter(TEXT("CAviSplitterFilter"), pUnk, phr, clsid) {}

CAviSourceFilter::CAviSourceFilter(LPUNKNOWN pUnk, HRESULT* phr)
    : CAviSplitterFilter(pUnk, phr, CLSID_AviSource) {
  // The base part is complete by now, its input pin included. A source opens its file itself and
  // has nothing to connect upstream.
  DeleteInputPin();
}

STDMETHODIMP CAviSplitterFilter::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  // The cast picks the IPropertyBag part of the object: with several interface bases, a pointer to
  // another part would carry the wrong method table.
  if (riid == IID_IPropertyBag) return GetInterface(static_cast<IPropertyBag*>(this), ppv);
  return CBaseSplitterFilter::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CAviSplitterFilter::CreateStreamPins(IAsyncReader* pAsyncReader) {
  if (!pAsyncReader) return E_POINTER;
  CAutoLock lock(this);
  if (HasOutputPins()) return VFW_E_ALREADY_CONNECTED;
  // The old file goes before the new one is opened. When opening fails, m_pFile therefore stays
  // null, which the seeking, key frame and property methods test for.
  m_pFile = KeepFile<CAviFile>(nullptr);
  RemoveOutputPins();
  m_tFrame.clear();
  m_tSize.clear();
  m_tStartPos.clear();

  HRESULT hr = S_OK;
  // The constructor parses the headers and builds the index, and reports through hr. The nothrow
  // form turns a failed allocation of the object into a null pointer, which has to be tested
  // before hr means anything.
  std::unique_ptr<CAviFile> pFile(new (std::nothrow) CAviFile(pAsyncReader, hr));
  if (!pFile) return E_OUTOFMEMORY;
  if (FAILED(hr)) return hr;
  m_pFile = KeepFile(std::move(pFile));
  m_rtNewStart = 0;
  // The duration comes from the index, or from the main header when the index yields none.
  // PublishIndex may correct it later, once a file without an index has been scanned.
  m_rtNewStop = m_rtStop = m_rtDuration = m_pFile->GetTotalTime();

  // A pin's number is its stream's place in m_strms, the same number that data chunks carry and
  // packets use as TrackNumber. Streams that get no pin leave a gap; renumbering the pins would
  // send packets to the wrong one.
  for (size_t n = 0; n < m_pFile->m_strms.size(); ++n) {
    const CAviFile::strm_t& s = *m_pFile->m_strms[n];
    const CString label = PinLabelOf(s.m_strh.fccType);
    bool bKnown = false;
    CMediaType mt = StreamMediaType(s, m_pFile->GetLength(), bKnown);
    if (!bKnown) continue;
    CString name;
    // The number keeps names apart when two streams share a label: "Audio 1" and "Audio 2".
    name.Format("%s %d", static_cast<LPCSTR>(s.m_strn.IsEmpty() ? label : s.m_strn), static_cast<int>(n));
    HRESULT hrPin = S_OK;
    auto pin = std::make_unique<CAviSplitterOutputPin>(std::vector<CMediaType>{mt}, CStringW(name), this, this, &hrPin);
    if (FAILED(hrPin)) continue;
    AddOutputPin(static_cast<DWORD>(n), std::move(pin));
  }

  // These four tags are also published as media content; the other INFO tags can be reached only
  // through the property bag's Read.
  static const std::pair<DWORD, Field> content[] = {
      {MakeFourCC("INAM"), Title}, {MakeFourCC("IART"), AuthorName}, {MakeFourCC("ICOP"), Copyright},
      {MakeFourCC("ISBJ"), Description}};
  for (const auto& c : content) {
    auto found = m_pFile->m_info.find(c.first);
    if (found != m_pFile->m_info.end()) SetMediaContent(CStringW(found->second), c.second);
  }

  // CAviFile::Init sets dwStreams to the size of m_strms, so the three arrays have a slot for each
  // stream, with or without a pin, and can be indexed by track.
  const size_t count = m_pFile->m_avih.dwStreams;
  m_tFrame.assign(count, 0);
  m_tSize.assign(count, 0);
  m_tStartPos.assign(count, 0);
  return HasOutputPins() ? S_OK : E_FAIL;
}

// Frame numbers, key frames and the duration in frames all refer to this stream. The pointer
// belongs to m_pFile, and a caller that reads the chunk list through it holds the index lock.
const CAviFile::strm_t* CAviSplitterFilter::FirstVideoStream() const {
  if (!m_pFile) return nullptr;
  for (const auto& s : m_pFile->m_strms) {
    if (s->IsVideo()) return s.get();
  }
  return nullptr;
}

// Two decimal digits name the stream and two letters the kind of data: "01wb" reads as 0x62773130,
// giving track 1 and suffix 0x6277. Index chunks such as "ix00" fail on the first character. The
// track is meaningful only when the result is true, since it is written before the suffix and the
// range are tested.
bool CAviSplitterFilter::IsDataChunk(DWORD id, DWORD& track) const {
  const char c0 = static_cast<char>(id), c1 = static_cast<char>(id >> 8);
  if (c0 < '0' || c0 > '9' || c1 < '0' || c1 > '9') return false;
  track = static_cast<DWORD>((c0 - '0') * 10 + (c1 - '0'));
  const DWORD suffix = id >> 16;
  const bool bDataSuffix = suffix == ('d' | 'b' << 8) || suffix == ('d' | 'c' << 8) || suffix == ('w' | 'b' << 8) ||
                           suffix == ('i' | 'v' << 8) || suffix == ('_' | '_' << 8);
  return bDataSuffix && track < m_pFile->m_strms.size();
}

// --- demultiplexing ---

// A file with an index of any stream keeps it (a stream without chunks is an unused one); a file
// with none is scanned once, and the index found is published whole.
bool CAviSplitterFilter::PrepareDemux() {
  if (!m_pFile) return false;
  const auto& strms = m_pFile->m_strms;
  if (std::any_of(strms.begin(), strms.end(), [](const auto& s) { return !s->m_cs.empty(); })) return true;

  // An abort left over from before would end the scan at its first loop test.
  ClearAbort();
  SetOpenProgress(0);
  std::fill(m_tSize.begin(), m_tSize.end(), 0);
  m_pFile->Seek(0);
  // The scan fills lists of its own, so other threads can go on reading the streams' indexes
  // without waiting for a pass over the whole file.
  ScannedIndex scanned;
  scanned.chunks.resize(strms.size());
  scanned.totals.resize(strms.size());
  ScanForIndex(m_pFile->GetLength(), scanned);
  // An aborted scan publishes nothing: the chunk lists stay empty and the next call scans afresh.
  // A scan that stopped at a damaged chunk is not aborted, and what it found up to there is used.
  if (!CheckAbort()) PublishIndex(scanned);
  ClearAbort();
  SetOpenProgress(100);
  return true;
}

void CAviSplitterFilter::PublishIndex(ScannedIndex& scanned) {
  {
    // Swapping the lists takes no copying, so the lock is held only briefly, and lists and totals
    // change together for any reader.
    CAutoLock lock(&m_csIndex);
    for (size_t n = 0; n < m_pFile->m_strms.size(); ++n) {
      m_pFile->m_strms[n]->m_cs.swap(scanned.chunks[n]);
      m_pFile->m_strms[n]->m_totalsize = scanned.totals[n];
    }
    // The data tells the duration better than a header, which an unfinished recording leaves short.
    if (scanned.duration > 0) m_rtDuration = scanned.duration;
  }
  // Called after the inner block has released the index lock.
  RaiseStopWithDuration(scanned.duration);
}

void CAviSplitterFilter::ScanForIndex(UINT64 end, ScannedIndex& scanned) {
  // Iterative over the nest of lists, bounded like the parser's.
  std::vector<UINT64> ends{end};
  CAviFile& file = *m_pFile;
  const UINT64 length = std::max<UINT64>(file.GetLength(), 1);
  while (!ends.empty() && !CheckAbort()) {
    // The stack holds the end of the file and of each open list, innermost last. Reaching an end
    // closes that list; when the file's own end is popped, the loop is over.
    if (file.GetPos() >= ends.back()) {
      ends.pop_back();
      continue;
    }
    const UINT64 start = file.GetPos();
    DWORD id = 0, size = 0;
    if (FAILED(file.Read(id)) || id == 0 || FAILED(file.Read(size))) return;
    const UINT64 next = NextChunk(start, size);
    bool bEnter = false;
    if (id == kRiff || id == kList) {
      DWORD type = 0;
      if (FAILED(file.Read(type))) return;
      // The bottom entry is the end of the file, so a size of up to 16 allows 16 nested lists. A
      // deeper one is skipped whole instead of being entered.
      bEnter = IsDataList(type) && ends.size() <= CAviFile::kMaxListDepth;
    } else {
      DWORD track;
      if (IsDataChunk(id, track)) {
        const CAviFile::strm_t& s = *file.m_strms[track];
        std::vector<CAviFile::strm_t::chunk>& chunks = scanned.chunks[track];
        UINT64& total = scanned.totals[track];
        // No index means no key frame flags: each chunk with data counts as a key frame, an empty
        // one does not. The total stored is that of the bytes before the chunk. Audio chunks of 10
        // and 8 bytes with block alignment 4 are stored with totals 0 and 12, and leave 20 as the
        // stream's total.
        chunks.push_back(CAviFile::strm_t::chunk::Make(size != 0, total, start));
        total += s.AlignedChunkSize(size);
        // The new chunk is already counted, so this is the time at its end: 250 chunks at 25 per
        // second give 100,000,000 units, 10 seconds. The longest stream decides.
        scanned.duration = std::max(scanned.duration, s.TimeOfChunk(static_cast<INT64>(chunks.size()), total));
      }
    }
    if (bEnter) {
      // The position is just past the list's type, at its first child, and must stay there;
      // everything else is left by seeking to the next chunk.
      ends.push_back(next);
    } else {
      file.Seek(next);
    }
    // The last chunk's stated size can point past the end of the file, hence the limit to 100
    // percent; `length` is at least 1, so an unknown length cannot divide by zero.
    SetOpenProgress(static_cast<LONGLONG>(std::min<UINT64>(file.GetPos(), length) * 100 / length));
    DWORD cmd;
    if (CheckRequest(&cmd)) {
      // CheckRequest only looks at a command, GetRequest takes it. The seek is answered at once,
      // because its sender waits for the reply and would otherwise be held until the scan ends.
      if (cmd == CMD_SEEK) {
        GetRequest();
        Reply(S_OK);
      } else {
        AbortOperation();  // the exit stays pending for the thread's loop
      }
    }
  }
}

void CAviSplitterFilter::SeekDemux(REFERENCE_TIME rt) {
  // Per track: the number of the next chunk, the bytes before it, and the file position below
  // which chunks are read but not sent. Zeros are right for a start at the beginning of the file.
  std::fill(m_tFrame.begin(), m_tFrame.end(), 0);
  std::fill(m_tSize.begin(), m_tSize.end(), 0);
  std::fill(m_tStartPos.begin(), m_tStartPos.end(), 0);
  m_pFile->Seek(0);
  if (rt <= 0) return;

  const auto& strms = m_pFile->m_strms;
  const size_t count = std::min(strms.size(), m_tStartPos.size());
  UINT64 minPos = std::numeric_limits<UINT64>::max();
  for (size_t i = 0; i < count; ++i) {
    const CAviFile::strm_t& s = *strms[i];
    // Each stream starts at its own last key frame at or before the time. One file position serves
    // all of them, so reading starts at the lowest of these.
    int k = s.KeyChunkAtTime(rt);
    // A stream that ends before the time delivers nothing, rather than everything as preroll.
    if (k < 0 && !s.m_cs.empty()) {
      m_tStartPos[i] = std::numeric_limits<UINT64>::max();
      m_tFrame[i] = static_cast<DWORD>(s.m_cs.size());
      continue;
    }
    m_tStartPos[i] = k >= 0 ? s.m_cs[k].m_filepos : 0;
    // A single text chunk is sent by DeliverSingleTextChunks wherever it lies; counting it here
    // would drag the start back for nothing.
    if (!s.IsSingleTextChunk()) minPos = std::min(minPos, m_tStartPos[i]);
  }
  // No stream has anything left to send: starting at the end of the file makes DeliverChunks
  // finish at once.
  if (minPos == std::numeric_limits<UINT64>::max()) minPos = m_pFile->GetLength();
  // This lands on a chunk header in the middle of a list. DeliverChunks needs no list ends for
  // that, as it walks from header to header up to the end of the file.
  m_pFile->Seek(minPos);

  for (size_t i = 0; i < count; ++i) {
    const auto& cs = strms[i]->m_cs;
    if (m_tStartPos[i] == std::numeric_limits<UINT64>::max()) continue;
    // The counters must match the shared start, not the stream's own. With video starting at 5000
    // and audio at 8000, reading begins at 5000: audio chunks between the two are counted from
    // there and dropped by DeliverChunk.
    auto found = std::find_if(cs.begin(), cs.end(), [&](const auto& c) { return c.m_filepos >= minPos; });
    if (found != cs.end()) {
      m_tFrame[i] = static_cast<DWORD>(found - cs.begin());
      m_tSize[i] = found->Total();
    }
  }
}

HRESULT CAviSplitterFilter::RunDemux() {
  // Sending the text chunks moves the file position that SeekDemux has set, so it is kept and
  // restored. Their result is not looked at: an unreadable subtitle does not stop sound and
  // picture.
  const UINT64 pos = m_pFile->GetPos();
  DeliverSingleTextChunks();
  m_pFile->Seek(pos);
  return DeliverChunks(m_pFile->GetLength());
}

// A subtitle stream of one chunk is shown from the start of every segment.
HRESULT CAviSplitterFilter::DeliverSingleTextChunks() {
  CAviFile& file = *m_pFile;
  for (size_t n = 0; n < file.m_strms.size(); ++n) {
    const CAviFile::strm_t& s = *file.m_strms[n];
    if (!s.IsSingleTextChunk()) continue;
    DWORD pending;
    // The command is left pending, for DeliverChunks to see as well and the thread's loop to take.
    if (CheckRequest(&pending)) return S_FALSE;
    file.Seek(s.m_cs[0].m_filepos);
    DWORD id = 0, size = 0, track = 0;
    // The position comes from the index, which may point anywhere: the chunk found there must be a
    // data chunk of this very stream.
    if (FAILED(file.Read(id)) || !IsDataChunk(id, track) || track != n || FAILED(file.Read(size))) return E_FAIL;
    // Tested before the packet is sized. Comparing with what remains of the file, rather than
    // adding size to the position, leaves no sum that could overflow.
    if (!(file.GetPos() <= file.GetLength() && size <= file.GetLength() - file.GetPos())) return E_FAIL;
    auto p = std::make_unique<Packet>();
    p->TrackNumber = static_cast<DWORD>(n);
    p->bSyncPoint = TRUE;
    p->rtStart = m_rtStart;
    p->rtStop = m_rtStart + 1;
    p->pData.resize(size);
    if (size && FAILED(file.ByteRead(p->pData.data(), static_cast<LONG>(size)))) return E_FAIL;
    EmitPacket(std::move(p));
  }
  return S_OK;
}

HRESULT CAviSplitterFilter::DeliverChunks(UINT64 end) {
  CAviFile& file = *m_pFile;
  std::vector<UINT64> ends{end};
  HRESULT hr = S_OK;
  DWORD pending;
  // A pending command ends the loop with hr still a success, so an interrupted run is not taken
  // for a read error.
  while (!ends.empty() && SUCCEEDED(hr) && !CheckRequest(&pending)) {
    if (file.GetPos() >= ends.back()) {
      ends.pop_back();
      continue;
    }
    const UINT64 start = file.GetPos();
    DWORD id = 0, size = 0;
    if (FAILED(file.Read(id)) || id == 0 || FAILED(file.Read(size))) return E_FAIL;
    const UINT64 next = NextChunk(start, size);
    if (id == kRiff || id == kList) {
      DWORD type = 0;
      if (FAILED(file.Read(type))) return E_FAIL;
      if (IsDataList(type) && ends.size() <= CAviFile::kMaxListDepth) {
        ends.push_back(next);
        continue;
      }
    } else {
      DWORD track;
      if (IsDataChunk(id, track) && !file.m_strms[track]->IsSingleTextChunk()) {
        HRESULT hrEmit = S_OK;
        hr = DeliverChunk(track, start, size, hrEmit);
        // Two results are kept apart: the return value tells of reading the chunk, hrEmit of
        // passing the packet on. Either failure ends the loop.
        if (SUCCEEDED(hr)) hr = hrEmit;
      }
    }
    // Needed after DeliverChunk too, which leaves the body unread for a chunk before the stream's
    // start and never reads the pad byte.
    file.Seek(next);
  }
  return hr;
}

HRESULT CAviSplitterFilter::DeliverChunk(DWORD track, UINT64 chunkStart, DWORD size, HRESULT& hrEmit) {
  CAviFile& file = *m_pFile;
  const CAviFile::strm_t& s = *file.m_strms[track];
  const auto& cs = s.m_cs;
  DWORD& frame = m_tFrame[track];
  // Normally the counter already names this chunk. After a gap it is set again from the index: if
  // 10 is expected and the position is that of entry 13, the number becomes 13 and the byte total
  // that entry's. A chunk the index does not list keeps the running count.
  if (frame >= cs.size() || cs[frame].m_filepos != chunkStart) {
    // Indexes list chunks in file order: the entry, when there is one, is the first at or past
    // this position.
    auto found = std::lower_bound(cs.begin() + std::min<size_t>(frame, cs.size()), cs.end(), chunkStart,
                                  [](const CAviFile::strm_t::chunk& c, UINT64 pos) { return c.m_filepos < pos; });
    if (found != cs.end() && found->m_filepos == chunkStart) {
      frame = static_cast<DWORD>(found - cs.begin());
      m_tSize[track] = found->Total();
    }
  }
  auto p = std::make_unique<Packet>();
  p->TrackNumber = track;
  // A chunk past the end of the index has no flag and is taken as a key frame.
  p->bSyncPoint = frame < cs.size() ? cs[frame].IsKeyFrame() : TRUE;
  // The stop time is computed by the same rule from the advanced counters, so it equals the next
  // chunk's start and rounding leaves no gaps: at 25 frames per second, chunk 3 runs from
  // 1,200,000 to 1,600,000.
  p->rtStart = s.TimeOfChunk(frame, m_tSize[track]);
  ++frame;
  m_tSize[track] += s.AlignedChunkSize(size);
  p->rtStop = s.TimeOfChunk(frame, m_tSize[track]);
  // The return comes after the counters have moved: a dropped chunk must still be counted, or
  // later ones would be timed too early.
  if (chunkStart < m_tStartPos[track]) return S_OK;  // before this stream's own key frame

  if (!(file.GetPos() <= file.GetLength() && size <= file.GetLength() - file.GetPos())) return E_FAIL;
  p->pData = NewPayload(track, size);
  if (size) {
    HRESULT hr = file.ByteRead(p->pData.data(), static_cast<LONG>(size));
    if (FAILED(hr)) return hr;
  }
  hrEmit = EmitPacket(std::move(p));
  return S_OK;
}

// --- IMediaSeeking ---

STDMETHODIMP CAviSplitterFilter::IsFormatSupported(const GUID* pFormat) {
  if (!pFormat) return E_POINTER;
  return *pFormat == TIME_FORMAT_MEDIA_TIME || *pFormat == TIME_FORMAT_FRAME ? S_OK : S_FALSE;
}

STDMETHODIMP CAviSplitterFilter::GetTimeFormat(GUID* pFormat) {
  if (!pFormat) return E_POINTER;
  *pFormat = m_timeformat;
  return S_OK;
}

STDMETHODIMP CAviSplitterFilter::IsUsingTimeFormat(const GUID* pFormat) {
  if (!pFormat) return E_POINTER;
  return *pFormat == m_timeformat ? S_OK : S_FALSE;
}

STDMETHODIMP CAviSplitterFilter::SetTimeFormat(const GUID* pFormat) {
  if (!pFormat) return E_POINTER;
  // S_FALSE is a success code, so a FAILED test would let unsupported formats through.
  if (IsFormatSupported(pFormat) != S_OK) return E_FAIL;
  m_timeformat = *pFormat;
  return S_OK;
}

STDMETHODIMP CAviSplitterFilter::GetDuration(LONGLONG* pDuration) {
  if (!pDuration) return E_POINTER;
  if (!m_pFile) return VFW_E_NOT_CONNECTED;
  CAutoLock lock(&m_csIndex);
  // In frame format the duration is the number of chunks in the first video stream, 0 without one.
  if (m_timeformat == TIME_FORMAT_FRAME) {
    const CAviFile::strm_t* video = FirstVideoStream();
    *pDuration = video ? static_cast<LONGLONG>(video->m_cs.size()) : 0;
  } else {
    *pDuration = m_rtDuration;
  }
  return S_OK;
}

STDMETHODIMP CAviSplitterFilter::GetStopPosition(LONGLONG* pStop) {
  if (!pStop) return E_POINTER;
  // Goes through GetPositions so that the value comes out in the current time format.
  return FAILED(GetPositions(nullptr, pStop)) ? E_FAIL : S_OK;
}

STDMETHODIMP CAviSplitterFilter::ConvertTimeFormat(LONGLONG* pTarget, const GUID* pTargetFormat, LONGLONG Source,
                                                   const GUID* pSourceFormat) {
  if (!pTarget) return E_POINTER;
  // A null format stands for the current one.
  const GUID target = pTargetFormat ? *pTargetFormat : m_timeformat;
  const GUID source = pSourceFormat ? *pSourceFormat : m_timeformat;
  if (target == source) {
    *pTarget = Source;
    return S_OK;
  }
  CAutoLock lock(&m_csIndex);
  const CAviFile::strm_t* video = FirstVideoStream();
  if (target == TIME_FORMAT_FRAME && source == TIME_FORMAT_MEDIA_TIME) {
    // A time that falls on no chunk, such as the end of the file, gives -1 with S_OK; failure
    // means only that there is no video stream.
    if (!video) return E_FAIL;
    *pTarget = video->ChunkAtTime(Source);
    return S_OK;
  }
  if (target == TIME_FORMAT_MEDIA_TIME && source == TIME_FORMAT_FRAME) {
    // The index is read at Source below, so the range is tested first; this also refuses the -1
    // that the other direction can give.
    if (!video || Source < 0 || Source >= static_cast<LONGLONG>(video->m_cs.size())) return E_FAIL;
    *pTarget = video->TimeOfChunk(Source, video->m_cs[static_cast<size_t>(Source)].Total());
    return S_OK;
  }
  return E_FAIL;
}

STDMETHODIMP CAviSplitterFilter::SetPositions(LONGLONG* pCurrent, DWORD dwCurrentFlags, LONGLONG* pStop,
                                              DWORD dwStopFlags) {
  const DWORD currentPositioning = dwCurrentFlags & AM_SEEKING_PositioningBitsMask;
  const DWORD stopPositioning = dwStopFlags & AM_SEEKING_PositioningBitsMask;
  if (m_timeformat != TIME_FORMAT_FRAME || (!pCurrent && !pStop) || (currentPositioning == 0 && stopPositioning == 0)) {
    return CBaseSplitterFilter::SetPositions(pCurrent, dwCurrentFlags, pStop, dwStopFlags);
  }
  LONGLONG frameCurrent = 0, frameStop = 0;
  REFERENCE_TIME rtCurrent = 0, rtStop = 0;
  // The base version is named because this class's own would return frames here.
  CBaseSplitterFilter::GetPositions(&rtCurrent, &rtStop);
  if (FAILED(ConvertTimeFormat(&frameCurrent, &TIME_FORMAT_FRAME, rtCurrent, &TIME_FORMAT_MEDIA_TIME)) ||
      FAILED(ConvertTimeFormat(&frameStop, &TIME_FORMAT_FRAME, rtStop, &TIME_FORMAT_MEDIA_TIME))) {
    return E_FAIL;
  }
  bool bCurrentMoved = false, bStopMoved = false;
  if (pCurrent && currentPositioning != AM_SEEKING_NoPositioning) {
    // Relative moves are added up in frames, which is why the present positions were converted
    // first.
    frameCurrent = currentPositioning == AM_SEEKING_AbsolutePositioning ? *pCurrent : frameCurrent + *pCurrent;
    bCurrentMoved = true;
  }
  if (pStop && stopPositioning != AM_SEEKING_NoPositioning) {
    // The last case is a stop counted from the new current position, so the current one has to be
    // settled first. From current 100 and stop 500, moving to 200 with a stop of +50 gives 250 in
    // that case and 550 when relative.
    frameStop = stopPositioning == AM_SEEKING_AbsolutePositioning ? *pStop
                : stopPositioning == AM_SEEKING_RelativePositioning ? frameStop + *pStop
                                                                    : frameCurrent + *pStop;
    bStopMoved = true;
  }
  // A position that was not moved keeps its media time: the end of the file has no frame number.
  if ((bCurrentMoved && FAILED(ConvertTimeFormat(&rtCurrent, &TIME_FORMAT_MEDIA_TIME, frameCurrent, &TIME_FORMAT_FRAME))) ||
      (bStopMoved && FAILED(ConvertTimeFormat(&rtStop, &TIME_FORMAT_MEDIA_TIME, frameStop, &TIME_FORMAT_FRAME)))) {
    return E_FAIL;
  }
  if (pCurrent) *pCurrent = rtCurrent;
  if (pStop) *pStop = rtStop;
  // Relative moves are already worked out, so the base gets absolute times, or no positioning for
  // a side that was not moved.
  return CBaseSplitterFilter::SetPositions(&rtCurrent, bCurrentMoved ? AM_SEEKING_AbsolutePositioning : 0, &rtStop,
                                           bStopMoved ? AM_SEEKING_AbsolutePositioning : 0);
}

STDMETHODIMP CAviSplitterFilter::GetPositions(LONGLONG* pCurrent, LONGLONG* pStop) {
  HRESULT hr = CBaseSplitterFilter::GetPositions(pCurrent, pStop);
  if (FAILED(hr) || m_timeformat != TIME_FORMAT_FRAME) return hr;
  for (LONGLONG* value : {pCurrent, pStop}) {
    // Source is passed by value, so converting in place is fine; either pointer may be null.
    if (value && FAILED(ConvertTimeFormat(value, &TIME_FORMAT_FRAME, *value, &TIME_FORMAT_MEDIA_TIME))) return E_FAIL;
  }
  return S_OK;
}

// --- IKeyFrameInfo ---

STDMETHODIMP CAviSplitterFilter::CountKeyFrames(UINT* pnKFs) {
  if (!pnKFs) return E_POINTER;
  if (!m_pFile) return E_UNEXPECTED;
  CAutoLock lock(&m_csIndex);
  const CAviFile::strm_t* video = FirstVideoStream();
  *pnKFs = 0;
  if (!video) return S_OK;
  for (const auto& c : video->m_cs) *pnKFs += c.IsKeyFrame();
  // S_FALSE says that every frame is a key frame; an empty index, 0 of 0, gives it too.
  return *pnKFs == video->m_cs.size() ? S_FALSE : S_OK;
}

STDMETHODIMP CAviSplitterFilter::FillKeyFrameTimes(const GUID* pFormat, REFERENCE_TIME* pKFs, UINT* pnKFs) {
  if (!pFormat || !pKFs || !pnKFs) return E_POINTER;
  if (!m_pFile) return E_UNEXPECTED;
  const bool bFrames = *pFormat == TIME_FORMAT_FRAME;
  if (!bFrames && *pFormat != TIME_FORMAT_MEDIA_TIME) return E_INVALIDARG;
  CAutoLock lock(&m_csIndex);
  const CAviFile::strm_t* video = FirstVideoStream();
  UINT filled = 0;
  // On entry *pnKFs is the room in the caller's array, on return the number written. The limit
  // also holds when an index is published between CountKeyFrames and this call.
  for (size_t i = 0; video && i < video->m_cs.size() && filled < *pnKFs; ++i) {
    if (!video->m_cs[i].IsKeyFrame()) continue;
    pKFs[filled++] = bFrames ? static_cast<REFERENCE_TIME>(i)
                             : video->TimeOfChunk(static_cast<INT64>(i), video->m_cs[i].Total());
  }
  *pnKFs = filled;
  return S_OK;
}

// --- IPropertyBag ---

STDMETHODIMP CAviSplitterFilter::Read(LPCOLESTR pszPropName, VARIANT* pVar, IErrorLog*) {
  if (!pszPropName || !pVar) return E_POINTER;
  // Only an empty variant is accepted, so no value that the caller still owns is overwritten.
  if (pVar->vt != VT_EMPTY) return E_FAIL;
  if (!m_pFile) return E_UNEXPECTED;
  // The name is "INFO/" and exactly four characters, such as "INFO/INAM".
  if (wcsncmp(pszPropName, L"INFO/", 5) != 0 || wcslen(pszPropName) != 9) return E_FAIL;
  DWORD fourcc = 0;
  for (int i = 0; i < 4; ++i) {
    if (pszPropName[5 + i] > 0xFF) return E_FAIL;
    // The first character goes to the lowest byte, matching the ids read from the file: "INAM"
    // becomes 0x4D414E49.
    fourcc |= static_cast<DWORD>(pszPropName[5 + i]) << (8 * i);
  }
  auto found = m_pFile->m_info.find(fourcc);
  if (found == m_pFile->m_info.end()) return E_FAIL;
  CStringW text(found->second);
  pVar->bstrVal = ::SysAllocStringLen(text, text.GetLength());
  if (!pVar->bstrVal) return E_OUTOFMEMORY;
  // The type is set last: if the allocation fails, the variant is still marked empty. The caller
  // frees the string.
  pVar->vt = VT_BSTR;
  return S_OK;
}
