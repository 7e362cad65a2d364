// The project file, the frame list built from its picture codes, and the frame fetch with its
// cache of the GOP being read. Every value of the file is checked before it is used.
#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "playback/filters/d2v/idct.h"
#include "playback/filters/d2v/projectdecoder.h"
#include "playback/filters/support/drivefile.h"

namespace d2v {

namespace {

const int kMaxFiles = 256, kMaxNameLength = 259, kMaxEntries = 1000000, kMaxGopPictures = 1023;
const int kMaxKeyLine = 4096;
// What the GOP cache may hold: a DVD GOP of 720 x 576 frames many times over.
const size_t kGopCacheBytes = size_t(64) << 20;
// How far after a GOP's recorded position its I picture is looked for: many times the largest
// I picture with the packets of other streams between, not every file after it.
const int64_t kIPictureSearchBytes = int64_t(8) << 20;

struct FileCloser {
  void operator()(FILE* f) const { std::fclose(f); }
};

// The project in text mode, when it is a disk file on a drive; null otherwise.
FILE* OpenProjectFile(const std::string& ansiName) {
  CHandle file = OpenDriveFileForReading(ansiName.c_str());
  if (!file) return nullptr;
  const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(static_cast<HANDLE>(file)), _O_RDONLY | _O_TEXT);
  if (descriptor < 0) return nullptr;
  file.Detach();  // the descriptor owns it now
  FILE* f = _fdopen(descriptor, "r");
  if (!f) _close(descriptor);
  return f;
}

// The next line that is not blank, its leading white space skipped; false at the end.
bool NextKeyLine(FILE* f, char* line) {
  while (std::fgets(line, kMaxKeyLine, f)) {
    char* p = line;
    while (*p && std::isspace(static_cast<unsigned char>(*p))) ++p;
    if (*p == '\0') continue;
    std::memmove(line, p, std::strlen(p) + 1);
    return true;
  }
  return false;
}

template <typename... Values>
bool ReadKey(FILE* f, const char* format, int expected, Values*... values) {
  char line[kMaxKeyLine];
  return NextKeyLine(f, line) && std::sscanf(line, format, values...) == expected;
}

bool Uses(const FrameRecord& f, int picture) { return f.top == picture || f.bottom == picture; }

}  // namespace

bool CDvdProjectDecoder::OpenStream(const std::vector<std::string>& files, bool programStream, int idctChoice) {
  for (const std::string& name : files)
    if (!m_files.Add(name)) return false;
  m_bProgramStream = programStream;
  m_idctChoice = idctChoice;
  if (!m_files.Seek(0, 0)) return false;
  InitBitReader();
  return true;
}

bool CDvdProjectDecoder::Open(const std::string& ansiProjectName, bool yuy2) {
  Close();
  std::unique_ptr<FILE, FileCloser> project(OpenProjectFile(ansiProjectName));
  bool read = false;
  try {
    read = project && ReadProject(project.get(), yuy2);
  } catch (const std::bad_alloc&) {  // the lists of a project too large for the memory left
  }
  if (!read) Close();
  return read;
}

