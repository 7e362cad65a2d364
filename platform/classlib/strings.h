// Text of the class library: CString (8-bit text in the ANSI code page, double-byte aware) and
// CStringW (UTF-16). One template holds the logic; the character type decides what one character is.
#pragma once

#include <windows.h>

#include <cstdarg>
#include <string>
#include <type_traits>

template <typename XCHAR>
class CStringT;

typedef CStringT<char> CString;
typedef CStringT<wchar_t> CStringW;
typedef CStringT<char> CStringA;

// Indexes are byte (CString) or UTF-16 unit (CStringW) indexes, 0-based; "not found" is -1.
// In a CString a Shift-JIS lead byte (classlib/leadbyte.h) and the byte after it are one character: searches,
// replacements and case changes never look at a trail byte on its own (Shift-JIS trail bytes include
// 0x5C '\\' and the ASCII letters).
template <typename XCHAR>
class CStringT {
public:
  typedef typename std::conditional<std::is_same<XCHAR, char>::value, wchar_t, char>::type YCHAR;
  typedef XCHAR* PXSTR;
  typedef const XCHAR* PCXSTR;
  typedef const YCHAR* PCYSTR;

  CStringT() = default;
  CStringT(const CStringT&) = default;
  CStringT(CStringT&&) noexcept = default;
  CStringT& operator=(const CStringT&) = default;
  CStringT& operator=(CStringT&&) noexcept = default;

  CStringT(PCXSTR psz);                  // NULL gives an empty string
  CStringT(PCXSTR pch, int nLength);     // exactly nLength units (a NULL pch gives an empty string)
  explicit CStringT(XCHAR ch, int nRepeat = 1);
  // The other width, converted through the ANSI code page.
  CStringT(PCYSTR psz);
  CStringT(PCYSTR pch, int nLength);
  CStringT(const CStringT<YCHAR>& str);

  CStringT& operator=(PCXSTR psz);
  CStringT& operator=(XCHAR ch);
  CStringT& operator=(PCYSTR psz);
  CStringT& operator=(const CStringT<YCHAR>& str);

  CStringT& operator+=(const CStringT& str);
  CStringT& operator+=(PCXSTR psz);
  CStringT& operator+=(XCHAR ch);

  int GetLength() const { return static_cast<int>(m_str.size()); }
  bool IsEmpty() const { return m_str.empty(); }
  void Empty() { m_str.clear(); }

  // Index == GetLength() answers the terminating 0, as the class library allows.
  XCHAR GetAt(int iChar) const;
  XCHAR operator[](int iChar) const { return GetAt(iChar); }
  void SetAt(int iChar, XCHAR ch);

  operator PCXSTR() const { return m_str.c_str(); }
  PCXSTR GetString() const { return m_str.c_str(); }

  // Byte (unit) order, as strcmp; CompareNoCase folds ASCII letters only.
  int Compare(PCXSTR psz) const;
  int CompareNoCase(PCXSTR psz) const;

  int Find(XCHAR ch, int iStart = 0) const;
  int Find(PCXSTR pszSub, int iStart = 0) const;
  int ReverseFind(XCHAR ch) const;
  int FindOneOf(PCXSTR pszCharSet) const;

  // Out-of-range arguments are clamped to the text, as the class library does.
  CStringT Mid(int iFirst) const;
  CStringT Mid(int iFirst, int nCount) const;
  CStringT Left(int nCount) const;
  CStringT Right(int nCount) const;

  // ASCII letters only; double-byte characters are left as they are.
  CStringT& MakeLower();
  CStringT& MakeUpper();

  // Without an argument: white space (blank, tab, CR, LF, VT, FF).
  CStringT& TrimLeft();
  CStringT& TrimLeft(XCHAR chTarget);
  CStringT& TrimLeft(PCXSTR pszTargets);
  CStringT& TrimRight();
  CStringT& TrimRight(XCHAR chTarget);
  CStringT& TrimRight(PCXSTR pszTargets);
  CStringT& Trim();
  CStringT& Trim(XCHAR chTarget);
  CStringT& Trim(PCXSTR pszTargets);

  // Each answers the number of replacements or removals.
  int Replace(XCHAR chOld, XCHAR chNew);
  int Replace(PCXSTR pszOld, PCXSTR pszNew);
  int Remove(XCHAR chRemove);
  // Each answers the new length; indexes are clamped to the text.
  int Insert(int iIndex, XCHAR ch);
  int Insert(int iIndex, PCXSTR psz);
  int Delete(int iIndex, int nCount = 1);

