// What the disc readers' tests share: the fixtures made for the run, whole-file reads, and the
// reader's output pin as IAsyncReader.
#pragma once

#include <gtest/gtest.h>

#include "comsupport/comptr.h"
#include "tests/support/comscope.h"
#include "dshowbase/dshowdecls.h"

#include <cstdint>
#include <string>
#include <vector>
#include "tests/support/filebytes.h"

inline std::string DiscFixture(const std::string& name) { return std::string(DISC_FIXTURES) + "\\" + name; }

// Each char becomes one wchar_t with no code page conversion, so the result is right only for
// ASCII text such as the fixtures' paths.
inline std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

// Replaces an existing file. A failed open ends only this function, since ASSERT returns from it,
// and the calling test goes on with the failure recorded.
inline void WriteFileBytes(const std::string& path, const std::string& bytes) {
  HANDLE file = ::CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << path;
  DWORD written = 0;
  ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  ::CloseHandle(file);
}

// Gives a null pointer when the pin is not found or has no IAsyncReader, so a test that uses the
// reader should check the load first.
inline CComPtr<IAsyncReader> OutputReaderOf(IBaseFilter* filter) {
  CComPtr<IPin> pin;
  CComPtr<IAsyncReader> reader;
  if (SUCCEEDED(filter->FindPin(L"Output", &pin))) pin->QueryInterface(IID_IAsyncReader, reinterpret_cast<void**>(&reader));
  return reader;
}

// The result is -1 if Length fails without writing its values, which no real stream size equals.
inline LONGLONG TotalLength(IAsyncReader* reader) {
  LONGLONG total = -1, available = -1;
  reader->Length(&total, &available);
  return total;
}

// The bytes of a synchronous read, or "" with `hr` set when it fails.
inline std::string SyncReadBytes(IAsyncReader* reader, LONGLONG position, LONG length, HRESULT* hr = nullptr) {
  std::string bytes(static_cast<size_t>(length), '\0');
  HRESULT result = reader->SyncRead(position, length, reinterpret_cast<BYTE*>(&bytes[0]));
  if (hr) *hr = result;
  // The string keeps the full requested length whatever the read returned, so callers that care
  // about failure must look at hr.
  return bytes;
}

// The returned copy owns nothing: its format block and pUnk are cleared, so the caller has nothing
// to free and can compare only the plain fields.
inline AM_MEDIA_TYPE OfferedType(IBaseFilter* filter) {
  AM_MEDIA_TYPE type = {};
  CComPtr<IPin> pin;
  CComPtr<IEnumMediaTypes> types;
  AM_MEDIA_TYPE* first = nullptr;
  if (SUCCEEDED(filter->FindPin(L"Output", &pin)) && SUCCEEDED(pin->EnumMediaTypes(&types)) &&
      types->Next(1, &first, nullptr) == S_OK) {
    type = *first;
    type.pbFormat = nullptr;
    type.cbFormat = 0;
    type.pUnk = nullptr;
    if (first->pbFormat) ::CoTaskMemFree(first->pbFormat);
    if (first->pUnk) first->pUnk->Release();
    ::CoTaskMemFree(first);
  }
  return type;
}

// A small, repeatable source of positions and lengths.
class TestRandom {
public:
  explicit TestRandom(uint32_t seed) : m_state(seed) {}
  // An xorshift step. A state of 0 would stay 0 for good, so the seed must not be 0.
  uint32_t Next() {
    m_state ^= m_state << 13;
    m_state ^= m_state >> 17;
    m_state ^= m_state << 5;
    return m_state;
  }
  uint32_t Below(uint32_t bound) { return bound ? Next() % bound : 0; }

private:
  uint32_t m_state;
};
