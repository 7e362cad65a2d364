// What the subtitle readers share inside the library: time arithmetic that cannot overflow and the
// one way a reader adds a plain entry.
#pragma once

#include <climits>

#include "subtitles/textsubtitles.h"

// Numbers in a file are anything; a time far out of range saturates instead of wrapping.
inline int ClampTime(long long value) {
  return value > INT_MAX ? INT_MAX : value < INT_MIN ? INT_MIN : static_cast<int>(value);
}

// ((h * 60 + m) * 60 + s) * unitsPerSecond + fraction, then scaled. The parts are saturated to
// the int range first, so that nothing can overflow before the time saturates.
inline int TimeFromParts(long long h, long long m, long long s, long long fraction, int unitsPerSecond,
                         int scale) {
  return ClampTime((((static_cast<long long>(ClampTime(h)) * 60 + ClampTime(m)) * 60 + ClampTime(s)) *
                        unitsPerSecond +
                    ClampTime(fraction)) *
                   scale);
}

// An entry with no actor, effect, margins or layer, in reading order.
inline void AddPlainEntry(CTextSubtitles& subs, const CStringW& text, bool isUnicode, int start,
                          int end, const CString& style = "Default") {
  const RECT noMargins = {0, 0, 0, 0};
  subs.AddEntry(text, isUnicode, start, end, style, CString(), CString(), noMargins, 0, -1);
}

// What follows the first "}" after the first "}", or the whole line when there is none.
inline CStringW TextAfterSecondBrace(const CStringW& line) {
  int first = line.Find(L'}');
  int second = first < 0 ? -1 : line.Find(L'}', first + 1);
  return second < 0 ? line : line.Mid(second + 1);
}