bool CDvdProjectDecoder::ReadProject(FILE* f, bool yuy2) {
  m_bYuy2 = yuy2;
  char magic[19] = {};
  if (std::fread(magic, 1, 18, f) != 18 || std::strcmp(magic, "DVD2AVIProjectFile") != 0) return false;
  int fileCount = 0;
  if (std::fscanf(f, "%d", &fileCount) != 1 || fileCount < 1 || fileCount > kMaxFiles) return false;
  for (int i = 0; i < fileCount; ++i) {
    int length = 0;
    if (std::fscanf(f, "%d ", &length) != 1 || length < 1 || length > kMaxNameLength) return false;
    char name[kMaxNameLength + 1] = {};
    if (std::fread(name, 1, length, f) != size_t(length) || std::strlen(name) != size_t(length)) return false;
    if (!m_files.Add(name)) return false;
  }
  int streamType, unused1, unused2;
  if (!ReadKey(f, "Stream_Type=%d,%X,%X", 3, &streamType, &unused1, &unused2)) return false;
  m_bProgramStream = streamType != 0;
  if (!ReadKey(f, "iDCT_Algorithm=%d", 1, &m_idctChoice) || m_idctChoice < kIdctAp922 || m_idctChoice > kIdctReference)
    return false;

  // The coded picture size comes from the first sequence header of the first file.
  if (!m_files.Seek(0, 0)) return false;
  InitBitReader();
  bool sequence = false;
  while (!sequence && m_bits.NextStartCode())
    if (m_bits.Get(32) == 0x1B3) sequence = ParseSequenceHeader() && AllocatePictureBuffers();
  if (!sequence) return false;

  int scale;
  if (!ReadKey(f, "YUVRGB_Scale=%d", 1, &scale)) return false;
  m_rgb = scale ? &kTvRangeRgb : &kPcRangeRgb;
  char line[kMaxKeyLine];
  if (!NextKeyLine(f, line)) return false;
  int gain, offset;
  if (std::sscanf(line, "Luminance=%d,%d", &gain, &offset) == 2) {
    m_gain = gain;
    m_offset = offset;
    m_bLuminanceFilter = gain != 128 || offset != 0;
  } else if (std::sscanf(line, "Luminance_Filter=%d,%d", &gain, &offset) != 2) {
    return false;
  }
  int top, bottom, left, right, unused3, unused4;
  if (!ReadKey(f, "Picture_Size=%d,%d,%d,%d,%d,%d", 6, &top, &bottom, &left, &right, &unused3, &unused4))
    return false;
  if (top < 0 || bottom < 0 || left < 0 || right < 0 || m_codedWidth - left - right < 2 ||
      m_codedHeight - top - bottom < 2 || (m_codedWidth - left - right) % 2)
    return false;
  SetCrop(top, bottom, left, right);
  if (!ReadKey(f, "Field_Operation=%d", 1, &m_fieldOperation) || m_fieldOperation < 0 || m_fieldOperation > 2)
    return false;
  if (!ReadKey(f, "Frame_Rate=%d", 1, &m_frameRate) || m_frameRate <= 0) return false;
  int location[4];
  if (!ReadKey(f, "Location=%d,%X,%d,%X", 4, &location[0], &location[1], &location[2], &location[3])) return false;

  std::vector<int> codes;
  for (int code; std::fscanf(f, "%d", &code) == 1 && code >= 0 && code < 9;) {
    if (code == 7) {
      int fileIndex;
      unsigned sector;
      if (std::fscanf(f, "%d %X", &fileIndex, &sector) != 2 || fileIndex < 0 || fileIndex >= fileCount) break;
      if (m_gops.size() >= size_t(kMaxEntries)) return false;
      if (!m_gops.empty() && int(codes.size()) - m_gops.back().firstPicture > kMaxGopPictures) return false;
      m_gops.push_back({static_cast<int>(codes.size()), fileIndex, int64_t(sector) * 2048});
      continue;
    }
    if (code > 3) break;  // not a picture code
    if (m_gops.empty() || codes.size() >= size_t(kMaxEntries)) return false;
    codes.push_back(code);
  }
  if (codes.empty() || int(codes.size()) - m_gops.back().firstPicture > kMaxGopPictures) return false;
  // A GOP entry with no pictures after it holds nothing to decode.
  while (m_gops.back().firstPicture >= int(codes.size())) m_gops.pop_back();
  m_pictureCount = static_cast<int>(codes.size());
  BuildFrameList(codes);
  m_savedFrame.reset(new (std::nothrow) uint8_t[size_t(m_outputWidth) * m_outputHeight * 2]);
  return m_savedFrame != nullptr;
}

