// The trail-byte walk of the readers that scan ANSI text: a character searched for is never taken
// from the second byte of a double-byte character.
#pragma once

#include <windows.h>

#include "classlib/strings.h"

// Index of ch at or after start, or -1. In ANSI text (one byte per character) a lead byte of the
// character set's code page hides the byte after it, and "\fe<charset>" inside an override block
// switches the code page from there on.
int FindCharSkippingTrailBytes(const CStringW& text, wchar_t ch, int start, bool isUnicode,
                               int charset);

// The lead bytes of a code page, from its ranges in one system call; none without one.
class CLeadByteTable {
public:
  CLeadByteTable();
  explicit CLeadByteTable(UINT codePage);
  bool IsLead(wchar_t ch) const { return ch < 256 && m_lead[ch]; }

private:
  bool m_lead[256];
};

// FindCharSkippingTrailBytes again and again over one text in one pass: each search goes on from
// where the last one stopped, in the state the walk reached there (code page, open override
// blocks), instead of walking from the start of the text each time. A search that starts before
// that point walks from the start again. The text must outlive the search, unchanged.
class CTrailByteSearch {
public:
  CTrailByteSearch(const CStringW& text, bool isUnicode, int charset);
  // The same with the lead bytes of the character set's code page already at hand.
  CTrailByteSearch(const CStringW& text, bool isUnicode, int charset, const CLeadByteTable& lead);
  int Find(wchar_t ch, int start);

private:
  void SwitchCodePage();

  const CStringW& m_text;
  bool m_isUnicode;
  int m_charset;
  CLeadByteTable m_initialLead;
  CLeadByteTable m_lead;
  int m_pos = 0;  // the walk's state holds for the text before this index
  int m_openBlocks = 0;
};
