// Four-character codes: as stored in files (the first character in the lowest byte), as the
// media-type GUIDs {XXXXXXXX-0000-0010-8000-00AA00389B71} built from them, and as text.
#pragma once

#include <windows.h>

#include "classlib/strings.h"

constexpr DWORD MakeFourCC(const char (&code)[5]) {
  return static_cast<DWORD>(static_cast<BYTE>(code[0])) | static_cast<DWORD>(static_cast<BYTE>(code[1])) << 8 |
         static_cast<DWORD>(static_cast<BYTE>(code[2])) << 16 | static_cast<DWORD>(static_cast<BYTE>(code[3])) << 24;
}

// The media subtype (or major type) of a four-character code or a wave format tag.
GUID FourCCGuid(DWORD fourcc);
// Whether the GUID has the four-character form; fourcc then holds its code.
bool IsFourCCGuid(REFGUID guid, DWORD* pFourCC = nullptr);
// The four characters, each byte outside printable ASCII shown as '.'.
CString FourCCText(DWORD fourcc);
