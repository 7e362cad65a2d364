// Text of the class library: CString and CStringW.
// One template; Units<XCHAR> holds what differs between the 8-bit and the UTF-16 text.
#include "classlib/strings.h"

#include "classlib/leadbyte.h"

#include <stdio.h>

#include <stdexcept>

namespace {

// Declared without a body, so a CStringT of any other unit type fails to compile instead of
// picking up wrong rules.
template <typename XCHAR>
struct Units;

template <>
struct Units<char> {
  // Everything double-byte aware in CStringT<char> rests on this answer, through CharSizeAt,
  // SetHasChar and CompareNoCase.
  static bool IsLead(char c) { return IsLeadByte(c); }
  static const char* WhiteSpace() { return " \t\r\n\v\f"; }
  static int FormattedLength(const char* pszFormat, va_list args) {
    return _vscprintf(pszFormat, args);
  }
  // The count is one more than nLength so that the terminator is written too. It lands on the
  // string's own terminating 0, just past the units AppendFormatV made room for.
  static void FormatInto(char* pBuffer, int nLength, const char* pszFormat, va_list args) {
    _vsnprintf(pBuffer, static_cast<size_t>(nLength) + 1, pszFormat, args);
  }
  // The length is passed explicitly, so zeros inside the text are converted and no terminator is
  // counted in the result. Callers pass nLength > 0.
  static std::string Convert(const wchar_t* pch, int nLength) {
    // A short text goes through a buffer on the stack in one call, with room for two bytes a
    // unit (the most a double-byte code page writes); a text that needs more is measured first.
    char buffer[1024];
    // 1024 / 2 gives 512: a text of up to 512 units tries the single call. If that call fails, the
    // measuring path below still runs.
    if (nLength <= static_cast<int>(sizeof(buffer) / 2)) {
      int nBytes = WideCharToMultiByte(CP_ACP, 0, pch, nLength, buffer, sizeof(buffer), NULL, NULL);
      if (nBytes > 0) return std::string(buffer, static_cast<size_t>(nBytes));
    }
    std::string result;
    int nBytes = WideCharToMultiByte(CP_ACP, 0, pch, nLength, NULL, 0, NULL, NULL);
    if (nBytes > 0) {
      result.resize(static_cast<size_t>(nBytes));
      WideCharToMultiByte(CP_ACP, 0, pch, nLength, &result[0], nBytes, NULL, NULL);
    }
    // A conversion that fails gives the empty text, not an error.
    return result;
  }
  static int LoadResourceString(UINT nID, char* pBuffer, int nBufferMax) {
    return LoadStringA(GetModuleHandleA(NULL), nID, pBuffer, nBufferMax);
  }
};

// No unit counts as a lead here, so CharSizeAt answers 1 throughout and a surrogate pair is
// handled as two separate characters.
template <>
struct Units<wchar_t> {
  static bool IsLead(wchar_t) { return false; }
  static const wchar_t* WhiteSpace() { return L" \t\r\n\v\f"; }
  static int FormattedLength(const wchar_t* pszFormat, va_list args) {
    return _vscwprintf(pszFormat, args);
  }
  static void FormatInto(wchar_t* pBuffer, int nLength, const wchar_t* pszFormat, va_list args) {
    _vsnwprintf(pBuffer, static_cast<size_t>(nLength) + 1, pszFormat, args);
  }
  // Measured first, then converted into a string of exactly that size; a failed measurement gives
  // the empty text.
  static std::wstring Convert(const char* pch, int nLength) {
    std::wstring result;
    int nUnits = MultiByteToWideChar(CP_ACP, 0, pch, nLength, NULL, 0);
    if (nUnits > 0) {
      result.resize(static_cast<size_t>(nUnits));
      MultiByteToWideChar(CP_ACP, 0, pch, nLength, &result[0], nUnits);
    }
    return result;
  }
  static int LoadResourceString(UINT nID, wchar_t* pBuffer, int nBufferMax) {
    return LoadStringW(GetModuleHandleW(NULL), nID, pBuffer, nBufferMax);
  }
};

template <typename XCHAR>
int LengthOf(const XCHAR* psz) {
  return psz == NULL ? 0 : static_cast<int>(std::char_traits<XCHAR>::length(psz));
}

template <typename XCHAR>
XCHAR AsciiLower(XCHAR c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<XCHAR>(c + ('a' - 'A')) : c;
}

template <typename XCHAR>
XCHAR AsciiUpper(XCHAR c) {
  return (c >= 'a' && c <= 'z') ? static_cast<XCHAR>(c - ('a' - 'A')) : c;
}

// Plain char may be signed: byte 0x83 would then be -125 and sort before 'A'. As an unsigned value
// it is 131 and sorts after it, which keeps CompareNoCase in byte order like Compare.
template <typename XCHAR>
unsigned UnitValue(XCHAR c) {
  return static_cast<typename std::make_unsigned<XCHAR>::type>(c);
}

// Brings the run time's comparison result, which may be any positive or negative number, down to
// -1, 0 or 1.
int Sign(int n) { return (n > 0) - (n < 0); }

// A NULL text argument counts as the empty text.
template <typename XCHAR>
const XCHAR* OrEmpty(const XCHAR* psz) {
  static const XCHAR kEmpty[1] = {0};
  return psz == NULL ? kEmpty : psz;
}

}  // namespace

