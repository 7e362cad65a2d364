// Subtitle files made from bytes in a test's own temporary folder, read with one reader or with
// the loader, and the conversions the assertions need.
#pragma once

#include <windows.h>

#include <string>

#include "subtitles/subtitleloader.h"
#include "subtitles/subtitlereaders.h"
#include "tests/support/tempfolder.h"

inline CStringW FromUtf8(const std::string& utf8) {
  int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), NULL, 0);
  std::wstring wide(static_cast<size_t>(length), L'\0');
  if (length > 0)
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), &wide[0], length);
  return CStringW(wide.data(), length);
}

inline std::string ToUtf8(const CStringW& wide) {
  int length = WideCharToMultiByte(CP_UTF8, 0, wide, wide.GetLength(), NULL, 0, NULL, NULL);
  std::string utf8(static_cast<size_t>(length), '\0');
  if (length > 0) WideCharToMultiByte(CP_UTF8, 0, wide, wide.GetLength(), &utf8[0], length, NULL, NULL);
  return utf8;
}

class SubtitleFiles {
public:
  std::string Write(const std::string& name, const std::string& bytes) {
    m_folder.WriteBytes(name, bytes);
    return m_folder.PathOf(name);
  }

  // The reader over the file made of bytes, opened as the loader opens it, the entries of moved
  // styles renamed as the loader renames them.
  bool ReadWith(SubtitleReaderFunction reader, const std::string& bytes, CTextSubtitles& subs,
                int charset = DEFAULT_CHARSET, const std::string& name = "case.txt") {
    const std::string path = Write(name, bytes);
    CSubtitleTextFile file;
    if (!file.OpenText(path.c_str())) return false;
    const bool read = reader(file, subs, charset);
    subs.RenameEntriesOfMovedStyles();
    return read;
  }

  bool Load(const std::string& name, const std::string& bytes, CTextSubtitles& subs,
            LoadedSubtitleFile* loaded = NULL) {
    return LoadSubtitleFile(Write(name, bytes).c_str(), subs, DEFAULT_CHARSET, loaded);
  }

  const TestTempFolder& Folder() const { return m_folder; }

private:
  TestTempFolder m_folder;
};

// The entry's text as UTF-8, decoded through the ANSI code page for text read from an ANSI file.
inline std::string EntryText(const CSubtitleEntry& entry) {
  return ToUtf8(entry.IsUnicode ? entry.Text : DecodeWidenedChars(entry.Text, GetACP()));
}
