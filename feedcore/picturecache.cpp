// The picture cache: a hidden folder tree under the local application-data folder, one folder per
// host and per folder of a picture's address, filled by downloads over http and https.
#include "feedcore/rssutil.h"

#include <shlobj.h>

#include <memory>

#include "classlib/files.h"
#include "classlib/internet.h"
#include "feedcore/stringutil.h"

namespace {

// The address without its "http://" or "https://", each of which would otherwise put a colon into
// a folder name; for the same reason a port's colon becomes "_" ("host:8080" -> "host_8080").
CString CacheNameOf(const CString& strUrl) {
  CString strName = strUrl;
  if (strncmp(strName, "http://", 7) == 0) {
    strName.Delete(0, 7);
  } else if (strncmp(strName, "https://", 8) == 0) {
    strName.Delete(0, 8);
  }
  int nHostEnd = strName.Find('/');
  CString strHost = nHostEnd < 0 ? strName : strName.Left(nHostEnd);
  int nColon = strHost.Find(':');
  CString strPort = nColon < 0 ? CString() : strHost.Mid(nColon + 1);
  if (!strPort.IsEmpty() && strspn(strPort, "0123456789") == static_cast<size_t>(strPort.GetLength())) {
    strName.SetAt(nColon, '_');
  }
  return strName;
}

// Nothing that could lead out of the cache root: no parent step, drive, stream or share syntax,
// no backslash of its own (a Shift-JIS trail byte 0x5C is no backslash) and no control character.
bool IsSafeCacheName(const CString& strName) {
  if (strName.IsEmpty() || strName.Find("..") >= 0 || strName.Find(':') >= 0 ||
      MbFindChar(strName, '\\', 0) >= 0) {
    return false;
  }
  for (int i = 0; i < strName.GetLength(); ++i) {
    BYTE ch = static_cast<BYTE>(strName[i]);
    if (ch < 0x20 || ch == 0x7F) return false;
  }
  return true;
}

CString FolderOf(const CString& strPath) {
  int nSlash = MbReverseFindChar(strPath, '\\');
  return nSlash < 0 ? CString() : strPath.Left(nSlash);
}

bool EnsureHiddenFolder(const CString& strFolder) {
  if (GetFileAttributesA(strFolder) != INVALID_FILE_ATTRIBUTES) return true;
  if (!CreateDirectoryA(strFolder, NULL)) return false;
  SetFileAttributesA(strFolder, GetFileAttributesA(strFolder) | FILE_ATTRIBUTE_HIDDEN);
  return true;
}

// Writes the body into a fresh file beside the target and puts it in place only once the server's
// data has ended, so a broken transfer leaves neither a partial file nor a damaged older copy.
bool SaveBody(CHttpFile& response, const CString& strPath) {
  char szTemp[MAX_PATH];
  if (!GetTempFileNameA(FolderOf(strPath), "tlk", 0, szTemp)) return false;
  bool bSaved = false;
  try {
    CFile file;
    if (file.Open(szTemp, CFile::modeCreate | CFile::modeWrite | CFile::typeBinary)) {
      BYTE buffer[512];
      UINT nRead;
      while ((nRead = response.Read(buffer, sizeof(buffer))) > 0) file.Write(buffer, nRead);
      file.Close();
      bSaved = MoveFileExA(szTemp, strPath, MOVEFILE_REPLACE_EXISTING) != FALSE;
    }
  } catch (CInternetException* e) {
    e->Delete();
  } catch (CFileException* e) {
    e->Delete();
  }
  if (!bSaved) DeleteFileA(szTemp);
  return bSaved;
}

}  // namespace

CString CRssUtil::GetCacheRoot() const {
  if (!m_strCacheRoot.IsEmpty()) return m_strCacheRoot;
  CString strAppData;
  if (!GetSpecialFolderPath(CSIDL_LOCAL_APPDATA, strAppData)) return CString();
  CString strRoot;
  strRoot.Format("%s%s\\", static_cast<LPCSTR>(strAppData), "Tidelark");
  return strRoot;
}

CString CRssUtil::GetCachePath(LPCSTR lpszUrl) const {
  CString strName = CacheNameOf(lpszUrl);
  CString strRoot = GetCacheRoot();
  if (strRoot.IsEmpty() || !IsSafeCacheName(strName)) return CString();
  strName.Replace('/', '\\');
  CString strPath;
  strPath.Format("%s%s", static_cast<LPCSTR>(strRoot), static_cast<LPCSTR>(strName));
  return strPath;
}

BOOL CRssUtil::CreateDirectories(LPCSTR lpszPath) {
  CString strFolder = FolderOf(lpszPath);
  if (strFolder.IsEmpty()) return FALSE;
  int nScan = 0;
  if (strncmp(strFolder, "\\\\", 2) == 0) {
    // A share's server is no folder to create: start after the backslash that ends its name.
    nScan = MbFindChar(strFolder, '\\', 2);
    if (nScan < 0) return FALSE;
    ++nScan;
  }
  for (int nSlash = MbFindChar(strFolder, '\\', nScan); nSlash >= 0;
       nSlash = MbFindChar(strFolder, '\\', nSlash + 1)) {
    if (nSlash > 0 && !EnsureHiddenFolder(strFolder.Left(nSlash))) return FALSE;
  }
  return EnsureHiddenFolder(strFolder);
}

BOOL CRssUtil::DownloadFile(LPCSTR lpszUrl, LPCSTR lpszPath, CString& strLastModified) const {
  if (!lpszUrl || !lpszPath || !*lpszPath) return FALSE;
  try {
    CInternetSession session(FEED_AGENT, 0);
    std::unique_ptr<CHttpFile> response(session.OpenURL(lpszUrl, 1, INTERNET_FLAG_TRANSFER_BINARY));
    if (!response) return FALSE;
    DWORD dwStatus = 0;
    if (!response->QueryInfoStatusCode(dwStatus) || dwStatus != HTTP_STATUS_OK) return TRUE;
    CString strServerDate;
    response->QueryInfo(HTTP_QUERY_LAST_MODIFIED, strServerDate);
    if (strServerDate == strLastModified && GetFileAttributesA(lpszPath) != INVALID_FILE_ATTRIBUTES) {
      return TRUE;
    }
    strLastModified = strServerDate;
    if (!CreateDirectories(lpszPath)) return FALSE;
    return SaveBody(*response, lpszPath);
  } catch (CInternetException* e) {
    e->Delete();
    return FALSE;
  }
}
