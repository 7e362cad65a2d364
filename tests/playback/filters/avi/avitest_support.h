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
#include "tests/support/filebytes.h"

inline std::string AviFixturePath(const std::string& name) { return std::string(AVI_FIXTURES) + "\\" + name; }
inline std::string CorpusPath(const std::string& name) { return std::string(TIDELARK_CORPORA) + "\\media\\" + name; }

struct AviFixture {
  std::string name;
  int videoChunks;
  int audioChunks;
};

inline std::vector<AviFixture> AviFixtures() {
  std::vector<AviFixture> fixtures;
  std::istringstream lines(FileBytes(AviFixturePath("fixtures.txt")));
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
