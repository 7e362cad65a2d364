/*
 * Turns four-character codes into GUIDs, back again and into text; the code is Data1, over a fixed
 * tail.
 */
#include "playback/filters/support/fourcc.h"

#include <cstring>

namespace {

// The tail that every four-character GUID shares.
const GUID kFourCCBase = {0x00000000, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};

}  // namespace

GUID FourCCGuid(DWORD fourcc) {
  GUID guid = kFourCCBase;
  guid.Data1 = fourcc;
  return guid;
}

bool IsFourCCGuid(REFGUID guid, DWORD* pFourCC) {
  GUID tail = guid;
  // With Data1 cleared, one memcmp covers the remaining fields.
  tail.Data1 = 0;
  if (std::memcmp(&tail, &kFourCCBase, sizeof(GUID)) != 0) return false;
  if (pFourCC != nullptr) *pFourCC = guid.Data1;
  return true;
}

CString FourCCText(DWORD fourcc) {
  char text[5] = {};
  for (int i = 0; i < 4; ++i) {
    // Lowest byte first: 0x34363248 gives 48 32 36 34, "H264".
    const BYTE c = static_cast<BYTE>(fourcc >> (8 * i));
    text[i] = c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '.';
  }
  return CString(text);
}
