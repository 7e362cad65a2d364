// The AC3/DTS file source under Wine's Filter Graph Manager: what it recognises in a file's first
// bytes, and the chunks it delivers bare, as PES packets and as DVD packs into a recording sink.
#include "playback/filters/ac3dts/ac3dtssource.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "comsupport/comptr.h"
#include "playback/filters/support/ac3dtstypes.h"
#include "playback/filters/support/fourcc.h"
#include "tests/support/comscope.h"
#include "tests/support/filebytes.h"
#include "tests/support/graphrun.h"
#include "tests/support/recordingsink.h"

namespace {

const std::string kFixtures = AC3DTS_FIXTURES;
const std::string kCorpusAc3 = std::string(TIDELARK_CORPORA) + "/media/mutagen/silence-44-s.ac3";

// Returns the filter whether or not Load worked, with Load's result in *phrLoad, since some tests
// want the refusal. Only a failure to construct the filter is reported here.
CComPtr<IBaseFilter> LoadedSource(const std::string& path, HRESULT* phrLoad) {
  HRESULT hr = E_FAIL;
  CComPtr<IBaseFilter> pFilter(static_cast<IBaseFilter*>(new CAc3DtsFileSource(nullptr, &hr)));
  EXPECT_EQ(S_OK, hr);
  CComQIPtr<IFileSourceFilter> pFile(pFilter);
  *phrLoad = pFile->Load(graphrun::Wide(path).c_str(), nullptr);
  return pFilter;
}

// The source's stream played to its end into a sink that takes only `major`.
struct Played {
  CMediaType mt;
  // Stays -1 if the source gives no duration.
  REFERENCE_TIME duration = -1;
  std::vector<RecordedSample> samples;
};

Played PlayToEnd(const std::string& path, const GUID& major) {
  Played played;
  HRESULT hr = E_FAIL;
  CComPtr<IBaseFilter> pSource = LoadedSource(path, &hr);
  EXPECT_EQ(S_OK, hr) << path;
  // The empty result then fails the caller's check on the number of samples.
  if (FAILED(hr)) return played;
  // pSink holds the reference; this plain pointer gives access to the recorder's own methods and
  // is good only while pSink lives.
  CRecordingSink* pSinkObject = new CRecordingSink(major);
  CComPtr<IBaseFilter> pSink(static_cast<IBaseFilter*>(pSinkObject));
  CComPtr<IGraphBuilder> pGraph = graphrun::NewGraph();
  EXPECT_EQ(S_OK, pGraph->AddFilter(pSource, L"source"));
  EXPECT_EQ(S_OK, pGraph->AddFilter(pSink, L"sink"));
  // Without a clock the samples are not held back to their start times, so a run takes far less
  // than the playing time.
  EXPECT_EQ(S_OK, graphrun::RemoveClock(pGraph));
  CComPtr<IPin> pOut = graphrun::PinsOf(pSource, PINDIR_OUTPUT)[0];
  // No type is given, so the pins agree on one themselves. As the sink takes only `major`, that
  // choice decides the form in which the chunks arrive, and no other filter is put in between.
  EXPECT_EQ(S_OK, pGraph->ConnectDirect(pOut, pSinkObject->Input(), nullptr));
  AM_MEDIA_TYPE mt = {};
  if (SUCCEEDED(pOut->ConnectionMediaType(&mt))) {
    // The assignment copies the format block, so the one that ConnectionMediaType allocated is
    // freed separately.
    played.mt = mt;
    FreeMediaType(mt);
  }
  CComQIPtr<IMediaSeeking> pSeeking(pOut);
  pSeeking->GetDuration(&played.duration);
  EXPECT_TRUE(graphrun::RunGraphToCompletion(pGraph));
  // Copied out before the sink and the graph are released at the end of the function.
  played.samples = pSinkObject->Samples();
  return played;
}

// Builds the 21 bytes expected in front of a chunk of cbPayload bytes.
std::string PesHeader(int cbPayload, BYTE substream) {
  // The length field counts only what follows it: 15 of the 21 header bytes plus the payload. For
  // 1792 bytes that is 1807, stored high byte first as 07 0F.
  const int cb = cbPayload + 15;
  const unsigned char bytes[] = {0x00, 0x00, 0x01, 0xBD, static_cast<unsigned char>(cb >> 8),
                                 static_cast<unsigned char>(cb), 0x81, 0x80, 0x08, 0x21, 0x00, 0x01, 0x00, 0x01,
                                 0xFF, 0xFF, 0xFF, substream, 0x01, 0x00, 0x01};
  return std::string(reinterpret_cast<const char*>(bytes), sizeof(bytes));
}

// The length is given because the text contains zero bytes and would otherwise end at the first
// one.
const std::string kPackHeader("\x00\x00\x01\xBA\x44\x00\x04\x00\x04\x01\x01\x89\xC3\xF8", 14);

TEST(Ac3DtsRecognition, HeadersGiveChunkTimeAndKindOrNothing) {
  // A refused file is a row with cbChunk 0; its remaining fields are left zero and are not
  // compared.
  struct Case {
    const char* file;
    int cbChunk;
    REFERENCE_TIME rtChunk;
    int nSamplesPerSec, nAvgBytesPerSec;
    WORD wTag;
  };
  // Chunk time is chunk bytes over bytes per second in units of 100 ns, rounded down: 768 / 24000
  // s is 320000, and 2013 / 176400 s is 114115.6, kept as 114115.
  const Case cases[] = {
      {"corpus", 768, 320000, 44100, 24000, 0x2000},
      {"swapped.ac3", 768, 320000, 44100, 24000, 0x2000},
      {"sine-448k.ac3", 1792, 320000, 48000, 56000, 0x2000},
      {"sine.dts", 2013, 114115, 48000, 176400, 0x2001},    // ffmpeg writes RATE 22, 1,411,200 bit/s
      {"ten-thousand.dts", 2013, 106666, 48000, 188719, 0x2001},  // RATE 24, 1,509,750 bit/s
      // Refused: no chunk time without a bit rate or a sampling frequency, E-AC-3, other orders.
      {"rate29.dts", 0}, {"rate30.dts", 0}, {"rate31.dts", 0},
      {"sfreq0.dts", 0}, {"sfreq4.dts", 0}, {"sfreq15.dts", 0},
      {"little-endian.dts", 0}, {"three-bytes.ac3", 0}, {"eac3", 0},
  };
  for (const Case& c : cases) {
    const std::string name = c.file;
    const std::string path = name == "corpus" ? kCorpusAc3
                             : name == "eac3" ? std::string(TIDELARK_CORPORA) + "/media/mutagen/silence-44-s.eac3"
                                              : kFixtures + "/" + name;
    // The recogniser gets the first 16 bytes only and has to decide from them.
    const std::string head = FileBytes(path).substr(0, 16);
    // Without this, a file that could not be read would look like a rightly refused one.
    ASSERT_FALSE(head.empty()) << path;
    const Ac3DtsStreamFormat format =
        RecogniseAc3DtsStream(reinterpret_cast<const BYTE*>(head.data()), head.size());
    EXPECT_EQ(c.cbChunk, format.cbChunk) << name;
    if (c.cbChunk == 0) continue;
    EXPECT_EQ(c.rtChunk, format.rtChunk) << name;
    EXPECT_EQ(c.nSamplesPerSec, format.nSamplesPerSec) << name;
    EXPECT_EQ(c.nAvgBytesPerSec, format.nAvgBytesPerSec) << name;
    EXPECT_EQ(c.wTag, format.wFormatTag) << name;
    EXPECT_EQ(c.wTag == 0x2000 ? MEDIASUBTYPE_DOLBY_AC3 : MEDIASUBTYPE_DTS, format.subtype) << name;
  }
}

TEST(Ac3DtsFileSource, RefusedFilesFailLoadAndLeaveTheFilterSpent) {
  // Declared first so that COM is closed only after the interface pointers below have been
  // released.
  ComScope com;
  for (const char* name : {"rate29.dts", "sfreq4.dts", "little-endian.dts", "three-bytes.ac3", "missing.ac3"}) {
    HRESULT hr = S_OK;
    CComPtr<IBaseFilter> pSource = LoadedSource(kFixtures + "/" + name, &hr);
    EXPECT_EQ(E_FAIL, hr) << name;
    CComQIPtr<IFileSourceFilter> pFile(pSource);
    // A failed Load uses up the filter: even a good file is refused afterwards, so another try
    // needs a new filter.
    EXPECT_EQ(VFW_E_ALREADY_CONNECTED, pFile->Load(graphrun::Wide(kCorpusAc3).c_str(), nullptr)) << name;
  }
  HRESULT hr = S_OK;
  LoadedSource(std::string(TIDELARK_CORPORA) + "/media/mutagen/silence-44-s.eac3", &hr);
  EXPECT_EQ(E_FAIL, hr);
}

TEST(Ac3DtsFileSource, CorpusAc3PlaysItsWholeChunksAsStored) {
  ComScope com;
  const Played played = PlayToEnd(kCorpusAc3, MEDIATYPE_Audio);
  // The duration covers the incomplete chunk at the end of the file as well: 36919166 / 320000 is
  // about 115.4, while only 115 whole chunks are delivered below.
  EXPECT_EQ(36919166, played.duration);
  EXPECT_EQ(MEDIASUBTYPE_DOLBY_AC3, played.mt.subtype);
  ASSERT_EQ(FORMAT_WaveFormatEx, played.mt.formattype);
  const WAVEFORMATEX* pwf = reinterpret_cast<const WAVEFORMATEX*>(played.mt.pbFormat);
  // The block carries the PCM tag although the bytes are AC-3; in this form the subtype tells the
  // kind.
  EXPECT_EQ(WAVE_FORMAT_PCM, pwf->wFormatTag);
  EXPECT_EQ(6, pwf->nChannels);
  EXPECT_EQ(44100u, pwf->nSamplesPerSec);
  EXPECT_EQ(24000u, pwf->nAvgBytesPerSec);
  ASSERT_EQ(115u, played.samples.size());
  const std::string file = FileBytes(kCorpusAc3);
  std::string delivered;
  for (size_t n = 0; n < played.samples.size(); ++n) {
    const RecordedSample& s = played.samples[n];
    delivered += s.bytes;
    // Times come from the chunk's number, so each sample starts exactly where the one before it
    // stops.
    EXPECT_EQ(static_cast<REFERENCE_TIME>(n) * 320000, s.start);
    EXPECT_EQ(static_cast<REFERENCE_TIME>(n + 1) * 320000, s.stop);
    EXPECT_TRUE(s.bSyncPoint);
    // Only the first sample is marked as a break in the stream.
    EXPECT_EQ(n == 0, s.bDiscontinuity);
  }
  EXPECT_EQ(file.substr(0, 115 * 768), delivered);
}

TEST(Ac3DtsFileSource, SwappedAc3IsDeliveredAsStored) {
  ComScope com;
  const Played played = PlayToEnd(kFixtures + "/swapped.ac3", MEDIATYPE_Audio);
  ASSERT_EQ(115u, played.samples.size());
  // Chunk 7 starts at byte 5376. Its bytes must match the file, so the swapped order is not put
  // right on the way.
  EXPECT_EQ(FileBytes(kFixtures + "/swapped.ac3").substr(768 * 7, 768), played.samples[7].bytes);
}

TEST(Ac3DtsFileSource, PesAndPackFormsWrapEachChunk) {
  ComScope com;
  const std::string file = FileBytes(kFixtures + "/sine-448k.ac3");
  // Whole chunks only; the division drops a remainder.
  const size_t chunks = file.size() / 1792;
  for (const GUID* major : {&MEDIATYPE_MPEG2_PES, &MEDIATYPE_DVD_ENCRYPTED_PACK}) {
    const Played played = PlayToEnd(kFixtures + "/sine-448k.ac3", *major);
    EXPECT_EQ(*major, played.mt.majortype);
    EXPECT_EQ(FORMAT_None, played.mt.formattype);
    ASSERT_EQ(chunks, played.samples.size());
    // The pack form is the PES form with 14 bytes more in front, so a 1792-byte chunk arrives as
    // 1827 bytes.
    const std::string head = (*major == MEDIATYPE_DVD_ENCRYPTED_PACK ? kPackHeader : "") + PesHeader(1792, 0x80);
    for (size_t n = 0; n < chunks; ++n) {
      // PTS 0 in every packet; the sample times say where it plays.
      EXPECT_EQ(head + file.substr(n * 1792, 1792), played.samples[n].bytes) << n;
      EXPECT_EQ(static_cast<REFERENCE_TIME>(n) * 320000, played.samples[n].start);
    }
  }
  const Played dts = PlayToEnd(kFixtures + "/sine.dts", MEDIATYPE_MPEG2_PES);
  ASSERT_FALSE(dts.samples.empty());
  // DTS differs from AC-3 in the substream byte, 0x88 instead of 0x80, and in the length. The
  // second sample is compared, so the file offset and start time are tested too.
  EXPECT_EQ(PesHeader(2013, 0x88) + FileBytes(kFixtures + "/sine.dts").substr(2013, 2013), dts.samples[1].bytes);
  EXPECT_EQ(114115, dts.samples[1].start);
}

TEST(Ac3DtsFileSource, ShortLastPieceIsNeverDelivered) {
  ComScope com;
  const Played played = PlayToEnd(kFixtures + "/ten-thousand.dts", MEDIATYPE_Audio);
  // The duration follows from all 10000 bytes and comes to 529885, but four chunks of 2013 bytes
  // use only 8052; the last 1948 bytes are never sent.
  EXPECT_EQ(10000LL * 106666 / 2013, played.duration);
  ASSERT_EQ(4u, played.samples.size());
  EXPECT_EQ(FileBytes(kFixtures + "/ten-thousand.dts").substr(3 * 2013, 2013), played.samples[3].bytes);
}

TEST(Ac3DtsFileSource, OffersSixTypesAndAcceptsEitherKindInEitherForm) {
  ComScope com;
  HRESULT hr = E_FAIL;
  CComPtr<IBaseFilter> pSource = LoadedSource(kFixtures + "/sine.dts", &hr);
  ASSERT_EQ(S_OK, hr);
  CComPtr<IPin> pOut = graphrun::PinsOf(pSource, PINDIR_OUTPUT)[0];
  CComPtr<IEnumMediaTypes> pEnum;
  ASSERT_EQ(S_OK, pOut->EnumMediaTypes(&pEnum));
  // Rows with FORMAT_None leave the last three fields zero, as there is no format block to compare
  // them with.
  struct Offered {
    GUID major, subtype, format;
    WORD wTag, nChannels, nBlockAlign;
  };
  // The subtype of the last row is made from the wave format tag 0x2001, the same tag that its
  // format block carries.
  const GUID waveDts = FourCCGuid(0x2001);
  const Offered expected[] = {
      {MEDIATYPE_Audio, MEDIASUBTYPE_DTS, FORMAT_WaveFormatEx, 1, 6, 0},
      {MEDIATYPE_MPEG2_PES, MEDIASUBTYPE_DTS, FORMAT_None},
      {MEDIATYPE_MPEG2_PES, MEDIASUBTYPE_DTS, FORMAT_WaveFormatEx, 1, 6, 0},
      {MEDIATYPE_DVD_ENCRYPTED_PACK, MEDIASUBTYPE_DTS, FORMAT_None},
      {MEDIATYPE_DVD_ENCRYPTED_PACK, MEDIASUBTYPE_DTS, FORMAT_WaveFormatEx, 1, 6, 0},
      {MEDIATYPE_Audio, waveDts, FORMAT_WaveFormatEx, 0x2001, 2, 1},
  };
  std::vector<CMediaType> offered;
  // Each type handed out is the caller's to free; the vector keeps a copy with its own format
  // block.
  for (AM_MEDIA_TYPE* pmt = nullptr; pEnum->Next(1, &pmt, nullptr) == S_OK;) {
    offered.emplace_back(*pmt);
    DeleteMediaType(pmt);
  }
  ASSERT_EQ(6u, offered.size());
  for (size_t i = 0; i < offered.size(); ++i) {
    const CMediaType& mt = offered[i];
    EXPECT_EQ(expected[i].major, mt.majortype) << i;
    EXPECT_EQ(expected[i].subtype, mt.subtype) << i;
    EXPECT_EQ(expected[i].format, mt.formattype) << i;
    EXPECT_FALSE(mt.bTemporalCompression) << i;
    // The pin must accept every type that it offers itself.
    EXPECT_EQ(pOut->QueryAccept(&mt), S_OK) << i;
    if (mt.formattype != FORMAT_WaveFormatEx) {
      EXPECT_EQ(0u, mt.cbFormat) << i;
      continue;
    }
    // 18 bytes is a bare WAVEFORMATEX with nothing behind it, which agrees with the cbSize of 0
    // checked below.
    ASSERT_EQ(18u, mt.cbFormat) << i;
    const WAVEFORMATEX* pwf = reinterpret_cast<const WAVEFORMATEX*>(mt.pbFormat);
    EXPECT_EQ(expected[i].wTag, pwf->wFormatTag) << i;
    EXPECT_EQ(expected[i].nChannels, pwf->nChannels) << i;
    EXPECT_EQ(expected[i].nBlockAlign, pwf->nBlockAlign) << i;
    EXPECT_EQ(48000u, pwf->nSamplesPerSec) << i;
    EXPECT_EQ(176400u, pwf->nAvgBytesPerSec) << i;
    EXPECT_EQ(0, pwf->cbSize) << i;
  }
  // A DTS stream takes the AC-3 types as well; a WAVE type needs its tag in the block.
  CMediaType ac3Pes(&MEDIATYPE_MPEG2_PES);
  ac3Pes.SetSubtype(&MEDIASUBTYPE_DOLBY_AC3);
  EXPECT_EQ(S_OK, pOut->QueryAccept(&ac3Pes));
  // A copy of the last offered type with one field changed, so that only the tag can be the cause
  // of the refusal.
  CMediaType wrongTag = offered[5];
  reinterpret_cast<WAVEFORMATEX*>(wrongTag.pbFormat)->wFormatTag = 0x2000;
  EXPECT_NE(S_OK, pOut->QueryAccept(&wrongTag));
  // Plain PCM as a subtype is refused, although the PCM tag appears in the blocks of accepted
  // types.
  CMediaType pcm(&MEDIATYPE_Audio);
  pcm.SetSubtype(&MEDIASUBTYPE_PCM);
  EXPECT_NE(S_OK, pOut->QueryAccept(&pcm));
}

}  // namespace
