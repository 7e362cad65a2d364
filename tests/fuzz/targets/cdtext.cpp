// CD-Text as a drive reports it: its packs after the 4-byte head, read for every pack type and
// track of a disc whose last track the first input byte gives.
#include <initializer_list>

#include "playback/filters/disc/cdtext.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const int lastTrack = 1 + data[0] % 99;
  CCdText text;
  text.Parse(data + 1, size - 1, lastTrack);
  for (int type : {CCdText::kTitle, CCdText::kPerformer, CCdText::kSongwriter, CCdText::kComposer, CCdText::kArranger,
                   CCdText::kMessage, CCdText::kUpcIsrc})
    for (int track = 0; track <= lastTrack + 1; ++track) text.Text(type, track);
  return 0;
}