void CDvdProjectDecoder::BuildFrameList(const std::vector<int>& codes) {
  m_frames.clear();
  const int count = static_cast<int>(codes.size());
  m_bFirstField = (codes[0] & 2) != 0;
  if (m_fieldOperation == 1) {  // forced film: counters of repeated and plain pictures
    int repeated = 0, plain = 0;
    bool film = false;
    for (int p = 0; p < count; ++p) {
      ++((codes[p] & 1) ? repeated : plain);
      const int limit = film ? 5 : 3;
      if (plain - repeated == limit) {
        repeated = plain = 0;
        film = true;
        continue;
      }
      m_frames.push_back({p, p, false, false});
      if (repeated - plain == limit) {
        film = true;
        repeated = plain = 0;
        m_frames.push_back({p, p, false, false});
      }
    }
  } else {  // field pairing
    FrameRecord building{-1, -1, false, false};
    bool topPending = false, bottomPending = false;
    for (int p = 0; p < count; ++p) {
      const bool topFirst = codes[p] & 2, repeat = codes[p] & 1;
      if (topPending) {
        building.bottom = p;
        m_frames.push_back(building);
        building = {p, -1, false, false};
      } else if (bottomPending) {
        building.top = p;
        m_frames.push_back(building);
        building = {-1, p, false, false};
      } else {
        m_frames.push_back({p, p, false, false});
      }
      if (!repeat) continue;
      if (!topPending && !bottomPending) building = {-1, -1, false, false};
      if (topFirst) {
        building.top = p;
        topPending = true;
        if (bottomPending) {
          m_frames.push_back(building);
          topPending = bottomPending = false;
        }
      } else {
        building.bottom = p;
        bottomPending = true;
        if (topPending) {
          m_frames.push_back(building);
          topPending = bottomPending = false;
        }
      }
    }
    if (m_fieldOperation == 2) {
      m_bFirstField = !m_bFirstField;
      for (size_t i = 0; i + 1 < m_frames.size(); ++i) {
        if (m_bFirstField)
          m_frames[i].bottom = m_frames[i + 1].bottom;
        else
          m_frames[i].top = m_frames[i + 1].top;
      }
    }
  }
  // The last two pictures may lack what follows them in the stream: no frame uses them.
  while (!m_frames.empty()) {
    const FrameRecord& last = m_frames.back();
    bool usesEnd = m_fieldOperation == 1 ? last.top >= count - 2 : Uses(last, count - 1) || Uses(last, count - 2);
    if (!usesEnd) break;
    m_frames.pop_back();
  }
  if (m_fieldOperation != 1)
    for (size_t i = 0; i + 1 < m_frames.size(); ++i) {
      FrameRecord &a = m_frames[i], &b = m_frames[i + 1];
      if (Uses(b, a.top) || Uses(b, a.bottom)) a.sharesNext = b.sharesPrevious = true;
    }
  m_bWholeFrames = std::all_of(m_frames.begin(), m_frames.end(), [](const FrameRecord& f) { return f.top == f.bottom; });
}

void CDvdProjectDecoder::Close() {
  m_files.Clear();
  m_gops.clear();
  m_frames.clear();
  m_cache.clear();
  m_savedFrame.reset();
  m_pictureCount = m_frameRate = 0;
  m_cachedGop = -1;
  m_cachedDecoded = 0;
  m_lastFrame = -2;  // no frame delivered: the first fetch always starts at a GOP
}

// One displayed picture: the next picture header, its decode, and its second field if it has one.
bool CDvdProjectDecoder::DecodeNext(bool output, uint8_t* dest, int pitch) {
  if (!ReadPictureHeader()) return false;
  DecodePicture(output, dest, pitch);
  if (m_pictureStructure == kFramePicture) return true;
  if (!ReadPictureHeader()) return false;
  DecodePicture(output, dest, pitch);
  return true;
}

