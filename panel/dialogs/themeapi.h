// The visual-style functions the colour picker draws with, looked up by name in "UxTheme.dll"
// (absent before Windows XP); where the library or a function is missing a substitute answers
// E_FAIL (NULL, FALSE), so that the caller falls back to the classic look.
#pragma once

#include <windows.h>
#include <uxtheme.h>

#include "classlib/loadedlibrary.h"

class CThemeApi {
public:
  // The process's one set, loaded on first use; a failed load is not retried.
  static const CThemeApi& Get();

  explicit CThemeApi(LPCSTR lpszLibrary);
  CThemeApi(const CThemeApi&) = delete;
  CThemeApi& operator=(const CThemeApi&) = delete;

  using PFNOPENTHEMEDATA = HTHEME(WINAPI*)(HWND, LPCWSTR);
  using PFNCLOSETHEMEDATA = HRESULT(WINAPI*)(HTHEME);
  using PFNDRAWTHEMEBACKGROUND = HRESULT(WINAPI*)(HTHEME, HDC, int, int, const RECT*, const RECT*);
  using PFNGETTHEMEBACKGROUNDCONTENTRECT = HRESULT(WINAPI*)(HTHEME, HDC, int, int, const RECT*, RECT*);
  using PFNISAPPTHEMED = BOOL(WINAPI*)();

  PFNOPENTHEMEDATA OpenThemeData;
  PFNCLOSETHEMEDATA CloseThemeData;
  PFNDRAWTHEMEBACKGROUND DrawThemeBackground;
  PFNGETTHEMEBACKGROUNDCONTENTRECT GetThemeBackgroundContentRect;
  PFNISAPPTHEMED IsAppThemed;

private:
  CLoadedLibrary m_library;
};

// One theme handle of a window class ("BUTTON", "EDIT", "COMBOBOX"), closed when it dies.
class CThemeHandle {
public:
  CThemeHandle() = default;
  ~CThemeHandle() { Close(); }
  CThemeHandle(const CThemeHandle&) = delete;
  CThemeHandle& operator=(const CThemeHandle&) = delete;

  // NULL, and the classic look, while themes are off for the application.
  void Open(HWND hWnd, LPCWSTR pszClassList);
  void Close();
  HTHEME Get() const { return m_hTheme; }

private:
  HTHEME m_hTheme = NULL;
};
