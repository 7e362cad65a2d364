/*
 * Keeps a position and a file length in front of a read-ahead window, and turns away reads that
 * cross the end.
 */
#include "playback/filters/support/filecursor.h"

#include <algorithm>

CFileCursor::CFileCursor(IAsyncReader* pReader, LONG windowSize) : m_pReader(pReader), m_window(windowSize) {
  LONGLONG total = 0, available = 0;
  if (m_pReader && SUCCEEDED(m_pReader->Length(&total, &available)) && total > 0) {
    m_length = static_cast<UINT64>(total);
  }
}

HRESULT CFileCursor::Read(void* pData, LONG nLength) {
  const UINT64 start = m_pos;
  // A negative length moves nothing; cast unclamped, it would become a huge jump.
  m_pos += static_cast<UINT64>(std::max<LONG>(nLength, 0));
  if (nLength <= 0) return nLength == 0 ? S_OK : E_INVALIDARG;
  // The window subtracts the position from the length unsigned, so start must not exceed m_length.
  if (!m_pReader || !FitsInFile(start, static_cast<UINT64>(nLength))) return E_FAIL;
  return m_window.Read(m_pReader, m_length, start, nLength, static_cast<BYTE*>(pData));
}

HRESULT CFileCursor::ReadExactlyAt(UINT64 nPos, LONG nLength, BYTE* pData) {
  if (!m_pReader) return E_FAIL;
  return m_window.ReadExactly(m_pReader, nPos, nLength, pData);
}
