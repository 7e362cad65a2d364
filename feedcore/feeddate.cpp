// Feed dates: RFC 822 (pubDate) and W3CDTF (dc:date) texts to COleDateTime.
#include "feedcore/feeddate.h"

#include <oleauto.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "classlib/leadbyte.h"

namespace {

const char* const MonthNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                    "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

struct DateParts {
  explicit DateParts(int unseen)
      : year(unseen), month(unseen), day(unseen), hour(unseen), minute(unseen), second(unseen) {}
  int year, month, day, hour, minute, second;
};

struct ZoneOffset {
  bool present = false;
  bool negative = false;
  COleDateTimeSpan span;
};

bool IsSeparator(char ch, const char* separators) {
  for (; *separators; ++separators) {
    if (ch == *separators) return true;
  }
  return false;
}

// Each token of the text from nStart, in order, to onToken. Runs of separators give no empty
// token; a double-byte character is never split, since 'T' can be a Shift-JIS trail byte. The
// tokens are handed one at a time: a date needs no list of them.
template <class OnToken>
void ForEachToken(const CString& text, int nStart, const char* separators, OnToken onToken) {
  const char* p = text.GetString();
  const int nLength = text.GetLength();
  int nTokenStart = nStart;
  auto endToken = [&](int nEnd) {
    if (nEnd > nTokenStart) onToken(CString(p + nTokenStart, nEnd - nTokenStart));
  };
  for (int i = nStart; i < nLength; ++i) {
    const char ch = p[i];
    if (IsLeadByte(ch) && i + 1 < nLength) {
      ++i;
    } else if (IsSeparator(ch, separators)) {
      endToken(i);
      nTokenStart = i + 1;
    }
  }
  endToken(nLength);
}

// One walk over the characters, each tried against every name, finds what a search for each name
// would.
bool ContainsMonthName(const CString& text) {
  const char* p = text.GetString();
  const int nLength = text.GetLength();
  for (int i = 0; i + 3 <= nLength; i += (IsLeadByte(p[i]) && i + 1 < nLength) ? 2 : 1) {
    for (const char* name : MonthNames) {
      if (p[i] == name[0] && p[i + 1] == name[1] && p[i + 2] == name[2]) return true;
    }
  }
  return false;
}

// The first letter is compared before the run time is called: most names differ there.
int MonthFromName(const CString& token) {
  const char* pszToken = token.GetString();
  for (int i = 0; i < 12; ++i) {
    if (pszToken[0] == MonthNames[i][0] && strcmp(pszToken, MonthNames[i]) == 0) return i + 1;
  }
  return 0;
}

int TwoDigits(const char* p) {
  return isdigit(static_cast<BYTE>(p[0])) && isdigit(static_cast<BYTE>(p[1]))
             ? (p[0] - '0') * 10 + (p[1] - '0')
             : -1;
}

// "hh:mm:ss" in range, the form nearly every feed writes, read without the system's parser (whose
// locale look-ups cost more than all the rest of a date); the parser gives the same fields for it.
bool ReadPlainTime(const CString& text, DateParts& parts) {
  const char* p = text.GetString();
  if (text.GetLength() != 8 || p[2] != ':' || p[5] != ':') return false;
  int hour = TwoDigits(p), minute = TwoDigits(p + 3), second = TwoDigits(p + 6);
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59) return false;
  parts.hour = hour;
  parts.minute = minute;
  parts.second = second;
  return true;
}

void ReadTimeOfDay(const CString& text, DateParts& parts) {
  if (ReadPlainTime(text, parts)) return;
  COleDateTime time;
  if (time.ParseDateTime(text, 0, LANG_USER_DEFAULT)) {
    parts.hour = time.GetHour();
    parts.minute = time.GetMinute();
    parts.second = time.GetSecond();
  } else {
    parts.hour = parts.minute = parts.second = -1;
  }
}

void ReadCalendarDate(const CString& text, DateParts& parts) {
  COleDateTime date;
  if (date.ParseDateTime(text, 0, LANG_USER_DEFAULT)) {
    parts.year = date.GetYear();
    parts.month = date.GetMonth();
    parts.day = date.GetDay();
  } else {
    parts.year = parts.month = parts.day = -1;
  }
}

// The system's conversion rolls impossible parts over (a 30th of February, month 0) instead of
// refusing them, so the parts must survive the round trip; two-digit years are its to expand.
COleDateTime BuildDate(const DateParts& parts) {
  COleDateTime invalid;
  invalid.SetStatus(COleDateTime::invalid);
  if (parts.year < 0 || parts.year > 9999 || parts.month < 1 || parts.month > 12 || parts.day < 1 ||
      parts.day > 31 || parts.hour < 0 || parts.hour > 23 || parts.minute < 0 ||
      parts.minute > 59 || parts.second < 0 || parts.second > 59) {
    return invalid;
  }
  // A year written in full needs nothing of the system: the class library's own arithmetic gives
  // the very DATE it would, and refuses the impossible days its round trip catches.
  if (parts.year >= 100) {
    COleDateTime date;
    date.SetDateTime(parts.year, parts.month, parts.day, parts.hour, parts.minute, parts.second);
    return date;
  }
  SYSTEMTIME st = {};
  st.wYear = static_cast<WORD>(parts.year);
  st.wMonth = static_cast<WORD>(parts.month);
  st.wDay = static_cast<WORD>(parts.day);
  st.wHour = static_cast<WORD>(parts.hour);
  st.wMinute = static_cast<WORD>(parts.minute);
  st.wSecond = static_cast<WORD>(parts.second);
  DATE value = 0;
  SYSTEMTIME back = {};
  if (!SystemTimeToVariantTime(&st, &value) || !VariantTimeToSystemTime(value, &back) ||
      back.wMonth != st.wMonth || back.wDay != st.wDay || back.wHour != st.wHour ||
      back.wMinute != st.wMinute || back.wSecond != st.wSecond) {
    return invalid;
  }
  return COleDateTime(value);
}

