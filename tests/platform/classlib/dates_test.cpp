// COleDateTime and COleDateTimeSpan: parsing and formatting, fields and their limits, rounding to
// the second, and arithmetic across month, year and 1899-12-30 boundaries.
#include "classlib/dates.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Exercises COleDateTime and COleDateTimeSpan through their public calls, in most tests by running
// a table of cases through one loop. A DATE counts days from 1899-12-30, and its fraction is the
// time of day, counted forward even when the number is negative, so -1.25 is 06:00 on 1899-12-29.
// That representation is why so many cases sit around day 0. Results are mainly compared as text
// in the kStamp layout, with getters, status and raw values checked where text would hide a
// difference. The tests share only constants, so they can run in any order.
const char kStamp[] = "%Y/%m/%d %H:%M:%S";

// The text shows whole seconds only, so a sub-second difference is hidden unless it changes the
// rounding. An invalid date yields "Invalid DateTime" and a null one an empty string, which lets
// callers compare failures as text too.
CString Stamp(const COleDateTime& date) { return date.Format(kStamp); }

}  // namespace

TEST(COleDateTime, ParseAndFormatRoundTrips) {
  struct Case {
    const char* text;
    const char* formatted;
  } cases[] = {
      {"2005/03/01 12:00:00", "2005/03/01 12:00:00"},
      {"1970/01/01 00:00:00", "1970/01/01 00:00:00"},
      {"2000/02/29 23:59:59", "2000/02/29 23:59:59"},
      {"9999/12/31 23:59:59", "9999/12/31 23:59:59"},
      {"1800/01/01 06:00:00", "1800/01/01 06:00:00"},  // a negative DATE
      {"2005-03-01", "2005/03/01 00:00:00"},
      {"12:00:00", "1899/12/30 12:00:00"},  // a time alone lies on day 0
      {"09:00", "1899/12/30 09:00:00"},
  };
  for (const Case& c : cases) {
    COleDateTime date;
    EXPECT_TRUE(date.ParseDateTime(c.text)) << c.text;
    EXPECT_EQ(COleDateTime::valid, date.GetStatus());
    EXPECT_STREQ(c.formatted, Stamp(date)) << c.text;
    // Parsing the formatted text must lead back to an equal date. This catches a parser and a
    // formatter that are wrong in the same case, such as the time fraction of the negative DATE in
    // 1800.
    COleDateTime again;
    EXPECT_TRUE(again.ParseDateTime(Stamp(date)));
    EXPECT_TRUE(again == date) << c.text;
  }
}

TEST(COleDateTime, UnreadableTextGivesAnInvalidDate) {
  for (const char* text : {"abc", "", "mar"}) {
    // Starting from a valid date shows that a failed parse overwrites the old value: the hour and
    // year must read -1 rather than 0 and 2005.
    COleDateTime date(2005, 3, 1, 0, 0, 0);
    EXPECT_FALSE(date.ParseDateTime(text)) << text;
    EXPECT_EQ(COleDateTime::invalid, date.GetStatus());
    EXPECT_EQ(-1, date.GetHour());
    EXPECT_EQ(-1, date.GetYear());
    EXPECT_STREQ("Invalid DateTime", Stamp(date));
  }
  // A default date is valid and stands at day 0, so the invalid status below can only come from
  // the failed parse.
  COleDateTime date;
  EXPECT_FALSE(date.ParseDateTime(nullptr));
  EXPECT_EQ(COleDateTime::invalid, date.GetStatus());
}

