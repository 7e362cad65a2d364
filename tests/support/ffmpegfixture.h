// Media fixtures made at test time with the system's ffmpeg, which Wine starts as a Linux program:
// its arguments are Linux paths, so the output file's Windows path is translated first.
#pragma once

#include <windows.h>

#include <string>

namespace ffmpeg_fixture {

// The Linux path of an ASCII Windows path, through Wine's kernel32; empty outside Wine.
inline std::string UnixPathOf(const std::string& windowsPath) {
  typedef char*(CDECL * UnixFileNameFunction)(LPCWSTR);
  const auto toUnix = reinterpret_cast<UnixFileNameFunction>(
      reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
  if (toUnix == NULL)
    return std::string();
  std::wstring wide(windowsPath.begin(), windowsPath.end());
  char* unixPath = toUnix(wide.c_str());
  if (unixPath == NULL)
    return std::string();
  std::string result(unixPath);
  ::HeapFree(::GetProcessHeap(), 0, unixPath);
  return result;
}

// Runs "ffmpeg -v error -y <inputArguments> <output>" and waits until the output file is there.
// Wine neither waits for a Linux program nor hands back its exit code, so ffmpeg writes a
// ".part" file that a shell renames when ffmpeg succeeded, and the rename is polled for.
inline bool Make(const std::string& inputArguments, const std::string& windowsOutputPath) {
  const std::string unixOutput = UnixPathOf(windowsOutputPath);
  if (unixOutput.empty() || unixOutput.find_first_of("'\"") != std::string::npos)
    return false;
  const size_t dot = unixOutput.find_last_of('.');
  const std::string unixPart = unixOutput.substr(0, dot) + ".part" + unixOutput.substr(dot);
  std::string commandLine = "/bin/sh -c \"/usr/bin/ffmpeg -nostdin -v error -y " + inputArguments + " '" +
                            unixPart + "' && mv '" + unixPart + "' '" + unixOutput + "'\"";
  STARTUPINFOA startup = {};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process = {};
  if (!::CreateProcessA("Z:\\bin\\sh", &commandLine[0], NULL, NULL, FALSE, 0, NULL, NULL, &startup, &process))
    return false;
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  for (int waited = 0; waited < 60000; waited += 50) {
    if (::GetFileAttributesA(windowsOutputPath.c_str()) != INVALID_FILE_ATTRIBUTES)
      return true;
    ::Sleep(50);
  }
  return false;
}

}  // namespace ffmpeg_fixture
