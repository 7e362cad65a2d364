// CTextNullRenderer: the program's own renderer for text streams, which takes their samples and
// drops them, so that a file's text stream never stops the rest of the file from rendering.
#pragma once

#include <memory>

#include "dshowbase/basefilter.h"
#include "dshowbase/inputpin.h"

// {655D7613-C26C-4A25-BBBD-3C9C516122CC}
DEFINE_GUID(CLSID_TextNullRenderer, 0x655d7613, 0xc26c, 0x4a25, 0xbb, 0xbd, 0x3c, 0x9c, 0x51, 0x61, 0x22, 0xcc);
// The major type of subtitle streams beside MEDIATYPE_Text: {E487EB08-6B26-4BE9-9DD3-993434D313FD}.
DEFINE_GUID(MEDIATYPE_Subtitle, 0xe487eb08, 0x6b26, 0x4be9, 0x9d, 0xd3, 0x99, 0x34, 0x34, 0xd3, 0x13, 0xfd);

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