// "+hhmm" or "-hhmm"; a zone without a sign ("GMT", "JST") carries no offset. The four bytes
// besides the sign are hours and minutes, each pair as atoi reads it.
ZoneOffset ReadRfc822Zone(const CString& token) {
  ZoneOffset zone;
  const int sign = token.FindOneOf("+-");
  if (sign < 0) return zone;
  zone.present = true;
  zone.negative = token[sign] == '-';
  if (token.GetLength() == 5) {
    char digits[4];
    for (int i = 0, j = 0; i < 5; ++i) {
      if (i != sign) digits[j++] = token.GetString()[i];
    }
    const char hours[] = {digits[0], digits[1], '\0'};
    const char minutes[] = {digits[2], digits[3], '\0'};
    zone.span = COleDateTimeSpan(0, atoi(hours), atoi(minutes), 0);
  }
  return zone;
}

// "hh:mm:ss[.fraction][Z|+hh:mm|-hh:mm]"
void ReadW3cTime(CString time, DateParts& parts, ZoneOffset& zone) {
  int sign = time.Find('+');
  if (sign < 0) sign = time.Find('-');
  if (sign >= 0) {
    zone.present = true;
    zone.negative = time[sign] == '-';
    COleDateTime offset;
    if (offset.ParseDateTime(time.Mid(sign + 1), 0, LANG_USER_DEFAULT)) {
      zone.span = COleDateTimeSpan(0, offset.GetHour(), offset.GetMinute(), offset.GetSecond());
    }
    time = time.Left(sign);
  }
  // "Z" is UTC, no offset; the system's parser refuses a time that ends in the zone letter.
  if (time.Right(1) == "Z") time.Delete(time.GetLength() - 1);
  int fraction = time.Find('.');
  if (fraction >= 0) time = time.Left(fraction);
  ReadTimeOfDay(time, parts);
}

COleDateTime ApplyZone(const COleDateTime& date, const ZoneOffset& zone, const COleDateTime& now) {
  if (!zone.present) return date;
  COleDateTime moved = zone.negative ? date - zone.span : date + zone.span;
  bool intoFuture = moved.GetStatus() == COleDateTime::valid &&
                    now.GetStatus() == COleDateTime::valid && moved > now;
  return intoFuture ? date : moved;
}

// Field by field, so no fraction of a second survives the offset arithmetic.
void CopyFields(COleDateTime& target, const COleDateTime& date) {
  SYSTEMTIME fields;
  if (date.GetAsSystemTime(fields)) {
    target.SetDateTime(fields.wYear, fields.wMonth, fields.wDay, fields.wHour, fields.wMinute,
                       fields.wSecond);
  } else {
    target.SetStatus(COleDateTime::invalid);
  }
}

}  // namespace

void ParseFeedDate(COleDateTime& date, const CString& text, const COleDateTime& now) {
  if (ContainsMonthName(text)) {
    ParseRfc822Date(date, text, now);
  } else {
    ParseW3cDate(date, text, now);
  }
}

// "[Tue,] 01 Mar 2005 12:00:00 +0900"
void ParseRfc822Date(COleDateTime& date, const CString& text, const COleDateTime& now) {
  DateParts parts(-1);  // a missing part makes the date invalid
  ZoneOffset zone;
  int nToken = 0;
  // The weekday, up to the first ",", is passed over; tokens after the zone are not read.
  ForEachToken(text, text.Find(',') + 1, ", ", [&](const CString& token) {
    switch (nToken++) {
      case 0: parts.day = atoi(token); break;
      case 1: parts.month = MonthFromName(token); break;
      case 2: parts.year = atoi(token); break;
      case 3: ReadTimeOfDay(token, parts); break;
      case 4: zone = ReadRfc822Zone(token); break;
      default: break;
    }
  });
  CopyFields(date, ApplyZone(BuildDate(parts), zone, now));
}

// "2005-03-01T12:00:00+09:00"
void ParseW3cDate(COleDateTime& date, const CString& text, const COleDateTime& now) {
  DateParts parts(0);  // no date part gives an invalid date, no time part gives midnight
  ZoneOffset zone;
  ForEachToken(text, 0, ",T ", [&](const CString& token) {
    if (token.Find(':') >= 0) {
      ReadW3cTime(token, parts, zone);
    } else if (token.Find('-') >= 0) {
      ReadCalendarDate(token, parts);
    }
  });
  CopyFields(date, ApplyZone(BuildDate(parts), zone, now));
}
