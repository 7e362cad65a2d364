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
TFunction Lookup(HMODULE hModule, LPCSTR lpszName, TFunction pfnSubstitute) {
  FARPROC pfn = hModule != NULL ? ::GetProcAddress(hModule, lpszName) : NULL;
  return pfn != NULL ? reinterpret_cast<TFunction>(reinterpret_cast<void (*)()>(pfn)) : pfnSubstitute;
}

}  // namespace

const CThemeApi& CThemeApi::Get() {
  static const CThemeApi api("UxTheme.dll");
  return api;
}

CThemeApi::CThemeApi(LPCSTR lpszLibrary) : m_hModule(::LoadLibraryA(lpszLibrary)) {
  OpenThemeData = Lookup(m_hModule, "OpenThemeData", &NoOpenThemeData);
  CloseThemeData = Lookup(m_hModule, "CloseThemeData", &NoCloseThemeData);
  DrawThemeBackground = Lookup(m_hModule, "DrawThemeBackground", &NoDrawThemeBackground);
  GetThemeBackgroundContentRect =
      Lookup(m_hModule, "GetThemeBackgroundContentRect", &NoGetThemeBackgroundContentRect);
  IsAppThemed = Lookup(m_hModule, "IsAppThemed", &NoIsAppThemed);
}

CThemeApi::~CThemeApi() {
  if (m_hModule != NULL)
    ::FreeLibrary(m_hModule);
}

void CThemeHandle::Open(HWND hWnd, LPCWSTR pszClassList) {
  Close();
  const CThemeApi& api = CThemeApi::Get();
  if (api.IsAppThemed())
    m_hTheme = api.OpenThemeData(hWnd, pszClassList);
}

void CThemeHandle::Close() {
  if (m_hTheme != NULL)
    CThemeApi::Get().CloseThemeData(m_hTheme);
  m_hTheme = NULL;
}
