/*
 * Turns an opened RealMedia file into output pins, then feeds them packets. CreateStreamPins
 * parses the file, derives each stream's media types and hands the parsed file to the base,
 * keeping a plain pointer to it. PrepareDemux fills in a missing index or duration, SeekDemux
 * turns a time into a chunk, packet number and file position, and RunDemux reads on from there, so
 * they need that order. Callers may ask for the index and duration meanwhile, so both are
 * exchanged under m_csIndex. Each pin's SendPacket rearranges AC-3 and RealVideo data before the
 * base delivers it.
 */
#include "playback/filters/realmedia/rmsplitter.h"

#include "playback/filters/realmedia/rvpacket.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <iterator>
#include <limits>

#include "playback/filters/support/bytereader.h"
#include "playback/filters/support/filterguids.h"
#include "playback/filters/support/fourcc.h"
#include "playback/filters/support/mediatypebuilders.h"

namespace {

constexpr DWORD kAc3Tag = 0x2000;
// Under Wine each look for a pending command is a call to the server: the demultiplexer looks once
// every this many packets, a few hundred microseconds of reading at the most.
constexpr DWORD kPacketsBetweenCommandChecks = 16;
// The RealAudio header is found by its first three bytes.
const BYTE kRealAudioMark[3] = {0x2E, 0x72, 0x61};

bool IsRealVideoCodec(DWORD codec) {
  return codec == MakeFourCC("RV10") || codec == MakeFourCC("RV20") || codec == MakeFourCC("RV30") ||
         codec == MakeFourCC("RV40");
}

// No sample is larger than the file, nor a packet's size times 16 when the file says less.
ULONG SampleSizeOf(const CRmFileReader::MediaProperties& s, UINT64 fileLength) {
  // The product is taken in 64 bits because the packet size can be as large as a DWORD holds. A
  // packet size of 1000 gives 16000 in a larger file; a packet size or file length of zero still
  // gives 1, not an empty sample.
  const UINT64 size = s.maxPacketSize == 0 ? 1 : static_cast<UINT64>(s.maxPacketSize) * 16;
  return static_cast<ULONG>(std::min<UINT64>(size, std::max<UINT64>(fileLength, 1)));
}

// The type-specific bytes follow the header directly, so the format block carries the stream's own
// RealVideo header too; biSize counts the BITMAPINFOHEADER alone.
std::vector<BYTE> BitmapInfo(const CRmFileReader::VideoHeader& h, DWORD width, DWORD height,
                             const std::vector<BYTE>& extra) {
  std::vector<BYTE> bytes(sizeof(BITMAPINFOHEADER));
  auto* bih = reinterpret_cast<BITMAPINFOHEADER*>(bytes.data());
  bih->biSize = sizeof(BITMAPINFOHEADER);
  bih->biWidth = static_cast<LONG>(width);
  bih->biHeight = static_cast<LONG>(height);
  bih->biPlanes = 3;
  bih->biBitCount = h.bitsPerPixel;
  bih->biCompression = h.codec;
  // Twelve bits a pixel: 320 by 240 gives 115200. The product is formed in 64 bits so that it
  // cannot wrap before the division.
  bih->biSizeImage = static_cast<DWORD>(static_cast<UINT64>(width) * height * 3 / 2);
  bytes.insert(bytes.end(), extra.begin(), extra.end());
  return bytes;
}

std::vector<CMediaType> VideoTypes(const CRmFileReader::MediaProperties& s, ULONG sampleSize) {
  CRmFileReader::VideoHeader h;
  if (!s.ReadVideoHeader(h)) return {};
  // The rate is 16.16 fixed point: 0x190000 is 25 frames a second and gives 400000 units of 100
  // ns. One frame a second or less, zero included, gives 0, which also keeps the division from
  // meeting a zero.
  const REFERENCE_TIME avgTimePerFrame =
      h.framesPerSecond > 0x10000 ? static_cast<REFERENCE_TIME>(10000000.0 / (h.framesPerSecond / 65536.0)) : 0;
  std::vector<CMediaType> types;
  CMediaType mt;
  mt.majortype = MEDIATYPE_Video;
  mt.subtype = FourCCGuid(h.codec);
  mt.SetSampleSize(sampleSize);
  const std::vector<BYTE> bih = BitmapInfo(h, h.width, h.height, s.typeSpecific);
  VIDEOINFOHEADER* vih = SetVideoInfoFormat(mt, bih.data(), bih.size(), avgTimePerFrame);
  if (!vih) return {};
  vih->dwBitRate = s.avgBitRate;
  // Where the coded size differs, the header's size becomes the picture's aspect ratio: 704 by 576
  // coded under a 768 by 576 header is 4:3. This type goes ahead of the plain one in the list, and
  // if its format cannot be set the plain one still stands.
  if (s.rv40Width != 0 && s.rv40Height != 0) {
    CMediaType mt2 = mt;
    const std::vector<BYTE> bih2 = BitmapInfo(h, s.rv40Width, s.rv40Height, s.typeSpecific);
    VIDEOINFOHEADER2* vih2 = SetVideoInfo2Format(mt2, bih2.data(), bih2.size(), avgTimePerFrame);
    if (vih2) {
      vih2->dwBitRate = s.avgBitRate;
      vih2->dwPictAspectRatioX = h.width;
      vih2->dwPictAspectRatioY = h.height;
      types.push_back(mt2);
    }
  }
  types.push_back(mt);
  return types;
}

struct RealAudioFormat {
  DWORD codec = 0;  // upper case, in file order; 0 when the header names none
  WORD blockAlign = 0, samplesPerSec = 0, bitsPerSample = 0, channels = 0;
};

// The header starts at its three marker bytes; every field is read only where the bytes exist.
bool ReadRealAudioHeader(const std::vector<BYTE>& typeSpecific, RealAudioFormat& f) {
  const auto mark =
      std::search(typeSpecific.begin(), typeSpecific.end(), std::begin(kRealAudioMark), std::end(kRealAudioMark));
  if (mark == typeSpecific.end()) return false;
  CByteReader header(&*mark, static_cast<size_t>(typeSpecific.end() - mark));
  // The fixed offsets below count from the marker; p stays there while the reader's own position
  // moves on.
  const BYTE* p = header.Current();
  if (!header.HasBytes(48)) return false;
  const WORD version = LoadBe<WORD>(p + 16);
  f.blockAlign = LoadBe<WORD>(p + 42);
  BYTE codec[4] = {};
  if (version == 4) {
    if (!header.HasBytes(57)) return false;
    f.samplesPerSec = LoadBe<WORD>(p + 48);
    f.bitsPerSample = LoadBe<WORD>(p + 52);
    f.channels = LoadBe<WORD>(p + 54);
    BYTE skipped = 0, length = 0;
    // Version 4 ends in two strings, each led by a length byte; the first is passed over and the
    // second must be the four codec letters. With a 4 at offset 56, the second length is at 61 and
    // the letters are at 62 to 65.
    if (!header.Seek(56) || !header.ReadBe(skipped) || !header.Skip(skipped) || !header.ReadBe(length) ||
        length != 4 || !header.ReadBytes(codec, 4)) {
      return false;
    }
  } else if (version == 5) {
    if (!header.HasBytes(70)) return false;
    f.samplesPerSec = LoadBe<WORD>(p + 54);
    f.bitsPerSample = LoadBe<WORD>(p + 58);
    f.channels = LoadBe<WORD>(p + 60);
    memcpy(codec, p + 66, 4);
  } else {
    return false;
  }
  // Files that write the codec in lower case, such as "cook", then match the table in FormatTagOf.
  // The bytes are unsigned, so toupper gets no negative value.
  for (BYTE& c : codec) c = static_cast<BYTE>(std::toupper(c));
  f.codec = LoadLe<DWORD>(codec);
  // RealAudio 1's files, and ffmpeg's, name the 14.4 codec so.
  if (f.codec == MakeFourCC("LPCJ")) f.codec = MakeFourCC("14_4");
  return true;
}

// Zero stands for a codec outside the table; AudioTypes then returns no types and the stream gets
// no pin.
WORD FormatTagOf(DWORD codec) {
  static const struct {
    DWORD codec;
    WORD tag;
  } kTags[] = {{MakeFourCC("14_4"), 0x2002}, {MakeFourCC("28_8"), 0x2003}, {MakeFourCC("ATRC"), 0x0270},
               {MakeFourCC("COOK"), 0x2004}, {MakeFourCC("DNET"), 0x2005}, {MakeFourCC("SIPR"), 0x0130}};
  for (const auto& t : kTags) {
    if (t.codec == codec) return t.tag;
  }
  return 0;
}

CMediaType AudioType(const RealAudioFormat& f, const GUID& subtype, WORD tag, const std::vector<BYTE>& typeSpecific,
                     ULONG sampleSize) {
  std::vector<BYTE> format(sizeof(WAVEFORMATEX), 0);
  auto* wfe = reinterpret_cast<WAVEFORMATEX*>(format.data());
  wfe->wFormatTag = tag;
  wfe->nChannels = f.channels;
  wfe->nSamplesPerSec = f.samplesPerSec;
  wfe->nBlockAlign = f.blockAlign;
  wfe->wBitsPerSample = f.bitsPerSample;
  format.insert(format.end(), typeSpecific.begin(), typeSpecific.end());
  CMediaType mt;
  mt.majortype = MEDIATYPE_Audio;
  mt.subtype = subtype;
  mt.SetSampleSize(sampleSize);
  SetWaveFormat(mt, format.data(), format.size());
  return mt;
}

std::vector<CMediaType> AudioTypes(const CRmFileReader::MediaProperties& s, ULONG sampleSize) {
  RealAudioFormat f;
  if (!ReadRealAudioHeader(s.typeSpecific, f)) return {};
  const WORD tag = FormatTagOf(f.codec);
  if (tag == 0) return {};
  std::vector<CMediaType> types = {AudioType(f, FourCCGuid(f.codec), tag, s.typeSpecific, sampleSize)};
  // The same data is offered under a second subtype. The one agreed on at connection decides
  // later: SendPacket swaps the bytes only for the kAc3Tag subtype and passes the DNET form on as
  // the file has it.
  if (f.codec == MakeFourCC("DNET")) types.push_back(AudioType(f, FourCCGuid(kAc3Tag), kAc3Tag, s.typeSpecific, sampleSize));
  return types;
}

// An empty list is how a stream that cannot be described is reported, and CreateStreamPins makes
// no pin for it.
std::vector<CMediaType> StreamTypes(const CRmFileReader::MediaProperties& s, UINT64 fileLength) {
  const ULONG sampleSize = SampleSizeOf(s, fileLength);
  if (s.IsVideo()) return VideoTypes(s, sampleSize);
  if (s.IsAudio()) return AudioTypes(s, sampleSize);
  return {};
}

CStringW PinNameOf(const CRmFileReader::MediaProperties& s) {
  CString name;
  // Stream 3 with the name Main becomes "Output 03 (Main)"; the number tells apart streams that
  // share a name or have none.
  name.Format("Output %02d", static_cast<int>(s.stream));
  if (!s.name.IsEmpty()) name += " (" + s.name + ")";
  return CStringW(name);
}

void SwapBytePairs(std::vector<BYTE>& bytes) {
  // The bytes 77 0B become 0B 77, the order in which an AC-3 sync word is written. The last byte
  // of an odd length stays where it is.
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) std::swap(bytes[i], bytes[i + 1]);
}

}  // namespace