void CDvdProjectDecoder::CopyField(const uint8_t* source, int sourcePitch, uint8_t* dest, int destPitch,
                                   int parity) {
  const size_t bytes = size_t(m_outputWidth) * 2;
  for (int line = parity; line < m_outputHeight; line += 2)
    std::memcpy(dest + size_t(line) * destPitch, source + size_t(line) * sourcePitch, bytes);
}

uint8_t* CDvdProjectDecoder::CacheSlot(int k) {
  if (size_t(k) >= m_cache.size()) m_cache.resize(k + 1);
  if (!m_cache[k]) {
    const size_t slotBytes = size_t(m_outputWidth) * m_outputHeight * 2;
    const int kept = static_cast<int>(std::max<size_t>(2, kGopCacheBytes / slotBytes));
    for (int old = 0; old <= k - kept && old < int(m_cache.size()); ++old) m_cache[old].reset();
    m_cache[k].reset(new (std::nothrow) uint8_t[slotBytes]);
  }
  return m_cache[k].get();
}

bool CDvdProjectDecoder::Cached(int k) const { return k >= 0 && size_t(k) < m_cache.size() && m_cache[k]; }

// The first I picture's header, within the search's reach of where the reader stands.
bool CDvdProjectDecoder::FindIPicture(const std::function<bool()>& stopped) {
  m_files.LimitReads(kIPictureSearchBytes);
  bool found = false;
  while (!stopped() && ReadPictureHeader())
    if (m_pictureCodingType == kIPicture) {
      found = true;
      break;
    }
  // Bytes that the reader took in ahead were cut short too: the picture would not be whole.
  found = found && !m_files.LimitReached();
  m_files.Unlimit();
  return found;
}

bool CDvdProjectDecoder::RandomAccess(int gop, int offset, const std::function<bool()>& stopped) {
  m_cachedGop = -1;
  m_lastFrame = -2;  // the reader moves: no frame to go on from
  m_cache.clear();
  const GopRecord& record = m_gops[gop];
  if (!m_files.Seek(record.fileIndex, record.position)) return false;
  InitBitReader();
  if (!FindIPicture(stopped)) return false;
  DecodePicture(false, nullptr, 0);
  if (!ReadPictureHeader()) return false;
  if (m_pictureStructure != kFramePicture && m_bSecondField) {  // the I picture's second field
    DecodePicture(false, nullptr, 0);
    if (!ReadPictureHeader()) return false;
  }
  while (m_pictureCodingType == kBPicture)  // they refer to the GOP before
    if (!ReadPictureHeader()) return false;
  const int pitch = m_outputWidth * 2;
  uint8_t* first = CacheSlot(0);
  if (!first) return false;
  DecodePicture(true, first, pitch);
  if (m_pictureStructure != kFramePicture) {
    if (!ReadPictureHeader()) return false;
    DecodePicture(true, first, pitch);
  }
  for (int k = 1; k <= offset; ++k) {
    uint8_t* slot = CacheSlot(k);
    if (stopped() || !slot || !DecodeNext(true, slot, pitch)) return false;
  }
  m_cachedGop = gop;
  m_cachedDecoded = offset;
  return true;
}

int CDvdProjectDecoder::FrameMode(const FrameRecord& frame, int* picture) const {
  *picture = frame.top;
  if (m_fieldOperation == 1 || frame.top == frame.bottom) return 0;
  *picture = std::min(frame.top, frame.bottom);
  return frame.top < frame.bottom ? 1 : 2;
}

bool CDvdProjectDecoder::DecodeSequentially(const FrameRecord& frame, int mode, uint8_t* dest, int pitch) {
  const int slotPitch = m_outputWidth * 2;
  uint8_t* saved = m_savedFrame.get();
  if (m_bWholeFrames) return DecodeNext(true, dest, pitch);
  if (mode == 0 && !frame.sharesPrevious) {
    if (!DecodeNext(true, dest, pitch)) return false;
    if (frame.sharesNext) CopyField(dest, pitch, saved, slotPitch, m_bFirstField ? 0 : 1);
    return true;
  }
  if (mode == 0) {
    CopyField(saved, slotPitch, dest, pitch, 0);
    CopyField(saved, slotPitch, dest, pitch, 1);
    return true;
  }
  const int kept = mode == 1 ? 0 : 1;  // the field that comes from the picture before
  CopyField(saved, slotPitch, dest, pitch, kept);
  if (!DecodeNext(true, saved, slotPitch)) return false;
  CopyField(saved, slotPitch, dest, pitch, 1 - kept);
  return true;
}

