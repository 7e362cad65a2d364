// The AVI file parser and its index. Every size and offset comes from the file and is checked
// against the file's length before it is used to read or to allocate.
#include "playback/filters/avi/avifile.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "playback/filters/support/bytereader.h"
#include "playback/filters/support/int128.h"

namespace {

constexpr DWORD kRiff = MakeFourCC("RIFF");
constexpr DWORD kList = MakeFourCC("LIST");
constexpr DWORD kMovi = MakeFourCC("movi");
constexpr DWORD kInfo = MakeFourCC("INFO");
constexpr DWORD kAvih = MakeFourCC("avih");
constexpr DWORD kStrh = MakeFourCC("strh");
constexpr DWORD kIdx1 = MakeFourCC("idx1");
constexpr DWORD kIndx = MakeFourCC("indx");
constexpr INT64 kUnits = 10000000;  // 100 ns units per second

constexpr DWORD kInfoTags[] = {
    MakeFourCC("ISRC"), MakeFourCC("IMED"), MakeFourCC("ICRD"), MakeFourCC("IPRD"),
    MakeFourCC("ISRF"), MakeFourCC("IENG"), MakeFourCC("ITCH"), MakeFourCC("IDPI"),
    MakeFourCC("ISBJ"), MakeFourCC("IARL"), MakeFourCC("INAM"), MakeFourCC("IDIM"),
    MakeFourCC("ISHP"), MakeFourCC("ICOP"), MakeFourCC("ICRP"), MakeFourCC("IGNR"),
    MakeFourCC("ICMS"), MakeFourCC("ISFT"), MakeFourCC("ILGT"), MakeFourCC("IPLT"),
    MakeFourCC("ICMT"), MakeFourCC("IART"), MakeFourCC("IKEY")};

bool IsInfoTag(DWORD id) {
  return std::find(std::begin(kInfoTags), std::end(kInfoTags), id) != std::end(kInfoTags);
}

// The time rules multiply 64-bit values by 10,000,000 and by 32-bit scales: done in 128 bits so
// that a hostile index cannot overflow them.
REFERENCE_TIME ClampToTime(Int128 value) {
  if (value > std::numeric_limits<REFERENCE_TIME>::max()) return std::numeric_limits<REFERENCE_TIME>::max();
  if (value < std::numeric_limits<REFERENCE_TIME>::min()) return std::numeric_limits<REFERENCE_TIME>::min();
  return static_cast<REFERENCE_TIME>(value);
}

// Layout of the OpenDML indexes after their 8-byte chunk header.
constexpr size_t kSuperIndexHeader = 8 + 24;
constexpr size_t kSuperIndexEntry = 16;
constexpr DWORD kStdIndexHeader = 32;
constexpr DWORD kStdIndexEntry = 8;
constexpr DWORD kDeltaFrame = 0x80000000;
constexpr size_t kLegacyEntry = 16;

}  // namespace

// --- stream record ---

WORD CAviFile::strm_t::BlockAlign() const {
  return m_strf.size() >= 14 ? LoadLe<WORD>(&m_strf[12]) : 0;
}

UINT64 CAviFile::strm_t::AlignedChunkSize(DWORD nSize) const {
  if (!IsAudio()) return nSize;
  UINT64 align = BlockAlign();
  return align > 1 ? (nSize + align - 1) / align * align : nSize;
}

bool CAviFile::strm_t::IsTimedByBytes() const {
  // Audio of variable bit rate (sample size 0: one block per chunk, such as FLAC or MP3 frames)
  // is timed by chunks; reading its bytes as blocks would stretch it many times over.
  const bool bPcm = m_strf.size() >= 2 && LoadLe<WORD>(&m_strf[0]) == WAVE_FORMAT_PCM;
  return IsAudio() && (m_strh.dwSampleSize != 0 || bPcm);
}

