// Saving a text file whole or not at all.
#include "classlib/atomicfile.h"

#include <gtest/gtest.h>

#include "tests/support/tempfolder.h"

namespace {

// Saves into a temporary folder through a writer callback, then checks the bytes on disk and that
// no sibling with ".tmp" added to the name is left. The CStdioFile writers expect "\n" to become
// "\r\n", while the CFile writers expect their bytes unchanged. A writer can fail by throwing a
// CFileException pointer or by returning false, and in both cases the old content must stay.
const char Target[] = "data.txt";

}  // namespace

TEST(AtomicFile, WritesInTextModeAndLeavesNoTemporaryFile) {
  TestTempFolder folder;
  folder.WriteBytes(Target, "old\r\n");
  ASSERT_TRUE(SaveTextFileAtomically(folder.PathOf(Target).c_str(), [](CStdioFile& file) {
    file.WriteString("one\n");
    file.WriteString("two\n");
  }));
  EXPECT_EQ("one\r\ntwo\r\n", folder.ReadBytes(Target));
  EXPECT_FALSE(folder.Exists(std::string(Target) + ".tmp"));
}

TEST(AtomicFile, CreatesAFileThatDidNotExist) {
  TestTempFolder folder;
  ASSERT_TRUE(SaveTextFileAtomically(folder.PathOf(Target).c_str(),
                                     [](CStdioFile& file) { file.WriteString("new\n"); }));
  EXPECT_EQ("new\r\n", folder.ReadBytes(Target));
}

// A write that fails half way (a full disk, say) must not cost the file that was there.
TEST(AtomicFile, AnInterruptedWriteKeepsTheOldFile) {
  TestTempFolder folder;
  folder.WriteBytes(Target, "old\r\n");
  EXPECT_FALSE(SaveTextFileAtomically(folder.PathOf(Target).c_str(), [](CStdioFile& file) {
    file.WriteString("half\n");
    // Thrown by pointer, as the class library does, after some text has been written. The save
    // must catch it and return false.
    throw new CFileException(CFileException::diskFull);
  }));
  EXPECT_EQ("old\r\n", folder.ReadBytes(Target));
  EXPECT_FALSE(folder.Exists(std::string(Target) + ".tmp"));
}

TEST(AtomicFile, AStaleTemporaryFileIsOverwritten) {
  TestTempFolder folder;
  // The stale text is 19 bytes and the new one 7, so a file opened without truncation would keep a
  // visible tail.
  folder.WriteBytes(std::string(Target) + ".tmp", "stale stale stale\r\n");
  ASSERT_TRUE(SaveTextFileAtomically(folder.PathOf(Target).c_str(),
                                     [](CStdioFile& file) { file.WriteString("fresh\n"); }));
  EXPECT_EQ("fresh\r\n", folder.ReadBytes(Target));
  EXPECT_FALSE(folder.Exists(std::string(Target) + ".tmp"));
}

TEST(AtomicFile, AMissingFolderFails) {
  TestTempFolder folder;
  // The folder "none" does not exist, and saving must not create it.
  EXPECT_FALSE(SaveTextFileAtomically(folder.PathOf("none\\data.txt").c_str(),
                                      [](CStdioFile& file) { file.WriteString("x\n"); }));
}

TEST(AtomicFile, BinaryContentIsWrittenAsItIs) {
  TestTempFolder folder;
  folder.WriteBytes(Target, "old");
  // The length is given because of the NUL inside. The literal is split before "c", which would
  // otherwise be read as another hex digit of \x1a.
  const std::string bytes("a\nb\r\n\0\x1a" "c", 8);
  ASSERT_TRUE(SaveFileAtomically(folder.PathOf(Target).c_str(), [&](CFile& file) {
    file.Write(bytes.data(), static_cast<UINT>(bytes.size()));
    return true;
  }));
  EXPECT_EQ(bytes, folder.ReadBytes(Target));
  EXPECT_FALSE(folder.Exists(std::string(Target) + ".tmp"));
}

// A writer that gives up half way (a download that failed, say) must not cost the old file.
TEST(AtomicFile, AWriterThatGivesUpKeepsTheOldFile) {
  TestTempFolder folder;
  folder.WriteBytes(Target, "old");
  EXPECT_FALSE(SaveFileAtomically(folder.PathOf(Target).c_str(), [](CFile& file) {
    file.Write("half", 4);
    return false;
  }));
  EXPECT_EQ("old", folder.ReadBytes(Target));
  EXPECT_FALSE(folder.Exists(std::string(Target) + ".tmp"));
}
