// Feed dates: RFC 822 (pubDate) and W3CDTF (dc:date) texts to COleDateTime.
// A zone offset moves the date in the direction of its sign, unless that puts it after now.
#pragma once

#include "classlib/dates.h"
#include "classlib/strings.h"

// A text that cannot be read leaves the target invalid. now is the present local time; tests
// pass their own.
void ParseFeedDate(COleDateTime& date, const CString& text,
                   const COleDateTime& now = COleDateTime::GetCurrentTime());
void ParseRfc822Date(COleDateTime& date, const CString& text,
                     const COleDateTime& now = COleDateTime::GetCurrentTime());
void ParseW3cDate(COleDateTime& date, const CString& text,
                  const COleDateTime& now = COleDateTime::GetCurrentTime());
