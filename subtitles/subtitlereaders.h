// The readers of the text subtitle formats and the text routines they share (the trail-byte walk
// among them, in a file of its own). Only the reader table (subtitleloader.cpp) calls the readers;
// the tests call them and the routines directly.
#pragma once

#include <windows.h>

#include "subtitles/subtitletextfile.h"
#include "subtitles/textsubtitles.h"
#include "subtitles/trailbytesearch.h"

// Each reader reads the file from its start to its end into the collection and answers whether it
// recognised its format. charset is the GDI character set that ANSI text starts in.
bool ReadSubRipFile(CSubtitleTextFile& file, CTextSubtitles& subs, int charset);
bool ReadOldSubRipFile(CSubtitleTextFile& file, CTextSubtitles& subs, int charset);
bool ReadSubViewerFile(CSubtitleTextFile& file, CTextSubtitles& subs, int charset);
bool ReadMicroDvdFile(CSubtitleTextFile& file, CTextSubtitles& subs, int charset);
bool ReadSamiFile(CSubtitleTextFile& file, CTextSubtitles& subs, int charset);
bool ReadVPlayerFile(CSubtitleTextFile& file, CTextSubtitles& subs, int charset);
bool ReadSsaFile(CSubtitleTextFile& file, CTextSubtitles& subs, int charset);
bool ReadXssFile(CSubtitleTextFile& file, CTextSubtitles& subs, int charset);
bool ReadUsfFile(CSubtitleTextFile& file, CTextSubtitles& subs, int charset);

// <i> <b> <u> and their end tags (exact case) as override blocks.
CStringW SrtTagsToOverrides(CStringW text);

// MicroDVD: a style from codes such as "{c:$0000FF}{y:b}"; the caller owns it.
CSubtitleStyle* ParseMicroDvdStyleCodes(const CString& codes);
CStringW MicroDvdCodesToOverrides(const CStringW& text, bool isUnicode, int charset);

// SAMI: HTML of one sync block reduced to text with override blocks.
CStringW SamiHtmlToOverrides(CStringW text);
// Every occurrence of what (lower case), found without regard to case, replaced by by.
void ReplaceNoCase(CStringW& text, const wchar_t* what, const wchar_t* by);
