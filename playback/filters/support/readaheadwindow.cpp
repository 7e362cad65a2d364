#include "playback/filters/support/readaheadwindow.h"

#include <algorithm>
#include <cstring>

HRESULT ExactRead(IAsyncReader* pReader, UINT64 nPos, LONG nLength, BYTE* pData) {
  HRESULT hr = pReader->SyncRead(static_cast<LONGLONG>(nPos), nLength, pData);
  // Readers answer S_FALSE for a short read: the bytes are not all there.
  return hr == S_OK ? S_OK : FAILED(hr) ? hr : E_FAIL;
}

HRESULT CReadAheadWindow::ReadExactly(IAsyncReader* pReader, UINT64 nPos, LONG nLength, BYTE* pData) {
  m_bytesRead += static_cast<UINT64>(nLength);
  return ExactRead(pReader, nPos, nLength, pData);
}

bool CReadAheadWindow::Holds(UINT64 nPos, LONG nLength) const {
  return nPos >= m_windowPos && nPos - m_windowPos <= m_window.size() &&
         static_cast<UINT64>(nLength) <= m_window.size() - (nPos - m_windowPos);
}

HRESULT CReadAheadWindow::Read(IAsyncReader* pReader, UINT64 fileLength, UINT64 nPos, LONG nLength, BYTE* pData) {
  if (nLength > m_size / 2) return ReadExactly(pReader, nPos, nLength, pData);
  if (!Holds(nPos, nLength)) {
    m_window.resize(static_cast<size_t>(std::min<UINT64>(m_size, fileLength - nPos)));
    m_windowPos = nPos;
    if (FAILED(ReadExactly(pReader, nPos, static_cast<LONG>(m_window.size()), m_window.data()))) {
      // A reader may hold less than it says (a download in progress): then only what was asked.
      m_window.clear();
      return ReadExactly(pReader, nPos, nLength, pData);
    }
  }
  memcpy(pData, &m_window[nPos - m_windowPos], nLength);
  return S_OK;
}
