// Reading the program's data files with shared read, and what could not be read.
#include "feedcore/datafile.h"

namespace {

// An open or read ends in one of three results, and the names of the unreadable files are gathered
// without repeats for a caller to ask about before saving. Only the system's "not found" errors
// for a file or folder count as missing, so a sharing or access failure is never taken for an
// absent file.
bool IsMissing(const CFileException& error) {
  return error.m_lOsError == ERROR_FILE_NOT_FOUND || error.m_lOsError == ERROR_PATH_NOT_FOUND;
}

}  // namespace

DataFileRead ReadDataFile(const CString& path, const std::function<void(CStdioFile&)>& readContent) {
  CStdioFile file;
  CFileException error;
  if (!file.Open(path, CFile::modeRead | CFile::shareDenyWrite | CFile::typeText, &error))
    return IsMissing(error) ? DataFileRead::Missing : DataFileRead::Unreadable;
  try {
    // What readContent stored before it threw stays stored; only the result tells the caller that
    // the data is partial.
    readContent(file);
  } catch (CFileException* e) {
    e->Delete();
    return DataFileRead::Unreadable;
  }
  return DataFileRead::Read;
}

bool CUnreadableFiles::Note(const CString& fileName, DataFileRead result) {
  // A missing file also answers false but is not noted, so it can still be created by a save. A
  // later successful read does not take a noted name out.
  if (result == DataFileRead::Unreadable && !Holds(fileName)) m_names.Add(fileName);
  return result == DataFileRead::Read;
}

void CUnreadableFiles::Merge(const CUnreadableFiles& other) {
  for (int i = 0; i < other.m_names.GetSize(); ++i) {
    if (!Holds(other.m_names[i])) m_names.Add(other.m_names[i]);
  }
}

bool CUnreadableFiles::Holds(const CString& fileName) const {
  for (int i = 0; i < m_names.GetSize(); ++i) {
    // Windows file names ignore case, so "Favorite.rsssite" and "favorite.rsssite" are one entry.
    if (m_names[i].CompareNoCase(fileName) == 0) return true;
  }
  return false;
}