REFERENCE_TIME CAviFile::strm_t::TimeOfChunk(INT64 nChunk, UINT64 nTotal) const {
  const DWORD scale = m_strh.dwScale, rate = m_strh.dwRate;
  if (rate == 0) return 0;
  if (IsTimedByBytes()) {
    // A block alignment of 0 would divide by zero: count bytes then.
    Int128 align = std::max<WORD>(BlockAlign(), 1);
    Int128 blocks = (static_cast<Int128>(nTotal) * kUnits + align / 2) / align;
    return ClampToTime(static_cast<Int128>((blocks * scale + rate / 2) / rate));
  }
  return ClampToTime((static_cast<Int128>(nChunk) * scale * kUnits + rate / 2) / rate);
}

int CAviFile::strm_t::ChunkAtTime(REFERENCE_TIME rt) const {
  const DWORD scale = m_strh.dwScale, rate = m_strh.dwRate;
  if (scale == 0) return -1;
  Int128 samples = (static_cast<Int128>(rt) * rate + scale / 2) / scale;
  Int128 n;
  if (IsTimedByBytes()) {
    Int128 bytepos = (samples * BlockAlign() + kUnits / 2) / kUnits;
    auto past = std::upper_bound(m_cs.begin(), m_cs.end(), bytepos,
                                 [](Int128 p, const chunk& c) { return p < static_cast<Int128>(c.Total()); });
    if (past == m_cs.end()) return -1;
    n = (past - m_cs.begin()) - 1;
  } else {
    n = (samples + kUnits / 2) / kUnits;
  }
  return n >= 0 && n < static_cast<Int128>(m_cs.size()) ? static_cast<int>(n) : -1;
}

int CAviFile::strm_t::KeyChunkAtTime(REFERENCE_TIME rt) const {
  int i = ChunkAtTime(rt);
  if (i <= 0) return i;
  for (; i > 0; --i) {
    if (m_cs[i].IsKeyFrame()) return i;
  }
  return 0;
}

bool CAviFile::strm_t::IsSingleTextChunk() const {
  return m_strh.fccType == MakeFourCC("txts") && m_cs.size() == 1;
}

// --- file ---

CAviFile::CAviFile(IAsyncReader* pReader, HRESULT& hr) : m_cursor(pReader, 32 * 1024) { hr = Init(); }

CAviFile::~CAviFile() = default;

HRESULT CAviFile::Read(DWORD& dw) {
  return ByteRead(&dw, sizeof(dw));
}

HRESULT CAviFile::Init() {
  if (!m_cursor.HasReader()) return E_UNEXPECTED;
  Seek(0);
  DWORD riff[3];
  if (FAILED(ByteRead(riff, sizeof(riff))) || riff[0] != kRiff ||
      (riff[2] != MakeFourCC("AVI ") && riff[2] != MakeFourCC("AVIX"))) {
    return E_FAIL;
  }
  Seek(0);
  Parse(0, GetLength(), 0);  // damage stops the parse; what was read before it is kept
  if (m_movis.empty()) return E_FAIL;
  if (m_avih.dwStreams == 0 && m_streamRecords != 0) m_avih.dwStreams = static_cast<DWORD>(m_streamRecords);
  if (m_avih.dwStreams != m_streamRecords) return E_FAIL;
  m_avih.dwStreams = static_cast<DWORD>(m_strms.size());
  FixMp3Timing();
  if (FAILED(BuildIndex())) EmptyIndex();
  return IsInterleaved() ? S_OK : E_FAIL;
}

HRESULT CAviFile::Parse(DWORD parentType, UINT64 end, int depth) {
  std::unique_ptr<strm_t> strm;
  HRESULT hr = S_OK;
  while (GetPos() < end) {
    const UINT64 start = GetPos();
    DWORD id = 0, size = 0;
    if (FAILED(Read(id)) || id == 0 || FAILED(Read(size))) return E_FAIL;
    const UINT64 next = start + size + (size & 1) + 8;
    if (id == kRiff || id == kList) {
      DWORD type = 0;
      if (FAILED(Read(type))) return E_FAIL;
      if (type == kMovi) {
        m_movis.push_back(start);
      } else {
        hr = depth < kMaxListDepth ? Parse(type, next, depth + 1) : E_FAIL;
        if (FAILED(hr)) break;
      }
    } else if (FAILED(ParseChunk(id, size, parentType, strm))) {
      return E_FAIL;
    }
    Seek(next);
  }
  if (strm && ++m_streamRecords <= kMaxStreams) m_strms.push_back(std::move(strm));
  return hr;
}