template <typename XCHAR>
CStringT<XCHAR>::CStringT(PCXSTR psz) : m_str(OrEmpty(psz)) {}

template <typename XCHAR>
CStringT<XCHAR>::CStringT(PCXSTR pch, int nLength) {
  if (pch != NULL && nLength > 0) m_str.assign(pch, static_cast<size_t>(nLength));
}

template <typename XCHAR>
CStringT<XCHAR>::CStringT(XCHAR ch, int nRepeat) {
  if (nRepeat > 0) m_str.assign(static_cast<size_t>(nRepeat), ch);
}

// LengthOf answers 0 for NULL, so a NULL pointer ends as the empty string in the constructor
// below.
template <typename XCHAR>
CStringT<XCHAR>::CStringT(PCYSTR psz) : CStringT(psz, LengthOf(psz)) {}

template <typename XCHAR>
CStringT<XCHAR>::CStringT(PCYSTR pch, int nLength) {
  if (pch != NULL && nLength > 0) m_str = Units<XCHAR>::Convert(pch, nLength);
}

template <typename XCHAR>
CStringT<XCHAR>::CStringT(const CStringT<YCHAR>& str) : CStringT(str.GetString(), str.GetLength()) {}

// The new text is built completely before the old one is replaced, so psz may point into this very
// string.
template <typename XCHAR>
CStringT<XCHAR>& CStringT<XCHAR>::operator=(PCXSTR psz) {
  return *this = CStringT(psz);
}

template <typename XCHAR>
CStringT<XCHAR>& CStringT<XCHAR>::operator=(XCHAR ch) {
  m_str.assign(1, ch);
  return *this;
}

template <typename XCHAR>
CStringT<XCHAR>& CStringT<XCHAR>::operator=(PCYSTR psz) {
  return *this = CStringT(psz);
}

template <typename XCHAR>
CStringT<XCHAR>& CStringT<XCHAR>::operator=(const CStringT<YCHAR>& str) {
  return *this = CStringT(str);
}

template <typename XCHAR>
CStringT<XCHAR>& CStringT<XCHAR>::operator+=(const CStringT& str) {
  m_str += str.m_str;
  return *this;
}

template <typename XCHAR>
CStringT<XCHAR>& CStringT<XCHAR>::operator+=(PCXSTR psz) {
  if (psz != NULL) m_str += psz;
  return *this;
}

template <typename XCHAR>
CStringT<XCHAR>& CStringT<XCHAR>::operator+=(XCHAR ch) {
  m_str += ch;
  return *this;
}

// The index equal to the length is allowed and reads the terminator through c_str(); SetAt refuses
// it, because the terminator must stay 0.
template <typename XCHAR>
XCHAR CStringT<XCHAR>::GetAt(int iChar) const {
  if (iChar < 0 || iChar > GetLength()) throw std::out_of_range("CString index out of range");
  return m_str.c_str()[iChar];
}

template <typename XCHAR>
void CStringT<XCHAR>::SetAt(int iChar, XCHAR ch) {
  if (iChar < 0 || iChar >= GetLength()) throw std::out_of_range("CString index out of range");
  m_str[static_cast<size_t>(iChar)] = ch;
}

template <typename XCHAR>
int CStringT<XCHAR>::Compare(PCXSTR psz) const {
  return Sign(m_str.compare(OrEmpty(psz)));
}

