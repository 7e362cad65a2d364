// CFile, CStdioFile and CFileException on real files in a temporary folder.
#include "classlib/files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/tempfolder.h"

namespace {

// Reads a whole file through ReadString and returns its lines, testing the end of file on the way:
// the call that fails must leave the string empty, and one more call must fail too. The checks
// here are EXPECTs because a googletest ASSERT needs a function that returns void.
std::vector<std::string> ReadLines(const std::string& path, UINT typeFlag) {
  CStdioFile file;
  EXPECT_TRUE(file.Open(path.c_str(), CFile::modeRead | typeFlag));
  std::vector<std::string> lines;
  CString line;
  while (file.ReadString(line)) lines.push_back(static_cast<LPCSTR>(line));
  EXPECT_TRUE(line.IsEmpty());
  EXPECT_FALSE(file.ReadString(line));  // and stays at the end
  return lines;
}

// The byte at index i has the value i, so a dropped, added or translated byte shows up in a
// comparison. The range takes in NUL, LF, CR, 0x1A and everything above 0x7F.
std::string AllByteValues() {
  std::string bytes;
  for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
  return bytes;
}

}  // namespace

// No type flag and typeText must give the same lines. An empty line is a successful read, not the
// end: CRLF, a bare LF and then "three" give two empty strings before the text. The NUL case
// passes its length, 11, because a plain literal would stop at the NUL; its first line compares as
// "a" since ReadLines copies it as a C string.
TEST(CStdioFile, TextModeReadsLinesWithoutTheirLineEnds) {
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::string> lines;
  } cases[] = {
      {"crlf", "one\r\ntwo\r\n", {"one", "two"}},
      {"lf", "one\ntwo\n", {"one", "two"}},
      {"no final line end", "one\r\ntwo", {"one", "two"}},
      {"empty lines", "\r\n\nthree\r\n", {"", "", "three"}},
      {"empty file", "", {}},
      // "表ソ": both trail bytes are 0x5C; tabs stay as data.
      {"shift-jis", "\x95\x5c\t\x83\x5c\r\n", {"\x95\x5c\t\x83\x5c"}},
      {"long line", std::string(1000, 'x') + "\r\nend", {std::string(1000, 'x'), "end"}},
      // A damaged line with a NUL keeps its own end: the next line is not swallowed.
      {"nul byte", std::string("a\0b\r\nnext\r\n", 11), {"a", "next"}},
  };
  TestTempFolder folder;
  for (const Case& c : cases) {
    // Each case overwrites the same file, which works because the file object in ReadLines is a
    // local and has closed by the time the next case writes.
    folder.WriteBytes("lines.txt", c.bytes);
    EXPECT_EQ(c.lines, ReadLines(folder.PathOf("lines.txt"), 0)) << c.name;
    EXPECT_EQ(c.lines, ReadLines(folder.PathOf("lines.txt"), CFile::typeText)) << c.name;
  }
}

// LF still ends a line and is dropped in binary mode, but a CR before it counts as data, so
// "one\r\n" reads as "one\r".
TEST(CStdioFile, BinaryModeKeepsCarriageReturns) {
  TestTempFolder folder;
  folder.WriteBytes("lines.txt", "one\r\ntwo\n");
  EXPECT_EQ((std::vector<std::string>{"one\r", "two"}),
            ReadLines(folder.PathOf("lines.txt"), CFile::typeBinary));
}

// WriteString adds no line end of its own: the two pieces meet as "\n" and "\n", which text mode
// turns into "\r\n\r\n". With no type flag the file behaves as text, and the 0x5C trail byte
// passes through unchanged in all three modes.
TEST(CStdioFile, WriteStringTranslatesLineFeedsInTextModeOnly) {
  TestTempFolder folder;
  struct Case {
    UINT typeFlag;
    const char* expected;
  } cases[] = {
      {0, "a\r\n\x95\x5c\r\n\r\nend"},
      {CFile::typeText, "a\r\n\x95\x5c\r\n\r\nend"},
      {CFile::typeBinary, "a\n\x95\x5c\n\nend"},
  };
  for (const Case& c : cases) {
    {
      CStdioFile file(folder.PathOf("out.txt").c_str(),
                      CFile::modeCreate | CFile::modeWrite | c.typeFlag);
      file.WriteString("a\n\x95\x5c\n");
      file.WriteString("\nend");
      // Closing pushes out what the stream still buffers before ReadBytes looks at the disk. The
      // destructor then runs on a file that is already closed.
      file.Close();
    }
    EXPECT_EQ(c.expected, folder.ReadBytes("out.txt")) << c.typeFlag;
  }
}