HRESULT CAviFile::ReadChunkCopy(DWORD id, DWORD size, std::vector<BYTE>& copy) {
  if (!FitsInFile(GetPos(), size) || size > static_cast<DWORD>(std::numeric_limits<LONG>::max()) - 8) {
    return E_FAIL;
  }
  copy.assign(size + 8, 0);
  memcpy(&copy[0], &id, 4);
  memcpy(&copy[4], &size, 4);
  return ByteRead(&copy[8], static_cast<LONG>(size));
}

// One chunk that is not a list, its header read; the position is at its body.
HRESULT CAviFile::ParseChunk(DWORD id, DWORD size, DWORD parentType, std::unique_ptr<strm_t>& strm) {
  auto body = [&](std::vector<BYTE>& bytes) {
    if (!FitsInFile(GetPos(), size)) return E_FAIL;
    bytes.assign(size, 0);
    return size == 0 ? S_OK : ByteRead(bytes.data(), static_cast<LONG>(size));
  };
  auto text = [&](CString& str) {
    std::vector<BYTE> bytes;
    HRESULT hr = body(bytes);
    // An empty chunk's bytes have no address to read from.
    if (SUCCEEDED(hr) && !bytes.empty()) {
      const char* p = reinterpret_cast<const char*>(bytes.data());
      str = CString(p, static_cast<int>(strnlen(p, bytes.size())));
    }
    return hr;
  };
  auto current = [&]() -> strm_t& {
    if (!strm) strm = std::make_unique<strm_t>();
    return *strm;
  };

  if (parentType == kInfo && size != 0 && IsInfoTag(id)) return text(m_info[id]);
  switch (id) {
    case MakeFourCC("avih"):
      m_avih.fcc = kAvih;
      m_avih.cb = size;
      return ByteRead(&m_avih.dwMicroSecPerFrame, sizeof(m_avih) - 8);
    case MakeFourCC("dmlh"):
      return Read(m_dmlhTotalFrames);
    case MakeFourCC("strh"): {
      AVISTREAMHEADER& strh = current().m_strh;
      strh.fcc = kStrh;
      strh.cb = size;
      return ByteRead(&strh.fccType, sizeof(strh) - 8);
    }
    case MakeFourCC("strf"):
      return body(current().m_strf);
    case MakeFourCC("strn"):
      return strm ? text(strm->m_strn) : S_OK;
    case MakeFourCC("indx"):
      return ReadChunkCopy(kIndx, size, current().m_indx);
    case MakeFourCC("idx1"):
      return ReadChunkCopy(kIdx1, size, m_idx1);
    default:
      return S_OK;
  }
}

void CAviFile::FixMp3Timing() {
  for (auto& strm : m_strms) {
    if (!strm->IsAudio() || strm->m_strf.size() < 14) continue;
    const BYTE* wf = strm->m_strf.data();
    DWORD samplesPerSec = LoadLe<DWORD>(wf + 4);
    if (LoadLe<WORD>(wf) == 0x55 && strm->BlockAlign() == 1152 && strm->m_strh.dwScale == 1 &&
        strm->m_strh.dwRate != samplesPerSec) {
      strm->m_strh.dwScale = 1152;
      strm->m_strh.dwRate = samplesPerSec;
    }
  }
}

