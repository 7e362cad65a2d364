/*
 * Creates, deletes and looks for shortcut files in the shell's special folders. All three
 * operations build the file path through the same helper, so the name and folder given to Create
 * find the same file later. Create fills a shell link object and then has it written to disk;
 * arguments must be put into m_strArguments before that call. Failures come back as FALSE.
 */
#include "feedcore/shortcut.h"

#include <shellapi.h>
#include <shlobj.h>

#include <string>

#include "classlib/files.h"
#include "comsupport/comptr.h"
#include "comsupport/comscope.h"
#include "feedcore/stringutil.h"

namespace {

const char kThisExecutable[] = "_this";

// The icon is set before saving, since the file records the link's state at that moment.
BOOL SaveLink(IShellLinkA* pLink, const CString& strPath, LPCSTR lpszIconPath, int nIconIndex) {
  if (lpszIconPath && *lpszIconPath && FAILED(pLink->SetIconLocation(lpszIconPath, nIconIndex))) return FALSE;
  CComPtr<IPersistFile> pFile;
  if (FAILED(pLink->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&pFile)))) return FALSE;
  WCHAR wszPath[MAX_PATH];
  // The length -1 converts the closing zero too, so a path of up to 259 wide characters fits; a
  // longer one gives 0 and nothing is saved.
  if (!MultiByteToWideChar(CP_ACP, MB_PRECOMPOSED, strPath, -1, wszPath, MAX_PATH)) return FALSE;
  return SUCCEEDED(pFile->Save(wszPath, TRUE));
}

}  // namespace

BOOL CShortcut::GetFolderPath(int nFolder, CString& strPath) {
  return GetSpecialFolderPath(nFolder, strPath) ? TRUE : FALSE;
}

BOOL CShortcut::GetShortcutPath(LPCSTR lpszName, int nFolder, CString& strPath) {
  if (!GetFolderPath(nFolder, strPath)) return FALSE;
  // No separator is added, as the folder path already ends in a backslash.
  strPath.AppendFormat("%s.lnk", lpszName);
  return TRUE;
}

BOOL CShortcut::Create(LPCSTR lpszTarget, LPCSTR lpszName, int nFolder, LPCSTR lpszDescription,
                       LPCSTR lpszIconPath, int nIconIndex) {
  CString strPath;
  if (!GetShortcutPath(lpszName, nFolder, strPath)) return FALSE;
  CString strTarget = lpszTarget;
  if (strTarget == kThisExecutable) {
    GetModuleFileNameA(NULL, strTarget.GetBuffer(MAX_PATH), MAX_PATH);
    strTarget.ReleaseBuffer();
  }
  // Declared before pLink, so it is destroyed after it and the link is released first.
  CComScope com;
  CComPtr<IShellLinkA> pLink;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, NULL, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                              reinterpret_cast<void**>(&pLink)))) {
    return FALSE;
  }
  if (FAILED(pLink->SetPath(strTarget)) || FAILED(pLink->SetDescription(lpszDescription ? lpszDescription : ""))) {
    return FALSE;
  }
  if (!m_strArguments.IsEmpty() && FAILED(pLink->SetArguments(m_strArguments))) return FALSE;
  return SaveLink(pLink, strPath, lpszIconPath, nIconIndex);
}

BOOL CShortcut::Delete(LPCSTR lpszName, int nFolder) {
  CString strPath;
  if (!GetShortcutPath(lpszName, nFolder, strPath)) return FALSE;
  // The extra one takes along the string's own closing zero; the next line appends the second.
  std::string from(strPath.GetString(), strPath.GetLength() + 1);
  from += '\0';  // the list of paths ends in two zeros
  SHFILEOPSTRUCTA operation = {};
  operation.wFunc = FO_DELETE;
  operation.pFrom = from.c_str();
  operation.fFlags = FOF_NOCONFIRMATION | FOF_NOERRORUI;
  return SHFileOperationA(&operation) == 0;
}

BOOL CShortcut::Exists(LPCSTR lpszName, int nFolder) {
  CString strPath;
  CFileStatus status;
  return GetShortcutPath(lpszName, nFolder, strPath) && CFile::GetStatus(strPath, status);
}
