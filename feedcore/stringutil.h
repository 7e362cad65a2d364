// Shift-JIS text helpers: search that never splits a double-byte character, hex parsing,
// EUC-JP and UTF-8 conversion for outside services, font creation and the program's folders.
#pragma once

#include "classlib/gdi.h"
#include "classlib/strings.h"

// Byte indexes, -1 when not found. Characters are walked by the one Shift-JIS lead-byte rule.
int MbReverseFindChar(const char* text, char ch);
int MbFindChar(const char* text, char ch, int start);

int HexToInt(const char* text);

// pointTenths: height in tenths of a point, converted for the screen.
bool CreatePointFontByName(CFont* font, const char* faceName, int pointTenths, int weight,
                           BYTE charSet);

// Substring search from byte index start, never matching inside a double-byte character.
int MbFind(const CString& text, const CString& pattern, int start);
int MbFindNoCase(const CString& text, const CString& pattern, int start);
int MbFindLast(const CString& text, const CString& pattern, int start);
// The text from start until count bytes below 0x80 are taken (bytes of 0x80 and above go along
// uncounted); "" when fewer than count bytes remain after start.
CString MbMidCounted(const CString& text, int start, int count);
// The first position from start whose MbMidCounted of the pattern's length equals the pattern, or
// -1: a plain byte search for an ASCII pattern, which then suits EUC-JP text as well; a pattern
// with a byte of 0x80 or above can match only at the end of the text.
int MbFindCounted(const CString& text, const CString& pattern, int start);

bool SjisToEuc(CString& text);
bool EucToSjis(CString& text);
bool AnsiToUtf8(CString& text);
// The same conversion of nLength bytes into utf8, through wide, buffers the caller keeps for the
// many texts it converts; false, and neither buffer of use, when the text cannot be converted.
bool AnsiToUtf8(const char* pText, int nLength, std::wstring& wide, std::string& utf8);

// Folder paths end in exactly one backslash.
// The path up to and including its last backslash (not a trail byte): "" without one.
CString DirectoryOfPath(const char* path);
CString GetModuleDirectory();
bool GetSpecialFolderPath(int csidl, CString& path);
