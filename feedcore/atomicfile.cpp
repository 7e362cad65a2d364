// Saving a text file whole or not at all.
#include "feedcore/atomicfile.h"

namespace {

// The data must be on the disk before the rename makes it the file.
bool FlushToDisk(const CString& path) {
  HANDLE file =
      CreateFileA(path, GENERIC_WRITE, 0, NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
  if (file == INVALID_HANDLE_VALUE) return false;
  BOOL flushed = FlushFileBuffers(file);
  CloseHandle(file);
  return flushed != FALSE;
}

}  // namespace

bool SaveTextFileAtomically(const CString& path,
                            const std::function<void(CStdioFile&)>& writeContent) {
  const CString temporary = path + ".tmp";
  CStdioFile file;
  if (!file.Open(temporary, CFile::modeCreate | CFile::modeWrite | CFile::typeText)) return false;
  bool written = true;
  try {
    writeContent(file);
    file.Close();
  } catch (CFileException* e) {
    e->Delete();
    written = false;
  } catch (...) {
    file.Abort();
    DeleteFileA(temporary);
    throw;
  }
  if (written && FlushToDisk(temporary) &&
      MoveFileExA(temporary, path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return true;
  }
  file.Abort();
  DeleteFileA(temporary);
  return false;
}