// Walks both texts at once up to the first difference or the common terminator. The folding is to
// lower case, so '_' (0x5F) sorts before any letter, as letters compare from 0x61 up.
template <typename XCHAR>
int CStringT<XCHAR>::CompareNoCase(PCXSTR psz) const {
  PCXSTR pszOther = OrEmpty(psz);
  PCXSTR pszThis = GetString();
  bool bTrail = false;
  for (;; ++pszThis, ++pszOther) {
    // Equal so far, so both texts have a lead byte at the same place; a trail byte is not folded.
    unsigned a = UnitValue(bTrail ? *pszThis : AsciiLower(*pszThis));
    unsigned b = UnitValue(bTrail ? *pszOther : AsciiLower(*pszOther));
    if (a != b) return a < b ? -1 : 1;
    if (a == 0) return 0;
    // A byte just taken as a trail cannot be a lead as well, even when its value is in the lead
    // range; without the !bTrail test the pairing would slip by one byte.
    bTrail = !bTrail && Units<XCHAR>::IsLead(*pszThis);
  }
}

// The step of every forward walk here. A lead byte at the very end has no partner and counts as
// one unit, so i plus the answer never passes the length. i must be inside the text and at the
// start of a character.
template <typename XCHAR>
int CStringT<XCHAR>::CharSizeAt(int i) const {
  return (Units<XCHAR>::IsLead(m_str[static_cast<size_t>(i)]) && i + 1 < GetLength()) ? 2 : 1;
}

// The first unit is compared before the run time is called: most positions differ there.
template <typename XCHAR>
bool CStringT<XCHAR>::IsAt(int i, PCXSTR pszSub, int nSub) const {
  const PCXSTR pch = GetString() + i;
  return *pch == *pszSub && std::char_traits<XCHAR>::compare(pch, pszSub, static_cast<size_t>(nSub)) == 0;
}

// Walks the set by whole characters too, so a trail byte in the set cannot match a single byte in
// the text. A NULL set holds nothing: trimming then removes nothing and FindOneOf answers -1.
template <typename XCHAR>
bool CStringT<XCHAR>::SetHasChar(PCXSTR pszSet, PCXSTR pch, int nSize) {
  if (pszSet == NULL) return false;
  for (PCXSTR p = pszSet; *p != 0;) {
    int nSetSize = (Units<XCHAR>::IsLead(*p) && p[1] != 0) ? 2 : 1;
    // A character is one or two units: compared here, not in the run time, for every unit trimmed.
    if (nSetSize == nSize && p[0] == pch[0] && (nSize == 1 || p[1] == pch[1])) return true;
    p += nSetSize;
  }
  return false;
}

// For the bytes 0x83 0x5C, a search for '\\' steps over both and does not report index 1. The walk
// takes iStart as the start of a character, so the caller must not point it at a trail byte.
template <typename XCHAR>
int CStringT<XCHAR>::Find(XCHAR ch, int iStart) const {
  if (iStart < 0) return -1;
  for (int i = iStart; i < GetLength(); i += CharSizeAt(i)) {
    if (CharSizeAt(i) == 1 && m_str[static_cast<size_t>(i)] == ch) return i;
  }
  return -1;
}

// An empty pszSub is found at iStart itself, even when that is the length of the text. Matches are
// tried at character starts only.
template <typename XCHAR>
int CStringT<XCHAR>::Find(PCXSTR pszSub, int iStart) const {
  if (pszSub == NULL || iStart < 0 || iStart > GetLength()) return -1;
  const int nSub = LengthOf(pszSub);
  if (nSub == 0) return iStart;
  for (int i = iStart; i + nSub <= GetLength(); i += CharSizeAt(i)) {
    if (IsAt(i, pszSub, nSub)) return i;
  }
  return -1;
}

// Runs forward and remembers the last hit, because going backwards it could not tell a trail byte
// from a character of its own.
template <typename XCHAR>
int CStringT<XCHAR>::ReverseFind(XCHAR ch) const {
  int iFound = -1;
  for (int i = 0; i < GetLength(); i += CharSizeAt(i)) {
    if (CharSizeAt(i) == 1 && m_str[static_cast<size_t>(i)] == ch) iFound = i;
  }
  return iFound;
}

