// ISO-2022-JP turned into EUC-JP, for the loader: Wine's code page 50220 does not convert, while
// its EUC-JP code page (20932) does, and the two share the JIS X 0208 table.
#pragma once

#include <windows.h>

#include <string>

// The EUC-JP form of an ISO-2022-JP text, into eucJp. ASCII and JIS-Roman pass through, JIS
// X 0208 (ESC $ @, ESC $ B) pairs get the high bit, half-width katakana (ESC ( I) the SS2 form.
// False for an unknown or cut escape, a byte outside the set in force, a pair cut in half or an
// 8-bit byte: eucJp is then empty.
bool Iso2022JpToEucJp(const BYTE* bytes, size_t size, std::string& eucJp);
