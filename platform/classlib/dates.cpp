// COleDateTime and COleDateTimeSpan: fields to and from a DATE by the proleptic Gregorian
// arithmetic the system's OLE automation conversions use (a call per field made feeds slow),
// VarDateFromStr for parsing, Format writing the numeric codes itself and the rest through strftime.
#include "classlib/dates.h"

#include <cmath>
#include <cstring>
#include <ctime>
#include <vector>

#include "comsupport/combstr.h"

namespace {

constexpr LONGLONG kSecondsPerDay = 86400;
// 100-01-01 and the day after 9999-12-31, in days from 1899-12-30.
constexpr LONGLONG kFirstDay = -657434;
constexpr LONGLONG kEndDay = 2958466;
// 1899-12-30 in days from 0000-03-01, where the day arithmetic counts from.
constexpr int kDayZeroFromMarchOfYear0 = 693899;
const char kInvalidDateText[] = "Invalid DateTime";

// Days on a straight line: a DATE before 1899-12-30 has its fraction counted forward from its
// midnight, so -1.25 lies at -0.75. Arithmetic and comparison happen on this line.
double LinearFromDate(DATE date) {
  double wholeDays = std::trunc(date);
  return wholeDays + std::fabs(date - wholeDays);
}

DATE DateFromLinear(double days) {
  double wholeDays = std::floor(days);
  double fraction = days - wholeDays;
  return wholeDays >= 0 ? wholeDays + fraction : wholeDays - fraction;
}

bool IsInRange(double linearDays) {
  return linearDays >= kFirstDay && linearDays < kEndDay;
}

// llround for |x| < 2^47 in SSE2 arithmetic: the 32-bit run time's llround switches the x87
// rounding mode four times a call, and every date split pays it. x is a multiple of 2^16 and a rest
// of the same sign, both exact, and each is truncated by one 32-bit conversion.
LONGLONG RoundHalfAwayFromZero(double x) {
  const double kStep = 65536.0;
  const int nHigh = static_cast<int>(x / kStep);
  const double rest = x - nHigh * kStep;
  int nLow = static_cast<int>(rest);
  const double fraction = rest - nLow;
  if (fraction >= 0.5) {
    ++nLow;
  } else if (fraction <= -0.5) {
    --nLow;
  }
  return static_cast<LONGLONG>(nHigh) * 65536 + nLow;
}

// Seconds from 1899-12-30 00:00 on the straight line, to the nearest whole second, for a date in
// the range (whose seconds lie well within 2^47).
LONGLONG RoundedLinearSeconds(DATE date) {
  return RoundHalfAwayFromZero(LinearFromDate(date) * kSecondsPerDay);
}

// Floor division: a second before 1899-12-30 lies on the day before. Days and years of the range
// go in 32 bits, whose division the 32-bit program has in one instruction, not in a call.
template <class Integer>
Integer FloorDivide(Integer n, Integer d) {
  return n / d - (n % d != 0 && (n < 0) != (d < 0));
}

bool IsLeapYear(int year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysInMonth(int year, int month) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return (month == 2 && IsLeapYear(year)) ? 29 : kDays[month - 1];
}

int DaysBeforeMonth(int year, int month) {
  static const int kCumulative[] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
  return kCumulative[month - 1] + (month > 2 && IsLeapYear(year) ? 1 : 0);
}

// Days from 1899-12-30 to the date, counted in 400-year cycles from 0000-03-01 (which puts the
// leap day at the end of each counted year).
int DayNumberOf(int year, int month, int day) {
  int y = month <= 2 ? year - 1 : year;
  int era = FloorDivide(y, 400);
  int yearOfEra = y - era * 400;
  int dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  int dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra - kDayZeroFromMarchOfYear0;
}

// The fields of a day number, the inverse of DayNumberOf.
void SplitDayNumber(int dayNumber, SYSTEMTIME& fields) {
  int days = dayNumber + kDayZeroFromMarchOfYear0;
  int era = FloorDivide(days, 146097);
  int dayOfEra = days - era * 146097;
  int yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  int dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  int monthFromMarch = (5 * dayOfYear + 2) / 153;
  int month = monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9;
  fields.wYear = static_cast<WORD>(yearOfEra + era * 400 + (month <= 2 ? 1 : 0));
  fields.wMonth = static_cast<WORD>(month);
  fields.wDay = static_cast<WORD>(dayOfYear - (153 * monthFromMarch + 2) / 5 + 1);
  fields.wDayOfWeek = static_cast<WORD>((dayNumber % 7 + 7 + 6) % 7);  // 1899-12-30: a Saturday
}

// The system's conversion accepts day 31 of February and hour 25 and moves them on; the class
// library refuses them.
bool AreFieldsValid(int year, int month, int day, int hour, int minute, int second) {
  return year >= 100 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 &&
         day <= DaysInMonth(year, month) && hour >= 0 && hour <= 23 && minute >= 0 &&
         minute <= 59 && second >= 0 && second <= 59;
}

// The value's decimal digits, at least nMinDigits of them, written at pOut; answers their end.
char* WriteDecimal(char* pOut, unsigned value, int nMinDigits) {
  char digits[10];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value > 0);
  while (n < nMinDigits) digits[n++] = '0';
  while (n > 0) *pOut++ = digits[--n];
  return pOut;
}

