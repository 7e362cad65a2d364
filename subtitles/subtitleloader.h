// The reader table, the subtitle type table beside it, and the one way into the readers: a subtitle file
// loaded with the reader that its extension and its content select.
#pragma once

#include <windows.h>

#include "subtitles/subtitletextfile.h"
#include "subtitles/textsubtitles.h"

enum SubtitleTimeUnit { TimeInMilliseconds = 0, TimeInFrames = 1 };

typedef bool (*SubtitleReaderFunction)(CSubtitleTextFile& file, CTextSubtitles& subs, int charset);

struct SubtitleReaderRow {
  SubtitleReaderFunction Read;
  int TimeUnit;  // SubtitleTimeUnit
};

// Nine rows: SubRip, old SubRip, SubViewer, MicroDVD (the one in frames), SAMI, VPlayer, SSA/ASS,
// XSS, USF.
extern const SubtitleReaderRow g_SubtitleReaders[];
extern const int g_SubtitleReaderCount;

// One row per subtitle type 0-8 (srt, sub, smi, psb, ssa, ass, idx, usf, xss): a separate
// enumeration from the reader rows.
struct SubtitleTypeRow {
  const char* Name;
  const char* Extension;
  const char* Pattern;
  unsigned Readers;  // bit n: reader row n may read a file with the extension
};
constexpr int kSubtitleTypeCount = 9;
extern const SubtitleTypeRow g_SubtitleTypes[kSubtitleTypeCount];

enum SubtitleLoadResult {
  SubtitleRead,
  SubtitleNotOpened,
  SubtitleNotRecognised,
  // Recognised, but its entries overlap more than the segments hold (CTextSubtitles::kMaxSegmentIndexes).
  SubtitleTooManyOverlaps,
};

struct LoadedSubtitleFile {
  int Result = SubtitleNotOpened;  // SubtitleLoadResult, whether or not the file was read
  int Reader = -1;    // the row that recognised the file
  int TimeUnit = TimeInMilliseconds;
  int Encoding = 0;   // CSubtitleTextFile's
};

// Opens the file and tries the readers its extension names (every row for an extension that names
// none), in table order, each from the start of the text into an emptied collection; the first
// that recognises the file fills subs. False, with subs empty, when the file cannot be opened, no
// reader recognises it, or the one that does meets more overlaps than the segments hold.
bool LoadSubtitleFile(LPCSTR path, CTextSubtitles& subs, int charset, LoadedSubtitleFile* loaded);
