/*
 * Turns registry values into a list of codec folders and walks that list to load a library by file
 * name. The registry is read afresh on every LoadRealCodecLibrary call, and the loaded module
 * stays in the caller's CLoadedLibrary. From that module FolderOfLibrary tells which folder the
 * library really came from.
 */
#include "playback/filters/realcodecs/codecfolders.h"

#include "classlib/registrykey.h"

namespace {

const char* const kCodecFolderKeys[] = {"Helix\\HelixSDK\\10.0\\Preferences\\DT_Codecs",
                                        "Software\\RealNetworks\\Preferences\\DT_Codecs"};

// The default value of a key of HKEY_CLASSES_ROOT, read into a buffer of MAX_PATH bytes; empty
// when there is none or when it is not text.
std::string DefaultValueOf(const char* pszKey) {
  std::string value;
  CRegistryKey(HKEY_CLASSES_ROOT, pszKey, KEY_QUERY_VALUE).ReadText(NULL, value, MAX_PATH);
  return value;
}

}  // namespace

std::vector<std::string> RealCodecFolders() {
  std::vector<std::string> folders;
  for (const char* pszKey : kCodecFolderKeys) {
    std::string folder = DefaultValueOf(pszKey);
    if (folder.empty()) continue;
    // A file name is appended directly later, so C:\Real becomes C:\Real\, while a value closed by
    // either slash stays as it is.
    if (folder.back() != '\\' && folder.back() != '/') folder += '\\';
    folders.push_back(folder);
  }
  return folders;
}

bool LoadRealCodecLibrary(const std::vector<std::string>& fileNames, CLoadedLibrary& library) {
  const std::vector<std::string> folders = RealCodecFolders();
  for (const std::string& name : fileNames) {
    for (const std::string& folder : folders) {
      if (library.Load((folder + name).c_str())) return true;
    }
    if (library.Load(name.c_str())) return true;
  }
  return false;
}

std::string FolderOfLibrary(HMODULE hModule) {
  char path[MAX_PATH];
  const DWORD cch = ::GetModuleFileNameA(hModule, path, MAX_PATH);
  // GetModuleFileNameA returns the full buffer size when it cuts a path, so that length counts as
  // unknown too.
  if (cch == 0 || cch >= MAX_PATH) return {};
  std::string folder(path, cch);
  const size_t slash = folder.find_last_of("\\/");
  return slash == std::string::npos ? std::string() : folder.substr(0, slash + 1);
}
