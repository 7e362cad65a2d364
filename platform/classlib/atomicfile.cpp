// Saving a file whole or not at all, binary or text.
#include "classlib/atomicfile.h"

#include "classlib/handle.h"

namespace {

// The data must be on the disk before the rename makes it the file.
bool FlushToDisk(const CString& path) {
  // Sharing mode 0 makes the open fail while another handle to the file exists, so the writer must
  // have closed it first. FlushFileBuffers needs the write access asked for here.
  const CHandle file(
      CreateFileA(path, GENERIC_WRITE, 0, NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL));
  return file != NULL && FlushFileBuffers(file) != FALSE;
}

// File is CFile or CStdioFile, and both public functions end here. Success needs the content
// written, closed, flushed and renamed, in that order.
template <class File>
bool SaveThroughTemporary(const CString& path, UINT nTypeFlag,
                          const std::function<bool(File&)>& writeContent) {
  const CString temporary = path + ".tmp";
  File file;
  if (!file.Open(temporary, CFile::modeCreate | CFile::modeWrite | nTypeFlag)) return false;
  bool written = false;
  try {
    written = writeContent(file);
    // Closing stays inside the try, so a CFileException from it counts as a failed write.
    if (written) file.Close();
  } catch (CFileException* e) {
    e->Delete();
    written = false;
  } catch (...) {
    // The file is let go before the delete, since Windows refuses to delete a file held open
    // without delete sharing.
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

}  // namespace

bool SaveFileAtomically(const CString& path, const std::function<bool(CFile&)>& writeContent) {
  return SaveThroughTemporary<CFile>(path, 0, writeContent);
}

bool SaveTextFileAtomically(const CString& path,
                            const std::function<void(CStdioFile&)>& writeContent) {
  // The text writer has no result, so only an exception can report its failure.
  return SaveThroughTemporary<CStdioFile>(path, CFile::typeText, [&](CStdioFile& file) {
    writeContent(file);
    return true;
  });
}
