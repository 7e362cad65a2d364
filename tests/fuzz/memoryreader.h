// The fuzz input as an IAsyncReader for the parsers that read through one: synchronous reads of
// its bytes, answered as a file source answers them (S_FALSE for a read cut short by the end).
#pragma once

#include <strmif.h>

#include <algorithm>
#include <cstring>

class CMemoryReader : public IAsyncReader {
public:
  CMemoryReader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (riid == __uuidof(IUnknown) || riid == __uuidof(IAsyncReader)) {
      *ppv = static_cast<IAsyncReader*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  // Lives on the target's stack: the count only checks that the parser gives back what it took.
  STDMETHODIMP_(ULONG) AddRef() override { return ++m_refs; }
  STDMETHODIMP_(ULONG) Release() override { return --m_refs; }
  ULONG References() const { return m_refs; }

  STDMETHODIMP RequestAllocator(IMemAllocator*, ALLOCATOR_PROPERTIES*, IMemAllocator**) override { return E_NOTIMPL; }
  STDMETHODIMP Request(IMediaSample*, uintptr_t) override { return E_NOTIMPL; }
  STDMETHODIMP WaitForNext(DWORD, IMediaSample**, uintptr_t*) override { return E_NOTIMPL; }
  STDMETHODIMP SyncReadAligned(IMediaSample*) override { return E_NOTIMPL; }
  STDMETHODIMP SyncRead(LONGLONG position, LONG length, BYTE* buffer) override {
    if (position < 0 || length < 0 || !buffer) return E_INVALIDARG;
    const size_t from = std::min<size_t>(size_t(position), m_size);
    const size_t n = std::min<size_t>(size_t(length), m_size - from);
    if (n) std::memcpy(buffer, m_data + from, n);
    return n == size_t(length) ? S_OK : S_FALSE;
  }
  STDMETHODIMP Length(LONGLONG* total, LONGLONG* available) override {
    if (total) *total = LONGLONG(m_size);
    if (available) *available = LONGLONG(m_size);
    return S_OK;
  }
  STDMETHODIMP BeginFlush() override { return S_OK; }
  STDMETHODIMP EndFlush() override { return S_OK; }

private:
  const uint8_t* m_data;
  size_t m_size;
  ULONG m_refs = 1;
};
