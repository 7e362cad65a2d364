// The sectors of a DVD title set: its numbered VOB files read one after another as one run of
// 2048-byte sectors, from the first sector of the title (VOB 1) on.
#pragma once

#include "classlib/collections.h"
#include "classlib/files.h"
#include "classlib/strings.h"

#include <memory>
#include <vector>

constexpr int kDvdSectorSize = 2048;

// A VOB file, read whole sectors at a time.
class CDvdSectorFile : public CFile {
public:
  // FALSE when the file cannot be opened (read-only, others may read, sequential).
  BOOL OpenSectors(const CString& path);
  // False when the seek fails (the class library's exception stays here).
  bool SeekToSector(int sector);
  // False unless a whole sector was read.
  bool ReadSector(BYTE* sector);
  bool IsOpen() const { return m_hFile != INVALID_HANDLE_VALUE; }
};

class CVobSetReader {
public:
  CVobSetReader() = default;
  virtual ~CVobSetReader() = default;
  CVobSetReader(const CVobSetReader&) = delete;
  CVobSetReader& operator=(const CVobSetReader&) = delete;

  // From the title set's VTS_nn_0.IFO: the VOB files beside it, named into `paths`.
  bool OpenTitleSet(const CString& ifoPath, CStringArray& paths);
  // The files as one run of sectors presented from `titleOffset` on (ignored for a single file).
  bool OpenFileList(const CStringArray& paths, int titleOffset);
  // The sector reached, relative to the title: the old one when the file of `sector` fails to open.
  int SeekSector(int sector);
  bool ReadSector(BYTE* sector);
  int GetLength() const { return m_length - m_titleOffset; }
  int GetPosition() const { return m_position - m_titleOffset; }

private:
  struct FileRecord {
    CString path;
    int sectors;
  };
  void Reset();
  int FileOfSector(int sector, int* firstSectorOfFile) const;
  // Opens the list entry `index`; the file open before stays open when that fails.
  bool OpenFileOfList(int index);

  std::vector<FileRecord> m_files;
  int m_openFile = -1;
  int m_position = 0;
  int m_length = 0;
  int m_titleOffset = 0;
  std::unique_ptr<CDvdSectorFile> m_vob = std::make_unique<CDvdSectorFile>();
};
