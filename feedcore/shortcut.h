// Shell shortcuts ("lnk" files) in the shell's special folders: the start-with-Windows shortcut.
#pragma once

#include <windows.h>

#include "classlib/strings.h"

class CShortcut {
public:
  CShortcut() = default;
  virtual ~CShortcut() = default;

  // lpszTarget "_this" stands for the running executable; no icon when lpszIconPath is NULL or "".
  BOOL Create(LPCSTR lpszTarget, LPCSTR lpszName, int nFolder, LPCSTR lpszDescription,
              LPCSTR lpszIconPath, int nIconIndex);
  BOOL Delete(LPCSTR lpszName, int nFolder);
  BOOL Exists(LPCSTR lpszName, int nFolder);
  // The folder's path with a trailing backslash.
  BOOL GetFolderPath(int nFolder, CString& strPath);

  CString m_strArguments;  // put into created shortcuts when not empty

private:
  BOOL GetShortcutPath(LPCSTR lpszName, int nFolder, CString& strPath);
};