// Mixes raw reads and line reads on one file: each call must go on exactly where the one before
// stopped, with no bytes lost to a separate line buffer.
TEST(CStdioFile, ReadAndReadStringShareThePosition) {
  TestTempFolder folder;
  folder.WriteBytes("mixed.txt", "AB\r\nCD\r\n");
  CStdioFile file(folder.PathOf("mixed.txt").c_str(), CFile::modeRead | CFile::typeBinary);
  char first = 0;
  EXPECT_EQ(1u, file.Read(&first, 1));
  EXPECT_EQ('A', first);
  CString line;
  EXPECT_TRUE(file.ReadString(line));
  EXPECT_STREQ("B\r", line);
  // Four bytes are consumed, A, B, CR and LF: the line feed counts in the position although
  // ReadString left it out of the line.
  EXPECT_EQ(4u, file.GetPosition());
  // Zeroed and larger than the four bytes still to come, so the text ends in a NUL for the string
  // comparison below.
  char rest[8] = {};
  EXPECT_EQ(4u, file.Read(rest, sizeof(rest)));
  EXPECT_STREQ("CD\r\n", rest);
  // At the end Read answers 0 rather than throwing.
  EXPECT_EQ(0u, file.Read(rest, sizeof(rest)));
}

TEST(CStdioFile, BinaryModeCopiesEveryByteValue) {
  // 0x1A would end a text-mode read; CR and LF would be translated.
  TestTempFolder folder;
  const std::string bytes = AllByteValues();
  {
    CStdioFile file(folder.PathOf("bytes.bin").c_str(),
                    CFile::modeCreate | CFile::modeWrite | CFile::typeBinary);
    file.Write(bytes.data(), static_cast<UINT>(bytes.size()));
    EXPECT_EQ(256u, file.GetLength());  // counts what is still in the stream's buffer
  }
  // The writer went out of scope above, so all 256 bytes have to be on disk by now.
  EXPECT_EQ(bytes, folder.ReadBytes("bytes.bin"));
  CStdioFile file(folder.PathOf("bytes.bin").c_str(), CFile::modeRead | CFile::typeBinary);
  // Asks for more than the file holds: 300 requested, 256 returned, with the count telling how
  // much of the buffer is filled.
  std::string read(300, '\0');
  EXPECT_EQ(256u, file.Read(&read[0], 300));
  EXPECT_EQ(bytes, read.substr(0, 256));
}

// The steps build on each other: ten digits are written, the seek to 4 reads '4' and leaves the
// position at 5, the cut to 6 leaves "012345", and the X lands at offset 6.
TEST(CStdioFile, SeekAndSetLengthKeepTheStreamInStep) {
  TestTempFolder folder;
  CStdioFile file(folder.PathOf("s.bin").c_str(),
                  CFile::modeCreate | CFile::modeReadWrite | CFile::typeBinary);
  file.Write("0123456789", 10);
  // A C stream open for both reading and writing needs a positioning call between a write and a
  // read; this seek is that step.
  EXPECT_EQ(4u, file.Seek(4, CFile::begin));
  char c = 0;
  file.Read(&c, 1);
  EXPECT_EQ('4', c);
  file.SetLength(6);
  EXPECT_EQ(6u, file.GetLength());
  // SetLength moves the position to the new end, 6, although the read had left it at 5. Without
  // that the X would replace the '5'.
  EXPECT_EQ(6u, file.GetPosition());
  file.Write("X", 1);
  file.Close();
  EXPECT_EQ("012345X", folder.ReadBytes("s.bin"));
}

