#include "playback/filters/catalogue.h"

#include "playback/filters/ac3dts/ac3dtssource.h"
#include "playback/filters/support/ac3dtstypes.h"
#include "playback/filters/ac3dtsrepacker/ac3dtsrepacker.h"
#include "playback/filters/audioswitcher/audioselectorfilter.h"
#include "playback/filters/avi/avisplitter.h"
#include "playback/filters/d2v/projectsource.h"
#include "playback/filters/disc/audiocdreader.h"
#include "playback/filters/disc/titlesetreader.h"
#include "playback/filters/disc/videocdreader.h"
#include "playback/filters/flic/flicsource.h"
#include "playback/filters/mpegvideo/mpegvideodecoder.h"
#include "playback/filters/realcodecs/radecoder.h"
#include "playback/filters/realcodecs/rvdecoder.h"
#include "playback/filters/realmedia/rmsplitter.h"
#include "playback/filters/shoutcast/icysource.h"
#include "playback/filters/support/filterguids.h"
#include "playback/filters/support/fourcc.h"
#include "playback/filters/textrenderer/textnullrenderer.h"

namespace {

const GUID kSubtypeWaveAc3 = FourCCGuid(WAVE_FORMAT_AC3);
const GUID kSubtypeWaveDts = FourCCGuid(WAVE_FORMAT_DTS_AUDIO);
const GUID kSubtypeRv20 = FourCCGuid(MakeFourCC("RV20"));
const GUID kSubtypeRv30 = FourCCGuid(MakeFourCC("RV30"));
const GUID kSubtypeRv40 = FourCCGuid(MakeFourCC("RV40"));
const GUID kSubtypeRa144 = FourCCGuid(MakeFourCC("14_4"));
const GUID kSubtypeRa288 = FourCCGuid(MakeFourCC("28_8"));
const GUID kSubtypeAtrc = FourCCGuid(MakeFourCC("ATRC"));
const GUID kSubtypeCook = FourCCGuid(MakeFourCC("COOK"));
const GUID kSubtypeDnet = FourCCGuid(MakeFourCC("DNET"));
const GUID kSubtypeSipr = FourCCGuid(MakeFourCC("SIPR"));
const GUID kSubtypeRealMedia = {0x57428ec6, 0xc2b2, 0x44a2, {0xaa, 0x9c, 0x28, 0xf0, 0xb6, 0xa5, 0xc4, 0x8e}};

}  // namespace

const std::vector<OwnFilterRow>& OwnFilterCatalogue() {
  static const std::vector<OwnFilterRow> rows = {
      {&CLSID_AviAc3DtsConverter, L"AVI<->AC3/DTS", Merit64(0x680000, 1),
       {{&MEDIATYPE_Audio, &kSubtypeWaveAc3}, {&MEDIATYPE_Audio, &kSubtypeWaveDts}},
       &ConstructOwnFilter<CAviAc3DtsConverterFilter>, false, nullptr},
      // Made through COM, as the system has it registered: the program builds its RealMedia
      // splitter only as the base of its RealMedia source.
      {&CLSID_RealMediaSplitter, L"RealMedia Splitter", Merit64(MERIT_PREFERRED),
       {{&MEDIATYPE_Stream, &kSubtypeRealMedia}}, nullptr, false, nullptr},
      {&CLSID_OwnAviSplitter, L"Avi Splitter", Merit64(MERIT_PREFERRED),
       {{&MEDIATYPE_Stream, &MEDIASUBTYPE_Avi}}, &ConstructOwnFilter<CAviSplitterFilter>, false, nullptr},
      {&CLSID_MpegVideoDecoder, L"Mpeg1 Decoder", 0x0000400000020000,
       {{&MEDIATYPE_Video, &MEDIASUBTYPE_MPEG1Packet}, {&MEDIATYPE_Video, &MEDIASUBTYPE_MPEG1Payload}},
       &ConstructOwnFilter<CMpegVideoDecoderFilter>, false, nullptr},
      {&CLSID_MpegVideoDecoder, L"Mpeg2 Decoder", Merit64(MERIT_PREFERRED),
       {{&MEDIATYPE_DVD_ENCRYPTED_PACK, &MEDIASUBTYPE_MPEG2_VIDEO},
        {&MEDIATYPE_MPEG2_PACK, &MEDIASUBTYPE_MPEG2_VIDEO},
        {&MEDIATYPE_MPEG2_PES, &MEDIASUBTYPE_MPEG2_VIDEO},
        {&MEDIATYPE_Video, &MEDIASUBTYPE_MPEG2_VIDEO}},
       &ConstructOwnFilter<CMpegVideoDecoderFilter>, false, nullptr},
      // RealVideo 1 needs another codec library than the one the decoder drives: no RV10 pair.
      {&CLSID_RealVideoDecoder, L"RealVideo Decoder", Merit64(MERIT_PREFERRED),
       {{&MEDIATYPE_Video, &kSubtypeRv20}, {&MEDIATYPE_Video, &kSubtypeRv30}, {&MEDIATYPE_Video, &kSubtypeRv40}},
       &ConstructOwnFilter<CRvDecoderFilter>, false, nullptr},
      {&CLSID_RealAudioDecoder, L"RealAudio Decoder", Merit64(MERIT_PREFERRED),
       {{&MEDIATYPE_Audio, &kSubtypeRa144}, {&MEDIATYPE_Audio, &kSubtypeRa288}, {&MEDIATYPE_Audio, &kSubtypeAtrc},
        {&MEDIATYPE_Audio, &kSubtypeCook}, {&MEDIATYPE_Audio, &kSubtypeDnet}, {&MEDIATYPE_Audio, &kSubtypeSipr}},
       &ConstructOwnFilter<CRaDecoderFilter>, false, nullptr},
      {&CLSID_TextNullRenderer, L"TextNullRenderer", MERIT64_CANDIDATE,
       {{&MEDIATYPE_Text, nullptr}, {&MEDIATYPE_Subtitle, nullptr}}, &ConstructOwnFilter<CTextNullRenderer>, false,
       nullptr},
      {&CLSID_AudioSwitcher, L"Audio Switcher", MERIT64_CANDIDATE, {{&MEDIATYPE_Audio, nullptr}},
       &ConstructOwnFilter<CAudioSelectorFilter>, false, nullptr, true},

      {&CLSID_AudioCdReader, L"Audio CD Reader", 0, {}, &ConstructOwnFilter<CAudioCdReader>, true, &IsCdaPath},
      {&CLSID_VideoCdReader, L"Video CD Reader", 0, {}, &ConstructOwnFilter<CVideoCdReader>, true, nullptr},
      {&CLSID_TitleSetReader, L"DVD Title Set Reader", 0, {}, &ConstructOwnFilter<CTitleSetReader>, true, nullptr},
      {&CLSID_FlicSource, L"FLIC Animation Source", 0, {}, &ConstructOwnFilter<CFlicAnimationSource>, true,
       nullptr},
      {&CLSID_DvdProjectSource, L"DVD2AVI Project Source", 0, {}, &ConstructOwnFilter<CDvdProjectSource>, true,
       nullptr},
      {&CLSID_Ac3DtsFileSource, L"AC3/DTS File Source", 0, {}, &ConstructOwnFilter<CAc3DtsFileSource>, true,
       nullptr},
      {&CLSID_IcySource, L"SHOUTcast Source", 0, {}, &ConstructOwnFilter<CIcySourceFilter>, true, &IsIcySourcePath},
      {&CLSID_RealMediaSource, L"RealMedia Source", 0, {}, &ConstructOwnFilter<CRmSourceFilter>, true, nullptr},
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
