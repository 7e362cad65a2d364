// The walk over ANSI subtitle text that knows which bytes are trail bytes of double-byte characters.
#include "subtitles/trailbytesearch.h"

#include <cwctype>

#include "subtitles/subtitletextfile.h"

// Finds a character in subtitle text without mistaking the second byte of a double-byte character
// for it. The walk keeps its index, its count of open braces and the current lead-byte table
// between calls, so searches with rising starts share one pass over the text. Unicode text needs
// none of this and goes straight to the string's own Find.
CLeadByteTable::CLeadByteTable() {
  for (bool& lead : m_lead) lead = false;
}

CLeadByteTable::CLeadByteTable(UINT codePage) : CLeadByteTable() {
  CPINFO info = {};
  if (!GetCPInfo(codePage, &info)) return;
  // The ranges are pairs of first and last byte, ended by a zero: 81-9F and E0-FC for code page
  // 932.
  for (int i = 0; i + 1 < MAX_LEADBYTES && info.LeadByte[i]; i += 2)
    for (int b = info.LeadByte[i]; b <= info.LeadByte[i + 1]; ++b) m_lead[b] = true;
}

CTrailByteSearch::CTrailByteSearch(const CStringW& text, bool isUnicode, int charset)
    : m_text(text), m_isUnicode(isUnicode), m_charset(charset),
      m_initialLead(isUnicode ? CLeadByteTable() : CLeadByteTable(CodePageOfCharset(charset))),
      m_lead(m_initialLead) {}

CTrailByteSearch::CTrailByteSearch(const CStringW& text, bool isUnicode, int charset,
                                   const CLeadByteTable& lead)
    : m_text(text), m_isUnicode(isUnicode), m_charset(charset), m_initialLead(lead), m_lead(lead) {}

int CTrailByteSearch::Find(wchar_t ch, int start) {
  const int length = m_text.GetLength();
  if (m_isUnicode) return start < 0 || start >= length ? -1 : m_text.Find(ch, start);
  if (start < m_pos) {
    m_pos = m_openBlocks = 0;
    m_lead = m_initialLead;
  }
  const wchar_t* text = m_text;
  for (; m_pos < length; ++m_pos) {
    const wchar_t c = text[m_pos];
    if (m_lead.IsLead(c)) {
      ++m_pos;
      continue;
    }
    // The index stays on the match, so the next search looks at this character again and counts it
    // then if it is a brace.
    if (m_pos >= start && c == ch) return m_pos;
    if (c == L'{') {
      ++m_openBlocks;
    } else if (m_openBlocks > 0 && c == L'}') {
      --m_openBlocks;
    } else if (m_openBlocks > 0 && c == L'e' && m_pos >= 3 && m_pos < length - 1 && text[m_pos - 1] == L'f' &&
               text[m_pos - 2] == L'\\') {
      SwitchCodePage();
    }
  }
  return -1;
}

// At the "e" of "\fe": the decimal digits after it name the character set from here on, or,
// without digits, the starting one again.
void CTrailByteSearch::SwitchCodePage() {
  const wchar_t* digits = static_cast<const wchar_t*>(m_text) + m_pos + 1;
  int charset = m_charset;
  if (iswdigit(*digits)) {
    charset = 0;
    // Growth stops past 100000, so a long run of digits ends at 1000009 at most instead of
    // overflowing.
    for (; iswdigit(*digits); ++digits) charset = charset > 100000 ? charset : charset * 10 + (*digits - L'0');
  }
  m_lead = CLeadByteTable(CodePageOfCharset(charset));
}

int FindCharSkippingTrailBytes(const CStringW& text, wchar_t ch, int start, bool isUnicode,
                               int charset) {
  return CTrailByteSearch(text, isUnicode, charset).Find(ch, start);
}
