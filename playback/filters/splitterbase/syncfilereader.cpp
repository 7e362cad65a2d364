#include "playback/filters/splitterbase/syncfilereader.h"

CSyncFileReader::CSyncFileReader(LPCWSTR pszFileName, HRESULT& hr) : CUnknown(TEXT("CSyncFileReader"), nullptr) {
  // Others may read the file while it plays, nobody may write it. The name is opened as it is
  // given: the ANSI code page does not hold every name.
  HANDLE file = ::CreateFileW(pszFileName, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING,
                              FILE_FLAG_SEQUENTIAL_SCAN, NULL);
  LARGE_INTEGER size = {};
  if (file != INVALID_HANDLE_VALUE) {
    m_file.Attach(file);
    if (::GetFileSizeEx(file, &size)) m_length = size.QuadPart;
  }
  hr = m_file && size.QuadPart >= 0 ? S_OK : E_FAIL;
}

STDMETHODIMP CSyncFileReader::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (riid == IID_IAsyncReader) return GetInterface(static_cast<IAsyncReader*>(this), ppv);
  return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP CSyncFileReader::SyncRead(LONGLONG llPosition, LONG lLength, BYTE* pBuffer) {
  if (llPosition < 0 || lLength < 0 || llPosition > m_length || lLength > m_length - llPosition) return E_FAIL;
  if (lLength == 0) return S_OK;
  if (!pBuffer) return E_POINTER;
  // The file's own position, under the lock: the demultiplexing thread and the graph's thread may
  // both read. A read given its position in an OVERLAPPED costs Wine a round trip to the
  // wineserver (a completion it offers a port that nobody listens on); a seek and a read cost none.
  CAutoLock lock(&m_csPosition);
  LARGE_INTEGER at;
  at.QuadPart = llPosition;
  DWORD read = 0;
  if (!::SetFilePointerEx(m_file, at, nullptr, FILE_BEGIN) ||
      !::ReadFile(m_file, pBuffer, static_cast<DWORD>(lLength), &read, nullptr)) {
    return E_FAIL;
  }
  return read == static_cast<DWORD>(lLength) ? S_OK : E_FAIL;
}

STDMETHODIMP CSyncFileReader::Length(LONGLONG* pTotal, LONGLONG* pAvailable) {
  if (pTotal) *pTotal = m_length;
  if (pAvailable) *pAvailable = m_length;
  return S_OK;
}