// --- output pin ---

CRmSplitterOutputPin::CRmSplitterOutputPin(const std::vector<CMediaType>& mts, LPCWSTR pName, CBaseFilter* pFilter,
                                           CCritSec* pLock, HRESULT* phr, DWORD maxSampleLength)
    : CBaseSplitterOutputPin(mts, pName, pFilter, pLock, phr), m_assembler(maxSampleLength) {}

HRESULT CRmSplitterOutputPin::SendPacket(std::unique_ptr<Packet> p) {
  if (m_mt.subtype == FourCCGuid(kAc3Tag)) {
    // The file keeps AC-3 with the bytes of each 16-bit word swapped.
    SwapBytePairs(p->pData);
    return CBaseSplitterOutputPin::SendPacket(std::move(p));
  }
  // Audio packets are whole samples already and go straight on; only the four RealVideo codecs
  // need their slices joined.
  DWORD codec = 0;
  if (!IsFourCCGuid(m_mt.subtype, &codec) || !IsRealVideoCodec(codec)) {
    return CBaseSplitterOutputPin::SendPacket(std::move(p));
  }
  // The lock is held while finished frames are delivered too, since the assembler calls back into
  // the base from within Add. One packet may yield no frame, one or several.
  CAutoLock lock(&m_csAssembly);
  return m_assembler.Add(*p, SegmentStart(), [this](std::unique_ptr<Packet> frame) {
    return CBaseSplitterOutputPin::SendPacket(std::move(frame));
  });
}

