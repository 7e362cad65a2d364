// The options file's reading: the input is the file. What it loads is saved and loaded again,
// and must come back the same.
#include <stdlib.h>

#include <cassert>
#include <cstring>
#include <string>

#include "feedcore/optionitem.h"
#include "tests/fuzz/inputfile.h"

namespace {

// A folder of the target's own in memory, on Z: as the program's names are.
const CString& SaveFolder() {
  static const CString folder = [] {
    char name[] = "/dev/shm/fuzz-options-XXXXXX";
    if (!mkdtemp(name)) abort();
    return CString(("Z:" + std::string(name) + "\\").c_str());
  }();
  return folder;
}

void ExpectSame(const COptionItem& a, const COptionItem& b) {
  assert(a.Interval == b.Interval && a.BootUpCheck == b.BootUpCheck && a.UseSound == b.UseSound);
  // The sound file is used as a C string: a damaged line's NUL ends it, in the file as in use.
  assert(std::strcmp(a.SoundFile, b.SoundFile) == 0);
  assert(a.TopMost == b.TopMost && a.Startup == b.Startup && a.FirstRun == b.FirstRun);
  assert(a.AddUpCheck == b.AddUpCheck && a.DropDownWidth == b.DropDownWidth && a.DropDownHeight == b.DropDownHeight);
  assert(a.BodyColor == b.BodyColor && a.BackColor == b.BackColor && a.TitleColor == b.TitleColor);
  assert(a.DescriptionColor == b.DescriptionColor && a.GetFeedNum == b.GetFeedNum && a.FadeOut == b.FadeOut);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static CInputFile input;
  input.Write(data, size);
  const std::string name = input.Name();
  const size_t slash = name.rfind('/') + 1;
  COptionItem options;
  if (!options.Load(name.substr(slash).c_str(), CString(name.substr(0, slash).c_str()))) return 0;
  assert(options.Interval >= 15);
  assert(options.Save("tidelark.option", SaveFolder()));
  COptionItem again;
  assert(again.Load("tidelark.option", SaveFolder()));
  ExpectSame(options, again);
  return 0;
}
