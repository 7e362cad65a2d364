// What the AVI tests share: whole-file reads, the fixtures that ffmpeg made for this run
// (fixtures.txt: "name video-chunks audio-chunks"), and a CAviFile over bytes in memory.
#pragma once

#include <windows.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "playback/filters/avi/avifile.h"
#include "tests/support/memoryasyncreader.h"

inline std::string ReadWholeFile(const std::string& path) {
  std::string bytes;
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
  if (file == INVALID_HANDLE_VALUE) return bytes;
  LARGE_INTEGER size;
  GetFileSizeEx(file, &size);
  bytes.resize(static_cast<size_t>(size.QuadPart));
  DWORD read = 0;
  if (!bytes.empty()) ReadFile(file, &bytes[0], static_cast<DWORD>(bytes.size()), &read, NULL);
  bytes.resize(read);
  CloseHandle(file);
  return bytes;
}

inline std::string AviFixturePath(const std::string& name) { return std::string(AVI_FIXTURES) + "\\" + name; }
inline std::string CorpusPath(const std::string& name) { return std::string(TIDELARK_CORPORA) + "\\media\\" + name; }

struct AviFixture {
  std::string name;
  int videoChunks;
  int audioChunks;
};

inline std::vector<AviFixture> AviFixtures() {
  std::vector<AviFixture> fixtures;
  std::istringstream lines(ReadWholeFile(AviFixturePath("fixtures.txt")));
  AviFixture f;
  while (lines >> f.name >> f.videoChunks >> f.audioChunks) fixtures.push_back(f);
  return fixtures;
}

struct OpenedAvi {
  HRESULT hr = E_FAIL;
  std::unique_ptr<CAviFile> file;
  MemoryAsyncReader* reader = nullptr;  // owned by the file
};

inline OpenedAvi OpenAviBytes(const std::string& bytes) {
  OpenedAvi opened;
  opened.reader = new MemoryAsyncReader(bytes);
  opened.file = std::make_unique<CAviFile>(opened.reader, opened.hr);
  opened.reader->Release();
  return opened;
}