// Without this, slices from before a seek could be joined with those that follow it.
void CRmSplitterOutputPin::ResetAfterFlush() {
  CAutoLock lock(&m_csAssembly);
  m_assembler.Reset();
}

// --- filter ---

CRmSplitterFilter::CRmSplitterFilter(LPUNKNOWN pUnk, HRESULT* phr)
    : CRmSplitterFilter(pUnk, phr, CLSID_RealMediaSplitter) {}

CRmSplitterFilter::CRmSplitterFilter(LPUNKNOWN pUnk, HRESULT* phr, const CLSID& clsid)
    : CBaseSplitterFilter(TEXT("CRmSplitterFilter"), pUnk, phr, clsid) {}

CRmSourceFilter::CRmSourceFilter(LPUNKNOWN pUnk, HRESULT* phr)
    : CRmSplitterFilter(pUnk, phr, CLSID_RealMediaSource) {
  // The source form reads the file itself, so it keeps no pin for an upstream filter.
  DeleteInputPin();
}

HRESULT CRmSplitterFilter::CreateStreamPins(IAsyncReader* pAsyncReader) {
  if (!pAsyncReader) return E_POINTER;
  CAutoLock lock(this);
  if (HasOutputPins()) return VFW_E_ALREADY_CONNECTED;
  // The signature is checked before anything already kept is dropped or a full parse begins.
  BYTE id[4];
  if (pAsyncReader->SyncRead(0, sizeof(id), id) != S_OK || memcmp(id, ".RMF", 4) != 0) return E_FAIL;

  // The old file is let go first, which also clears m_pFile, so an early return below leaves no
  // pointer to a file that is gone.
  m_pFile = KeepFile<CRmFileReader>(nullptr);
  RemoveOutputPins();
  HRESULT hr = S_OK;
  std::unique_ptr<CRmFileReader> pFile(new (std::nothrow) CRmFileReader(pAsyncReader, hr));
  if (!pFile) return E_OUTOFMEMORY;
  if (FAILED(hr)) return hr;

  CRmFileReader::Properties& props = pFile->m_props;
  // Noted before the loop, because props refers to the file's own record and the loop changes it.
  // When the file gives no duration, the longest one among the streams that got pins is used.
  const bool bDurationKnown = props.duration != 0;
  // A frame sample holds bytes of the file and fewer slice entries than the file has packet headers.
  const DWORD maxSampleLength = static_cast<DWORD>(
      std::min<UINT64>(RvPacketHeader::kMaxFrameLength, pFile->GetLength()));
  for (const CRmFileReader::MediaProperties& s : pFile->m_streams) {
    std::vector<CMediaType> types = StreamTypes(s, pFile->GetLength());
    // A stream without types, or whose pin fails, is passed over and the others still play. The
    // open fails at the end only if no pin at all was made.
    if (types.empty()) continue;
    HRESULT hrPin = S_OK;
    auto pin = std::make_unique<CRmSplitterOutputPin>(types, PinNameOf(s), this, this, &hrPin, maxSampleLength);
    if (FAILED(hrPin)) continue;
    AddOutputPin(s.stream, std::move(pin));
    if (!bDurationKnown) props.duration = std::max(props.duration, s.duration);
  }
  // The stop and the duration are both the file's, however it came to be known.
  m_rtStart = m_rtNewStart = 0;
  // The file counts in milliseconds and the filter in 100 ns units, hence the factor of 10000 here
  // and below.
  m_rtStop = m_rtNewStop = static_cast<REFERENCE_TIME>(props.duration) * 10000;

  SetMediaContent(CStringW(pFile->m_title), CMediaContentImpl::Title);
  SetMediaContent(CStringW(pFile->m_author), CMediaContentImpl::AuthorName);
  SetMediaContent(CStringW(pFile->m_copyright), CMediaContentImpl::Copyright);
  SetMediaContent(CStringW(pFile->m_comment), CMediaContentImpl::Description);
  m_pFile = KeepFile(std::move(pFile));
  return HasOutputPins() ? S_OK : E_FAIL;
}

