// The user's sixteen options and their file "tidelark.option": one <key>="value" line each.
#pragma once

#include "classlib/strings.h"
#include "feedcore/datafile.h"
#include "feedcore/stringutil.h"

class COptionItem {
public:
  COptionItem() = default;
  COptionItem(const COptionItem&) = default;
  virtual ~COptionItem() = default;
  // Every field but FirstRun.
  COptionItem& operator=(const COptionItem& other);

  // The file lies in folder (ending in a backslash): the executable's folder unless a test gives
  // another. A missing file gives false and leaves the fields as they were; so does one that is
  // there but cannot be read, which this record then never saves over.
  bool Load(LPCSTR fileName, const CString& folder = GetModuleDirectory());
  // Replaces the file only once every line is written; never throws.
  bool Save(LPCSTR fileName, const CString& folder = GetModuleDirectory());

  // The value of <key>="value" anywhere in the line, or "" without it or its closing quote.
  static CString GetValue(LPCSTR key, const CString& line);
  static CString MakeStringLine(LPCSTR key, const CString& value);
  static CString MakeIntLine(LPCSTR key, int value);

  int Interval = 15;  // minutes between new-arrivals passes, never below 15 after a load or save
  int BootUpCheck = 1;
  int UseSound = 0;
  CString SoundFile;
  int TopMost = 1;
  int Startup = 0;
  int FirstRun = 1;
  int AddUpCheck = 1;
  int DropDownWidth = -1;
  int DropDownHeight = -1;
  COLORREF BodyColor = 0xFFFFFF;
  COLORREF BackColor = 0xFFFFFF;
  COLORREF TitleColor = 0xFF0000;  // blue, as 0x00BBGGRR
  COLORREF DescriptionColor = 0;
  int GetFeedNum = 5;  // articles taken from each favourite per pass
  int FadeOut = 0;

private:
  void ReadLine(const CString& line);
  void ClampInterval();

  CUnreadableFiles m_unreadableFiles;
};
