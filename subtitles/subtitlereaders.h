// The readers of the text subtitle formats and the text routines they share. Only the reader table
// (subtitleloader.cpp) calls the readers; the tests call them and the routines directly.
#pragma once

#include <windows.h>

#include "subtitles/subtitletextfile.h"
#include "subtitles/textsubtitles.h"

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

// Index of ch at or after start, or -1. In ANSI text (one byte per character) a lead byte of the
// character set's code page hides the byte after it, and "\fe<charset>" inside an override block
// switches the code page from there on.
int FindCharSkippingTrailBytes(const CStringW& text, wchar_t ch, int start, bool isUnicode,
                               int charset);
// <i> <b> <u> and their end tags (exact case) as override blocks.
CStringW SrtTagsToOverrides(CStringW text);

// MicroDVD: a style from codes such as "{c:$0000FF}{y:b}"; the caller owns it.
CSubtitleStyle* ParseMicroDvdStyleCodes(const CString& codes);
CStringW MicroDvdCodesToOverrides(const CStringW& text, bool isUnicode, int charset);

// SAMI: HTML of one sync block reduced to text with override blocks.
CStringW SamiHtmlToOverrides(CStringW text);
// Every occurrence of what (lower case), found without regard to case, replaced by by.
void ReplaceNoCase(CStringW& text, const wchar_t* what, const wchar_t* by);