// The year (%Y with four digits at least, %#Y without leading zeros) and the two-digit month, day,
// hour, minute and second written here: a date stamp then needs no strftime, whose locale work
// costs more than the whole rest of a key. Every other code, "%%" and the "#" forms included, is
// copied as it stands for strftime; codesLeft tells whether there is one. pOut has room for twice
// the format's bytes: no piece writes more than twice the bytes it stands for (a year has four
// digits at most). Answers the end of what was written.
char* WriteNumbers(const char* format, const UDATE& fields, char* pOut, bool& codesLeft) {
  codesLeft = false;
  auto copy = [&](const char* p, int n) {
    memcpy(pOut, p, static_cast<size_t>(n));
    pOut += n;
  };
  for (const char* p = format; *p; ++p) {
    if (p[0] != '%' || !p[1]) {
      *pOut++ = *p;
      continue;
    }
    switch (p[1]) {
      case 'Y': pOut = WriteDecimal(pOut, fields.st.wYear, 4); break;
      case 'm': pOut = WriteDecimal(pOut, fields.st.wMonth, 2); break;
      case 'd': pOut = WriteDecimal(pOut, fields.st.wDay, 2); break;
      case 'H': pOut = WriteDecimal(pOut, fields.st.wHour, 2); break;
      case 'M': pOut = WriteDecimal(pOut, fields.st.wMinute, 2); break;
      case 'S': pOut = WriteDecimal(pOut, fields.st.wSecond, 2); break;
      case '#':
        if (p[2] == 'Y') {
          pOut = WriteDecimal(pOut, fields.st.wYear, 1);
        } else {
          codesLeft = true;
          copy(p, p[2] ? 3 : 2);
        }
        if (p[2]) ++p;
        break;
      default: codesLeft = true; copy(p, 2);
    }
    ++p;
  }
  return pOut;
}

