// UTF-8 of the program's 8-bit text (the ANSI code page) through a table read from the system's
// own conversion once, at first use.
// Under Wine a call into the system's conversion costs tens of nanoseconds before its first byte,
// and a text goes through it twice (to UTF-16, then to UTF-8): the test drivers write every text
// of a feed as UTF-8. A text holding bytes the table leaves to the system (a byte or a pair that is
// no character of the code page, a lead byte at the end) is answered -1, and the caller converts
// it through the system.
#pragma once

#include <vector>

class CAnsiToUtf8Table {
public:
  // The table of the process's ANSI code page, which does not change while it runs.
  static const CAnsiToUtf8Table& OfThisProcess();

  // Writes the UTF-8 of pBytes[0, nLength) at pOut, which has room for three bytes a byte;
  // answers its length, or -1.
  int Convert(const char* pBytes, int nLength, char* pOut) const;

  CAnsiToUtf8Table(const CAnsiToUtf8Table&) = delete;
  CAnsiToUtf8Table& operator=(const CAnsiToUtf8Table&) = delete;

private:
  CAnsiToUtf8Table();
  void ReadLeadBytes();
  void ReadBytes();
  void ReadPairs();
  static int CopyAscii(const char* pBytes, int nLength, char*& pOut);

  // A lead byte's row in m_utf8OfPair; kNotLead for the other bytes.
  static const int kNotLead = -1;
  int m_leadRow[256];
  // Each table entry is a character's UTF-8, its bytes from the lowest up and its length in the
  // highest byte; 0 where the system converts it.
  // For each byte that is a character of its own (a lead byte is none).
  unsigned int m_utf8OfByte[256];
  // For each lead byte's row and trail byte.
  std::vector<unsigned int> m_utf8OfPair;
  // Whether every ASCII byte is its own character, so that a stretch of ASCII is copied as it stands.
  bool m_bAsciiIsItself;
};
