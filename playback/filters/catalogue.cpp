/*
 * Builds the one constant table that ties each class id to a name, a merit, media types and a way
 * to construct the filter. Four row makers fill the fields for the four kinds of row: an ordinary
 * record, a record added on request, a record made through COM, and a source. OwnFilterCatalogue
 * assembles the rows on its first call and hands out the same vector from then on.
 * FindConstructibleOwnFilter searches that vector, so a pointer it returns stays good as long as
 * the table does.
 */
#include "playback/filters/catalogue.h"

#include <utility>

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

// The table stores the addresses of these constants, not copies of them, so they have to live at
// least as long as the table. Namespace scope gives them that; a GUID local to a function would
// leave a dangling pointer in the row. Wave format tags and four-character codes go through the
// same FourCCGuid.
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

// A filter of the program's own with a record in the graph builder's table.
template <class TFilter>
OwnFilterRow RecordRow(const CLSID& clsid, LPCWSTR pszName, UINT64 merit, std::vector<OwnFilterTypePair> types) {
  // Naming ConstructOwnFilter<TFilter> here instantiates it for the filter class, so the row can
  // hold a plain function pointer without a type. TFilter appears in no parameter and cannot be
  // deduced, hence each call spells it out. The initializer stops before bOnRequest, which keeps
  // its default of false.
  OwnFilterRow row{&clsid, pszName, merit, std::move(types), &ConstructOwnFilter<TFilter>, false, nullptr};
  return row;
}

// A record the file builder adds only when the player settings ask for it.
template <class TFilter>
OwnFilterRow OnRequestRecordRow(const CLSID& clsid, LPCWSTR pszName, UINT64 merit,
                                std::vector<OwnFilterTypePair> types) {
  OwnFilterRow row = RecordRow<TFilter>(clsid, pszName, merit, std::move(types));
  // Set after the shared maker has filled the row, so that the two kinds of record differ in this
  // flag alone.
  row.bOnRequest = true;
  return row;
}

// A record of a class id the program names but the system creates, through COM.
OwnFilterRow SystemMadeRecordRow(const CLSID& clsid, LPCWSTR pszName, UINT64 merit,
                                 std::vector<OwnFilterTypePair> types) {
  // The null construct pointer is what marks the row as made by the system.
  // FindConstructibleOwnFilter passes over such a row, so a caller must not expect to build its
  // filter from here.
  OwnFilterRow row{&clsid, pszName, merit, std::move(types), nullptr, false, nullptr};
  return row;
}

// A source: no record; tried on the paths pTriesPath accepts, or on all when it is null.
template <class TFilter>
OwnFilterRow SourceRow(const CLSID& clsid, LPCWSTR pszName, bool (*pTriesPath)(const CString&) = nullptr) {
  // A source carries merit 0 and no media types, since it is chosen by path and position and not
  // by a record. Without a path test it is tried on all paths, so its place among the sources
  // decides what it is asked before.
  OwnFilterRow row{&clsid, pszName, 0, {}, &ConstructOwnFilter<TFilter>, true, pTriesPath};
  return row;
}

}  // namespace