template <typename XCHAR>
int CStringT<XCHAR>::FindOneOf(PCXSTR pszCharSet) const {
  for (int i = 0; i < GetLength(); i += CharSizeAt(i)) {
    if (SetHasChar(pszCharSet, GetString() + i, CharSizeAt(i))) return i;
  }
  return -1;
}

template <typename XCHAR>
CStringT<XCHAR> CStringT<XCHAR>::Mid(int iFirst) const {
  return Mid(iFirst, GetLength());
}

// The count is compared with what is left after iFirst, not added to it, so a huge nCount cannot
// overflow. With length 5, Mid(3, 10) has 2 units left and gives those 2. Positions are units: in
// a CString the caller chooses cuts that do not split a double-byte character.
template <typename XCHAR>
CStringT<XCHAR> CStringT<XCHAR>::Mid(int iFirst, int nCount) const {
  int nLength = GetLength();
  if (iFirst < 0) iFirst = 0;
  if (iFirst > nLength) iFirst = nLength;
  if (nCount < 0) nCount = 0;
  if (nCount > nLength - iFirst) nCount = nLength - iFirst;
  return CStringT(GetString() + iFirst, nCount);
}

template <typename XCHAR>
CStringT<XCHAR> CStringT<XCHAR>::Left(int nCount) const {
  return Mid(0, nCount);
}

// nCount is clamped before the subtraction, so the start cannot be negative: with length 5,
// Right(2) is Mid(3, 2) and Right(9) is the whole text.
template <typename XCHAR>
CStringT<XCHAR> CStringT<XCHAR>::Right(int nCount) const {
  if (nCount < 0) nCount = 0;
  if (nCount > GetLength()) nCount = GetLength();
  return Mid(GetLength() - nCount, nCount);
}

template <typename XCHAR>
CStringT<XCHAR>& CStringT<XCHAR>::MakeLower() {
  for (int i = 0; i < GetLength(); i += CharSizeAt(i)) {
    if (CharSizeAt(i) == 1) m_str[static_cast<size_t>(i)] = AsciiLower(m_str[static_cast<size_t>(i)]);
  }
  return *this;
}

template <typename XCHAR>
CStringT<XCHAR>& CStringT<XCHAR>::MakeUpper() {
  for (int i = 0; i < GetLength(); i += CharSizeAt(i)) {
    if (CharSizeAt(i) == 1) m_str[static_cast<size_t>(i)] = AsciiUpper(m_str[static_cast<size_t>(i)]);
  }
  return *this;
}

template <typename XCHAR>
CStringT<XCHAR>& CStringT<XCHAR>::TrimLeft() {
  return TrimLeft(Units<XCHAR>::WhiteSpace());
}

// Goes through the set version with a one-character set; a chTarget of 0 makes that set empty, and
// nothing is trimmed.
template <typename XCHAR>
CStringT<XCHAR>& CStringT<XCHAR>::TrimLeft(XCHAR chTarget) {
  const XCHAR szTarget[2] = {chTarget, 0};
  return TrimLeft(szTarget);
}

template <typename XCHAR>
CStringT<XCHAR>& CStringT<XCHAR>::TrimLeft(PCXSTR pszTargets) {
  int i = 0;
  while (i < GetLength() && SetHasChar(pszTargets, GetString() + i, CharSizeAt(i))) i += CharSizeAt(i);
  m_str.erase(0, static_cast<size_t>(i));
  return *this;
}

template <typename XCHAR>
CStringT<XCHAR>& CStringT<XCHAR>::TrimRight() {
  return TrimRight(Units<XCHAR>::WhiteSpace());
}

template <typename XCHAR>
CStringT<XCHAR>& CStringT<XCHAR>::TrimRight(XCHAR chTarget) {
  const XCHAR szTarget[2] = {chTarget, 0};
  return TrimRight(szTarget);
}

// iEnd becomes the end of the last character that is not in the set: "ab" followed by two blanks
// gives 2. When every character is in the set it stays 0 and the text becomes empty.
template <typename XCHAR>
CStringT<XCHAR>& CStringT<XCHAR>::TrimRight(PCXSTR pszTargets) {
  int iEnd = 0;
  if (std::is_same<XCHAR, wchar_t>::value) {
    // No unit of UTF-16 text hides behind another: walked from the end, over the trimmed part only.
    iEnd = GetLength();
    while (iEnd > 0 && SetHasChar(pszTargets, GetString() + iEnd - 1, 1)) --iEnd;
  } else {
    // Walked from the start: only then is it known which bytes are trail bytes.
    for (int i = 0; i < GetLength(); i += CharSizeAt(i)) {
      if (!SetHasChar(pszTargets, GetString() + i, CharSizeAt(i))) iEnd = i + CharSizeAt(i);
    }
  }
  m_str.erase(static_cast<size_t>(iEnd));
  return *this;
}

