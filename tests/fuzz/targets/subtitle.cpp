// One text subtitle reader (SUBTITLE_READER) over a file, as the loader tries it: opened as text,
// rewound, read with a character set, a file exception caught. The first input byte chooses the
// character set the user set.
#include "subtitles/subtitlereaders.h"
#include "tests/fuzz/inputfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static const int kCharsets[] = {DEFAULT_CHARSET, 0, SHIFTJIS_CHARSET, 134, 129, 136, 204};
  const int charset = kCharsets[data[0] % (sizeof kCharsets / sizeof kCharsets[0])];
  static CInputFile input;
  input.Write(data + 1, size - 1);
  CSubtitleTextFile file;
  CTextSubtitles subs;
  try {
    if (!file.OpenText(input.Name().c_str())) return 0;
    file.Rewind();
    SUBTITLE_READER(file, subs, charset);
  } catch (CFileException* error) {
    error->Delete();
  }
  return 0;
}