// WriteNumbers straight into the text that Format answers, made once large enough.
CString WithNumbersWritten(const char* format, const UDATE& fields, bool& codesLeft) {
  CString result;
  char* const pBegin = result.GetBufferSetLength(static_cast<int>(2 * strlen(format)));
  result.ReleaseBuffer(static_cast<int>(WriteNumbers(format, fields, pBegin, codesLeft) - pBegin));
  return result;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// COleDateTimeSpan

void COleDateTimeSpan::SetDateTimeSpan(LONG lDays, int nHours, int nMins, int nSecs) {
  m_span = lDays + nHours / 24.0 + nMins / 1440.0 + nSecs / 86400.0;
  m_status = valid;
}

LONGLONG COleDateTimeSpan::RoundedSeconds() const {
  return std::llround(m_span * kSecondsPerDay);
}

COleDateTimeSpan COleDateTimeSpan::operator+(const COleDateTimeSpan& other) const {
  COleDateTimeSpan result(m_span + other.m_span);
  if (m_status != valid || other.m_status != valid)
    result.m_status = (m_status == null || other.m_status == null) ? null : invalid;
  return result;
}

COleDateTimeSpan COleDateTimeSpan::operator-(const COleDateTimeSpan& other) const {
  return *this + -other;
}

COleDateTimeSpan COleDateTimeSpan::operator-() const {
  COleDateTimeSpan result(-m_span);
  result.m_status = m_status;
  return result;
}

bool COleDateTimeSpan::operator==(const COleDateTimeSpan& other) const {
  return m_status == valid && other.m_status == valid && m_span == other.m_span;
}

bool COleDateTimeSpan::operator<(const COleDateTimeSpan& other) const {
  return m_status == valid && other.m_status == valid && m_span < other.m_span;
}

bool COleDateTimeSpan::operator<=(const COleDateTimeSpan& other) const {
  return m_status == valid && other.m_status == valid && m_span <= other.m_span;
}

// ---------------------------------------------------------------------------------------------
// COleDateTime

COleDateTime COleDateTime::GetCurrentTime() {
  SYSTEMTIME now;
  ::GetLocalTime(&now);
  return COleDateTime(now);
}

COleDateTime::COleDateTime(const SYSTEMTIME& systimeSrc) {
  SetDateTime(systimeSrc.wYear, systimeSrc.wMonth, systimeSrc.wDay, systimeSrc.wHour,
              systimeSrc.wMinute, systimeSrc.wSecond);
}

COleDateTime& COleDateTime::operator=(DATE dtSrc) {
  m_dt = dtSrc;
  m_status = valid;
  return *this;
}

int COleDateTime::SetDateTime(int nYear, int nMonth, int nDay, int nHour, int nMin, int nSec) {
  m_status = invalid;
  if (!AreFieldsValid(nYear, nMonth, nDay, nHour, nMin, nSec)) return m_status;
  // The time goes on in the sign of the day and in the system's order of additions, so the DATE
  // is the very value SystemTimeToVariantTime gives.
  double date = static_cast<double>(DayNumberOf(nYear, nMonth, nDay));
  double sign = date < 0 ? -1.0 : 1.0;
  date += nHour / 24.0 * sign;
  date += nMin / 1440.0 * sign;
  date += nSec / 86400.0 * sign;
  m_dt = date;
  m_status = valid;
  return m_status;
}

// Read at the nearest whole second, the carry into the next day included.
bool COleDateTime::Split(UDATE& fields) const {
  if (m_status != valid || !IsInRange(LinearFromDate(m_dt))) return false;
  LONGLONG seconds = RoundedLinearSeconds(m_dt);
  LONGLONG dayNumber = FloorDivide(seconds, kSecondsPerDay);
  if (dayNumber >= kEndDay) return false;
  int secondOfDay = static_cast<int>(seconds - dayNumber * kSecondsPerDay);
  fields = UDATE();
  SplitDayNumber(static_cast<int>(dayNumber), fields.st);
  fields.st.wHour = static_cast<WORD>(secondOfDay / 3600);
  fields.st.wMinute = static_cast<WORD>(secondOfDay / 60 % 60);
  fields.st.wSecond = static_cast<WORD>(secondOfDay % 60);
  fields.wDayOfYear =
      static_cast<USHORT>(DaysBeforeMonth(fields.st.wYear, fields.st.wMonth) + fields.st.wDay);
  return true;
}

bool COleDateTime::GetAsSystemTime(SYSTEMTIME& sysTime) const {
  UDATE fields;
  if (!Split(fields)) return false;
  sysTime = fields.st;
  return true;
}

int COleDateTime::GetYear() const {
  UDATE fields;
  return Split(fields) ? fields.st.wYear : -1;
}

int COleDateTime::GetMonth() const {
  UDATE fields;
  return Split(fields) ? fields.st.wMonth : -1;
}

int COleDateTime::GetDay() const {
  UDATE fields;
  return Split(fields) ? fields.st.wDay : -1;
}

int COleDateTime::GetHour() const {
  UDATE fields;
  return Split(fields) ? fields.st.wHour : -1;
}

int COleDateTime::GetMinute() const {
  UDATE fields;
  return Split(fields) ? fields.st.wMinute : -1;
}

int COleDateTime::GetSecond() const {
  UDATE fields;
  return Split(fields) ? fields.st.wSecond : -1;
}

int COleDateTime::GetDayOfWeek() const {
  UDATE fields;
  return Split(fields) ? fields.st.wDayOfWeek + 1 : -1;
}

int COleDateTime::GetDayOfYear() const {
  UDATE fields;
  return Split(fields) ? fields.wDayOfYear : -1;
}

bool COleDateTime::ParseDateTime(LPCSTR lpszDate, DWORD dwFlags, LCID lcid) {
  m_dt = 0;
  m_status = invalid;
  if (!lpszDate) return false;
  CComBSTR text(lpszDate);
  DATE date;
  if (FAILED(::VarDateFromStr(text.m_str, lcid, dwFlags, &date))) return false;
  m_dt = date;
  m_status = valid;
  return true;
}

int COleDateTime::FormatNumbersInto(LPCSTR lpszFormat, char* pOut) const {
  UDATE fields;
  if (m_status == null || !lpszFormat || !Split(fields)) return -1;
  bool codesLeft = false;
  const char* pEnd = WriteNumbers(lpszFormat, fields, pOut, codesLeft);
  return codesLeft ? -1 : static_cast<int>(pEnd - pOut);
}

CString COleDateTime::Format(LPCSTR lpszFormat) const {
  if (m_status == null || !lpszFormat) return CString();
  UDATE fields;
  if (!Split(fields)) return CString(kInvalidDateText);
  bool codesLeft = false;
  CString format = WithNumbersWritten(lpszFormat, fields, codesLeft);
  if (!codesLeft) return format;
  int year = fields.st.wYear;
  // The run time's strftime refuses years before 1900. The Gregorian calendar repeats every 400
  // years, so a year moved up by 400s keeps its weekdays, leap days and two-digit year; %Y is
  // written from the real year.
  int shift = year < 1900 ? (1900 - year + 399) / 400 * 400 : 0;
  struct tm parts = {};
  parts.tm_year = year + shift - 1900;
  parts.tm_mon = fields.st.wMonth - 1;
  parts.tm_mday = fields.st.wDay;
  parts.tm_hour = fields.st.wHour;
  parts.tm_min = fields.st.wMinute;
  parts.tm_sec = fields.st.wSecond;
  parts.tm_wday = fields.st.wDayOfWeek;
  parts.tm_yday = fields.wDayOfYear - 1;
  // No code of the "C" locale writes more than 64 bytes, so 0 from strftime means empty text.
  std::vector<char> text(256 + 64 * static_cast<size_t>(format.GetLength()));
  size_t length = strftime(text.data(), text.size(), format.GetString(), &parts);
  return CString(text.data(), static_cast<int>(length));
}

COleDateTime COleDateTime::operator+(const COleDateTimeSpan& span) const {
  COleDateTime result;
  if (m_status != valid || span.m_status != COleDateTimeSpan::valid) {
    result.m_status = (m_status == null || span.m_status == COleDateTimeSpan::null) ? null : invalid;
    return result;
  }
  double days = LinearFromDate(m_dt) + span.m_span;
  if (!IsInRange(days)) {
    result.m_status = invalid;
    return result;
  }
  result.m_dt = DateFromLinear(days);
  return result;
}

COleDateTime COleDateTime::operator-(const COleDateTimeSpan& span) const {
  return *this + -span;
}

COleDateTimeSpan COleDateTime::operator-(const COleDateTime& date) const {
  COleDateTimeSpan result(LinearFromDate(m_dt) - LinearFromDate(date.m_dt));
  if (m_status != valid || date.m_status != valid)
    result.m_status = (m_status == null || date.m_status == null) ? COleDateTimeSpan::null
                                                                  : COleDateTimeSpan::invalid;
  return result;
}

bool COleDateTime::operator==(const COleDateTime& date) const {
  if (m_status == valid && date.m_status == valid)
    return LinearFromDate(m_dt) == LinearFromDate(date.m_dt);
  return m_status == null && date.m_status == null;
}

bool COleDateTime::operator<(const COleDateTime& date) const {
  return m_status == valid && date.m_status == valid &&
         LinearFromDate(m_dt) < LinearFromDate(date.m_dt);
}

bool COleDateTime::operator<=(const COleDateTime& date) const {
  return m_status == valid && date.m_status == valid &&
         LinearFromDate(m_dt) <= LinearFromDate(date.m_dt);
}
