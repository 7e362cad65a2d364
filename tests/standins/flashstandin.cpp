/*
 * Answers the dispatch calls of the Flash engine graph from plain public fields, which tests read
 * and also set to move the movie along. OnInvoke is the one entry: loading a movie sets the layer,
 * ready state, percentage, frame and play flag together, and later calls read or change them one
 * at a time. The newest instance is found through Last(), because the control is created by COM
 * and not by the test.
 */
#include "standins/flashstandin.h"

namespace {

CFlashStandIn* g_pLast = NULL;

HRESULT LongResult(VARIANT* pResult, long nValue) {
  if (pResult == NULL)
    return E_POINTER;
  pResult->vt = VT_I4;
  pResult->lVal = nValue;
  return S_OK;
}

}  // namespace

CFlashStandIn::CFlashStandIn() {
  g_pLast = this;
}

CFlashStandIn::~CFlashStandIn() {
  // A newer instance may have taken the place; it must stay findable.
  if (g_pLast == this)
    g_pLast = NULL;
}

CFlashStandIn* CFlashStandIn::Last() {
  return g_pLast;
}

HRESULT CFlashStandIn::OnInvoke(DISPID dispid, WORD wFlags, const std::vector<VARIANT>& args, VARIANT* pResult) {
  const bool bPut = (wFlags & DISPATCH_PROPERTYPUT) != 0;
  // A missing argument or one that is not VT_I4 reads as -1.
  auto argLong = [&](size_t i) { return args.size() > i && args[i].vt == VT_I4 ? args[i].lVal : -1; };
  switch (dispid) {
    case kPlay:
      m_bPlaying = true;
      return S_OK;
    case kStopPlay:
      m_bPlaying = false;
      return S_OK;
    case kIsPlaying:
      if (pResult == NULL)
        return E_POINTER;
      pResult->vt = VT_BOOL;
      pResult->boolVal = m_bPlaying ? VARIANT_TRUE : VARIANT_FALSE;
      return S_OK;
    case kReadyState:
      return LongResult(pResult, m_nReadyState);
    case kTotalFrames:
      return LongResult(pResult, m_nTotalFrames);
    case kPercentLoaded:
      return LongResult(pResult, m_nPercentLoaded);
    case kFrameNum:
      if (!bPut)
        return LongResult(pResult, m_nFrame);
      m_nFrame = argLong(0);
      return S_OK;
    case kSeekDone:
      if (!bPut)
        return DISP_E_MEMBERNOTFOUND;
      m_nSeekDone = argLong(0);
      return S_OK;
    case kLoadMovie:
      // Arguments arrive in call order here: the layer first, then the address.
      if (args.size() != 2 || args[1].vt != VT_BSTR)
        return DISP_E_TYPEMISMATCH;
      m_nLayer = argLong(0);
      m_strMovie = args[1].bstrVal != NULL ? args[1].bstrVal : L"";
      m_nReadyState = m_bHoldLoading ? 3 : 4;
      m_nPercentLoaded = m_bHoldLoading ? 40 : 100;
      m_nFrame = 0;
      m_bPlaying = true;  // the control's own default: a loaded movie starts
      return S_OK;
    default:
      return DISP_E_MEMBERNOTFOUND;
  }
}