// FormatNumbersInto writes the same text into the caller's buffer where the format holds numeric
// codes alone (numbersOnly), and refuses the rest.
TEST(COleDateTime, FormatCodes) {
  const COleDateTime tuesday(2005, 3, 1, 9, 7, 33);
  const COleDateTime dayZero;  // 1899-12-30, a Saturday: before the run time's own range
  const COleDateTime firstDay(100, 1, 1, 0, 0, 0);
  const COleDateTime lastDay(9999, 12, 31, 23, 59, 59);
  struct Case {
    const COleDateTime* date;
    const char* format;
    const char* expected;
    // True where FormatNumbersInto must accept the format. Names, %j, the locale forms and also
    // the escape %% make it refuse, while a lone % at the end and double-byte text are copied
    // through.
    bool numbersOnly;
  } cases[] = {
      {&tuesday, "%Y/%m/%d %H:%M", "2005/03/01 09:07", true},
      {&tuesday, "%y %j %a %A %b %B", "05 060 Tue Tuesday Mar March", false},
      {&tuesday, "%c|%x|%X", "03/01/05 09:07:33|03/01/05|09:07:33", false},
      {&tuesday, "%%Y %%", "%Y %", false},
      {&tuesday, "%d.%m.%Y-%H%M%S", "01.03.2005-090733", true},
      {&tuesday, "%H%%%M %#Y", "09%07 2005", false},
      {&tuesday, "%m %a %d", "03 Tue 01", false},
      {&tuesday, "%Y\x94\x4e%m\x8c\x8e", "2005\x94\x4e" "03\x8c\x8e", true},  // "年", "月"
      {&tuesday, "", "", true},
      {&tuesday, "%", "%", true},
      {&dayZero, kStamp, "1899/12/30 00:00:00", true},
      {&dayZero, "%a %y %j %x", "Sat 99 364 12/30/99", false},
      {&firstDay, "%Y %#Y %a %j", "0100 100 Fri 001", false},
      {&firstDay, "%#Y%Y%#Y", "1000100100", true},
      {&lastDay, "%Y%m%d%H%M%S", "99991231235959", true},
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(c.expected, c.date->Format(c.format)) << c.format;
    // The room the caller gives: twice the format, and a guard byte that must stay.
    std::vector<char> written(2 * strlen(c.format) + 1, '#');
    // The result is the count of characters written, or -1 for a refused format. Twice the format
    // is enough room because the widest growth is %Y, two characters becoming four. For "%#Y%Y%#Y"
    // in year 100 the room is 16 and the text takes 3 + 4 + 3 = 10.
    const int nWritten = c.date->FormatNumbersInto(c.format, written.data());
    if (!c.numbersOnly) {
      EXPECT_EQ(-1, nWritten) << c.format;
      continue;
    }
    ASSERT_GE(nWritten, 0) << c.format;
    // The text is cut by the returned count because no terminator is written: for the empty format
    // the buffer holds only the guard byte, which must survive.
    EXPECT_EQ(std::string(c.expected), std::string(written.data(), static_cast<size_t>(nWritten))) << c.format;
    EXPECT_EQ('#', written.back()) << c.format;
  }

  // Null and invalid are separate states: Format turns null into an empty string, but
  // FormatNumbersInto answers -1 for both, so its callers can't tell them apart.
  COleDateTime null;
  null.SetStatus(COleDateTime::null);
  EXPECT_STREQ("", null.Format(kStamp));
  COleDateTime invalid(2005, 2, 30, 0, 0, 0);
  char written[64];
  EXPECT_EQ(-1, null.FormatNumbersInto(kStamp, written));
  EXPECT_EQ(-1, invalid.FormatNumbersInto(kStamp, written));
}

TEST(COleDateTime, FieldsOfValidDates) {
  struct Case {
    int year, month, day, hour, minute, second;
    // Days of the week run from 1 for Sunday to 7 for Saturday, and days of the year start at 1.
    // 2005-03-01 is a Tuesday, hence 3, and day 31 + 28 + 1 = 60; the last day of the leap year
    // 2004 is 366.
    int dayOfWeek, dayOfYear;
  } cases[] = {
      {2005, 3, 1, 9, 7, 33, 3, 60},
      {2004, 12, 31, 23, 59, 59, 6, 366},
      {2000, 2, 29, 0, 0, 0, 3, 60},
      {1899, 12, 29, 6, 0, 0, 6, 363},
      {100, 1, 1, 0, 0, 0, 6, 1},
      {9999, 12, 31, 23, 59, 59, 6, 365},
  };
  for (const Case& c : cases) {
    COleDateTime date;
    // SetDateTime answers 0 for success and 1 for failure, so the result must not be read as a
    // boolean.
    EXPECT_EQ(0, date.SetDateTime(c.year, c.month, c.day, c.hour, c.minute, c.second));
    EXPECT_EQ(COleDateTime::valid, date.GetStatus());
    EXPECT_EQ(c.year, date.GetYear());
    EXPECT_EQ(c.month, date.GetMonth());
    EXPECT_EQ(c.day, date.GetDay());
    EXPECT_EQ(c.hour, date.GetHour());
    EXPECT_EQ(c.minute, date.GetMinute());
    EXPECT_EQ(c.second, date.GetSecond());
    EXPECT_EQ(c.dayOfWeek, date.GetDayOfWeek()) << c.year;
    EXPECT_EQ(c.dayOfYear, date.GetDayOfYear()) << c.year;
  }
  // The day part is -1 and the quarter day is added to its magnitude, giving -1.25. Adding 0.25 to
  // -1 as plain numbers would give -0.75, which stands for a different moment.
  EXPECT_EQ(-1.25, static_cast<DATE>(COleDateTime(1899, 12, 29, 6, 0, 0)));
}

