// CTextNullRenderer: the program's own renderer for text streams, which takes their samples and
// drops them, so that a file's text stream never stops the rest of the file from rendering.
#pragma once

#include <memory>

#include "dshowbase/basefilter.h"
#include "dshowbase/inputpin.h"
#include "playback/filters/support/filterguids.h"

class CTextNullRenderer : public CBaseFilter {
public:
  class CTextInputPin : public CBaseInputPin {
  public:
    CTextInputPin(CBaseFilter* pFilter, CCritSec* pLock, HRESULT* phr);
    HRESULT CheckMediaType(const CMediaType* pmt) override;
  };

  CTextNullRenderer(LPUNKNOWN pUnk, HRESULT* phr);
  ~CTextNullRenderer() override;

  int GetPinCount() override;
  CBasePin* GetPin(int n) override;

private:
  CCritSec m_csFilter;  // declared before the pin, so that it outlives it
  std::unique_ptr<CTextInputPin> m_pInput;
};