STDMETHODIMP CRmSplitterFilter::GetDuration(LONGLONG* pDuration) {
  if (!pDuration) return E_POINTER;
  if (!m_pFile) return VFW_E_NOT_CONNECTED;
  // ScanPackets may still be raising the duration, so the value can grow between two calls.
  CAutoLock lock(&m_csIndex);
  *pDuration = static_cast<LONGLONG>(m_pFile->m_props.duration) * 10000;
  return S_OK;
}

STDMETHODIMP CRmSplitterFilter::CountKeyFrames(UINT* pnKFs) {
  if (!pnKFs) return E_POINTER;
  if (!m_pFile) return E_UNEXPECTED;
  CAutoLock lock(&m_csIndex);
  *pnKFs = static_cast<UINT>(m_pFile->m_index.size());
  return S_OK;
}

STDMETHODIMP CRmSplitterFilter::FillKeyFrameTimes(const GUID* pFormat, REFERENCE_TIME* pKFs, UINT* pnKFs) {
  if (!pFormat || !pKFs || !pnKFs) return E_POINTER;
  if (!m_pFile) return E_UNEXPECTED;
  if (*pFormat != TIME_FORMAT_MEDIA_TIME) return E_INVALIDARG;
  CAutoLock lock(&m_csIndex);
  // On entry the count is the room in the caller's array, on return the number filled: room for 10
  // against an index of 25 gives the first 10 times.
  const UINT count = static_cast<UINT>(std::min<size_t>(*pnKFs, m_pFile->m_index.size()));
  for (UINT i = 0; i < count; ++i) pKFs[i] = static_cast<REFERENCE_TIME>(m_pFile->m_index[i].timestamp) * 10000;
  *pnKFs = count;
  return S_OK;
}