// No type flag is given, and a plain CFile must still copy every byte value unchanged.
TEST(CFile, BinaryWriteReadSeekAndLength) {
  TestTempFolder folder;
  const std::string bytes = AllByteValues();
  CFile file(folder.PathOf("data.bin").c_str(), CFile::modeCreate | CFile::modeReadWrite);
  file.Write(bytes.data(), static_cast<UINT>(bytes.size()));
  EXPECT_EQ(256u, file.GetLength());
  EXPECT_EQ(256u, file.GetPosition());
  // Writing left the position at 256, the end, so a read without this step would return 0.
  file.SeekToBegin();
  std::string read(256, '\0');
  EXPECT_EQ(256u, file.Read(&read[0], 256));
  EXPECT_EQ(bytes, read);
  EXPECT_EQ(0u, file.Read(&read[0], 256));  // at the end
  // Offsets from the end are negative to move back: 256 - 6 = 250, and the next call adds 2 to
  // that for 252.
  EXPECT_EQ(250u, file.Seek(-6, CFile::end));
  EXPECT_EQ(252u, file.Seek(2, CFile::current));
  EXPECT_EQ(256u, file.SeekToEnd());
  file.SetLength(10);
  EXPECT_EQ(10u, file.GetLength());
  file.Flush();
  file.Close();
  EXPECT_EQ(bytes.substr(0, 10), folder.ReadBytes("data.bin"));
}

// With modeNoTruncate the 12 old bytes stay and writing starts at offset 0, so "new" replaces
// "old" and the rest remains. Without the flag, merely opening and closing empties the file but
// keeps it in the folder.
TEST(CFile, CreateTruncatesUnlessNoTruncateIsGiven) {
  TestTempFolder folder;
  folder.WriteBytes("keep.txt", "old contents");
  {
    CFile file(folder.PathOf("keep.txt").c_str(),
               CFile::modeCreate | CFile::modeNoTruncate | CFile::modeWrite);
    EXPECT_EQ(12u, file.GetLength());
    file.Write("new", 3);
  }
  EXPECT_EQ("new contents", folder.ReadBytes("keep.txt"));
  { CFile file(folder.PathOf("keep.txt").c_str(), CFile::modeCreate | CFile::modeWrite); }
  EXPECT_EQ("", folder.ReadBytes("keep.txt"));
  EXPECT_TRUE(folder.Exists("keep.txt"));
}

TEST(CFile, OpenFailureTellsTheCause) {
  TestTempFolder folder;
  folder.WriteBytes("locked.txt", "x");
  // Has to stay open through the whole loop. Its exclusive share mode makes the second open fail
  // even though that one asks for shareDenyNone, because Windows checks sharing against the opens
  // that already exist.
  CFile holder(folder.PathOf("locked.txt").c_str(), CFile::modeRead | CFile::shareExclusive);
  struct Case {
    std::string path;
    UINT flags;
    int cause;
    LONG osError;
  } cases[] = {
      {folder.PathOf("missing.txt"), CFile::modeRead, CFileException::fileNotFound,
       ERROR_FILE_NOT_FOUND},
      {folder.PathOf("no folder\\x.txt"), CFile::modeCreate | CFile::modeWrite,
       CFileException::badPath, ERROR_PATH_NOT_FOUND},
      {folder.PathOf("locked.txt"), CFile::modeRead | CFile::shareDenyNone,
       CFileException::sharingViolation, ERROR_SHARING_VIOLATION},
  };
  for (const Case& c : cases) {
    // Fresh objects in each pass, so a cause or path left from the case before cannot satisfy the
    // checks.
    CFile file;
    CFileException error;
    EXPECT_FALSE(file.Open(c.path.c_str(), c.flags, &error)) << c.path;
    EXPECT_EQ(c.cause, error.m_cause) << c.path;
    EXPECT_EQ(c.osError, error.m_lOsError) << c.path;
    EXPECT_STREQ(c.path.c_str(), error.m_strFileName);
    EXPECT_EQ(INVALID_HANDLE_VALUE, file.m_hFile);
    // The stream class gets no exception object here: a failed Open must still return false, and
    // leave no stream behind.
    CStdioFile text;
    EXPECT_FALSE(text.Open(c.path.c_str(), c.flags));
    EXPECT_EQ(nullptr, text.m_pStream);
  }
}

