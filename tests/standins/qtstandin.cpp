/*
 * Plays the QuickTime control for the media pane, checking the type of each argument as strictly
 * as the calls need and keeping what was put. A put of the address or the file name loads movie 1,
 * which kMovie then reports until kCloseMovie sets it back to 0. Tests reach the newest instance
 * through Last().
 */
#include "standins/qtstandin.h"

namespace {

CQTStandIn* g_pLast = NULL;

// The text of a put, as the 8-bit program passed it.
std::string TextOf(const VARIANT& value) {
  if (value.vt != VT_BSTR || value.bstrVal == NULL)
    return std::string();
  // The length counts the terminating zero: "abc" gives 4, so the string is made with 3
  // characters.
  const int nLength = ::WideCharToMultiByte(CP_ACP, 0, value.bstrVal, -1, NULL, 0, NULL, NULL);
  std::string text(nLength > 0 ? nLength - 1 : 0, '\0');
  // A length of 1 is an empty text, with nothing to convert.
  if (nLength > 1)
    ::WideCharToMultiByte(CP_ACP, 0, value.bstrVal, -1, &text[0], nLength, NULL, NULL);
  return text;
}

}  // namespace

CQTStandIn::CQTStandIn() {
  g_pLast = this;
}

CQTStandIn::~CQTStandIn() {
  if (g_pLast == this)
    g_pLast = NULL;
}

CQTStandIn* CQTStandIn::Last() {
  return g_pLast;
}

HRESULT CQTStandIn::OnInvoke(DISPID dispid, WORD wFlags, const std::vector<VARIANT>& args, VARIANT* pResult) {
  const bool bPut = (wFlags & DISPATCH_PROPERTYPUT) != 0;
  switch (dispid) {
    case kMovie:
      if (bPut || pResult == NULL)
        return DISP_E_MEMBERNOTFOUND;
      pResult->vt = VT_I4;
      pResult->lVal = m_nMovie;
      return S_OK;
    case kUrl:
    case kFileName:
      if (!bPut || args.size() != 1 || args[0].vt != VT_BSTR)
        return DISP_E_TYPEMISMATCH;
      // Checked before anything is stored, so a refused open leaves the earlier text and movie as
      // they were.
      if (m_bRefuseOpen)
        return E_FAIL;
      (dispid == kUrl ? m_strUrl : m_strFileName) = TextOf(args[0]);
      m_nMovie = 1;
      return S_OK;
    case kAfterOpen:
    case kBorderStyle:
      return bPut && args.size() == 1 ? S_OK : DISP_E_TYPEMISMATCH;
    case kHorizontalScale:
    case kVerticalScale:
      if (!bPut || args.size() != 1 || args[0].vt != VT_R4)
        return DISP_E_TYPEMISMATCH;
      (dispid == kHorizontalScale ? m_fHorizontalScale : m_fVerticalScale) = args[0].fltVal;
      return S_OK;
    case kResetView:
      return args.size() == 2 && args[0].vt == VT_UI1 && args[1].vt == VT_UI1 ? S_OK : DISP_E_TYPEMISMATCH;
    case kCloseMovie:
      m_nMovie = 0;
      return S_OK;
    default:
      return DISP_E_MEMBERNOTFOUND;
  }
}