TEST(COleDateTime, FieldsOutOfRangeMakeTheDateInvalid) {
  struct Case {
    // Each row breaks one limit, except the last, which breaks them all. Fields are refused rather
    // than carried over, so 24:00:00 does not become the next day. 1900 has no February 29, as a
    // century year is a leap year only when divisible by 400.
    int year, month, day, hour, minute, second;
  } cases[] = {
      {2005, 2, 29, 0, 0, 0}, {2004, 2, 30, 0, 0, 0}, {1900, 2, 29, 0, 0, 0},
      {2005, 4, 31, 0, 0, 0}, {2005, 13, 1, 0, 0, 0}, {2005, 0, 1, 0, 0, 0},
      {2005, 3, 0, 0, 0, 0},  {2005, 3, 1, 24, 0, 0}, {2005, 3, 1, -1, 0, 0},
      {2005, 3, 1, 12, 60, 0}, {2005, 3, 1, 12, 0, 60}, {2005, 3, 1, 12, 0, -1},
      {99, 1, 1, 0, 0, 0},    {10000, 1, 1, 0, 0, 0}, {-1, -1, -1, -1, -1, -1},
  };
  for (const Case& c : cases) {
    COleDateTime date;
    EXPECT_EQ(1, date.SetDateTime(c.year, c.month, c.day, c.hour, c.minute, c.second))
        << c.year << "-" << c.month << "-" << c.day << " " << c.hour << ":" << c.minute << ":"
        << c.second;
    EXPECT_EQ(COleDateTime::invalid, date.GetStatus());
    // The getters must answer -1 after a failure, which no valid day or weekday can be.
    EXPECT_EQ(-1, date.GetDay());
    EXPECT_EQ(-1, date.GetDayOfWeek());
    EXPECT_STREQ("Invalid DateTime", Stamp(date));
  }
}

TEST(COleDateTime, SetDateSetTimeAndSystemTime) {
  COleDateTime date;
  // Setting a time alone places it on day 0, so noon is exactly 0.5.
  EXPECT_EQ(0, date.SetTime(12, 0, 0));
  EXPECT_EQ(0.5, static_cast<DATE>(date));
  // SetDate replaces the whole value: the noon set above is dropped and the date starts at
  // midnight.
  EXPECT_EQ(0, date.SetDate(2005, 3, 1));
  EXPECT_STREQ("2005/03/01 00:00:00", Stamp(date));
  EXPECT_EQ(1, date.SetDate(2005, 2, 30));
  EXPECT_EQ(COleDateTime::invalid, date.GetStatus());

  // The third field of SYSTEMTIME is the weekday, counted from Sunday as 0, and the day of the
  // month comes after it. Tuesday is therefore 2 here, where GetDayOfWeek would answer 3.
  SYSTEMTIME fields = {2005, 3, 2, 1, 12, 30, 15, 999};
  COleDateTime fromSystem(fields);
  EXPECT_STREQ("2005/03/01 12:30:15", Stamp(fromSystem));  // the milliseconds go
  SYSTEMTIME back;
  ASSERT_TRUE(fromSystem.GetAsSystemTime(back));
  EXPECT_EQ(2, back.wDayOfWeek);
  EXPECT_EQ(0, back.wMilliseconds);
  // A constructor has no result to return, so a bad month shows only in the status.
  fields.wMonth = 13;
  EXPECT_EQ(COleDateTime::invalid, COleDateTime(fields).GetStatus());
}