REFERENCE_TIME CAviFile::GetTotalTime() const {
  REFERENCE_TIME total = 0;
  for (const auto& strm : m_strms) {
    total = std::max(total, strm->TimeOfChunk(static_cast<INT64>(strm->m_cs.size()), strm->m_totalsize));
  }
  if (total == 0) {
    total = ClampToTime(static_cast<Int128>(m_avih.dwTotalFrames) * m_avih.dwMicroSecPerFrame * 10);
  }
  return total;
}

void CAviFile::EmptyIndex() {
  for (auto& strm : m_strms) {
    strm->m_cs.clear();
    strm->m_totalsize = 0;
  }
}

HRESULT CAviFile::BuildIndex() {
  EmptyIndex();
  auto hasSuperIndex = [](const std::unique_ptr<strm_t>& strm) {
    return strm->m_indx.size() >= kSuperIndexHeader && LoadLe<DWORD>(&strm->m_indx[12]) != 0;
  };
  HRESULT hr = S_OK;
  if (!m_strms.empty() && std::all_of(m_strms.begin(), m_strms.end(), hasSuperIndex)) {
    hr = BuildOpenDmlIndexes();
    if (FAILED(hr)) EmptyIndex();
  } else if (!m_idx1.empty()) {
    BuildLegacyIndex();
  }
  std::vector<BYTE>().swap(m_idx1);
  for (auto& strm : m_strms) std::vector<BYTE>().swap(strm->m_indx);
  return hr;
}

// The standard index chunks that the super indexes list, per stream in their order. Each must lie
// inside the file and apart from every other: a piece listed twice, or one overlapping another,
// would make the file's bytes be read again and again. The lists are reserved whole: grown piece by
// piece, each could take twice the bytes of the super index entries it copies.
HRESULT CAviFile::ListIndexPieces(std::vector<std::vector<IndexPiece>>& pieces) const {
  size_t nAll = 0;
  for (const auto& strm : m_strms) {
    const std::vector<BYTE>& indx = strm->m_indx;
    const size_t nSuper = std::min<size_t>(LoadLe<DWORD>(&indx[12]),
                                           (indx.size() - kSuperIndexHeader) / kSuperIndexEntry);
    pieces.emplace_back();
    pieces.back().reserve(nSuper);
    for (size_t i = 0; i < nSuper; ++i) {
      const BYTE* entry = &indx[kSuperIndexHeader + i * kSuperIndexEntry];
      IndexPiece piece = {LoadLe<UINT64>(entry), LoadLe<DWORD>(entry + 8)};
      if (piece.size < kStdIndexHeader || piece.size > static_cast<DWORD>(std::numeric_limits<LONG>::max()) ||
          !FitsInFile(piece.offset, piece.size))
        return E_FAIL;
      pieces.back().push_back(piece);
    }
    nAll += nSuper;
  }
  std::vector<IndexPiece> all;
  all.reserve(nAll);
  for (const auto& streamPieces : pieces) all.insert(all.end(), streamPieces.begin(), streamPieces.end());
  std::sort(all.begin(), all.end(), [](const IndexPiece& a, const IndexPiece& b) { return a.offset < b.offset; });
  for (size_t i = 1; i < all.size(); ++i) {
    if (all[i - 1].offset + all[i - 1].size > all[i].offset) return E_FAIL;
  }
  return S_OK;
}

HRESULT CAviFile::BuildOpenDmlIndexes() {
  std::vector<std::vector<IndexPiece>> pieces;
  if (FAILED(ListIndexPieces(pieces))) return E_FAIL;
  // Pieces apart from each other inside the file are read for at most the file's size in all;
  // each entry they hold stands for a chunk with an 8-byte header of its own in the file as well.
  // A stream's list is reserved for what its pieces can hold within the budget, never grown.
  UINT64 entryBudget = GetLength() / 16;
  for (size_t n = 0; n < m_strms.size(); ++n) {
    UINT64 nRoom = 0;
    for (const IndexPiece& piece : pieces[n]) nRoom += (piece.size - kStdIndexHeader) / kStdIndexEntry;
    m_strms[n]->m_cs.reserve(static_cast<size_t>(std::min(nRoom, entryBudget)));
    for (const IndexPiece& piece : pieces[n]) {
      if (FAILED(ReadIndexPiece(*m_strms[n], piece, entryBudget))) return E_FAIL;
    }
  }
  return S_OK;
}

