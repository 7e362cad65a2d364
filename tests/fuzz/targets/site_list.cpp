// The site-list file's reading: the input is the file, read line by line and each line taken
// apart into its fields, as the list's Load reads it (the dates' text goes on to the system's
// date parser, which is not here).
#include <cassert>

#include "feedcore/datafile.h"
#include "feedcore/sitelistline.h"
#include "tests/fuzz/inputfile.h"

namespace {

void CheckField(const CString& field, const CString& line) { assert(field.GetLength() <= line.GetLength()); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static CInputFile input;
  input.Write(data, size);
  ReadDataFile(CString(input.Name().c_str()), [](CStdioFile& file) {
    CString text;
    while (file.ReadString(text)) {
      const SiteListLine line = ReadSiteListLine(text);
      for (const CString* field : {&line.name, &line.url, &line.path, &line.lastModified, &line.newestItemDate,
                                   &line.extra})
        CheckField(*field, text);
    }
  });
  return 0;
}
