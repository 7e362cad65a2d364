// The picture cache: a hidden folder tree under the local application-data folder, one folder per
// host and per folder of a picture's address, filled by downloads over http and https.
#include "feedcore/rssutil.h"

#include <shlobj.h>

#include <cstring>
#include <string>
#include <vector>

#include "feedcore/servicesettings.h"
#include "feedcore/sjistext.h"
#include "feedcore/stringutil.h"
#include "net/address.h"
#include "net/httpget.h"
#include "resources/fixedtexts.h"

namespace {

bool IsReservedDeviceName(const CString& strBase) {
  static const char* const kDevices[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$", "CLOCK$"};
  for (const char* pszDevice : kDevices) {
    if (strBase.CompareNoCase(pszDevice) == 0) return true;
  }
  // COM1-COM9 and LPT1-LPT9.
  return strBase.GetLength() == 4 && (strBase.Left(3).CompareNoCase("COM") == 0 || strBase.Left(3).CompareNoCase("LPT") == 0) &&
         strBase[3] >= '1' && strBase[3] <= '9';
}

// Windows drops dots and blanks at the end of a name and opens a device for "aux" or "con.jpg",
// whatever the extension.
bool NamesADevice(const CString& strName) {
  int nDot = strName.Find('.');
  CString strBase = nDot < 0 ? strName : strName.Left(nDot);
  return IsReservedDeviceName(strBase.TrimRight(" "));
}

void AppendEscaped(CString& strOut, BYTE ch) { strOut += PercentEscape(ch).c_str(); }

// One folder or file name for one piece of an address: what a file name cannot hold, the "%" of
// these escapes, and dots and blanks at the end become "%XX"; a device name gets its first
// letter escaped; an empty piece becomes "%". Each name stands for one piece only.
CString CacheNameOfPiece(const CString& strPiece) {
  if (strPiece.IsEmpty()) return "%";
  // '\', '|' and DEL may be the second byte of a double-byte character, which stays as it is.
  const int nLength = strPiece.GetLength();
  std::vector<bool> standsAlone(static_cast<size_t>(nLength), false);
  for (char ch : {'\\', '|', '\x7f'}) {
    for (int i = MbFindChar(strPiece, ch, 0); i >= 0; i = MbFindChar(strPiece, ch, i + 1)) standsAlone[i] = true;
  }
  int nKeptEnd = nLength;
  while (nKeptEnd > 0 && (strPiece[nKeptEnd - 1] == '.' || strPiece[nKeptEnd - 1] == ' ')) --nKeptEnd;
  CString strName;
  for (int i = 0; i < nLength; ++i) {
    const BYTE ch = static_cast<BYTE>(strPiece[i]);
    const bool bUnfit = ch < 0x20 || strchr("\"*/:<>?%", ch) != nullptr || standsAlone[i] || i >= nKeptEnd ||
                        (i == 0 && NamesADevice(strPiece));
    if (bUnfit) {
      AppendEscaped(strName, ch);
    } else {
      strName += static_cast<char>(ch);
    }
  }
  return strName;
}

// The cache's relative path of a picture: its host (with "_" and the port when the address names
// one), then one name for each folder of its path and one for the file with its query. Empty for
// an address that is not http or https.
CString CacheNameOf(LPCSTR lpszUrl) {
  AddressParts parts;
  if (!SplitAddress(lpszUrl, parts) || !IsWebAddress(parts)) {
    return CString();
  }
  CString strHost = parts.host.c_str();
  if (parts.explicitPort) strHost.AppendFormat("_%u", static_cast<unsigned>(parts.port));
  CString strName = CacheNameOfPiece(strHost);
  const size_t nQuery = parts.path.find('?');
  const std::string path = parts.path.substr(1, nQuery == std::string::npos ? std::string::npos : nQuery - 1);
  const std::string query = nQuery == std::string::npos ? std::string() : parts.path.substr(nQuery);
  for (size_t nStart = 0;;) {
    const size_t nSlash = path.find('/', nStart);
    std::string piece = path.substr(nStart, nSlash == std::string::npos ? std::string::npos : nSlash - nStart);
    if (nSlash == std::string::npos) piece += query;
    strName += '\\';
    strName += CacheNameOfPiece(piece.c_str());
    if (nSlash == std::string::npos) return strName;
    nStart = nSlash + 1;
  }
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
  if (strRoot.IsEmpty() || strName.IsEmpty()) return CString();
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
  // A feed must not make the program reach this machine or a private network, at the first
  // address no more than after a redirect.
  AddressParts parts;
  if (!SplitAddress(lpszUrl, parts) || !IsPublicHost(parts.host, m_bLoopbackPictures)) return FALSE;
  CHttpGet get(FeedAgent, HTTP_PICTURE_CAP);
  get.LimitRedirects(m_bLoopbackPictures ? HttpRedirectHosts::PublicOrLoopback : HttpRedirectHosts::Public);
  if (get.Open(lpszUrl) != S_OK) return FALSE;
  if (get.GetStatus() != HTTP_STATUS_OK) return TRUE;
  CString strServerDate = get.GetHeader(HTTP_QUERY_LAST_MODIFIED);
  if (strServerDate == strLastModified && GetFileAttributesA(lpszPath) != INVALID_FILE_ATTRIBUTES) {
    return TRUE;
  }
  strLastModified = strServerDate;
  if (!CreateDirectories(lpszPath)) return FALSE;
  // A broken or oversized transfer leaves neither a partial file nor a damaged older copy.
  return SUCCEEDED(get.SaveBody(lpszPath));
}