TEST(COleDateTime, FieldsAreRoundedToTheNearestSecond) {
  // One second as a fraction of a day, the unit of a DATE. The cases step 0.4 and 0.6 of it around
  // a whole second to land on either side of the rounding point.
  const double second = 1.0 / 86400;
  struct Case {
    DATE date;
    const char* formatted;
    int dayOfWeek;
  } cases[] = {
      {38412.5 + 0.4 * second, "2005/03/01 12:00:00", 3},
      {38412.5 + 0.6 * second, "2005/03/01 12:00:01", 3},
      {38412.5 - 0.4 * second, "2005/03/01 12:00:00", 3},
      {38412 + 86399.6 * second, "2005/03/02 00:00:00", 4},  // carries into Wednesday
      {-1.25, "1899/12/29 06:00:00", 6},
      {-1.25 - 0.6 * second, "1899/12/29 06:00:01", 6},  // later, as the fraction counts forward
      {-1 - 86399.6 * second, "1899/12/30 00:00:00", 7},  // carries across day 0
      // Exactly half a second, as the arithmetic lands: halves go away from zero.
      {5.787037037037037e-06, "1899/12/30 00:00:01", 7},
      {38412.000005787035, "2005/03/01 00:00:01", 3},
      {-1.0000173611111112, "1899/12/29 00:00:01", 6},
  };
  for (const Case& c : cases) {
    COleDateTime date(c.date);
    EXPECT_STREQ(c.formatted, Stamp(date)) << c.date;
    EXPECT_EQ(c.dayOfWeek, date.GetDayOfWeek()) << c.date;
  }
  // Rounding must happen before the fields are split: the day is 60 on March 1, and the carry past
  // midnight makes it 61.
  EXPECT_EQ(61, COleDateTime(38412 + 86399.6 * second).GetDayOfYear());
}

TEST(COleDateTime, DatesOutsideTheRangeHaveNoFields) {
  // The first two values lie one day outside the range at either end, the day before 0100-01-01
  // and the day after 9999-12-31. 1e300 is too large for an integer day number, and NaN fails
  // every ordered comparison, so a range check must be written to reject it too.
  for (DATE date : {-657435.0, 2958466.0, 1e300, std::nan("")}) {
    COleDateTime value(date);
    EXPECT_EQ(-1, value.GetYear()) << date;
    EXPECT_STREQ("Invalid DateTime", Stamp(value));
  }
}

TEST(COleDateTime, ArithmeticAcrossMonthYearAndDayZero) {
  struct Case {
    // The rows before 1899-12-30 fail if the span is simply added to the DATE. 18:00 on 1899-12-29
    // is -1.75; adding 30 minutes to that number gives about -1.729, which reads as 17:30. On a
    // continuous scale the start is -0.25, the sum about -0.229, and the DATE for that is about
    // -1.771, or 18:30.
    COleDateTime start;
    COleDateTimeSpan span;
    const char* sum;
  } cases[] = {
      {COleDateTime(2004, 12, 31, 23, 30, 0), COleDateTimeSpan(0, 1, 0, 0), "2005/01/01 00:30:00"},
      {COleDateTime(2005, 2, 28, 12, 0, 0), COleDateTimeSpan(1, 0, 0, 0), "2005/03/01 12:00:00"},
      {COleDateTime(2004, 2, 28, 12, 0, 0), COleDateTimeSpan(1, 0, 0, 0), "2004/02/29 12:00:00"},
      {COleDateTime(2005, 3, 1, 0, 0, 0), COleDateTimeSpan(0, 0, 0, -1), "2005/02/28 23:59:59"},
      {COleDateTime(2005, 3, 1, 12, 0, 0), COleDateTimeSpan(0, 9, 0, 0), "2005/03/01 21:00:00"},
      {COleDateTime(2005, 3, 1, 12, 0, 0), -COleDateTimeSpan(0, 5, 0, 0), "2005/03/01 07:00:00"},
      {COleDateTime(1900, 1, 1, 0, 0, 0), -COleDateTimeSpan(2, 12, 0, 0), "1899/12/29 12:00:00"},
      {COleDateTime(1899, 12, 29, 6, 0, 0), COleDateTimeSpan(0, 18, 0, 0), "1899/12/30 00:00:00"},
      {COleDateTime(1899, 12, 29, 18, 0, 0), COleDateTimeSpan(0, 0, 30, 0), "1899/12/29 18:30:00"},
  };
  for (const Case& c : cases) {
    COleDateTime sum = c.start + c.span;
    EXPECT_STREQ(c.sum, Stamp(sum)) << Stamp(c.start);
    // Every row is also run backwards: subtracting the span must restore the start, and
    // subtracting the start must restore the span. The += form must agree with +.
    EXPECT_TRUE(sum - c.span == c.start) << c.sum;
    COleDateTimeSpan back = sum - c.start;
    EXPECT_EQ(c.span.GetTotalSeconds(), back.GetTotalSeconds()) << c.sum;
    COleDateTime moved = c.start;
    moved += c.span;
    EXPECT_TRUE(moved == sum);
  }
}

