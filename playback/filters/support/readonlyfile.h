// CReadOnlyFile: a local file that a source keeps open for reading while it plays, shared with
// other readers and denied to writers, read at 64-bit offsets. A failing read is an error, apart
// from the short read at the end of the file.
#pragma once

#include <windows.h>

#include "classlib/handle.h"

class CReadOnlyFile {
public:
  // False when the file does not open or its length cannot be had.
  bool Open(LPCWSTR pszFileName);

  ULONGLONG Length() const { return m_cbLength; }
  // Reads up to cb bytes at offset into p and sets cbRead: S_OK (cbRead may be short at the end of
  // the file) or the error of the seek or the read.
  HRESULT ReadAt(ULONGLONG offset, void* p, DWORD cb, DWORD& cbRead) const;
  // True only when all cb bytes came.
  bool ReadExactAt(ULONGLONG offset, void* p, DWORD cb) const;

private:
  CHandle m_file;
  ULONGLONG m_cbLength = 0;
};
