// Shift-JIS text walked by bytes: searches that never split a double-byte character, pieces
// counted by their single-byte characters, and hex parsing.
#pragma once

#include "classlib/strings.h"

// Byte indexes, -1 when not found. Characters are walked by the one Shift-JIS lead-byte rule.
int MbReverseFindChar(const char* text, char ch);
int MbFindChar(const char* text, char ch, int start);

int HexToInt(const char* text);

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