// The right end goes first, so the erase at the front has less text to move.
template <typename XCHAR>
CStringT<XCHAR>& CStringT<XCHAR>::Trim() {
  return TrimRight().TrimLeft();
}

template <typename XCHAR>
CStringT<XCHAR>& CStringT<XCHAR>::Trim(XCHAR chTarget) {
  return TrimRight(chTarget).TrimLeft(chTarget);
}

template <typename XCHAR>
CStringT<XCHAR>& CStringT<XCHAR>::Trim(PCXSTR pszTargets) {
  return TrimRight(pszTargets).TrimLeft(pszTargets);
}

template <typename XCHAR>
int CStringT<XCHAR>::Replace(XCHAR chOld, XCHAR chNew) {
  if (chOld == chNew) return 0;
  int nCount = 0;
  for (int i = 0; i < GetLength(); i += CharSizeAt(i)) {
    if (CharSizeAt(i) == 1 && m_str[static_cast<size_t>(i)] == chOld) {
      m_str[static_cast<size_t>(i)] = chNew;
      ++nCount;
    }
  }
  return nCount;
}

// The result is collected in a second string and swapped in at the end, so both arguments may
// point into this text. Inserted text is not searched again: replacing "aa" by "b" in "aaa" gives
// "ba" and answers 1. A NULL pszNew deletes the matches.
template <typename XCHAR>
int CStringT<XCHAR>::Replace(PCXSTR pszOld, PCXSTR pszNew) {
  const int nOld = LengthOf(pszOld);
  if (nOld == 0) return 0;
  std::basic_string<XCHAR> result;
  int nCount = 0;
  int iRun = 0;  // the text from here up to i is kept as it is
  for (int i = 0; i < GetLength();) {
    if (i + nOld <= GetLength() && IsAt(i, pszOld, nOld)) {
      result.append(m_str, static_cast<size_t>(iRun), static_cast<size_t>(i - iRun));
      if (pszNew != NULL) result += pszNew;
      i += nOld;
      iRun = i;
      ++nCount;
    } else {
      // A whole character is skipped, so the next match cannot begin on a trail byte.
      i += CharSizeAt(i);
    }
  }
  if (nCount == 0) return 0;
  result.append(m_str, static_cast<size_t>(iRun), std::basic_string<XCHAR>::npos);
  m_str.swap(result);
  return nCount;
}

// iKept never runs ahead of i, so a unit is read before its place is written over. Removing '-'
// from "a-b-c" packs "abc" to the front, cuts the length to 3 and answers 2.
template <typename XCHAR>
int CStringT<XCHAR>::Remove(XCHAR chRemove) {
  int nCount = 0;
  int iKept = 0;  // the kept text is packed to the front in place
  for (int i = 0; i < GetLength();) {
    const int nSize = CharSizeAt(i);
    if (nSize == 1 && m_str[static_cast<size_t>(i)] == chRemove) {
      ++nCount;
    } else {
      for (int k = 0; k < nSize; ++k) m_str[static_cast<size_t>(iKept++)] = m_str[static_cast<size_t>(i + k)];
    }
    i += nSize;
  }
  m_str.resize(static_cast<size_t>(iKept));
  return nCount;
}

template <typename XCHAR>
int CStringT<XCHAR>::Insert(int iIndex, XCHAR ch) {
  const XCHAR sz[2] = {ch, 0};
  return Insert(iIndex, sz);
}

template <typename XCHAR>
int CStringT<XCHAR>::Insert(int iIndex, PCXSTR psz) {
  if (iIndex < 0) iIndex = 0;
  if (iIndex > GetLength()) iIndex = GetLength();
  if (psz != NULL) m_str.insert(static_cast<size_t>(iIndex), psz);
  return GetLength();
}

