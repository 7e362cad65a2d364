/*
 * Splits a site-list line by cutting one field at a time off the front of a by-value copy, so the
 * sequence of reads is the column order and moving one shifts every later field.
 */
#include "feedcore/sitelistline.h"

#include <cstdlib>

#include "feedcore/sjistext.h"

namespace {
const char FieldDelimiter = '\t';
}  // namespace

SiteListLine ReadSiteListLine(CString line) {
  SiteListLine fields;
  fields.kind = atoi(NextSiteListField(FieldDelimiter, line));
  fields.name = NextSiteListField(FieldDelimiter, line);
  fields.url = NextSiteListField(FieldDelimiter, line);
  fields.path = NextSiteListField(FieldDelimiter, line);
  fields.lastModified = NextSiteListField(FieldDelimiter, line);
  fields.newestItemDate = NextSiteListField(FieldDelimiter, line);
  // A character that is no hex digit counts as 0 but still shifts: "1G" gives 0x10.
  fields.siteColor = static_cast<COLORREF>(HexToInt(NextSiteListField(FieldDelimiter, line)));
  fields.folderColor = atoi(NextSiteListField(FieldDelimiter, line));
  fields.order = atoi(NextSiteListField(FieldDelimiter, line));
  fields.searchSite = atoi(NextSiteListField(FieldDelimiter, line));
  fields.siteId = atoi(NextSiteListField(FieldDelimiter, line));
  fields.extra = NextSiteListField(FieldDelimiter, line);
  fields.hidden = static_cast<BYTE>(atoi(NextSiteListField(FieldDelimiter, line)));
  return fields;
}

// TAB and double quote are below 0x40, so neither is ever a Shift-JIS trail byte.
CString NextSiteListField(char delimiter, CString& line) {
  bool inQuotes = false;
  for (int i = 0; i < line.GetLength(); ++i) {
    if (line[i] == '"') {
      // Quotes stay in the field, and an unclosed one makes the rest of the line a single field.
      inQuotes = !inQuotes;
    } else if (line[i] == delimiter && !inQuotes) {
      CString field = line.Left(i);
      // Only one delimiter goes, so "a", TAB, TAB, "b" yields "a", "" and "b".
      line.Delete(0, i + 1);
      return field;
    }
  }
  return line;
}