const std::vector<OwnFilterRow>& OwnFilterCatalogue() {
  // A function-local static is built once, on the first call, even if several threads arrive
  // together. Merits compare as whole 64-bit numbers: Merit64(0x680000, 1) is 0x0000006800000001,
  // which stays below MERIT_PREFERRED at 0x0000008000000000, and the sub-order only separates rows
  // of equal DirectShow merit.
  static const std::vector<OwnFilterRow> rows = {
      RecordRow<CAviAc3DtsConverterFilter>(CLSID_AviAc3DtsConverter, L"AVI<->AC3/DTS", Merit64(0x680000, 1),
                                           {{&MEDIATYPE_Audio, &kSubtypeWaveAc3}, {&MEDIATYPE_Audio, &kSubtypeWaveDts}}),
      // Made through COM, as the system has it registered: the program builds its RealMedia
      // splitter only as the base of its RealMedia source.
      SystemMadeRecordRow(CLSID_RealMediaSplitter, L"RealMedia Splitter", Merit64(MERIT_PREFERRED),
                          {{&MEDIATYPE_Stream, &kSubtypeRealMedia}}),
      RecordRow<CAviSplitterFilter>(CLSID_OwnAviSplitter, L"Avi Splitter", Merit64(MERIT_PREFERRED),
                                    {{&MEDIATYPE_Stream, &MEDIASUBTYPE_Avi}}),
      // 0x0000400000020000, far above the MERIT_PREFERRED of the MPEG-2 row.
      RecordRow<CMpegVideoDecoderFilter>(CLSID_MpegVideoDecoder, L"Mpeg1 Decoder", Merit64(0x40000002),
                                         {{&MEDIATYPE_Video, &MEDIASUBTYPE_MPEG1Packet},
                                          {&MEDIATYPE_Video, &MEDIASUBTYPE_MPEG1Payload}}),
      RecordRow<CMpegVideoDecoderFilter>(CLSID_MpegVideoDecoder, L"Mpeg2 Decoder", Merit64(MERIT_PREFERRED),
                                         {{&MEDIATYPE_DVD_ENCRYPTED_PACK, &MEDIASUBTYPE_MPEG2_VIDEO},
                                          {&MEDIATYPE_MPEG2_PACK, &MEDIASUBTYPE_MPEG2_VIDEO},
                                          {&MEDIATYPE_MPEG2_PES, &MEDIASUBTYPE_MPEG2_VIDEO},
                                          {&MEDIATYPE_Video, &MEDIASUBTYPE_MPEG2_VIDEO}}),
      // RealVideo 1 needs another codec library than the one the decoder drives: no RV10 pair.
      RecordRow<CRvDecoderFilter>(
          CLSID_RealVideoDecoder, L"RealVideo Decoder", Merit64(MERIT_PREFERRED),
          {{&MEDIATYPE_Video, &kSubtypeRv20}, {&MEDIATYPE_Video, &kSubtypeRv30}, {&MEDIATYPE_Video, &kSubtypeRv40}}),
      RecordRow<CRaDecoderFilter>(
          CLSID_RealAudioDecoder, L"RealAudio Decoder", Merit64(MERIT_PREFERRED),
          {{&MEDIATYPE_Audio, &kSubtypeRa144}, {&MEDIATYPE_Audio, &kSubtypeRa288}, {&MEDIATYPE_Audio, &kSubtypeAtrc},
           {&MEDIATYPE_Audio, &kSubtypeCook}, {&MEDIATYPE_Audio, &kSubtypeDnet}, {&MEDIATYPE_Audio, &kSubtypeSipr}}),
      RecordRow<CTextNullRenderer>(CLSID_TextNullRenderer, L"TextNullRenderer", MERIT64_CANDIDATE,
                                   {{&MEDIATYPE_Text, nullptr}, {&MEDIATYPE_Subtitle, nullptr}}),
      OnRequestRecordRow<CAudioSelectorFilter>(CLSID_AudioSwitcher, L"Audio Switcher", MERIT64_CANDIDATE,
                                               {{&MEDIATYPE_Audio, nullptr}}),

      SourceRow<CAudioCdReader>(CLSID_AudioCdReader, L"Audio CD Reader", &IsCdaPath),
      SourceRow<CVideoCdReader>(CLSID_VideoCdReader, L"Video CD Reader"),
      SourceRow<CTitleSetReader>(CLSID_TitleSetReader, L"DVD Title Set Reader"),
      SourceRow<CFlicAnimationSource>(CLSID_FlicSource, L"FLIC Animation Source"),
      SourceRow<CDvdProjectSource>(CLSID_DvdProjectSource, L"DVD2AVI Project Source"),
      SourceRow<CAc3DtsFileSource>(CLSID_Ac3DtsFileSource, L"AC3/DTS File Source"),
      SourceRow<CIcySourceFilter>(CLSID_IcySource, L"SHOUTcast Source", &IsIcySourcePath),
      SourceRow<CRmSourceFilter>(CLSID_RealMediaSource, L"RealMedia Source"),
      SourceRow<CAviSourceFilter>(CLSID_AviSource, L"Avi Source"),
  };
  return rows;
}

// A linear search in table order, so the first fitting row wins. CLSID_MpegVideoDecoder has two
// rows, and the Mpeg1 one is returned; both construct the same class, but the name, merit and
// types read from the result are those of the first row.
const OwnFilterRow* FindConstructibleOwnFilter(REFCLSID clsid) {
  for (const OwnFilterRow& row : OwnFilterCatalogue()) {
    // Compares the GUID values, not the pointers, so a caller may pass its own copy of the class
    // id. The row is a reference into the static vector, which makes its address fit to return.
    if (*row.pClsid == clsid && row.pConstruct != nullptr) return &row;
  }
  return nullptr;
}
