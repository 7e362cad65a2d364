/*
 * Finds the VOB files that belong to an IFO file and reads them as one continuous run of sectors.
 * Opening only records each file's path and sector count; a file is opened when a seek or read
 * first reaches it, and one is kept open at a time. Positions are held internally from the start
 * of the first file, menus included, while callers see them relative to the title offset.
 * FileOfSector maps an internal position to a file, and sequential reads rely on the open file's
 * own pointer matching m_position.
 */
#include "playback/filters/disc/vobsetreader.h"

#include "classlib/exceptions.h"

#include <climits>
#include <cstring>

namespace {
constexpr char kTitleSetMagic[] = "DVDVIDEO-VTS";
constexpr int kMaxVobFiles = 100;
// 100 files of this many sectors still count in an int.
constexpr ULONGLONG kMaxSectorsPerFile = INT_MAX / kMaxVobFiles;

bool IsTitleSetInformation(const CString& path) {
  CFile ifo;
  if (!ifo.Open(path, CFile::modeRead | CFile::shareDenyWrite)) return false;
  // The array leaves out the literal's terminating zero, so exactly the 12 visible characters are
  // compared.
  char magic[sizeof kTitleSetMagic - 1] = {};
  UINT read = 0;
  try {
    read = ifo.Read(magic, sizeof magic);
  } catch (CFileException* e) {
    // The exception object must be deleted here; read is still 0, so the file is then rejected.
    e->Delete();
  }
  return read == sizeof magic && std::memcmp(magic, kTitleSetMagic, sizeof magic) == 0;
}

// "VTS_01_0.IFO" gives "VTS_01_": the name up to its last dot, less the number before it.
CString VobBaseOf(const CString& ifoPath) {
  const int dot = ifoPath.ReverseFind('.');
  CString base = dot < 0 ? CString() : ifoPath.Left(dot + 1);
  int end = base.GetLength();
  while (end > 0 && std::strchr(".0123456789", base[end - 1])) --end;
  return base.Left(end);
}
}  // namespace

BOOL CDvdSectorFile::OpenSectors(const CString& path) {
  return Open(path, modeRead | shareDenyWrite | osSequentialScan);
}

bool CDvdSectorFile::SeekToSector(int sector) {
  try {
    // Widened before multiplying, since sector 1048576 already lies at byte 2147483648, past the
    // range of an int.
    Seek(static_cast<LONGLONG>(sector) * kDvdSectorSize, begin);
    return true;
  } catch (CFileException* e) {
    e->Delete();
    return false;
  }
}

bool CDvdSectorFile::ReadSector(BYTE* sector) {
  try {
    return Read(sector, kDvdSectorSize) == kDvdSectorSize;
  } catch (CFileException* e) {
    e->Delete();
    return false;
  }
}

bool CVobSetReader::OpenTitleSet(const CString& ifoPath, CStringArray& paths) {
  if (!IsTitleSetInformation(ifoPath)) return false;
  int titleOffset = -1;
  paths.RemoveAll();
  const CString base = VobBaseOf(ifoPath);
  for (int i = 0; i < kMaxVobFiles; ++i) {
    CString name;
    name.Format("%s%d.vob", static_cast<LPCSTR>(base), i);
    CFileStatus status;
    if (!CFile::GetStatus(name, status)) {
      if (i == 0) continue;  // a title set without menus
      // A gap in the numbering ends the set: if file 3 is missing, file 4 is not looked for.
      break;
    }
    // A file that is not a whole number of sectors rejects the entire set, since the emptied list
    // makes OpenFileList fail.
    if (status.m_size % kDvdSectorSize != 0) {
      paths.RemoveAll();
      break;
    }
    if (status.m_size != 0) paths.Add(name);
    // File 0 holds the menus, so its sector count is where the title begins. It stays -1 without
    // that file, which OpenFileList turns into 0.
    if (i == 0) titleOffset = static_cast<int>(status.m_size / kDvdSectorSize);
  }
  return OpenFileList(paths, titleOffset);
}