// The opening constructors have no return value to report with, so failure arrives as an
// exception, for CFile and CStdioFile alike.
TEST(CFile, OpeningConstructorThrowsAnExceptionByPointer) {
  TestTempFolder folder;
  std::string missing = folder.PathOf("missing.txt");
  for (int kind = 0; kind < 2; ++kind) {
    bool caught = false;
    try {
      if (kind == 0) CFile file(missing.c_str(), CFile::modeRead);
      else CStdioFile file(missing.c_str(), CFile::modeRead);
    } catch (CException* e) {
      // The handler catches the base class, while m_cause belongs to the derived one, so the cast
      // also checks which type was thrown.
      CFileException* fileError = dynamic_cast<CFileException*>(e);
      ASSERT_NE(nullptr, fileError);
      caught = true;
      EXPECT_EQ(CFileException::fileNotFound, fileError->m_cause);
      char message[256];
      EXPECT_TRUE(e->GetErrorMessage(message, sizeof(message)));
      EXPECT_NE('\0', message[0]);
      // The handler owns an exception caught by pointer and must release it, after the last use of
      // both e and fileError.
      e->Delete();
    }
    EXPECT_TRUE(caught) << kind;
  }
}

TEST(CFile, PathAndNameOfAnOpenFile) {
  // Japanese file names cannot be tried here: without the glibc locale Wine maps no non-ASCII
  // name to the Unix file system.
  TestTempFolder folder;
  const std::string name = "name.txt";
  CFile file(folder.PathOf(name).c_str(), CFile::modeCreate | CFile::modeWrite);
  EXPECT_STREQ(folder.PathOf(name).c_str(), file.GetFilePath());
  EXPECT_STREQ(name.c_str(), file.GetFileName());
  file.Close();
  // Closing also forgets the path, so a closed object no longer names a file.
  EXPECT_TRUE(file.GetFilePath().IsEmpty());
  file.Close();  // a second close does nothing
  EXPECT_TRUE(folder.Exists(name));
}

// Every open is exclusive, so each one works only if the destructor before it really closed the
// file.
TEST(CFile, ClosesWhenItGoes) {
  TestTempFolder folder;
  std::string path = folder.PathOf("a.txt");
  { CFile file(path.c_str(), CFile::modeCreate | CFile::modeWrite | CFile::shareExclusive); }
  { CStdioFile file(path.c_str(), CFile::modeRead | CFile::shareExclusive); }
  CFile again;
  EXPECT_TRUE(again.Open(path.c_str(), CFile::modeRead | CFile::shareExclusive));
}

TEST(CFile, RemoveRenameAndStatus) {
  TestTempFolder folder;
  folder.WriteBytes("a.txt", "12345");
  CFileStatus status;
  ASSERT_TRUE(CFile::GetStatus(folder.PathOf("a.txt").c_str(), status));
  EXPECT_EQ(5u, status.m_size);
  EXPECT_STREQ(folder.PathOf("a.txt").c_str(), status.m_szFullName);

  CFile::Rename(folder.PathOf("a.txt").c_str(), folder.PathOf("b.txt").c_str());
  EXPECT_FALSE(CFile::GetStatus(folder.PathOf("a.txt").c_str(), status));
  EXPECT_TRUE(folder.Exists("b.txt"));
  CFile::Remove(folder.PathOf("b.txt").c_str());
  EXPECT_FALSE(folder.Exists("b.txt"));

  try {
    // The file is already gone, so this call must leave through the handler and never reach the
    // next line.
    CFile::Remove(folder.PathOf("b.txt").c_str());
    ADD_FAILURE() << "removing a missing file did not throw";
  } catch (CFileException* e) {
    EXPECT_EQ(CFileException::fileNotFound, e->m_cause);
    e->Delete();
  }
}