TEST(COleDateTime, ArithmeticOutsideTheRangeOrWithInvalidOperands) {
  // Both limits are inclusive to the second: 59:59 after 23:00 is still the last valid moment, and
  // one more second would fall in year 10000. At the lower end, one second before 0100-01-01 is
  // already invalid.
  COleDateTime last(9999, 12, 31, 23, 0, 0);
  EXPECT_EQ(COleDateTime::invalid, (last + COleDateTimeSpan(0, 1, 0, 0)).GetStatus());
  EXPECT_EQ(COleDateTime::valid, (last + COleDateTimeSpan(0, 0, 59, 59)).GetStatus());
  EXPECT_EQ(COleDateTime::invalid,
            (COleDateTime(100, 1, 1, 0, 0, 0) - COleDateTimeSpan(0, 0, 0, 1)).GetStatus());

  COleDateTime invalid;
  invalid.SetStatus(COleDateTime::invalid);
  COleDateTime null;
  null.SetStatus(COleDateTime::null);
  COleDateTimeSpan invalidSpan;
  invalidSpan.SetStatus(COleDateTimeSpan::invalid);
  // The status of an operand carries into the result, and null stays null rather than turning
  // invalid. A difference of dates passes it on through the span's own status.
  EXPECT_EQ(COleDateTime::invalid, (invalid + COleDateTimeSpan(1.0)).GetStatus());
  EXPECT_EQ(COleDateTime::null, (null + COleDateTimeSpan(1.0)).GetStatus());
  EXPECT_EQ(COleDateTime::invalid, (last + invalidSpan).GetStatus());
  EXPECT_EQ(COleDateTimeSpan::invalid, (last - invalid).GetStatus());
}

TEST(COleDateTime, ComparisonFollowsTimeAcrossNegativeDates) {
  // As plain numbers -1.25 > -1.75, but 06:00 comes before 18:00 of 1899-12-29.
  COleDateTime morning(-1.25), evening(-1.75), dayZero(0.0);
  EXPECT_TRUE(morning < evening);
  EXPECT_TRUE(evening < dayZero);
  EXPECT_TRUE(evening > morning);
  EXPECT_TRUE(morning <= morning);
  EXPECT_TRUE(morning >= morning);
  EXPECT_FALSE(morning == evening);
  // Subtraction needs the same care as ordering: as plain numbers, -1.75 - -1.25 would give -0.5,
  // half a day in the wrong direction.
  EXPECT_EQ(0.5, (evening - morning).GetTotalDays());
  EXPECT_EQ(12, (dayZero - COleDateTime(-1.5)).GetHours());
}

TEST(COleDateTime, DatesThatAreNotValidAreNeitherEqualNorOrdered) {
  COleDateTime valid(2005, 3, 1, 0, 0, 0);
  COleDateTime invalid(2005, 3, 1, 0, 0, 0);
  invalid.SetStatus(COleDateTime::invalid);
  // A copy has the same value and the same status, and still must not compare equal to its source.
  COleDateTime otherInvalid = invalid;
  EXPECT_FALSE(invalid == otherInvalid);
  EXPECT_TRUE(invalid != otherInvalid);
  EXPECT_FALSE(invalid == valid);
  EXPECT_FALSE(invalid < valid);
  EXPECT_FALSE(invalid > valid);
  EXPECT_FALSE(valid < invalid);
  EXPECT_FALSE(valid > invalid);
  EXPECT_FALSE(valid <= invalid);
  COleDateTime null, otherNull;
  null.SetStatus(COleDateTime::null);
  otherNull.SetStatus(COleDateTime::null);
  // Null is the exception: two null dates are equal, although two invalid ones are not.
  EXPECT_TRUE(null == otherNull);
}

