// Dates of the class library: COleDateTime (an OLE automation DATE with a status) and
// COleDateTimeSpan (a length of time in days), over the system's OLE automation conversions.
#pragma once

#include <windows.h>
#include <oleauto.h>

#include "classlib/strings.h"

// winbase.h maps GetCurrentTime to GetTickCount, which would rename COleDateTime's member.
#undef GetCurrentTime

class COleDateTimeSpan {
public:
  enum DateTimeSpanStatus { valid = 0, invalid = 1, null = 2 };

  COleDateTimeSpan() = default;
  COleDateTimeSpan(double dblSpanSrc) : m_span(dblSpanSrc) {}
  COleDateTimeSpan(LONG lDays, int nHours, int nMins, int nSecs) {
    SetDateTimeSpan(lDays, nHours, nMins, nSecs);
  }

  void SetDateTimeSpan(LONG lDays, int nHours, int nMins, int nSecs);
  DateTimeSpanStatus GetStatus() const { return m_status; }
  void SetStatus(DateTimeSpanStatus status) { m_status = status; }

  // Totals are exact for days and counted in whole (rounded) seconds for the rest.
  double GetTotalDays() const { return m_span; }
  double GetTotalHours() const { return RoundedSeconds() / 3600.0; }
  double GetTotalMinutes() const { return RoundedSeconds() / 60.0; }
  double GetTotalSeconds() const { return static_cast<double>(RoundedSeconds()); }
  // The parts of the span rounded to the second; a negative span has negative parts.
  LONG GetDays() const { return static_cast<LONG>(RoundedSeconds() / 86400); }
  LONG GetHours() const { return static_cast<LONG>(RoundedSeconds() / 3600 % 24); }
  LONG GetMinutes() const { return static_cast<LONG>(RoundedSeconds() / 60 % 60); }
  LONG GetSeconds() const { return static_cast<LONG>(RoundedSeconds() % 60); }

  operator double() const { return m_span; }

  COleDateTimeSpan operator+(const COleDateTimeSpan& other) const;
  COleDateTimeSpan operator-(const COleDateTimeSpan& other) const;
  COleDateTimeSpan operator-() const;
  COleDateTimeSpan& operator+=(const COleDateTimeSpan& other) { return *this = *this + other; }
  COleDateTimeSpan& operator-=(const COleDateTimeSpan& other) { return *this = *this - other; }

  // Spans that are not both valid are unequal and unordered.
  bool operator==(const COleDateTimeSpan& other) const;
  bool operator!=(const COleDateTimeSpan& other) const { return !(*this == other); }
  bool operator<(const COleDateTimeSpan& other) const;
  bool operator>(const COleDateTimeSpan& other) const { return other < *this; }
  bool operator<=(const COleDateTimeSpan& other) const;
  bool operator>=(const COleDateTimeSpan& other) const { return other <= *this; }

  double m_span = 0;  // days
  DateTimeSpanStatus m_status = valid;

private:
  LONGLONG RoundedSeconds() const;
};

// A DATE counts days from 1899-12-30 00:00; before that day the whole days are negative but the
// fraction still counts forward from midnight (-1.25 is 1899-12-29 06:00). Fields are read rounded
// to the nearest second. The valid range is 100-01-01 to 9999-12-31.
class COleDateTime {
public:
  enum DateTimeStatus { valid = 0, invalid = 1, null = 2 };

  static COleDateTime GetCurrentTime();  // local time, whole seconds

  COleDateTime() = default;  // 0: 1899-12-30 00:00:00, valid
  COleDateTime(DATE dtSrc) : m_dt(dtSrc) {}
  COleDateTime(int nYear, int nMonth, int nDay, int nHour, int nMin, int nSec) {
    SetDateTime(nYear, nMonth, nDay, nHour, nMin, nSec);
  }
  COleDateTime(const SYSTEMTIME& systimeSrc);  // the milliseconds are dropped

  COleDateTime& operator=(DATE dtSrc);
  COleDateTime& operator=(const SYSTEMTIME& systimeSrc) { return *this = COleDateTime(systimeSrc); }

  DateTimeStatus GetStatus() const { return m_status; }
  void SetStatus(DateTimeStatus status) { m_status = status; }

  // Each answers 0 and a valid date, or 1 and an invalid date when a field is out of its range
  // (year 100-9999, month 1-12, a day of that month, hour 0-23, minute and second 0-59).
  int SetDateTime(int nYear, int nMonth, int nDay, int nHour, int nMin, int nSec);
  int SetDate(int nYear, int nMonth, int nDay) { return SetDateTime(nYear, nMonth, nDay, 0, 0, 0); }
  int SetTime(int nHour, int nMin, int nSec) { return SetDateTime(1899, 12, 30, nHour, nMin, nSec); }

  // The fields answer -1 for a date that is not valid.
  bool GetAsSystemTime(SYSTEMTIME& sysTime) const;
  int GetYear() const;
  int GetMonth() const;
  int GetDay() const;
  int GetHour() const;
  int GetMinute() const;
  int GetSecond() const;
  int GetDayOfWeek() const;  // 1 = Sunday
  int GetDayOfYear() const;  // 1 = January 1

  // The system's date and time parser (VarDateFromStr); false and an invalid date when the text
  // cannot be read. A text with only a time gives that time on 1899-12-30.
  bool ParseDateTime(LPCSTR lpszDate, DWORD dwFlags = 0, LCID lcid = LANG_USER_DEFAULT);

  // strftime codes of the C run time (its "C" locale names). An invalid date formats as
  // "Invalid DateTime", a null date as "".
  CString Format(LPCSTR lpszFormat) const;
  // Format's text written at pOut, which has room for twice lpszFormat's length, for a format of
  // the numeric codes alone (%Y, %#Y, %m, %d, %H, %M, %S): a date stamp put into a text of the
  // caller's with no string of its own. Answers the length written, or -1 (and what was written is
  // undefined) for a date that is not valid or a format with any other code.
  int FormatNumbersInto(LPCSTR lpszFormat, char* pOut) const;

  operator DATE() const { return m_dt; }

  // Arithmetic keeps a result inside the valid range or makes it invalid; a null or invalid operand
  // gives a result of that status.
  COleDateTime operator+(const COleDateTimeSpan& span) const;
  COleDateTime operator-(const COleDateTimeSpan& span) const;
  COleDateTime& operator+=(const COleDateTimeSpan& span) { return *this = *this + span; }
  COleDateTime& operator-=(const COleDateTimeSpan& span) { return *this = *this - span; }
  COleDateTimeSpan operator-(const COleDateTime& date) const;

  // Dates that are not both valid are unequal and unordered (two null dates are equal).
  bool operator==(const COleDateTime& date) const;
  bool operator!=(const COleDateTime& date) const { return !(*this == date); }
  bool operator<(const COleDateTime& date) const;
  bool operator>(const COleDateTime& date) const { return date < *this; }
  bool operator<=(const COleDateTime& date) const;
  bool operator>=(const COleDateTime& date) const { return date <= *this; }

  DATE m_dt = 0;
  DateTimeStatus m_status = valid;

private:
  bool Split(UDATE& fields) const;
};
