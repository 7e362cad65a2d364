// CReadAheadWindow: exact reads of a file through its IAsyncReader, the small ones (headers,
// index entries, packets) served from a window of the file read ahead of them. Under Wine every
// read is a system call or two, whatever its size: the headers between a file's chunks would cost
// as much as the chunks themselves without it.
#pragma once

#include <windows.h>
#include <strmif.h>

#include <vector>

class CReadAheadWindow {
public:
  explicit CReadAheadWindow(LONG size) : m_size(size) {}

  // nLength bytes at nPos, which the caller has checked lie inside the file of fileLength bytes.
  HRESULT Read(IAsyncReader* pReader, UINT64 fileLength, UINT64 nPos, LONG nLength, BYTE* pData);
  // The same straight from the reader, the window untouched (a read the window would not serve),
  // counted with the rest.
  HRESULT ReadExactly(IAsyncReader* pReader, UINT64 nPos, LONG nLength, BYTE* pData);
  // What it asked of the reader, for the tests of what a parse costs.
  UINT64 BytesRead() const { return m_bytesRead; }

private:
  bool Holds(UINT64 nPos, LONG nLength) const;

  LONG m_size;
  std::vector<BYTE> m_window;  // the bytes of the file from m_windowPos on
  UINT64 m_windowPos = 0;
  UINT64 m_bytesRead = 0;
};

// Reads exactly nLength bytes at nPos; a short read fails.
HRESULT ExactRead(IAsyncReader* pReader, UINT64 nPos, LONG nLength, BYTE* pData);