TEST(COleDateTime, CurrentTimeIsTheLocalTime) {
  SYSTEMTIME before, after;
  // The clock is read on both sides of the call, so the test holds when a second ticks over in
  // between. Conversion from SYSTEMTIME drops the milliseconds, so the upper bound holds only if
  // the current time carries no fraction of a second either.
  GetLocalTime(&before);
  before.wMilliseconds = 0;
  COleDateTime now = COleDateTime::GetCurrentTime();
  GetLocalTime(&after);
  EXPECT_EQ(COleDateTime::valid, now.GetStatus());
  EXPECT_TRUE(COleDateTime(before) <= now);
  EXPECT_TRUE(now <= COleDateTime(after));
}

TEST(COleDateTimeSpan, PartsAndTotals) {
  struct Case {
    COleDateTimeSpan span;
    // The parts are what remains after the larger units are taken out, and each bears the sign of
    // the span: minus one and a half days is -1 day and -12 hours, not -2 days and +12 hours.
    LONG days, hours, minutes, seconds;
    double totalSeconds;
  } cases[] = {
      {COleDateTimeSpan(1, 2, 3, 4), 1, 2, 3, 4, 93784},
      {COleDateTimeSpan(0, 0, 30, 0), 0, 0, 30, 0, 1800},
      {COleDateTimeSpan(0, 9, 0, 0), 0, 9, 0, 0, 32400},
      {-COleDateTimeSpan(1, 12, 0, 0), -1, -12, 0, 0, -129600},
      {COleDateTimeSpan(0, 25, 61, 61), 1, 2, 2, 1, 93721},  // fields carry over
      {COleDateTimeSpan(0.5 + 0.6 / 86400), 0, 12, 0, 1, 43201},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.days, c.span.GetDays()) << c.totalSeconds;
    EXPECT_EQ(c.hours, c.span.GetHours()) << c.totalSeconds;
    EXPECT_EQ(c.minutes, c.span.GetMinutes()) << c.totalSeconds;
    EXPECT_EQ(c.seconds, c.span.GetSeconds()) << c.totalSeconds;
    // The totals are compared exactly, not within a tolerance. The span must round to whole
    // seconds first, as with 43200.6 becoming 43201, and derive minutes and hours from that count.
    EXPECT_EQ(c.totalSeconds, c.span.GetTotalSeconds());
    EXPECT_EQ(c.totalSeconds / 60, c.span.GetTotalMinutes());
    EXPECT_EQ(c.totalSeconds / 3600, c.span.GetTotalHours());
  }
}

TEST(COleDateTimeSpan, ArithmeticComparisonAndStatus) {
  COleDateTimeSpan hour(0, 1, 0, 0), minute(0, 0, 1, 0);
  COleDateTimeSpan sum = hour + minute;
  EXPECT_EQ(61.0, sum.GetTotalMinutes());
  sum -= minute;
  EXPECT_EQ(60.0, sum.GetTotalMinutes());
  sum += hour;
  EXPECT_EQ(2.0, sum.GetTotalHours());
  EXPECT_TRUE(minute < hour);
  EXPECT_TRUE(hour > minute);
  // Equal lengths built from different fields must compare equal.
  EXPECT_TRUE(hour == COleDateTimeSpan(0, 0, 60, 0));
  EXPECT_TRUE(-hour < minute);

  COleDateTimeSpan invalid(1.0);
  invalid.SetStatus(COleDateTimeSpan::invalid);
  EXPECT_EQ(COleDateTimeSpan::invalid, (invalid + hour).GetStatus());
  // As with dates, an invalid span is not equal even to itself.
  EXPECT_FALSE(invalid == invalid);
  // Setting new fields must also clear the invalid status, so the object can be used again.
  invalid.SetDateTimeSpan(0, 1, 0, 0);
  EXPECT_EQ(COleDateTimeSpan::valid, invalid.GetStatus());
  EXPECT_TRUE(invalid == hour);
}
