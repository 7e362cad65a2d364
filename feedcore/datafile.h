// Reading the program's data files ("favorite.rsssite", "regist.rsssite", "tidelark.option"):
// other programs may hold them (a backup tool, a sync client, an editor), and only a file that is
// not there counts as missing.
#pragma once

#include <functional>

#include "classlib/collections.h"
#include "classlib/files.h"
#include "classlib/strings.h"

enum class DataFileRead {
  Read,        // opened and read to its end
  Missing,     // no such file (or folder): the defaults hold
  Unreadable,  // there, but it could not be opened or read: it must not be saved over
};

// Opens path for reading text, letting others read it too, and hands it to readContent; a
// CFileException that readContent lets through makes the file unreadable.
DataFileRead ReadDataFile(const CString& path, const std::function<void(CStdioFile&)>& readContent);

// Remembers the data files of one object that could not be read, so that its saves leave them
// as they are for the rest of the run.
class CUnreadableFiles {
public:
  // Returns whether the read succeeded.
  bool Note(const CString& fileName, DataFileRead result);
  bool Holds(const CString& fileName) const;
  // Adds the other's files: a copy of the data keeps its source's files unsaved too.
  void Merge(const CUnreadableFiles& other);

private:
  CStringArray m_names;
};
