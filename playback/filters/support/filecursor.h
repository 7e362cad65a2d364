// CFileCursor: a parser's reads of a file through its IAsyncReader, from a position that each read
// moves on by the length asked, whether or not the read succeeded: a parse that goes on after a
// failed read finds itself past the damage. A read that would not lie inside the file fails before
// it reaches the reader; the small ones are served from a window of the file read ahead of them.
#pragma once

#include <windows.h>
#include <strmif.h>

#include "comsupport/comptr.h"
#include "playback/filters/support/readaheadwindow.h"

class CFileCursor {
public:
  // The file's length is the reader's; a reader that gives none makes an empty file.
  CFileCursor(IAsyncReader* pReader, LONG windowSize);

  bool HasReader() const { return m_pReader != nullptr; }
  HRESULT Read(void* pData, LONG nLength);
  // nLength bytes at nPos straight from the reader, the window and the position untouched (a read
  // the window would not serve), counted with the rest.
  HRESULT ReadExactlyAt(UINT64 nPos, LONG nLength, BYTE* pData);
  bool FitsInFile(UINT64 nPos, UINT64 nLength) const { return nPos <= m_length && nLength <= m_length - nPos; }

  void Seek(UINT64 nPos) { m_pos = nPos; }
  void Skip(UINT64 nLength) { m_pos += nLength; }
  UINT64 GetPos() const { return m_pos; }
  UINT64 GetLength() const { return m_length; }
  // Every byte asked of the reader so far, read-ahead included.
  UINT64 BytesRead() const { return m_window.BytesRead(); }

private:
  CComPtr<IAsyncReader> m_pReader;
  UINT64 m_length = 0;
  UINT64 m_pos = 0;
  CReadAheadWindow m_window;
};
