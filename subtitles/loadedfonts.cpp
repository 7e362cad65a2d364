// Embedded fonts loaded for the process, and unloaded with their collection.
#include "subtitles/loadedfonts.h"

#include <cstdio>

#include "classlib/handle.h"

namespace {

typedef HANDLE(WINAPI* AddFontMemResourceExFunction)(PVOID, DWORD, PVOID, DWORD*);

// The sum of the font's whole little-endian 32-bit words, wrapping.
DWORD FontChecksum(const std::string& font) {
  DWORD sum = 0;
  for (size_t i = 0; i + 4 <= font.size(); i += 4) {
    sum += static_cast<BYTE>(font[i]) | static_cast<BYTE>(font[i + 1]) << 8 |
           static_cast<BYTE>(font[i + 2]) << 16 | static_cast<DWORD>(static_cast<BYTE>(font[i + 3])) << 24;
  }
  return sum;
}

// The whole file, or false when it cannot be read.
bool ReadWholeFile(const std::string& path, std::string& bytes) {
  const CHandle file(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL));
  if (file == NULL) return false;
  LARGE_INTEGER size = {};
  if (!GetFileSizeEx(file, &size) || size.QuadPart >= 64 * 1024 * 1024) return false;
  bytes.assign(static_cast<size_t>(size.QuadPart), '\0');
  DWORD read = 0;
  return bytes.empty() ||
         (ReadFile(file, &bytes[0], static_cast<DWORD>(bytes.size()), &read, NULL) && read == bytes.size());
}

bool WriteWhole(HANDLE file, const std::string& bytes) {
  DWORD written = 0;
  return WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, NULL) && written == bytes.size();
}

bool WriteNewFile(const std::string& path, const std::string& bytes) {
  CHandle file(CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, NULL, CREATE_NEW,
                           FILE_ATTRIBUTE_TEMPORARY, NULL));
  if (file == NULL) return false;
  if (WriteWhole(file, bytes)) return true;
  file.Close();  // before the half-written file can go
  DeleteFileA(path.c_str());
  return false;
}

}  // namespace

bool CLoadedFonts::Load(const std::string& font) {
  HMODULE gdi = GetModuleHandleA("gdi32.dll");
  auto addFontMem = reinterpret_cast<AddFontMemResourceExFunction>(
      reinterpret_cast<void*>(GetProcAddress(gdi, "AddFontMemResourceEx")));
  if (addFontMem == NULL) return LoadFromFile(font);
  DWORD count = 0;
  HANDLE handle = addFontMem(const_cast<char*>(font.data()), static_cast<DWORD>(font.size()), NULL, &count);
  if (handle == NULL) return false;
  m_memoryFonts.push_back(handle);
  return true;
}

bool CLoadedFonts::LoadFromFile(const std::string& font) {
  char folder[MAX_PATH + 1] = {};
  DWORD length = GetTempPathA(MAX_PATH, folder);
  if (length == 0 || length > MAX_PATH) return false;
  const DWORD checksum = FontChecksum(font);
  // A file of the name may be another font's, or anyone's: it is used only when it holds exactly
  // these bytes, and a fresh name is taken otherwise.
  for (DWORD attempt = 0; attempt < 16; ++attempt) {
    char name[MAX_PATH + 32];
    snprintf(name, sizeof(name), "%sfont%08lx%s.ttf", folder, static_cast<unsigned long>(checksum),
             attempt == 0 ? "" : ("-" + std::to_string(attempt)).c_str());
    const std::string path = name;
    bool ours = WriteNewFile(path, font);
    std::string held;
    if (!ours && !(ReadWholeFile(path, held) && held == font)) continue;
    if (AddFontResourceExA(path.c_str(), FR_PRIVATE, NULL) == 0) {
      if (ours) DeleteFileA(path.c_str());
      return false;
    }
    // A file that was there before is not ours to remove; only unloaded.
    m_fontFiles.push_back({path, ours});
    return true;
  }
  return false;
}

void CLoadedFonts::RemoveAll() {
  for (HANDLE handle : m_memoryFonts) RemoveFontMemResourceEx(handle);
  m_memoryFonts.clear();
  for (const FontFile& file : m_fontFiles) {
    RemoveFontResourceExA(file.path.c_str(), FR_PRIVATE, NULL);
    if (file.owned) DeleteFileA(file.path.c_str());
  }
  m_fontFiles.clear();
}