// --- demultiplexing ---

bool CRmSplitterFilter::PrepareDemux() {
  if (!m_pFile) return false;
  bool bEmpty, bDurationUnknown;
  {
    // The lock covers only these two looks. The scan may read the whole file, and holding the lock
    // for that long would keep GetDuration and the key-frame calls waiting.
    CAutoLock lock(&m_csIndex);
    bEmpty = m_pFile->m_index.empty();
    bDurationUnknown = m_pFile->m_props.duration == 0;
  }
  // A file that lacks only its duration is scanned too, but keeps the index it came with.
  if (bEmpty || bDurationUnknown) ScanPackets(bEmpty);
  m_chunk = kNoChunk;
  m_packet = 0;
  m_startPos = 0;
  return true;
}

// The key packets of the master stream, for a file without an index, and the last packet's time,
// for a file without a duration; open progress goes from 0 to 100 meanwhile, and a stop asked for
// meanwhile ends it with no index.
void CRmSplitterFilter::ScanPackets(bool bBuildIndex) {
  SetOpenProgress(0);
  // The index is built aside and moved in under the lock at the end, so other threads see either
  // none of it or all of it.
  std::vector<CRmFileReader::IndexEntry> index;
  DWORD lastKeyTime = 0, lastTime = 0;
  const int master = m_pFile->MasterStream();
  // The counter runs on across the chunks, giving each entry a packet number within the whole
  // file; SeekDemux takes the earlier chunks' packets off again.
  DWORD previous = 0xFFFFFFFF, counter = 0;
  CRmFileReader::PacketRecord packet;
  for (const CRmFileReader::DataChunk& chunk : m_pFile->m_dataChunks) {
    if (CheckAbort()) break;
    m_pFile->Seek(chunk.firstPacket);
    for (DWORD n = 0; n < chunk.packetCount && !CheckAbort(); ++n, ++counter) {
      // Taken before the read, so that the entry points at the packet's header, where SeekDemux
      // can start reading.
      const UINT64 pos = m_pFile->GetPos();
      if (FAILED(m_pFile->ReadPacket(packet, false))) break;
      if (packet.stream != CRmFileReader::PacketRecord::kNoStream) lastTime = std::max(lastTime, packet.timestamp);
      // With no master stream the number is -1, which no packet's unsigned stream number equals,
      // so no entry is made.
      const bool bMasterKey = static_cast<int>(packet.stream) == master && packet.IsKeyFrame();
      // A key frame split over several packets has the same time in each; only the first is
      // entered, so that a seek starts at the frame's beginning.
      if (bBuildIndex && bMasterKey && packet.timestamp != previous) {
        lastKeyTime = std::max(lastKeyTime, packet.timestamp);
        index.push_back(CRmFileReader::IndexEntry{packet.timestamp, pos, counter});
        previous = packet.timestamp;
      }
      SetOpenProgress(static_cast<LONGLONG>(m_pFile->GetPos() * 100 / std::max<UINT64>(m_pFile->GetLength(), 1)));
      DWORD cmd;
      if (n % kPacketsBetweenCommandChecks == 0 && CheckRequest(&cmd)) {
        // A seek is taken and answered at once so that its sender does not wait for the scan to
        // end. Another command stays pending, and the abort ends both loops so that it can be
        // served.
        if (cmd == CMD_SEEK) {
          GetRequest();
          Reply(S_OK);
        } else {
          AbortOperation();
        }
      }
    }
  }
  if (CheckAbort()) index.clear();
  {
    CAutoLock lock(&m_csIndex);
    if (bBuildIndex) m_pFile->m_index = std::move(index);
    // The file's own duration stays unless the key packets run on past it; an unknown one is the
    // last packet's time.
    CRmFileReader::Properties& props = m_pFile->m_props;
    const DWORD end = props.duration == 0 ? lastTime : lastKeyTime;
    if (end > props.duration) {
      props.duration = end;
      RaiseStopWithDuration(static_cast<REFERENCE_TIME>(end) * 10000);
    }
  }
  SetOpenProgress(100);
  // The abort was meant for the scan alone; left set, it would carry over into what runs next.
  ClearAbort();
}

