// CComBSTR: allocation, ANSI conversion and appending.
#include "comsupport/combstr.h"

#include <cassert>
#include <cwchar>
#include <memory>
#include <new>

namespace {

// Embedded nulls within length are copied too. Null text with a length gives an unfilled buffer of
// that size, which the caller must write.
BSTR AllocOrThrow(const wchar_t* text, unsigned int length) {
  BSTR result = ::SysAllocStringLen(text, length);
  if (!result) throw std::bad_alloc();
  return result;
}

BSTR AllocCopy(const wchar_t* text) {
  // Null stays null, while "" becomes a real BSTR of length 0: Length is 0 for both, but operator!
  // tells them apart.
  return text ? AllocOrThrow(text, static_cast<unsigned int>(wcslen(text))) : nullptr;
}

}  // namespace

BSTR AllocBstrFromAnsi(const char* ansiText) {
  if (!ansiText) return nullptr;
  // -1 counts the terminator in; the BSTR's length excludes it.
  int units = ::MultiByteToWideChar(CP_ACP, 0, ansiText, -1, nullptr, 0);
  if (units <= 0) throw std::bad_alloc();
  // For "abc" units is 4, so 3 units are allocated; SysAllocStringLen adds room for the
  // terminator, which the second conversion writes as its fourth unit.
  BSTR result = AllocOrThrow(nullptr, static_cast<unsigned int>(units - 1));
  ::MultiByteToWideChar(CP_ACP, 0, ansiText, -1, result, units);
  return result;
}

CComBSTR::CComBSTR(LPCOLESTR text) : m_str(AllocCopy(text)) {}

CComBSTR::CComBSTR(const char* ansiText) : m_str(AllocBstrFromAnsi(ansiText)) {}

CComBSTR::CComBSTR(const CComBSTR& other) : m_str(other.Copy()) {}

CComBSTR& CComBSTR::operator=(LPCOLESTR text) {
  // A pointer into the middle of the held string works too, since the copy is made before Attach
  // frees the old one.
  if (text != m_str) Attach(AllocCopy(text));
  return *this;
}

CComBSTR& CComBSTR::operator=(const char* ansiText) {
  Attach(AllocBstrFromAnsi(ansiText));
  return *this;
}

CComBSTR& CComBSTR::operator=(const CComBSTR& other) {
  if (this != std::addressof(other)) Attach(other.Copy());
  return *this;
}

CComBSTR& CComBSTR::operator=(CComBSTR&& other) noexcept {
  if (this != std::addressof(other)) Attach(other.Detach());
  return *this;
}

BSTR* CComBSTR::operator&() {
  assert(!m_str);
  return &m_str;
}

HRESULT CComBSTR::Append(LPCOLESTR text) {
  return Append(text, text ? static_cast<unsigned int>(wcslen(text)) : 0);
}

HRESULT CComBSTR::Append(LPCOLESTR text, unsigned int length) {
  if (length == 0) return S_OK;
  if (!text) return E_POINTER;
  unsigned int oldLength = Length();
  // The old string lives until Attach, after both copies, so text may point into it, and a failed
  // allocation leaves the holder unchanged.
  BSTR joined = ::SysAllocStringLen(nullptr, oldLength + length);
  if (!joined) return E_OUTOFMEMORY;
  if (oldLength) wmemcpy(joined, m_str, oldLength);
  wmemcpy(joined + oldLength, text, length);
  Attach(joined);
  return S_OK;
}

HRESULT CComBSTR::Append(const char* ansiText) {
  // The conversion in the constructor reports failure by throwing; callers of Append expect an
  // HRESULT.
  try {
    CComBSTR wide(ansiText);
    return Append(wide);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

CComBSTR& CComBSTR::operator+=(const CComBSTR& other) {
  if (FAILED(Append(other))) throw std::bad_alloc();
  return *this;
}

CComBSTR& CComBSTR::operator+=(LPCOLESTR text) {
  if (FAILED(Append(text))) throw std::bad_alloc();
  return *this;
}

void CComBSTR::Empty() {
  ::SysFreeString(m_str);
  m_str = nullptr;
}

BSTR CComBSTR::Copy() const {
  return m_str ? AllocOrThrow(m_str, Length()) : nullptr;
}

HRESULT CComBSTR::CopyTo(BSTR* out) const {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!m_str) return S_OK;
  *out = ::SysAllocStringLen(m_str, Length());
  return *out ? S_OK : E_OUTOFMEMORY;
}

void CComBSTR::Attach(BSTR text) {
  // Without this test Empty would free the string and m_str would then point to freed memory.
  if (text == m_str) return;
  Empty();
  m_str = text;
}

BSTR CComBSTR::Detach() {
  BSTR old = m_str;
  m_str = nullptr;
  return old;
}

bool CComBSTR::operator==(LPCOLESTR text) const {
  // The text ends at its first null, so a held string of three units with a null in the middle
  // differs from its own first unit.
  return Equals(text, text ? static_cast<unsigned int>(wcslen(text)) : 0);
}

bool CComBSTR::Equals(const wchar_t* text, unsigned int length) const {
  return Length() == length && (length == 0 || wmemcmp(m_str, text, length) == 0);
}
