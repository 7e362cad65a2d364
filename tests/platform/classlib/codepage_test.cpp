// The test run's Wine environment: the program's 8-bit text is Shift-JIS.
#include <windows.h>
#include <mbctype.h>
#include <gtest/gtest.h>

TEST(CodePage, AnsiCodePageIsShiftJis) {
  EXPECT_EQ(932u, GetACP());
}
