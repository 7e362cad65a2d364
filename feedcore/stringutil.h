// Shift-JIS text helpers: EUC-JP and UTF-8 conversion for outside services, font creation and
// the program's folders. The searches and hex parsing are in sjistext.h.
#pragma once

#include "classlib/strings.h"

class CFont;

// pointTenths: height in tenths of a point, converted for the screen.
bool CreatePointFontByName(CFont* font, const char* faceName, int pointTenths, int weight,
                           BYTE charSet);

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
