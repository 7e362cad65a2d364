// Feed dates: RFC 822 and W3CDTF texts, the zone rule against a given "now", invalid texts.
#include "feedcore/feeddate.h"

#include <gtest/gtest.h>

namespace {

const char Invalid[] = "invalid";

CString Shown(const COleDateTime& date) {
  return date.GetStatus() == COleDateTime::valid ? date.Format("%Y-%m-%d %H:%M:%S")
                                                 : CString(Invalid);
}

}  // namespace

TEST(FeedDate, Table) {
  const COleDateTime later(2026, 1, 1, 0, 0, 0);
  struct Case {
    const char* text;
    COleDateTime now;
    const char* expected;
  } cases[] = {
      // A "+" zone moves forward, a "-" zone back, unless the move ends after now.
      {"Tue, 01 Mar 2005 12:00:00 +0900", later, "2005-03-01 21:00:00"},
      {"Tue, 01 Mar 2005 12:00:00 +0900", COleDateTime(2005, 3, 1, 21, 0, 0),
       "2005-03-01 21:00:00"},
      {"Tue, 01 Mar 2005 12:00:00 +0900", COleDateTime(2005, 3, 1, 20, 59, 59),
       "2005-03-01 12:00:00"},
      {"Tue, 01 Mar 2005 12:00:00 -0500", later, "2005-03-01 07:00:00"},
      {"Tue, 01 Mar 2005 12:00:00 -0500", COleDateTime(2005, 3, 1, 7, 0, 0), "2005-03-01 07:00:00"},
      {"Tue, 01 Mar 2005 12:00:00 GMT", later, "2005-03-01 12:00:00"},
      {"Tue, 01 Mar 2005 12:00:00 +0000", later, "2005-03-01 12:00:00"},
      {"01 Mar 2005 12:00:00 +0900", later, "2005-03-01 21:00:00"},
      {"Tue, 01 Mar 2005 23:30 +0930", later, "2005-03-02 09:00:00"},
      {"Tue, 01 Mar 2005 12:00:00 +09", later,
       "2005-03-01 12:00:00"},  // not four digits: no offset
      {"Tue,01 Mar 2005 12:00:00,+0900", later, "2005-03-01 21:00:00"},
      {"Tue, 01 Mar 05 12:00:00 GMT", later, "2005-03-01 12:00:00"},  // two-digit years
      {"Mon, 01 Mar 99 12:00:00 GMT", later, "1999-03-01 12:00:00"},
      {"Tue, 01 Mar 2005", later, Invalid},                 // no time
      {"Tue, 30 Feb 2005 12:00:00 GMT", later, Invalid},    // no such day
      {"Tue, 01 March 2005 12:00:00 GMT", later, Invalid},  // month names are exact
      {"Tue, 01 Mar 2005 25:00:00 GMT", later, Invalid},
      {"Tue, 01 Mar 2005 noon GMT", later, Invalid},
      {"01 mar 2005 12:00:00 GMT", later, Invalid},  // lower case: read as W3CDTF
      {"2005-03-01T12:00:00+09:00", later, "2005-03-01 21:00:00"},
      {"2005-03-01T12:00:00+09:00", COleDateTime(2005, 3, 1, 20, 0, 0), "2005-03-01 12:00:00"},
      {"2005-03-01T12:00:00.25-05:00", later, "2005-03-01 07:00:00"},
      {"2005-03-01T12:00:59.999+00:00", later, "2005-03-01 12:00:59"},
      {"2005-03-01T12:00:00Z", later, "2005-03-01 12:00:00"},
      {"2005-03-01T12:00:00.5Z", later, "2005-03-01 12:00:00"},
      {"2005-03-01T23:30-05:30", later, "2005-03-01 18:00:00"},
      {"2005-03-01 12:00:00", later, "2005-03-01 12:00:00"},
      {"2005-03-01", later, "2005-03-01 00:00:00"},
      {"2005-03-01", COleDateTime(2000, 1, 1, 0, 0, 0), "2005-03-01 00:00:00"},  // no zone, no rule
      {"2005-02-30T12:00:00", later, Invalid},
      {"12:00:00+09:00", later, Invalid},  // no date part
      {"2005-03-01T99:00:00", later, Invalid},
      {"", later, Invalid},
  };
  for (const Case& c : cases) {
    COleDateTime date(2000, 1, 1, 0, 0, 0);  // whatever the target held is replaced
    ParseFeedDate(date, c.text, c.now);
    EXPECT_STREQ(c.expected, Shown(date)) << c.text << " with now " << Shown(c.now);
  }
}

// The last day of each month is a date and the day after it is none, in both forms; February
// has its 29th in leap years only (every fourth year, not a century's unless its fourth).
TEST(FeedDate, TheLastDayOfEachMonthAndNoLater) {
  const COleDateTime later(2026, 1, 1, 0, 0, 0);
  struct MonthEnd {
    int year, month, lastDay;
  } ends[] = {
      {2005, 1, 31},  {2005, 2, 28},  {2004, 2, 29}, {2000, 2, 29}, {1900, 2, 28},
      {2005, 3, 31},  {2005, 4, 30},  {2005, 5, 31}, {2005, 6, 30}, {2005, 7, 31},
      {2005, 8, 31},  {2005, 9, 30},  {2005, 10, 31}, {2005, 11, 30}, {1999, 12, 31},
  };
  const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  for (const MonthEnd& e : ends) {
    for (int day : {e.lastDay, e.lastDay + 1}) {
      CString expected(Invalid);
      if (day == e.lastDay) expected.Format("%04d-%02d-%02d 12:00:00", e.year, e.month, day);
      CString rfc822, w3c;
      rfc822.Format("%02d %s %d 12:00:00 GMT", day, months[e.month - 1], e.year);
      w3c.Format("%04d-%02d-%02dT12:00:00Z", e.year, e.month, day);
      for (const CString& text : {rfc822, w3c}) {
        COleDateTime date;
        ParseFeedDate(date, text, later);
        EXPECT_STREQ(expected, Shown(date)) << text.GetString();
      }
    }
  }
}

TEST(FeedDate, NowIsThePresentByDefault) {
  COleDateTime date;
  ParseFeedDate(date, "Tue, 01 Mar 2005 12:00:00 +0900");
  EXPECT_STREQ("2005-03-01 21:00:00", Shown(date));
  ParseFeedDate(date, "2999-03-01T12:00:00+09:00");
  EXPECT_STREQ("2999-03-01 12:00:00", Shown(date));
}

TEST(FeedDate, EachParserReadsItsOwnForm) {
  const COleDateTime later(2026, 1, 1, 0, 0, 0);
  COleDateTime date;
  ParseRfc822Date(date, "01 Mar 2005 12:00:00 -0100", later);
  EXPECT_STREQ("2005-03-01 11:00:00", Shown(date));
  ParseW3cDate(date, "2005-03-01T12:00:00-01:00", later);
  EXPECT_STREQ("2005-03-01 11:00:00", Shown(date));
  ParseRfc822Date(date, "2005-03-01T12:00:00", later);
  EXPECT_STREQ(Invalid, Shown(date));
  ParseW3cDate(date, "01 Mar 2005 12:00:00", later);
  EXPECT_STREQ(Invalid, Shown(date));
}