// One standard index chunk, read whole in one piece, its entries appended to the stream's index.
HRESULT CAviFile::ReadIndexPiece(strm_t& strm, const IndexPiece& piece, UINT64& nEntryBudget) {
  std::vector<BYTE> ix(piece.size);
  if (FAILED(m_cursor.ReadExactlyAt(piece.offset, static_cast<LONG>(piece.size), ix.data()))) return E_FAIL;
  const DWORD count = std::min<DWORD>(LoadLe<DWORD>(&ix[12]), (piece.size - kStdIndexHeader) / kStdIndexEntry);
  if (count > nEntryBudget) return E_FAIL;
  nEntryBudget -= count;
  const UINT64 base = LoadLe<UINT64>(&ix[20]);
  for (DWORD i = 0; i < count; ++i) {
    const BYTE* entry = &ix[kStdIndexHeader + i * kStdIndexEntry];
    DWORD offset = LoadLe<DWORD>(entry), size = LoadLe<DWORD>(entry + 4);
    strm.m_cs.push_back(strm_t::chunk::Make((size & kDeltaFrame) == 0, strm.m_totalsize, base + offset - 8));
    strm.m_totalsize += strm.AlignedChunkSize(size & ~kDeltaFrame);
  }
  return S_OK;
}

void CAviFile::BuildLegacyIndex() {
  const size_t count = (m_idx1.size() - 8) / kLegacyEntry;
  const BYTE* entries = &m_idx1[8];
  auto entry = [&](size_t i, size_t field) { return LoadLe<DWORD>(entries + i * kLegacyEntry + field * 4); };

  UINT64 base = m_movis.front() + 8;
  if (count > 0 && entry(0, 2) > base && base < 0x100000000ull) {
    // Some writers store absolute file positions: then the first offset, taken as relative,
    // does not land on the first entry's chunk.
    DWORD id = 0;
    Seek(base + entry(0, 2));
    if (FAILED(Read(id)) || id != entry(0, 0)) base = 0;
  }

  auto streamOf = [](DWORD ckid) { return static_cast<int>((ckid & 0xFF) * 10 + ((ckid >> 8) & 0xFF)) - 528; };
  std::vector<size_t> perStream(m_strms.size(), 0);
  for (size_t i = 0; i < count; ++i) {
    int n = streamOf(entry(i, 0));
    if (n >= 0 && static_cast<size_t>(n) < m_strms.size()) ++perStream[n];
  }
  for (size_t n = 0; n < m_strms.size(); ++n) m_strms[n]->m_cs.reserve(perStream[n]);
  for (size_t i = 0; i < count; ++i) {
    int n = streamOf(entry(i, 0));
    if (n < 0 || static_cast<size_t>(n) >= m_strms.size()) continue;
    strm_t& strm = *m_strms[n];
    bool bKey = (entry(i, 1) & AVIIF_KEYFRAME) != 0 || strm.IsAudio();
    strm.m_cs.push_back(strm_t::chunk::Make(bKey, strm.m_totalsize, base + entry(i, 2)));
    strm.m_totalsize += strm.AlignedChunkSize(entry(i, 3));
  }
}

bool CAviFile::IsInterleaved() const {
  if (m_strms.size() < 2 || (m_avih.dwFlags & AVIF_ISINTERLEAVED)) return true;
  for (const auto& a : m_strms) {
    if (a->m_cs.size() < 500) continue;
    for (const auto& b : m_strms) {
      if (b == a || b->IsSingleTextChunk() || b->m_cs.empty()) continue;
      if (a->m_cs.back().m_filepos < b->m_cs.front().m_filepos) return false;
    }
  }
  return true;
}