bool CDvdProjectDecoder::GetFrame(int n, uint8_t* dest, int pitch, const std::function<bool()>& stopRequested) {
  if (n < 0 || n >= FrameCount() || m_gops.empty()) return false;
  const auto stopped = [&stopRequested] { return stopRequested && stopRequested(); };
  const FrameRecord frame = m_frames[n];
  int picture;
  const int mode = FrameMode(frame, &picture);
  auto after = std::upper_bound(m_gops.begin(), m_gops.end(), picture,
                                [](int p, const GopRecord& g) { return p < g.firstPicture; });
  const int gop = static_cast<int>(after - m_gops.begin()) - 1;
  const int first = m_gops[gop].firstPicture;
  const int next = gop + 1 < int(m_gops.size()) ? m_gops[gop + 1].firstPicture : m_pictureCount;
  const int offset = picture - first + (mode ? 1 : 0), gopLength = next - first + 1;
  const int slotPitch = m_outputWidth * 2;
  uint8_t* saved = m_savedFrame.get();

  // A frame of the cached GOP is there, or lies ahead of the pictures decoded; a slot the cache
  // gave up is decoded again from the GOP's start.
  const bool inCache = offset > m_cachedDecoded || (Cached(offset) && (mode == 0 || Cached(offset - 1)));
  if (gop == m_cachedGop && inCache) {
    for (; m_cachedDecoded < offset; ++m_cachedDecoded) {
      if (stopped()) {
        m_lastFrame = -2;  // the reader stands past the last frame: only the cache goes on
        return false;
      }
      uint8_t* slot = CacheSlot(m_cachedDecoded + 1);
      if (!slot || !DecodeNext(true, slot, slotPitch)) {
        m_cachedGop = -1;
        return false;
      }
    }
  } else if (gop != m_cachedGop && m_lastFrame >= 0 && n > m_lastFrame && n - m_lastFrame <= offset + 1) {
    // Play on into the next GOP, or past the frames a late renderer skipped: decoding on from the
    // last picture costs fewer pictures than a start from the GOP's I picture.
    m_cache.clear();
    m_cachedGop = -1;
    // Cut short, it goes on from the last frame it finished.
    for (int k = m_lastFrame + 1; k <= n; ++k) {
      if (stopped()) return false;
      m_lastFrame = -2;  // until this frame is there
      int unused;
      if (!DecodeSequentially(m_frames[k], FrameMode(m_frames[k], &unused), dest, pitch)) return false;
      m_lastFrame = k;
    }
    return true;
  } else if (!RandomAccess(gop, offset, stopped)) {
    return false;
  }
  if (!m_bWholeFrames && offset >= gopLength - 2)
    std::memcpy(saved, m_cache[offset].get(), size_t(slotPitch) * m_outputHeight);
  if (mode == 0) {
    CopyField(m_cache[offset].get(), slotPitch, dest, pitch, 0);
    CopyField(m_cache[offset].get(), slotPitch, dest, pitch, 1);
  } else {
    const uint8_t* topSource = m_cache[mode == 1 ? offset - 1 : offset].get();
    const uint8_t* bottomSource = m_cache[mode == 1 ? offset : offset - 1].get();
    CopyField(topSource, slotPitch, dest, pitch, 0);
    CopyField(bottomSource, slotPitch, dest, pitch, 1);
  }
  m_lastFrame = n;
  return true;
}

}  // namespace d2v