  // printf formats of the C run time. A CString or CStringW argument is passed as its text, as the
  // class library's strings are; other arguments must be plain values.
  template <typename... Args>
  void Format(PCXSTR pszFormat, const Args&... args) {
    Empty();
    AppendFormatArgs(pszFormat, FormatArg(args)...);
  }
  template <typename... Args>
  void AppendFormat(PCXSTR pszFormat, const Args&... args) {
    AppendFormatArgs(pszFormat, FormatArg(args)...);
  }
  void FormatV(PCXSTR pszFormat, va_list args);
  void AppendFormatV(PCXSTR pszFormat, va_list args);

  // The buffer holds at least nMinBufferLength units plus the terminator; ReleaseBuffer(-1) takes
  // the length up to the first 0 inside the buffer.
  PXSTR GetBuffer();
  PXSTR GetBuffer(int nMinBufferLength);
  PXSTR GetBufferSetLength(int nLength);
  void ReleaseBuffer(int nNewLength = -1);

  // From the string table of the executable's resources.
  BOOL LoadString(UINT nID);

  friend CStringT operator+(const CStringT& a, const CStringT& b) { CStringT s(a); s += b; return s; }
  friend CStringT operator+(const CStringT& a, PCXSTR b) { CStringT s(a); s += b; return s; }
  friend CStringT operator+(PCXSTR a, const CStringT& b) { CStringT s(a); s += b; return s; }
  friend CStringT operator+(const CStringT& a, XCHAR b) { CStringT s(a); s += b; return s; }
  friend CStringT operator+(XCHAR a, const CStringT& b) { CStringT s(a); s += b; return s; }

  friend bool operator==(const CStringT& a, const CStringT& b) { return a.m_str == b.m_str; }
  friend bool operator==(const CStringT& a, PCXSTR b) { return a.Compare(b) == 0; }
  friend bool operator==(PCXSTR a, const CStringT& b) { return b.Compare(a) == 0; }
  friend bool operator!=(const CStringT& a, const CStringT& b) { return !(a == b); }
  friend bool operator!=(const CStringT& a, PCXSTR b) { return !(a == b); }
  friend bool operator!=(PCXSTR a, const CStringT& b) { return !(a == b); }
  friend bool operator<(const CStringT& a, const CStringT& b) { return a.m_str < b.m_str; }
  friend bool operator<(const CStringT& a, PCXSTR b) { return a.Compare(b) < 0; }
  friend bool operator<(PCXSTR a, const CStringT& b) { return b.Compare(a) > 0; }
  friend bool operator>(const CStringT& a, const CStringT& b) { return b < a; }
  friend bool operator>(const CStringT& a, PCXSTR b) { return a.Compare(b) > 0; }
  friend bool operator>(PCXSTR a, const CStringT& b) { return b.Compare(a) < 0; }
  friend bool operator<=(const CStringT& a, const CStringT& b) { return !(b < a); }
  friend bool operator<=(const CStringT& a, PCXSTR b) { return a.Compare(b) <= 0; }
  friend bool operator<=(PCXSTR a, const CStringT& b) { return b.Compare(a) >= 0; }
  friend bool operator>=(const CStringT& a, const CStringT& b) { return !(a < b); }
  friend bool operator>=(const CStringT& a, PCXSTR b) { return a.Compare(b) >= 0; }
  friend bool operator>=(PCXSTR a, const CStringT& b) { return b.Compare(a) <= 0; }

private:
  template <typename T>
  static const T& FormatArg(const T& value) {
    static_assert(std::is_trivially_copyable<T>::value, "only plain values pass through printf");
    return value;
  }
  static PCXSTR FormatArg(const CStringT& str) { return str.GetString(); }
  static PCYSTR FormatArg(const CStringT<YCHAR>& str) { return str.GetString(); }
  void AppendFormatArgs(PCXSTR pszFormat, ...);

  int CharSizeAt(int i) const;
  // pszSub's nSub units stand at i; the caller has checked that they fit.
  bool IsAt(int i, PCXSTR pszSub, int nSub) const;
  static bool SetHasChar(PCXSTR pszSet, PCXSTR pch, int nSize);

  std::basic_string<XCHAR> m_str;
};

extern template class CStringT<char>;
extern template class CStringT<wchar_t>;
