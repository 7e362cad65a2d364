// The reader table and the loader that picks a reader by extension and content.
#include "subtitles/subtitleloader.h"

#include <shlwapi.h>

#include "subtitles/subtitlereaders.h"

namespace {

// The reader table's rows, in its order.
enum ReaderRow { SubRip, OldSubRip, SubViewer, MicroDvd, Sami, VPlayer, Ssa, Xss, Usf, ReaderRowCount };

constexpr unsigned RowBit(int row) { return 1u << row; }

}  // namespace

const SubtitleReaderRow g_SubtitleReaders[] = {
    {ReadSubRipFile, TimeInMilliseconds},    {ReadOldSubRipFile, TimeInMilliseconds},
    {ReadSubViewerFile, TimeInMilliseconds}, {ReadMicroDvdFile, TimeInFrames},
    {ReadSamiFile, TimeInMilliseconds},      {ReadVPlayerFile, TimeInMilliseconds},
    {ReadSsaFile, TimeInMilliseconds},       {ReadXssFile, TimeInMilliseconds},
    {ReadUsfFile, TimeInMilliseconds},
};
const int g_SubtitleReaderCount = sizeof(g_SubtitleReaders) / sizeof(g_SubtitleReaders[0]);
static_assert(g_SubtitleReaderCount == ReaderRowCount,
              "every reader row has its name in ReaderRow, in the table's order");

// "idx" files are picture subtitles: no reader reads them.
const SubtitleTypeRow g_SubtitleTypes[kSubtitleTypeCount] = {
    {"srt", ".srt", ".*.srt", RowBit(SubRip)},
    {"sub", ".sub", ".*.sub", RowBit(OldSubRip) | RowBit(SubViewer) | RowBit(MicroDvd) | RowBit(VPlayer)},
    {"smi", ".smi", ".*.smi", RowBit(Sami)},
    {"psb", ".psb", ".*.psb", RowBit(OldSubRip)},
    {"ssa", ".ssa", ".*.ssa", RowBit(Ssa)},
    {"ass", ".ass", ".*.ass", RowBit(Ssa)},
    {"idx", ".idx", ".*.dummyidx", 0},
    {"usf", ".usf", ".*.usf", RowBit(Usf)},
    {"xss", ".xss", ".*.xss", RowBit(Xss)},
};

namespace {

unsigned ReadersForPath(LPCSTR path) {
  LPCSTR extension = PathFindExtensionA(path);
  for (const SubtitleTypeRow& type : g_SubtitleTypes) {
    if (lstrcmpiA(extension, type.Extension) == 0) return type.Readers;
  }
  return ~0u;
}

SubtitleLoadResult TryReader(int row, CSubtitleTextFile& file, CTextSubtitles& subs, int charset) {
  subs.RemoveAll();
  SubtitleLoadResult result = SubtitleNotRecognised;
  try {
    file.Rewind();
    if (g_SubtitleReaders[row].Read(file, subs, charset))
      result = subs.IsOverSegmentBound() ? SubtitleTooManyOverlaps : SubtitleRead;
    if (result == SubtitleRead) subs.RenameEntriesOfMovedStyles();
  } catch (CFileException* error) {
    error->Delete();
  }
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
  if (loaded != NULL) *loaded = result;
  return result.Result == SubtitleRead;
}
