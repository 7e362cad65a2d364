/*
 * Binds five visual-style functions at run time and wraps one theme handle around them. Each
 * pointer in the table is filled either from the library or with a substitute of the same
 * signature, so callers can invoke it without testing for null. CThemeHandle goes through the
 * shared table to open as well as to close.
 */
#include "panel/dialogs/themeapi.h"

namespace {

HTHEME WINAPI NoOpenThemeData(HWND, LPCWSTR) {
  return NULL;
}
HRESULT WINAPI NoCloseThemeData(HTHEME) {
  return E_FAIL;
}
HRESULT WINAPI NoDrawThemeBackground(HTHEME, HDC, int, int, const RECT*, const RECT*) {
  return E_FAIL;
}
HRESULT WINAPI NoGetThemeBackgroundContentRect(HTHEME, HDC, int, int, const RECT*, RECT*) {
  return E_FAIL;
}
BOOL WINAPI NoIsAppThemed() {
  return FALSE;
}

template <class TFunction>
TFunction Lookup(const CLoadedLibrary& library, LPCSTR lpszName, TFunction pfnSubstitute) {
  const TFunction pfn = library.Export<TFunction>(lpszName);
  return pfn != nullptr ? pfn : pfnSubstitute;
}

}  // namespace

const CThemeApi& CThemeApi::Get() {
  static const CThemeApi api("UxTheme.dll");
  return api;
}

CThemeApi::CThemeApi(LPCSTR lpszLibrary) : m_library(lpszLibrary) {
  OpenThemeData = Lookup(m_library, "OpenThemeData", &NoOpenThemeData);
  CloseThemeData = Lookup(m_library, "CloseThemeData", &NoCloseThemeData);
  DrawThemeBackground = Lookup(m_library, "DrawThemeBackground", &NoDrawThemeBackground);
  GetThemeBackgroundContentRect =
      Lookup(m_library, "GetThemeBackgroundContentRect", &NoGetThemeBackgroundContentRect);
  IsAppThemed = Lookup(m_library, "IsAppThemed", &NoIsAppThemed);
}

void CThemeHandle::Open(HWND hWnd, LPCWSTR pszClassList) {
  // Releases the handle of an earlier Open, so that opening again does not leak it.
  Close();
  const CThemeApi& api = CThemeApi::Get();
  if (api.IsAppThemed())
    m_hTheme = api.OpenThemeData(hWnd, pszClassList);
}

void CThemeHandle::Close() {
  if (m_hTheme != NULL)
    CThemeApi::Get().CloseThemeData(m_hTheme);
  // Cleared so that a second Close, such as the destructor's, does nothing.
  m_hTheme = NULL;
}
