// CComBSTR owns one BSTR; 8-bit text is converted through the ANSI code page (Shift-JIS here).
// A null BSTR is the empty string, as COM treats it.
#pragma once

#include <windows.h>
#include <oleauto.h>
#include <cstddef>

class CComBSTR {
public:
  BSTR m_str = nullptr;

  CComBSTR() = default;
  CComBSTR(LPCOLESTR text);
  CComBSTR(const char* ansiText);
  CComBSTR(const CComBSTR& other);
  CComBSTR(CComBSTR&& other) noexcept : m_str(other.Detach()) {}
  ~CComBSTR() { Empty(); }

  CComBSTR& operator=(LPCOLESTR text);
  CComBSTR& operator=(const char* ansiText);
  CComBSTR& operator=(const CComBSTR& other);
  CComBSTR& operator=(CComBSTR&& other) noexcept;

  unsigned int Length() const { return ::SysStringLen(m_str); }
  operator BSTR() const { return m_str; }
  // For out parameters: the string must be empty, or the old one would leak.
  BSTR* operator&();
  bool operator!() const { return m_str == nullptr; }

  HRESULT Append(LPCOLESTR text);
  HRESULT Append(LPCOLESTR text, unsigned int length);
  HRESULT Append(const char* ansiText);
  HRESULT Append(const CComBSTR& other) { return Append(other.m_str, other.Length()); }
  HRESULT Append(wchar_t ch) { return Append(&ch, 1); }
  HRESULT AppendBSTR(BSTR other) { return Append(other, ::SysStringLen(other)); }
  CComBSTR& operator+=(const CComBSTR& other);
  CComBSTR& operator+=(LPCOLESTR text);

  void Empty();
  BSTR Copy() const;  // a new BSTR the caller owns; null for an empty holder
  HRESULT CopyTo(BSTR* out) const;
  void Attach(BSTR text);
  BSTR Detach();

  // Code-unit comparison; a null BSTR equals "".
  bool operator==(const CComBSTR& other) const { return Equals(other.m_str, other.Length()); }
  bool operator!=(const CComBSTR& other) const { return !(*this == other); }
  bool operator==(LPCOLESTR text) const;
  bool operator!=(LPCOLESTR text) const { return !(*this == text); }
  bool operator==(std::nullptr_t) const { return m_str == nullptr; }
  bool operator!=(std::nullptr_t) const { return m_str != nullptr; }

private:
  bool Equals(const wchar_t* text, unsigned int length) const;
};

// A new BSTR holding ANSI text converted to UTF-16; null for null text. Throws std::bad_alloc.
BSTR AllocBstrFromAnsi(const char* ansiText);