// Leaves m_chunk, m_packet and m_startPos at the last index entry at or before the time. At time
// zero, or when no entry fits, reading starts at the first chunk; with no chunks m_chunk stays
// kNoChunk and RunDemux does nothing.
void CRmSplitterFilter::SeekDemux(REFERENCE_TIME rt) {
  m_chunk = kNoChunk;
  const std::vector<CRmFileReader::DataChunk>& chunks = m_pFile->m_dataChunks;
  const std::vector<CRmFileReader::IndexEntry>& index = m_pFile->m_index;
  if (rt > 0) {
    const DWORD ms = static_cast<DWORD>(std::min<REFERENCE_TIME>(rt / 10000, std::numeric_limits<DWORD>::max()));
    // Searched from the end: with entries at 0, 4000 and 8000 ms, a seek to 5 s takes the one at
    // 4000, so decoding can begin on a key frame before the target.
    auto entry = std::find_if(index.rbegin(), index.rend(), [ms](const auto& e) { return e.timestamp <= ms; });
    if (entry != index.rend()) {
      // The chunk that holds the entry: the last that starts at or before it.
      UINT64 packetsBefore = 0, packetsBeforeFound = 0;
      for (size_t i = 0; i < chunks.size(); ++i) {
        if (chunks[i].firstPacket > entry->offset) break;
        m_chunk = i;
        packetsBeforeFound = packetsBefore;
        packetsBefore += chunks[i].packetCount;
      }
      // The entry's number must agree with the chunk its offset falls in. With chunks of 100 and
      // 50 packets, number 120 in the second leaves m_packet at 20, so 30 packets remain to be
      // read. An entry that disagrees is not used.
      if (m_chunk != kNoChunk && entry->packetNumber >= packetsBeforeFound &&
          entry->packetNumber - packetsBeforeFound < chunks[m_chunk].packetCount) {
        m_startPos = entry->offset;
        m_packet = static_cast<DWORD>(entry->packetNumber - packetsBeforeFound);
        return;
      }
      m_chunk = kNoChunk;
    }
  }
  if (chunks.empty()) return;
  m_chunk = 0;
  m_packet = 0;
  m_startPos = chunks[0].firstPacket;
}

