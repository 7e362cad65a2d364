// The outside services' addresses from the profile file, and their defaults.
#include "feedcore/servicesettings.h"

#include <gtest/gtest.h>

#include "../support/tempfolder.h"

namespace {

TEST(ServiceSettings, ValuesOfTheProfileFileReplaceTheDefaults) {
  TestTempFolder folder;
  folder.WriteBytes("tidelark.ini",
                    "[Services]\r\nNewArrivalsFeed=http://127.0.0.1:8000/new.xml\r\n"
                    "BlogSearchHost3=127.0.0.1:8003\r\nRestrictedBlogHost=blog.test\r\n");
  // This file does not exist, so the object holds the built-in defaults that the other one is
  // compared with. Keys left out of tidelark.ini keep those values, and the number in
  // BlogSearchHost3 is the array index, so its neighbour at 2 is untouched.
  CServiceSettings defaults(folder.PathOf("missing.ini").c_str());
  CServiceSettings read(folder.PathOf("tidelark.ini").c_str());
  EXPECT_EQ(read.NewArrivalsFeedUrl, "http://127.0.0.1:8000/new.xml");
  EXPECT_EQ(read.BlogSearchHosts[3], "127.0.0.1:8003");
  EXPECT_EQ(read.RestrictedBlogHost, "blog.test");
  EXPECT_EQ(read.AllSitesFeedUrl, defaults.AllSitesFeedUrl);
  EXPECT_EQ(read.BlogSearchHosts[2], defaults.BlogSearchHosts[2]);
  for (const CString& host : defaults.BlogSearchHosts) EXPECT_FALSE(host.IsEmpty());
  EXPECT_FALSE(defaults.DirectoryHost.IsEmpty());
  EXPECT_EQ(defaults.ArticleJumpPageUrl.Left(7), "http://");
}

TEST(ServiceSettings, ProfileFileIsTheExecutablesNameWithIni) {
  char executable[MAX_PATH];
  GetModuleFileNameA(NULL, executable, MAX_PATH);
  CString expected(executable);
  // The four characters cut off are the ".exe", so C:\\t\\tests.exe becomes C:\\t\\tests.ini in
  // the same folder.
  expected = expected.Left(expected.GetLength() - 4) + ".ini";
  EXPECT_EQ(GetModuleProfilePath(), expected);
}

TEST(ServiceSettings, LongValueIsReadWhole) {
  TestTempFolder folder;
  // The value has 17 + 700 = 717 characters, so a read into a fixed buffer of 260 or 512 bytes
  // would cut it and fail the comparison.
  std::string url = "http://127.0.0.1/" + std::string(700, 'x');
  folder.WriteBytes("long.ini", "[Services]\r\nAllSitesFeed=" + url + "\r\n");
  EXPECT_EQ(CServiceSettings(folder.PathOf("long.ini").c_str()).AllSitesFeedUrl, url.c_str());
}

}  // namespace