void CVobSetReader::Reset() {
  m_files.clear();
  m_openFile = -1;
  m_titleOffset = m_length = m_position = 0;
  m_vob->Close();
}

bool CVobSetReader::OpenFileList(const CStringArray& paths, int titleOffset) {
  Reset();
  if (paths.GetSize() == 0) return false;
  // With one file there is nothing to skip to, so it is presented from its first sector.
  if (paths.GetSize() == 1) titleOffset = -1;
  for (INT_PTR i = 0; i < paths.GetSize(); ++i) {
    WIN32_FIND_DATAA found;
    HANDLE search = ::FindFirstFileA(paths[i], &found);
    if (search == INVALID_HANDLE_VALUE) {
      m_files.clear();
      m_length = 0;
      return false;
    }
    ::FindClose(search);
    const ULONGLONG size = (static_cast<ULONGLONG>(found.nFileSizeHigh) << 32) | found.nFileSizeLow;
    // A trailing partial sector is dropped: 5000 bytes count as 2 sectors.
    const ULONGLONG sectors = size / kDvdSectorSize;
    if (sectors > kMaxSectorsPerFile) {
      Reset();
      return false;
    }
    m_files.push_back({paths[i], static_cast<int>(sectors)});
    m_length += static_cast<int>(sectors);
  }
  m_titleOffset = titleOffset >= 1 ? titleOffset : 0;
  if (m_titleOffset >= m_length) {  // nothing of the title left after the menus
    Reset();
    return false;
  }
  // No file is open yet; m_openFile is -1, so the first ReadSector opens the right file and seeks
  // to the title's start.
  m_position = m_titleOffset;
  return true;
}

// Walks the running total of sectors. With files of 100 and 50 sectors, sector 120 gives index 1
// and a first sector of 100, so it is sector 20 of that file. Files without sectors are passed
// over, and -1 means past the end.
int CVobSetReader::FileOfSector(int sector, int* firstSectorOfFile) const {
  int first = 0;
  for (size_t i = 0; i < m_files.size(); ++i) {
    if (sector < first + m_files[i].sectors) {
      *firstSectorOfFile = first;
      return static_cast<int>(i);
    }
    first += m_files[i].sectors;
  }
  *firstSectorOfFile = first;
  return -1;
}

bool CVobSetReader::OpenFileOfList(int index) {
  auto vob = std::make_unique<CDvdSectorFile>();
  if (!vob->OpenSectors(m_files[index].path)) return false;
  m_vob = std::move(vob);  // the old file closes only now
  m_openFile = index;
  return true;
}

int CVobSetReader::SeekSector(int sector) {
  if (m_files.empty()) return GetPosition();
  // Clamped to the title: with an offset of 100 and a length of 1000, asking for -5 gives 100 and
  // returns 0, and asking for 5000 gives 999 and returns 899. The 64-bit sum cannot overflow.
  LONGLONG s = static_cast<LONGLONG>(sector) + m_titleOffset;
  if (s < m_titleOffset) s = m_titleOffset;
  if (s > m_length - 1) s = m_length - 1;
  int first = 0;
  const int file = FileOfSector(static_cast<int>(s), &first);
  if (file < 0) return GetPosition();
  if (file != m_openFile && !OpenFileOfList(file)) return GetPosition();
  if (!m_vob->SeekToSector(static_cast<int>(s) - first)) return GetPosition();
  // Set only after the open and the seek have succeeded, so a failure returns the previous
  // position.
  m_position = static_cast<int>(s);
  return GetPosition();
}

bool CVobSetReader::ReadSector(BYTE* sector) {
  if (m_position >= m_length) return false;
  int first = 0;
  const int file = FileOfSector(m_position, &first);
  // Reading runs on from the end of one file into the start of the next.
  if (file != m_openFile || !m_vob->IsOpen()) {
    // Only a change of file needs a seek; within a file, each read leaves the pointer at the next
    // sector.
    if (!OpenFileOfList(file) || !m_vob->SeekToSector(m_position - first)) return false;
  }
  if (!m_vob->ReadSector(sector)) return false;
  ++m_position;
  return true;
}
