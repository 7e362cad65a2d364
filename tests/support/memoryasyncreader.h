// An IAsyncReader over bytes in memory, for parsers under test: exact reads inside the bytes
// succeed, anything else fails, and every request is counted.
#pragma once

#include <windows.h>
#include <strmif.h>

#include <cstring>
#include <string>

// Serves positioned reads from one span of memory, either a string the object owns or a buffer the
// caller keeps. Data leaves only through SyncRead; the allocator, queued and flush calls answer
// E_NOTIMPL, so a parser must pull synchronously. The COM reference count decides its lifetime, so
// read the counters while still holding a reference.
class MemoryAsyncReader : public IAsyncReader {
public:
  explicit MemoryAsyncReader(std::string bytes)
      : m_bytes(std::move(bytes)), m_data(m_bytes.data()), m_size(m_bytes.size()) {}
  // Over bytes the caller keeps for the reader's life (a guard-paged buffer of a mutation run).
  MemoryAsyncReader(const BYTE* data, size_t size) : m_data(reinterpret_cast<const char*>(data)), m_size(size) {}

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IAsyncReader) {
      *ppv = static_cast<IAsyncReader*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return InterlockedIncrement(&m_refs); }
  STDMETHODIMP_(ULONG) Release() override {
    ULONG refs = InterlockedDecrement(&m_refs);
    if (refs == 0) delete this;
    return refs;
  }

  STDMETHODIMP SyncRead(LONGLONG pos, LONG length, BYTE* buffer) override {
    ++m_reads;
    // The sign tests come first so that the unsigned 64-bit sum cannot wrap. Over 10 bytes, pos 8
    // with length 2 gives 10 and passes; length 3 gives 11 and is refused whole, with nothing
    // copied.
    if (pos < 0 || length < 0 || static_cast<ULONGLONG>(pos) + length > m_size) {
      ++m_refusedReads;
      return E_FAIL;
    }
    memcpy(buffer, m_data + pos, length);
    return S_OK;
  }
  STDMETHODIMP Length(LONGLONG* total, LONGLONG* available) override {
    if (total) *total = static_cast<LONGLONG>(m_size);
    if (available) *available = static_cast<LONGLONG>(m_size);
    return S_OK;
  }
  STDMETHODIMP RequestAllocator(IMemAllocator*, ALLOCATOR_PROPERTIES*, IMemAllocator**) override { return E_NOTIMPL; }
  STDMETHODIMP Request(IMediaSample*, DWORD_PTR) override { return E_NOTIMPL; }
  STDMETHODIMP WaitForNext(DWORD, IMediaSample**, DWORD_PTR*) override { return E_NOTIMPL; }
  STDMETHODIMP SyncReadAligned(IMediaSample*) override { return E_NOTIMPL; }
  STDMETHODIMP BeginFlush() override { return E_NOTIMPL; }
  STDMETHODIMP EndFlush() override { return E_NOTIMPL; }

  unsigned Reads() const { return m_reads; }
  unsigned RefusedReads() const { return m_refusedReads; }

protected:
  virtual ~MemoryAsyncReader() = default;

private:
  // Must stay declared before m_data and m_size, which the string constructor initialises from it.
  std::string m_bytes;
  const char* m_data;
  size_t m_size;
  // The creator holds this first reference and gives it up with Release, not delete.
  LONG m_refs = 1;
  unsigned m_reads = 0;
  unsigned m_refusedReads = 0;
};