HRESULT CRmSplitterFilter::RunDemux() {
  if (m_chunk == kNoChunk) return S_OK;
  HRESULT hr = S_OK;
  DWORD cmd;
  // The start position holds for the first chunk alone; later ones are read from their first
  // packet. A command that ends DeliverChunk early still moves m_chunk on, so SeekDemux must set
  // the position again before another run.
  for (; m_chunk < m_pFile->m_dataChunks.size() && SUCCEEDED(hr) && !CheckRequest(&cmd); ++m_chunk) {
    hr = DeliverChunk(m_pFile->m_dataChunks[m_chunk]);
    m_packet = 0;
    m_startPos = 0;
  }
  return hr;
}

HRESULT CRmSplitterFilter::DeliverChunk(const CRmFileReader::DataChunk& chunk) {
  m_pFile->Seek(m_startPos != 0 ? m_startPos : chunk.firstPacket);
  HRESULT hr = S_OK;
  DWORD cmd;
  CRmFileReader::PacketRecord packet;
  // n counts the packets of this call, apart from m_packet, so a command is looked for before the
  // first read even when starting in mid-chunk.
  for (DWORD n = 0; m_packet < chunk.packetCount && SUCCEEDED(hr); ++m_packet, ++n) {
    if (n % kPacketsBetweenCommandChecks == 0 && CheckRequest(&cmd)) break;
    if (FAILED(hr = m_pFile->ReadPacket(packet, true))) return hr;
    // A packet passed over still counts towards the chunk's packet count, because the loop's step
    // moves m_packet on.
    if (packet.stream == CRmFileReader::PacketRecord::kNoStream) continue;
    auto p = std::make_unique<Packet>();
    p->TrackNumber = packet.stream;
    p->bSyncPoint = packet.IsKeyFrame();
    p->rtStart = static_cast<REFERENCE_TIME>(packet.timestamp) * 10000;
    // The packet carries no length of time, so the stop is just the least that lies after the
    // start.
    p->rtStop = p->rtStart + 1;
    p->pData = std::move(packet.payload);
    hr = EmitPacket(std::move(p));
  }
  return hr;
}
