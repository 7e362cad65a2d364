// The reader table and the loader that picks a reader by extension and content.
#include "subtitles/subtitleloader.h"

#include <shlwapi.h>

#include "subtitles/subtitlereaders.h"

// Picks the reader for a subtitle file and runs it. LoadSubtitleFile has LoadWithReaders open the
// text once, ReadersForPath turns the extension into a bit mask of rows in this table, and
// TryReader runs one admitted row at a time until an attempt ends in something other than
// SubtitleNotRecognised. The row number ties this table, the ReaderRow enum and the masks
// together, so the order here sets both the order of trial and the meaning of each bit.
const SubtitleReaderRow g_SubtitleReaders[] = {
    {ReadSubRipFile, TimeInMilliseconds},    {ReadOldSubRipFile, TimeInMilliseconds},
    {ReadSubViewerFile, TimeInMilliseconds}, {ReadMicroDvdFile, TimeInFrames},
    {ReadSamiFile, TimeInMilliseconds},      {ReadVPlayerFile, TimeInMilliseconds},
    {ReadSsaFile, TimeInMilliseconds},       {ReadXssFile, TimeInMilliseconds},
    {ReadUsfFile, TimeInMilliseconds},
};
const int g_SubtitleReaderCount = sizeof(g_SubtitleReaders) / sizeof(g_SubtitleReaders[0]);

// The index is the subtitle type. It must mean the same type in this array, the two below it and
// kReadersOfType, so a new type needs a row at the same position in all four.
const char* const g_SubtitleTypeNames[9] = {"srt", "sub", "smi", "psb", "ssa",
                                            "ass", "idx", "usf", "xss"};
const char* const g_SubtitleTypeExtensions[9] = {".srt", ".sub", ".smi", ".psb", ".ssa",
                                                 ".ass", ".idx", ".usf", ".xss"};
const char* const g_SubtitleTypePatterns[9] = {".*.srt", ".*.sub", ".*.smi", ".*.psb", ".*.ssa",
                                               ".*.ass", ".*.dummyidx", ".*.usf", ".*.xss"};

namespace {

// Must list the readers in the order of g_SubtitleReaders: MicroDvd is 3 because ReadMicroDvdFile
// stands in row 3. A mismatch would send files to the wrong reader without any error.
enum ReaderRow { SubRip, OldSubRip, SubViewer, MicroDvd, Sami, VPlayer, Ssa, Xss, Usf };

unsigned RowBit(int row) { return 1u << row; }

// The reader rows that may read a file of each subtitle type; "idx" files are picture subtitles.
const unsigned kReadersOfType[9] = {
    RowBit(SubRip),
    RowBit(OldSubRip) | RowBit(SubViewer) | RowBit(MicroDvd) | RowBit(VPlayer),
    RowBit(Sami),
    RowBit(OldSubRip),
    RowBit(Ssa),
    RowBit(Ssa),
    0,
    RowBit(Usf),
    RowBit(Xss),
};

// The comparison ignores case and includes the dot, which PathFindExtensionA leaves on. "a.SUB"
// matches type 1 and gives bits 1, 2, 3 and 5, that is 2 + 4 + 8 + 32 = 46. An ".idx" path gives
// 0, so no reader runs at all.
unsigned ReadersForPath(LPCSTR path) {
  LPCSTR extension = PathFindExtensionA(path);
  for (int type = 0; type < 9; ++type) {
    if (lstrcmpiA(extension, g_SubtitleTypeExtensions[type]) == 0) return kReadersOfType[type];
  }
  // A path with no extension, or an unlisted one, lets the content decide among all rows. The
  // caller tests just the bits below g_SubtitleReaderCount, so the surplus ones do no harm.
  return ~0u;
}

SubtitleLoadResult TryReader(int row, CSubtitleTextFile& file, CTextSubtitles& subs, int charset) {
  subs.RemoveAll();
  SubtitleLoadResult result = SubtitleNotRecognised;
  try {
    file.Rewind();
    // A reader can recognise its format and still overfill the segments, so the bound is checked
    // after it succeeds.
    if (g_SubtitleReaders[row].Read(file, subs, charset))
      result = subs.IsOverSegmentBound() ? SubtitleTooManyOverlaps : SubtitleRead;
    if (result == SubtitleRead) subs.RenameEntriesOfMovedStyles();
  } catch (CFileException* error) {
    // The exception comes as a pointer that the handler must release. When the reader throws,
    // result is still SubtitleNotRecognised, so a read error moves the search on to the next row.
    error->Delete();
  }
  // Entries gathered before a refusal or an error must not reach the caller.
  if (result != SubtitleRead) subs.RemoveAll();
  return result;
}

SubtitleLoadResult LoadWithReaders(LPCSTR path, CTextSubtitles& subs, int charset, LoadedSubtitleFile& loaded) {
  CSubtitleTextFile file;
  try {
    if (!file.OpenText(path)) return SubtitleNotOpened;
  } catch (CFileException* error) {
    error->Delete();
    return SubtitleNotOpened;
  }
  const unsigned readers = ReadersForPath(path);
  for (int row = 0; row < g_SubtitleReaderCount; ++row) {
    if (!(readers & RowBit(row))) continue;
    const SubtitleLoadResult result = TryReader(row, file, subs, charset);
    // SubtitleTooManyOverlaps does not continue: the format is known by then, so later rows are
    // not tried and loaded still names the reader.
    if (result == SubtitleNotRecognised) continue;
    loaded.Reader = row;
    loaded.TimeUnit = g_SubtitleReaders[row].TimeUnit;
    loaded.Encoding = file.Encoding;
    return result;
  }
  return SubtitleNotRecognised;
}

}  // namespace

bool LoadSubtitleFile(LPCSTR path, CTextSubtitles& subs, int charset, LoadedSubtitleFile* loaded) {
  subs.RemoveAll();
  LoadedSubtitleFile result;
  result.Result = LoadWithReaders(path, subs, charset, result);
  // Written on failure too. When no reader recognised the file, Reader stays -1 and Result tells
  // why.
  if (loaded != NULL) *loaded = result;
  return result.Result == SubtitleRead;
}
