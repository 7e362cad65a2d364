#include "playback/filters/catalogue.h"

#include "playback/filters/audioswitcher/audioselectorfilter.h"
#include "playback/filters/avi/avisplitter.h"
#include "playback/filters/d2v/projectsource.h"
#include "playback/filters/support/filterguids.h"
#include "playback/filters/textrenderer/textnullrenderer.h"

namespace {

const GUID kSubtypeRealMedia = {0x57428ec6, 0xc2b2, 0x44a2, {0xaa, 0x9c, 0x28, 0xf0, 0xb6, 0xa5, 0xc4, 0x8e}};

}  // namespace

const std::vector<OwnFilterRow>& OwnFilterCatalogue() {
  static const std::vector<OwnFilterRow> rows = {
      // Made through COM, as the system has it registered: the program builds its RealMedia
      // splitter only as the base of its RealMedia source.
      {&CLSID_RealMediaSplitter, L"RealMedia Splitter", Merit64(MERIT_PREFERRED),
       {{&MEDIATYPE_Stream, &kSubtypeRealMedia}}, nullptr, false, nullptr},
      {&CLSID_OwnAviSplitter, L"Avi Splitter", Merit64(MERIT_PREFERRED),
       {{&MEDIATYPE_Stream, &MEDIASUBTYPE_Avi}}, &ConstructOwnFilter<CAviSplitterFilter>, false, nullptr},
      {&CLSID_TextNullRenderer, L"TextNullRenderer", MERIT64_CANDIDATE,
       {{&MEDIATYPE_Text, nullptr}, {&MEDIATYPE_Subtitle, nullptr}}, &ConstructOwnFilter<CTextNullRenderer>, false,
       nullptr},
      {&CLSID_AudioSwitcher, L"Audio Switcher", MERIT64_CANDIDATE, {{&MEDIATYPE_Audio, nullptr}},
       &ConstructOwnFilter<CAudioSelectorFilter>, false, nullptr, true},

      {&CLSID_DvdProjectSource, L"DVD2AVI Project Source", 0, {}, &ConstructOwnFilter<CDvdProjectSource>, true,
       nullptr},
      {&CLSID_AviSource, L"Avi Source", 0, {}, &ConstructOwnFilter<CAviSourceFilter>, true, nullptr},
  };
  return rows;
}

const OwnFilterRow* FindConstructibleOwnFilter(REFCLSID clsid) {
  for (const OwnFilterRow& row : OwnFilterCatalogue()) {
    if (*row.pClsid == clsid && row.pConstruct != nullptr) return &row;
  }
  return nullptr;
}
