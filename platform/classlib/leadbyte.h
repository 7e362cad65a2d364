// The one lead-byte rule of the program's 8-bit text, which is Shift-JIS (code page 932).
#pragma once

// A lead byte starts a double-byte character: the byte after it is never a character of its own
// (Shift-JIS trail bytes include 0x5C '\\' and the ASCII letters, but no byte below 0x40, so a TAB,
// a line break or a double quote is never one).
inline bool IsLeadByte(unsigned char byte) { return (byte >= 0x81 && byte <= 0x9F) || byte >= 0xE0; }
inline bool IsLeadByte(char byte) { return IsLeadByte(static_cast<unsigned char>(byte)); }

// The bytes of the character at p, in a text that ends at pEnd: a lead byte at the end is a
// character of its own.
inline int CharacterLength(const char* p, const char* pEnd) { return IsLeadByte(*p) && pEnd - p > 1 ? 2 : 1; }
