// The comma-separated field routines of the SSA/ASS and XSS readers and the loader of fonts
// embedded in a script as text.
#pragma once

#include <windows.h>

#include <string>

#include "subtitles/subtitletextfile.h"
#include "subtitles/textsubtitles.h"

// Thrown by the field routines for a field that is missing or does not convert; each reader
// catches it and ends the entry or the load with its format's answer.
struct SubtitleFieldError {};

// The text up to the first separator (the line loses it and the separator), or the whole line
// when there is none (the line is left as it is). Leading white space is trimmed first.
CStringW TakeField(CStringW& line, wchar_t separator);
// "&h" or "0x" before hexadecimal digits, else decimal; a number past 64 bits saturates.
long long TakeLongField(CStringW& line, wchar_t separator);
// The low 32 bits of that number.
int TakeIntField(CStringW& line, wchar_t separator);
// A part of a time (hours, minutes, ...): the number saturated to the int range, so that a time
// out of range saturates instead of wrapping.
int TakeTimePartField(CStringW& line, wchar_t separator);
double TakeRealField(CStringW& line, wchar_t separator);
// One dimension of the script's resolution (width or height); a missing other dimension follows
// from it. A bad number clears both and answers false.
bool ReadScriptResolution(bool width, CStringW& value, CTextSubtitles& subs);

// Reads the font lines after a "fontname:" line up to the end of the section and loads each font
// for the process; the collection keeps what it needs to unload them.
bool ReadEmbeddedFonts(CSubtitleTextFile& file, CTextSubtitles& subs);
// Decodes one font (the format's six-bit text encoding); false for text that cannot be a font.
bool DecodeEmbeddedFont(const CString& encoded, std::string& font);
bool LoadEmbeddedFont(const CString& encoded, CTextSubtitles& subs);