// A count that reaches past the end is cut by erase itself, and an index at or past the end
// removes nothing.
template <typename XCHAR>
int CStringT<XCHAR>::Delete(int iIndex, int nCount) {
  if (iIndex < 0) iIndex = 0;
  if (iIndex < GetLength() && nCount > 0) {
    m_str.erase(static_cast<size_t>(iIndex), static_cast<size_t>(nCount));
  }
  return GetLength();
}

// Turns the arguments of the Format templates into a va_list; FormatArg has already replaced
// string objects by pointers to their text.
template <typename XCHAR>
void CStringT<XCHAR>::AppendFormatArgs(PCXSTR pszFormat, ...) {
  va_list args;
  va_start(args, pszFormat);
  AppendFormatV(pszFormat, args);
  va_end(args);
}

// The text is cleared before the arguments are read, so none of them may point into this string.
template <typename XCHAR>
void CStringT<XCHAR>::FormatV(PCXSTR pszFormat, va_list args) {
  Empty();
  AppendFormatV(pszFormat, args);
}

// Formats twice: once to count, once to write. The count works on a copy because reading a va_list
// uses it up. Appending "%d" of 42 to "n=" counts 2, grows the text from 2 to 4 units and writes
// at index 2. A count of 0 or an error leaves the text alone.
template <typename XCHAR>
void CStringT<XCHAR>::AppendFormatV(PCXSTR pszFormat, va_list args) {
  if (pszFormat == NULL) return;
  va_list argsForLength;
  va_copy(argsForLength, args);
  int nAdded = Units<XCHAR>::FormattedLength(pszFormat, argsForLength);
  va_end(argsForLength);
  if (nAdded <= 0) return;
  size_t nOld = m_str.size();
  m_str.resize(nOld + static_cast<size_t>(nAdded));
  Units<XCHAR>::FormatInto(&m_str[nOld], nAdded, pszFormat, args);
}

template <typename XCHAR>
typename CStringT<XCHAR>::PXSTR CStringT<XCHAR>::GetBuffer() {
  return GetBuffer(0);
}

// Grows the text itself, filled with zeros, and does not shrink it. Until ReleaseBuffer is called
// GetLength answers the buffer size, so GetBuffer(260) must be followed by it to get back to the
// length really written.
template <typename XCHAR>
typename CStringT<XCHAR>::PXSTR CStringT<XCHAR>::GetBuffer(int nMinBufferLength) {
  if (nMinBufferLength > GetLength()) m_str.resize(static_cast<size_t>(nMinBufferLength));
  return &m_str[0];
}

// Unlike GetBuffer this also shortens, so the length is exact at once; a negative length counts as
// 0.
template <typename XCHAR>
typename CStringT<XCHAR>::PXSTR CStringT<XCHAR>::GetBufferSetLength(int nLength) {
  m_str.resize(static_cast<size_t>(nLength < 0 ? 0 : nLength));
  return &m_str[0];
}

// Only ever shortens: a length beyond the buffer is ignored, since no text was written there.
template <typename XCHAR>
void CStringT<XCHAR>::ReleaseBuffer(int nNewLength) {
  // The terminator is looked for only inside the buffer handed out.
  if (nNewLength < 0) nNewLength = LengthOf(GetString());
  if (nNewLength < GetLength()) m_str.resize(static_cast<size_t>(nNewLength));
}

// LoadString cuts a text that does not fit and then answers nSize - 1, so that answer means trying
// again with double the room. A 300-unit text answers 255 at size 256, then 300 at size 512, and
// is taken.
template <typename XCHAR>
BOOL CStringT<XCHAR>::LoadString(UINT nID) {
  // A string resource holds at most 65535 UTF-16 units, at most twice as many bytes in the ANSI form.
  for (int nSize = 256; nSize <= 2 * 65536; nSize *= 2) {
    std::basic_string<XCHAR> buffer(static_cast<size_t>(nSize), XCHAR());
    int nLength = Units<XCHAR>::LoadResourceString(nID, &buffer[0], nSize);
    if (nLength <= 0) return FALSE;  // no such string: the text stays as it was
    if (nLength < nSize - 1) {
      m_str.assign(buffer, 0, static_cast<size_t>(nLength));
      return TRUE;
    }
  }
  return FALSE;
}

// The member bodies are visible only here, and the header declares both instances extern, so these
// two lines supply the code for the rest of the program.
template class CStringT<char>;
template class CStringT<wchar_t>;
