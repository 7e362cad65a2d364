// "SubPicture": the decoder's input for DVD sub-picture units, with the DVD navigator's palette,
// highlight and show-all switch through IKsPropertySet.
#pragma once

#include "dshowbase/inputpin.h"
#include "playback/filters/mpegvideo/dvdsubpicturelist.h"

class CMpegVideoDecoderFilter;

class CDvdSubPictureInputPin : public CBaseInputPin, public IKsPropertySet {
public:
  CDvdSubPictureInputPin(CMpegVideoDecoderFilter* filter, CCritSec* lock, HRESULT* phr);

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  HRESULT CheckMediaType(const CMediaType* type) override;
  STDMETHODIMP Receive(IMediaSample* sample) override;
  STDMETHODIMP EndOfStream() override { return S_OK; }
  STDMETHODIMP EndFlush() override;
  STDMETHODIMP NewSegment(REFERENCE_TIME, REFERENCE_TIME, double) override { return S_OK; }

  // IKsPropertySet, for AM_KSPROPSETID_DvdSubPic: palette (0), highlight (1), show-all (2).
  STDMETHODIMP Set(REFGUID set, DWORD id, LPVOID instance, DWORD instanceLength, LPVOID data,
                   DWORD length) override;
  STDMETHODIMP Get(REFGUID set, DWORD id, LPVOID instance, DWORD instanceLength, LPVOID data, DWORD length,
                   DWORD* returned) override;
  STDMETHODIMP QuerySupported(REFGUID set, DWORD id, DWORD* support) override;

  // For the decoder, on its streaming thread.
  bool HasSubPicture(REFERENCE_TIME t);
  void RenderSubPicture(REFERENCE_TIME t, const SubPicturePlanes& planes);

private:
  CMpegVideoDecoderFilter* m_pDecoder;
  CCritSec m_csPin;
  CDvdSubPictureList m_list;
};
