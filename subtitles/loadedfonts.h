// Fonts that a subtitle file embeds, loaded for this process while the file's collection lives:
// memory fonts, and font files written to the temporary folder where the system has no memory
// fonts. Both are unloaded, and the files removed, when the set is emptied or destroyed.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

class CLoadedFonts {
public:
  CLoadedFonts() = default;
  ~CLoadedFonts() { RemoveAll(); }
  CLoadedFonts(const CLoadedFonts&) = delete;
  CLoadedFonts& operator=(const CLoadedFonts&) = delete;

  // False when the system took no font from the bytes.
  bool Load(const std::string& font);
  void RemoveAll();
  size_t GetCount() const { return m_memoryFonts.size() + m_fontFiles.size(); }
  struct FontFile {
    std::string path;
    bool owned;  // written by us, so removed by us
  };
  // The temporary files in use (none where memory fonts are loaded).
  const std::vector<FontFile>& FontFiles() const { return m_fontFiles; }

  // Writes the font to a file of the temporary folder named after its checksum and loads it for
  // the process; an existing file of that name is used only when it holds the same bytes.
  bool LoadFromFile(const std::string& font);

private:
  std::vector<HANDLE> m_memoryFonts;
  std::vector<FontFile> m_fontFiles;
};
