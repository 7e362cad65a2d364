// The RealMedia file reader. Every length and count comes from the file and is checked against
// its chunk (or the file) before it is used to read or to allocate.
#include "playback/filters/realmedia/rmfile.h"

#include <algorithm>
#include <map>

#include "playback/filters/realmedia/rvpacket.h"
#include "playback/filters/support/bytereader.h"
#include "playback/filters/support/fourcc.h"

namespace {

constexpr DWORD kRmf = MakeFourCC(".RMF");
constexpr DWORD kProp = MakeFourCC("PROP");
constexpr DWORD kMdpr = MakeFourCC("MDPR");
constexpr DWORD kCont = MakeFourCC("CONT");
constexpr DWORD kData = MakeFourCC("DATA");
constexpr DWORD kIndx = MakeFourCC("INDX");
constexpr DWORD kRealAudioOnly = 0xFD61722E;  // the bytes 2E 72 61 FD
constexpr UINT64 kChunkHeader = 10;
constexpr UINT64 kIndexEntry = 14;
// The RealVideo header's fields end here.
constexpr size_t kRealVideoHeader = 34;

}  // namespace

CRmFileReader::CRmFileReader(IAsyncReader* pReader, HRESULT& hr) : m_cursor(pReader, 64 * 1024) { hr = Init(); }

// --- file access ---

HRESULT CRmFileReader::Read(DWORD& value) {
  BYTE bytes[4];
  HRESULT hr = ByteRead(bytes, sizeof(bytes));
  if (SUCCEEDED(hr)) value = LoadBe<DWORD>(bytes);
  return hr;
}

HRESULT CRmFileReader::Read(WORD& value) {
  BYTE bytes[2];
  HRESULT hr = ByteRead(bytes, sizeof(bytes));
  if (SUCCEEDED(hr)) value = LoadBe<WORD>(bytes);
  return hr;
}

HRESULT CRmFileReader::Read(BYTE& value) { return ByteRead(&value, 1); }

// --- header chunks ---

HRESULT CRmFileReader::Init() {
  if (!m_cursor.HasReader()) return E_UNEXPECTED;
  Seek(0);
  if (GetLength() == 0) return S_OK;
  for (bool bFirst = true; GetPos() < GetLength(); bFirst = false) {
    const UINT64 start = GetPos();
    DWORD id = 0, size = 0;
    WORD version = 0;
    if (FAILED(ByteRead(&id, sizeof(id))) || FAILED(Read(size)) || FAILED(Read(version))) return S_OK;
    if (bFirst && id != kRmf) return E_FAIL;
    const UINT64 end = start + size;
    // A truncated file keeps what was read; only the data may run on past the end.
    if (end > GetLength() && id != kData) return S_OK;
    if (id == kRealAudioOnly) return E_FAIL;
    if (version == 0) {
      HRESULT hr = ReadChunk(id, start, std::min(end, GetLength()));
      if (FAILED(hr)) return hr;
    }
    if (end > GetPos()) Seek(end);
  }
  return S_OK;
}

HRESULT CRmFileReader::ReadChunk(DWORD id, UINT64 chunkStart, UINT64 chunkEnd) {
  switch (id) {
    case kRmf: return ReadFileHeader(static_cast<DWORD>(chunkEnd - chunkStart));
    case kProp: return ReadProperties();
    case kMdpr: return ReadMediaProperties(chunkEnd);
    case kCont: return ReadContent(chunkEnd);
    case kData: return ReadData();
    case kIndx:
      // The index only speeds up seeking: a damaged one leaves the file playable.
      ReadIndex(chunkEnd);
      return S_OK;
    default: return S_OK;
  }
}

HRESULT CRmFileReader::ReadFileHeader(DWORD size) {
  HRESULT hr = Read(m_fileVersion);
  if (FAILED(hr)) return hr;
  if (size == 16) {
    WORD count = 0;
    hr = Read(count);
    m_headerCount = count;
    return hr;
  }
  return Read(m_headerCount);
}

