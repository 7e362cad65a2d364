/*
 * Offers one input pin that takes text and subtitle streams and no output pin, so a stream ends
 * here.
 */
#include "playback/filters/textrenderer/textnullrenderer.h"

#include <new>

CTextNullRenderer::CTextInputPin::CTextInputPin(CBaseFilter* pFilter, CCritSec* pLock, HRESULT* phr)
    : CBaseInputPin(NULL, pFilter, pLock, phr, L"In") {}

HRESULT CTextNullRenderer::CTextInputPin::CheckMediaType(const CMediaType* pmt) {
  return pmt->majortype == MEDIATYPE_Text || pmt->majortype == MEDIATYPE_Subtitle ? S_OK : E_FAIL;
}

CTextNullRenderer::CTextNullRenderer(LPUNKNOWN pUnk, HRESULT* phr)
    : CBaseFilter(NULL, pUnk, &m_csFilter, CLSID_TextNullRenderer),
      m_pInput(new (std::nothrow) CTextInputPin(this, &m_csFilter, phr)) {
  // Without the pin the filter reports no pins, and phr tells the creator.
  if (!m_pInput && phr != NULL) *phr = E_OUTOFMEMORY;
}

CTextNullRenderer::~CTextNullRenderer() = default;

int CTextNullRenderer::GetPinCount() { return m_pInput ? 1 : 0; }

// The pointer is borrowed: the filter keeps ownership of its pin.
CBasePin* CTextNullRenderer::GetPin(int n) { return n == 0 ? m_pInput.get() : NULL; }
