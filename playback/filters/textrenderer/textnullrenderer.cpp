#include "playback/textnullrenderer.h"

#include <new>

EXTERN_C const CLSID CLSID_TextNullRenderer = {
    0x655d7613, 0xc26c, 0x4a25, {0xbb, 0xbd, 0x3c, 0x9c, 0x51, 0x61, 0x22, 0xcc}};
EXTERN_C const GUID MEDIATYPE_Subtitle = {0xe487eb08, 0x6b26, 0x4be9, {0x9d, 0xd3, 0x99, 0x34, 0x34, 0xd3, 0x13, 0xfd}};

CTextNullRenderer::CTextInputPin::CTextInputPin(CBaseFilter* pFilter, CCritSec* pLock, HRESULT* phr)
    : CBaseInputPin(NULL, pFilter, pLock, phr, L"In") {}

HRESULT CTextNullRenderer::CTextInputPin::CheckMediaType(const CMediaType* pmt) {
  return pmt->majortype == MEDIATYPE_Text || pmt->majortype == MEDIATYPE_Subtitle ? S_OK : E_FAIL;
}

CTextNullRenderer::CTextNullRenderer(LPUNKNOWN pUnk, HRESULT* phr)
    : CBaseFilter(NULL, pUnk, &m_csFilter, CLSID_TextNullRenderer),
      m_pInput(new (std::nothrow) CTextInputPin(this, &m_csFilter, phr)) {
  if (!m_pInput && phr != NULL) *phr = E_OUTOFMEMORY;
}

CTextNullRenderer::~CTextNullRenderer() = default;

int CTextNullRenderer::GetPinCount() { return m_pInput ? 1 : 0; }

CBasePin* CTextNullRenderer::GetPin(int n) { return n == 0 ? m_pInput.get() : NULL; }