HRESULT CRmFileReader::ReadProperties() {
  Properties& p = m_props;
  DWORD* const values[] = {&p.maxBitRate, &p.avgBitRate, &p.maxPacketSize, &p.avgPacketSize, &p.packetCount,
                           &p.duration, &p.preroll, &p.indexOffset, &p.dataOffset};
  HRESULT hr = S_OK;
  for (DWORD* value : values) {
    if (FAILED(hr = Read(*value))) return hr;
  }
  if (FAILED(hr = Read(p.streamCount))) return hr;
  return Read(p.flags);
}

HRESULT CRmFileReader::ReadMediaProperties(UINT64 chunkEnd) {
  MediaProperties s;
  DWORD* const values[] = {&s.maxBitRate, &s.avgBitRate, &s.maxPacketSize, &s.avgPacketSize,
                           &s.startTime, &s.preroll, &s.duration};
  HRESULT hr = Read(s.stream);
  for (DWORD* value : values) {
    if (FAILED(hr)) return hr;
    hr = Read(*value);
  }
  DWORD typeSpecificLength = 0;
  if (FAILED(hr) || FAILED(hr = ReadString<BYTE>(s.name, chunkEnd)) || FAILED(hr = ReadString<BYTE>(s.mime, chunkEnd)) ||
      FAILED(hr = Read(typeSpecificLength))) {
    return hr;
  }
  if (GetPos() > chunkEnd || typeSpecificLength > chunkEnd - GetPos()) return E_FAIL;
  s.typeSpecific.resize(typeSpecificLength);
  if (FAILED(hr = ByteRead(s.typeSpecific.data(), static_cast<LONG>(typeSpecificLength)))) return hr;
  if (m_streams.size() >= kMaxStreams) return S_OK;
  if (s.IsVideo() && m_masterVideo < 0) m_masterVideo = s.stream;
  if (s.IsAudio() && m_masterAudio < 0) m_masterAudio = s.stream;
  m_streams.push_back(std::move(s));
  return S_OK;
}

