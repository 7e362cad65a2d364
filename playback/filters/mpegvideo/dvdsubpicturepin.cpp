/*
 * Feeds the sub-picture list from two sides: Receive adds stream payloads, and Set passes on the
 * navigator's properties. The decoder asks HasSubPicture whether something is due and has
 * RenderSubPicture draw it onto its planes. These calls may come from different threads, so each
 * takes m_csPin around its use of the list, which has no lock of its own. A changed highlight also
 * makes the decoder draw its last picture again.
 */
#include "playback/filters/mpegvideo/dvdsubpicturepin.h"

#include "playback/filters/mpegvideo/mpegsystemheaders.h"
#include "playback/filters/mpegvideo/mpegvideodecoder.h"

#include <cstring>

EXTERN_C const GUID MEDIASUBTYPE_DVD_SUBPICTURE;
EXTERN_C const GUID AM_KSPROPSETID_DvdSubPic;

namespace {
// By property id: AM_PROPERTY_DVDSUBPIC_PALETTE, _HLI, _COMPOSIT_ON.
const DWORD kPropertyLength[] = {sizeof(AM_PROPERTY_SPPAL), sizeof(AM_PROPERTY_SPHLI), sizeof(AM_PROPERTY_COMPOSIT_ON)};
}  // namespace

CDvdSubPictureInputPin::CDvdSubPictureInputPin(CMpegVideoDecoderFilter* filter, CCritSec* lock, HRESULT* phr)
    : CBaseInputPin("DVD sub-picture input pin", filter, lock, phr, L"SubPicture"), m_pDecoder(filter) {}

STDMETHODIMP CDvdSubPictureInputPin::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (riid == IID_IKsPropertySet) return GetInterface(static_cast<IKsPropertySet*>(this), ppv);
  return CBaseInputPin::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CDvdSubPictureInputPin::CheckMediaType(const CMediaType* type) {
  const GUID& major = *type->Type();
  const bool known = major == MEDIATYPE_DVD_ENCRYPTED_PACK || major == MEDIATYPE_MPEG2_PACK || major == MEDIATYPE_MPEG2_PES;
  return known && *type->Subtype() == MEDIASUBTYPE_DVD_SUBPICTURE ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

STDMETHODIMP CDvdSubPictureInputPin::Receive(IMediaSample* sample) {
  HRESULT hr = CBaseInputPin::Receive(sample);
  // Success codes other than S_OK also end here, so the sample is used only when the base class
  // fully accepts it.
  if (hr != S_OK) return hr;
  BYTE* data = nullptr;
  hr = sample->GetPointer(&data);
  if (FAILED(hr)) return hr;
  const long length = sample->GetActualDataLength();
  if (length <= 0) return S_OK;
  const size_t skipped = SkipSubPictureSystemHeaders(data, size_t(length));
  // A sample that holds nothing but system headers adds nothing to the list.
  if (skipped == size_t(length)) return S_OK;
  REFERENCE_TIME start = 0, stop = 0;
  CAutoLock lock(&m_csPin);
  // Whether the sample has a time decides between a new unit and a continuation. A sample with a
  // start but no stop time still succeeds here, and the stop is not used.
  const bool timed = SUCCEEDED(sample->GetTime(&start, &stop));
  m_list.Add(data + skipped, size_t(length) - skipped, timed, start);
  return S_OK;
}

STDMETHODIMP CDvdSubPictureInputPin::EndFlush() {
  {
    // The inner block releases the pin lock before the base class is called.
    CAutoLock lock(&m_csPin);
    m_list.Clear();
  }
  return CBaseInputPin::EndFlush();
}

STDMETHODIMP CDvdSubPictureInputPin::Set(REFGUID set, DWORD id, LPVOID, DWORD, LPVOID data, DWORD length) {
  if (set != AM_KSPROPSETID_DvdSubPic) return E_PROP_SET_UNSUPPORTED;
  // Must come before kPropertyLength is indexed with id below.
  if (id > AM_PROPERTY_DVDSUBPIC_COMPOSIT_ON) return E_PROP_ID_UNSUPPORTED;
  // The navigator's buffer is read only as far as it says it reaches.
  if (!data) return E_POINTER;
  if (length < kPropertyLength[id]) return E_INVALIDARG;
  bool redraw = false;
  {
    CAutoLock lock(&m_csPin);
    if (id == AM_PROPERTY_DVDSUBPIC_PALETTE) {
      SubPicturePaletteEntry palette[16];
      // Copied byte for byte, so SubPicturePaletteEntry has to keep the layout of the navigator's
      // palette entries.
      std::memcpy(palette, data, sizeof(palette));
      m_list.SetPalette(palette);
    } else if (id == AM_PROPERTY_DVDSUBPIC_HLI) {
      AM_PROPERTY_SPHLI highlight;
      std::memcpy(&highlight, data, sizeof(highlight));
      // Only a highlight asks for a redraw; a new palette or show-all value takes effect at the
      // next rendering.
      redraw = m_list.SetHighlight(highlight);
    } else {
      DWORD showAll;
      std::memcpy(&showAll, data, sizeof(showAll));
      m_list.SetShowAll(showAll != 0);
    }
  }
  // Outside the pin lock: the delivery takes the decoder's lock, then this one.
  if (redraw) m_pDecoder->RedrawLastPicture();
  return S_OK;
}

STDMETHODIMP CDvdSubPictureInputPin::Get(REFGUID set, DWORD, LPVOID, DWORD, LPVOID, DWORD, DWORD*) {
  // The properties can be set, not read.
  return set == AM_KSPROPSETID_DvdSubPic ? E_PROP_ID_UNSUPPORTED : E_PROP_SET_UNSUPPORTED;
}

STDMETHODIMP CDvdSubPictureInputPin::QuerySupported(REFGUID set, DWORD id, DWORD* support) {
  if (set != AM_KSPROPSETID_DvdSubPic) return E_PROP_SET_UNSUPPORTED;
  if (id > AM_PROPERTY_DVDSUBPIC_COMPOSIT_ON) return E_PROP_ID_UNSUPPORTED;
  if (!support) return E_POINTER;
  *support = KSPROPERTY_SUPPORT_SET;
  return S_OK;
}

bool CDvdSubPictureInputPin::HasSubPicture(REFERENCE_TIME t) {
  if (!IsConnected()) return false;
  CAutoLock lock(&m_csPin);
  // This also erases ended units, so asking for an earlier time afterwards does not find them.
  return m_list.HasDue(t);
}

void CDvdSubPictureInputPin::RenderSubPicture(REFERENCE_TIME t, const SubPicturePlanes& planes) {
  // The lock was released after HasSubPicture, so the list may have changed since; Render works
  // out again which units are due.
  CAutoLock lock(&m_csPin);
  m_list.Render(t, planes);
}