HRESULT CRmFileReader::ReadContent(UINT64 chunkEnd) {
  for (CString* text : {&m_title, &m_author, &m_copyright, &m_comment}) {
    HRESULT hr = ReadString<WORD>(*text, chunkEnd);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

HRESULT CRmFileReader::ReadData() {
  DataChunk chunk;
  HRESULT hr = Read(chunk.packetCount);
  if (FAILED(hr) || FAILED(hr = Read(chunk.nextHeader))) return hr;
  chunk.firstPacket = GetPos();
  m_dataChunks.push_back(chunk);
  // The first key frames lie in the first data chunk.
  if (m_dataChunks.size() == 1) ScanRealVideo4Sizes();
  return S_OK;
}

HRESULT CRmFileReader::ReadIndex(UINT64 chunkEnd) {
  DWORD count = 0, next = 0;
  WORD stream = 0;
  HRESULT hr = Read(count);
  if (FAILED(hr) || FAILED(hr = Read(stream)) || FAILED(hr = Read(next))) return hr;
  const bool bMaster = static_cast<int>(stream) == MasterStream();
  if (GetPos() > chunkEnd) return E_FAIL;
  count = static_cast<DWORD>(std::min<UINT64>(count, (chunkEnd - GetPos()) / kIndexEntry));
  if (bMaster) m_index.reserve(m_index.size() + count);
  for (DWORD i = 0; i < count; ++i) {
    BYTE entry[kIndexEntry];
    if (FAILED(hr = ByteRead(entry, sizeof(entry)))) return hr;
    if (LoadBe<WORD>(entry) != 0 || !bMaster) continue;
    m_index.push_back(IndexEntry{LoadBe<DWORD>(entry + 2), LoadBe<DWORD>(entry + 6), LoadBe<DWORD>(entry + 10)});
  }
  return S_OK;
}

// A text of the length that comes before it, read only when its chunk holds it.
template <class Length>
HRESULT CRmFileReader::ReadString(CString& text, UINT64 chunkEnd) {
  Length length = 0;
  HRESULT hr = Read(length);
  if (FAILED(hr)) return hr;
  if (GetPos() > chunkEnd || length > chunkEnd - GetPos()) return E_FAIL;
  std::vector<char> bytes(length);
  if (FAILED(hr = ByteRead(bytes.data(), length))) return hr;
  text = CString(bytes.data(), length);
  return S_OK;
}

// --- packets ---

HRESULT CRmFileReader::ReadPacket(PacketRecord& packet, bool bReadPayload) {
  packet = PacketRecord();
  const UINT64 start = GetPos();
  BYTE header[kPacketHeader];
  HRESULT hr = ByteRead(header, 4);
  if (FAILED(hr)) return hr;
  const WORD version = LoadBe<WORD>(header);
  const WORD length = LoadBe<WORD>(header + 2);
  if (version > 1) {
    // Its length says how far the next packet is, whatever its layout.
    Seek(start + std::max<WORD>(length, 4));
    return S_OK;
  }
  if (FAILED(hr = ByteRead(header + 4, kPacketHeader - 4))) return hr;
  packet.length = length;
  packet.stream = LoadBe<WORD>(header + 4);
  packet.timestamp = LoadBe<DWORD>(header + 6);
  packet.reserved = header[10];
  packet.flags = header[11];
  const LONG payload = length > kPacketHeader ? length - static_cast<LONG>(kPacketHeader) : 0;
  if (!bReadPayload) {
    m_cursor.Skip(payload);
    return S_OK;
  }
  // The payload is sized only once the file is known to hold it.
  if (!m_cursor.FitsInFile(GetPos(), payload)) {
    m_cursor.Skip(payload);
    return E_FAIL;
  }
  packet.payload.resize(payload);
  return ByteRead(packet.payload.data(), payload);
}

// --- RealVideo 4 frame size ---

bool CRmFileReader::MediaProperties::ReadVideoHeader(VideoHeader& h) const {
  if (typeSpecific.size() < kRealVideoHeader) return false;
  const BYTE* p = typeSpecific.data();
  h.codec = LoadLe<DWORD>(p + 8);
  h.width = LoadBe<WORD>(p + 12);
  h.height = LoadBe<WORD>(p + 14);
  h.bitsPerPixel = LoadBe<WORD>(p + 16);
  h.framesPerSecond = LoadBe<DWORD>(p + 22);
  return true;
}

// One walk over the first data chunk serves every RealVideo 4 stream: each takes the first key
// packet of its own, and the walk ends once each has had one.
void CRmFileReader::ScanRealVideo4Sizes() {
  // Stream number to the records still waiting for their key packet (a number may repeat).
  std::map<WORD, std::vector<MediaProperties*>> waiting;
  for (MediaProperties& s : m_streams) {
    s.rv40Width = s.rv40Height = 0;
    VideoHeader h;
    if (s.IsVideo() && s.ReadVideoHeader(h) && h.codec == MakeFourCC("RV40")) waiting[s.stream].push_back(&s);
  }
  if (waiting.empty()) return;
  const UINT64 resume = GetPos();
  const DataChunk& chunk = m_dataChunks.front();
  Seek(chunk.firstPacket);
  PacketRecord packet;
  for (DWORD n = 0; n < chunk.packetCount && !waiting.empty(); ++n) {
    const UINT64 start = GetPos();
    if (FAILED(ReadPacket(packet, false))) break;
    if (packet.length == 0 || !packet.IsKeyFrame()) continue;
    const auto found = waiting.find(packet.stream);
    if (found == waiting.end()) continue;
    Seek(start);
    if (FAILED(ReadPacket(packet, true))) break;
    RvPacketHeader header;
    DWORD width = 0, height = 0;
    const bool bDecoded =
        header.Read(packet.payload.data(), packet.payload.size()) && header.PartLength(packet.payload.size()) > 0 &&
        DecodeRv40FrameSize(&packet.payload[header.size], header.PartLength(packet.payload.size()), width, height);
    for (MediaProperties* s : found->second) {
      VideoHeader h;
      if (!bDecoded || !s->ReadVideoHeader(h) || (width == h.width && height == h.height)) continue;
      s->rv40Width = width;
      s->rv40Height = height;
    }
    waiting.erase(found);
  }
  Seek(resume);
}
