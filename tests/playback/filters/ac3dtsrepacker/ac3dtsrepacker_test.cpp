// The AC3/DTS repacker: its packing and unpacking on hand-made and ffmpeg-made bytes, its media
// types, and the filter under Wine's Filter Graph Manager between our AVI source, our AC3/DTS
// source and a recording sink.
#include "playback/filters/ac3dtsrepacker/ac3dtsrepacker.h"
#include "playback/filters/ac3dtsrepacker/dvdaudiounpack.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "comsupport/comptr.h"
#include "playback/filters/ac3dts/ac3dtssource.h"
#include "playback/filters/support/ac3dtstypes.h"
#include "playback/filters/avi/avisplitter.h"
#include "playback/filters/support/fourcc.h"
#include "playback/filters/support/mediatypebuilders.h"
#include "tests/playback/filters/avi/syntheticavi.h"
#include "tests/playback/filters/mpegvideo/mpegtestsource.h"
#include "tests/support/comscope.h"
#include "tests/support/graphrun.h"
#include "tests/support/recordingsink.h"
#include "tests/support/tempfolder.h"

namespace {

using S = std::string;
const S kFixtures = REPACKER_FIXTURES;
// The explicit length of 14 keeps the string whole: built from the bare literal it would end at
// the first zero byte and be empty. The low three bits of the last byte, 0xF8, count the stuffing
// bytes that follow the pack header, here none.
const S kPack("\x00\x00\x01\xBA\x44\x00\x04\x00\x04\x01\x01\x89\xC3\xF8", 14);

S FileBytes(const S& path) {
  std::ifstream in(path, std::ios::binary);
  return S(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Builds the expected packet without the filter's own code: a 21-byte header, then the payload.
// The length field counts what comes after itself, so 15 of the 21 header bytes are included: 1792
// payload bytes give 1807, stored high byte first as 07 0F. A payload above 65520 bytes would
// overflow the two bytes.
S Pes(const S& payload, BYTE substream, WORD firstAccessUnit) {
  const size_t cb = payload.size() + 15;
  // The 0x08 counts the bytes of optional header behind it, five of timestamp and three of 0xFF
  // stuffing. That puts the substream number at offset 17 and the two-byte pointer to the first
  // frame at 19, with the payload from 21 on; the graph tests below index into samples by these
  // offsets.
  const unsigned char head[] = {0, 0, 1, 0xBD, static_cast<unsigned char>(cb >> 8), static_cast<unsigned char>(cb),
                                0x81, 0x80, 0x08, 0x21, 0x00, 0x01, 0x00, 0x01, 0xFF, 0xFF, 0xFF, substream, 0x01,
                                static_cast<unsigned char>(firstAccessUnit >> 8),
                                static_cast<unsigned char>(firstAccessUnit)};
  return S(reinterpret_cast<const char*>(head), sizeof(head)) + payload;
}

CMediaType WrappedType(const GUID& major, const GUID& subtype) {
  CMediaType mt(&major);
  mt.SetSubtype(&subtype);
  return mt;
}

// cbOut is the room offered to PackWaveAudio, not the size expected. The string is cut to the
// count returned, so a refusal, which is a count of zero, shows as an empty string.
S Packed(const S& piece, const CMediaType& mtOut, size_t cbOut) {
  S out(cbOut, '\0');
  const size_t cb = PackWaveAudio(reinterpret_cast<const BYTE*>(piece.data()), piece.size(), mtOut,
                                  reinterpret_cast<BYTE*>(&out[0]), out.size());
  return out.substr(0, cb);
}

// An output as large as the input is enough, because unpacking takes headers away or copies the
// bytes as they are. The count is checked before the cut, since substr would quietly clamp a count
// beyond the end.
S Unpacked(const S& data) {
  S out(data.size(), '\0');
  const size_t cb = UnpackDvdAudio(reinterpret_cast<const BYTE*>(data.data()), data.size(),
                                   reinterpret_cast<BYTE*>(&out[0]), out.size());
  EXPECT_LE(cb, out.size());
  return out.substr(0, cb);
}

TEST(Ac3DtsRepacking, WaveAudioGetsPackAndPesHeaders) {
  const S audio = "\x0B\x77" + S(1790, 'a');
  const CMediaType pack = WrappedType(MEDIATYPE_DVD_ENCRYPTED_PACK, MEDIASUBTYPE_DOLBY_AC3);
  const S packed = Packed(audio, pack, 4096);
  // 14 bytes of pack header, 21 of PES header and 1792 of audio.
  ASSERT_EQ(1827u, packed.size());
  EXPECT_EQ(kPack + Pes(audio, 0x80, 1), packed);
  // The PES length field lies at 18, behind the 14-byte pack header and the four-byte start code:
  // 1792 + 15 = 1807 = 0x070F.
  EXPECT_EQ(S("\x07\x0F", 2), packed.substr(18, 2));
  // The pointer to the first frame: 1 + the offset of its sync word.
  const S late = S(100, 'x') + "\x0B\x77" + S(50, 'y');
  EXPECT_EQ(Pes(late, 0x80, 101), Packed(late, WrappedType(MEDIATYPE_MPEG2_PES, MEDIASUBTYPE_DOLBY_AC3), 4096));
  const S dts = S(7, 'x') + "\x7F\xFE\x80\x01" + S(9, 'z');
  // The DTS sync word is at offset 7, so the pointer is 8; the DTS subtype also changes the
  // substream from 0x80 to 0x88.
  EXPECT_EQ(Pes(dts, 0x88, 8), Packed(dts, WrappedType(MEDIATYPE_MPEG2_PES, MEDIASUBTYPE_DTS), 4096));
  // With the plain audio major type the piece is copied through with no header at all.
  EXPECT_EQ(dts, Packed(dts, WrappedType(MEDIATYPE_Audio, MEDIASUBTYPE_DTS), 4096));
  // Too small an output: nothing.
  EXPECT_EQ("", Packed(audio, pack, 1826));
  // The longest piece a PES packet's length can count; one byte more gives nothing.
  const CMediaType pes = WrappedType(MEDIATYPE_MPEG2_PES, MEDIASUBTYPE_DOLBY_AC3);
  const S longest(65535 - 15, 'a');
  // Room for 70000 bytes is more than either attempt needs, so the longer piece fails on the
  // 16-bit length and not on a short buffer.
  const S packedLongest = Packed(longest, pes, 70000);
  ASSERT_EQ(21u + longest.size(), packedLongest.size());
  EXPECT_EQ(S("\xFF\xFF", 2), packedLongest.substr(4, 2));
  EXPECT_EQ("", Packed(longest + "a", pes, 70000));
}

TEST(Ac3DtsRepacking, DvdAudioLosesItsHeadersAndKeepsOnlyItsPrivateStream) {
  const S audio = "\x0B\x77" + S(500, 'a');
  EXPECT_EQ(audio, Unpacked(kPack + Pes(audio, 0x80, 1)));
  EXPECT_EQ(audio, Unpacked(Pes(audio, 0x80, 1)));
  // Bytes that do not begin with a start code come out as they went in.
  EXPECT_EQ(audio, Unpacked(audio));
  // A system header and padding are passed over; the pack's stuffing bytes are honoured.
  const S system = S("\x00\x00\x01\xBB\x00\x06", 6) + S(6, 's');
  const S padding = S("\x00\x00\x01\xBE\x00\x04", 6) + S(4, '\xFF');
  S stuffed = kPack;
  // The low three bits now announce two stuffing bytes, which are appended on the next line. If
  // they were not skipped, the search for the next start code would begin two bytes early.
  stuffed[13] = static_cast<char>(0xF8 | 2);
  stuffed += "\xFF\xFF";
  EXPECT_EQ(audio, Unpacked(stuffed + system + Pes(audio, 0x80, 1) + padding));
  // A packet longer than the sample gives what it holds; headers that run out give nothing.
  EXPECT_EQ(audio.substr(0, 300), Unpacked(Pes(audio, 0x80, 1).substr(0, 21 + 300)));
  // Twelve bytes end inside the PES timestamp and ten inside the pack header, so in neither case
  // is there a place where audio could begin.
  EXPECT_EQ("", Unpacked(Pes(audio, 0x80, 1).substr(0, 12)));
  EXPECT_EQ("", Unpacked(kPack.substr(0, 10)));
}

TEST(Ac3DtsRepacking, FfmpegsVobPacksUnpackToTheAc3Bytes) {
  const S vob = FileBytes(kFixtures + "/ac3.vob");
  ASSERT_EQ(0u, vob.size() % 2048);
  ASSERT_EQ(S("\x00\x00\x01\xBB", 4), vob.substr(14, 4)) << "the first pack holds a system header";
  S audio;
  // Each 2048-byte pack is unpacked by itself, as it would arrive in a sample. The joined result
  // must equal the raw stream, so a byte lost or added at a pack boundary fails the comparison.
  for (size_t at = 0; at < vob.size(); at += 2048) audio += Unpacked(vob.substr(at, 2048));
  EXPECT_EQ(FileBytes(kFixtures + "/ac3.avi.ac3"), audio);
}

// Graphs: a source, the repacker, a recording sink that takes one major type.
struct Played {
  std::vector<RecordedSample> samples;
  long qualityChanges = 0;
};

// Builds source, repacker and sink, runs the graph to its end and hands back what the sink
// recorded. The sink's major type steers the test: it settles which of the repacker's output types
// can connect, and so whether packets, packs or plain audio come out.
Played PlayThroughRepacker(IBaseFilter* pSource, const GUID& sinkMajor) {
  Played played;
  HRESULT hr = E_FAIL;
  CComPtr<IBaseFilter> pRepacker(static_cast<IBaseFilter*>(new CAviAc3DtsConverterFilter(nullptr, &hr)));
  EXPECT_EQ(S_OK, hr);
  // The raw pointer gives access to Input() and Samples(); the reference in pSink is what keeps
  // the object alive until the function returns.
  CRecordingSink* pSinkObject = new CRecordingSink(sinkMajor);
  CComPtr<IBaseFilter> pSink(static_cast<IBaseFilter*>(pSinkObject));
  CComPtr<IGraphBuilder> pGraph = graphrun::NewGraph();
  EXPECT_EQ(S_OK, pGraph->AddFilter(pSource, L"source"));
  EXPECT_EQ(S_OK, pGraph->AddFilter(pRepacker, L"repacker"));
  EXPECT_EQ(S_OK, pGraph->AddFilter(pSink, L"sink"));
  // Without a clock the renderers do not wait for presentation times, so the run takes no longer
  // than the processing does.
  EXPECT_EQ(S_OK, graphrun::RemoveClock(pGraph));
  CComPtr<IPin> pIn = graphrun::PinsOf(pRepacker, PINDIR_INPUT)[0];
  CComPtr<IPin> pOut = graphrun::PinsOf(pRepacker, PINDIR_OUTPUT)[0];
  bool bConnected = false;
  // The source may have several outputs; the first that the repacker's input agrees to take is
  // used. This has to come before the output is connected, as the repacker offers no output types
  // while its input is unconnected.
  for (const CComPtr<IPin>& pSourceOut : graphrun::PinsOf(pSource, PINDIR_OUTPUT)) {
    if (pGraph->ConnectDirect(pSourceOut, pIn, nullptr) == S_OK) {
      bConnected = true;
      break;
    }
  }
  EXPECT_TRUE(bConnected);
  EXPECT_EQ(S_OK, pGraph->ConnectDirect(pOut, pSinkObject->Input(), nullptr));
  // The other outputs of an AVI go to null renderers, so that the graph completes.
  for (const CComPtr<IPin>& pSourceOut : graphrun::PinsOf(pSource, PINDIR_OUTPUT)) {
    CComPtr<IPin> pTo;
    if (pSourceOut->ConnectedTo(&pTo) != S_OK) graphrun::ConnectNullRenderer(pGraph, pSourceOut);
  }
  CComQIPtr<IMediaControl> pControl(pGraph);
  EXPECT_EQ(S_OK, pControl->Run());
  // Either event ends the wait, so a quality change that comes before completion fails the
  // comparison at once instead of passing unnoticed.
  EXPECT_EQ(EC_COMPLETE, graphrun::WaitForEvent(pGraph, {EC_COMPLETE, EC_QUALITY_CHANGE}, 30000));
  pControl->Stop();
  played.samples = pSinkObject->Samples();
  return played;
}

CComPtr<IBaseFilter> AviSource(const S& path) {
  HRESULT hr = E_FAIL;
  CComPtr<IBaseFilter> pSource(static_cast<IBaseFilter*>(new CAviSourceFilter(nullptr, &hr)));
  EXPECT_EQ(S_OK, hr);
  EXPECT_EQ(S_OK, CComQIPtr<IFileSourceFilter>(pSource)->Load(graphrun::Wide(path).c_str(), nullptr));
  return pSource;
}

TEST(Ac3DtsRepackerGraph, AviAudioLeavesAsPesPacketsOfTheSameBytes) {
  // Declared before the COM pointers, so that it outlives them: locals are destroyed in reverse
  // order.
  ComScope com;
  struct Case {
    const char* avi;
    const char* raw;
    BYTE substream;
  };
  for (const Case& c : {Case{"ac3.avi", "ac3.avi.ac3", 0x80}, Case{"dts.avi", "dts.avi.dts", 0x88}}) {
    const Played played = PlayThroughRepacker(AviSource(kFixtures + "/" + c.avi), MEDIATYPE_MPEG2_PES);
    ASSERT_FALSE(played.samples.empty()) << c.avi;
    S payloads;
    for (const RecordedSample& s : played.samples) {
      // An assertion, because the next checks read offset 17 and cut at 21, which a shorter sample
      // does not have.
      ASSERT_GE(s.bytes.size(), 21u);
      EXPECT_EQ(static_cast<char>(c.substream), s.bytes[17]) << c.avi;
      // Rebuilding the packet from its own payload checks the whole header in one comparison. The
      // pointer value 1 means that a frame begins at the first payload byte.
      EXPECT_EQ(Pes(s.bytes.substr(21), c.substream, 1), s.bytes) << c.avi << ": each chunk is one frame";
      payloads += s.bytes.substr(21);
    }
    EXPECT_EQ(FileBytes(kFixtures + "/" + c.raw), payloads) << c.avi;
  }
}

TEST(Ac3DtsRepackerGraph, AviAc3LeavesAsPacksThatFfprobeReads) {
  ComScope com;
  const Played played = PlayThroughRepacker(AviSource(kFixtures + "/ac3.avi"), MEDIATYPE_DVD_ENCRYPTED_PACK);
  ASSERT_FALSE(played.samples.empty());
  S packs;
  for (const RecordedSample& s : played.samples) {
    EXPECT_EQ(kPack, s.bytes.substr(0, 14));
    packs += s.bytes;
  }
  // The temporary stream is closed at the end of this statement, so the file is complete on disk
  // from here on.
  std::ofstream(kFixtures + "/ac3.avi.packs.mpg", std::ios::binary) << packs;
  // Here the packs are joined and unpacked in one call, so the unpacker has to walk from pack to
  // pack within a single buffer.
  EXPECT_EQ(FileBytes(kFixtures + "/ac3.avi.ac3"), Unpacked(packs));
}

TEST(Ac3DtsRepackerGraph, LargeWaveSamplesAreCutIntoPackSizedPieces) {
  ComScope com;
  TestTempFolder folder;
  SyntheticAvi avi;
  SyntheticAvi::Stream dts;
  dts.type = "auds";
  dts.scale = 1;
  dts.rate = 188719;
  dts.strf = riff::WaveFormat(0x2001, 2, 48000, 1, 0);
  const int stream = avi.AddStream(dts);
  S chunk0 = "\x7F\xFE\x80\x01" + S(99996, 'd');
  // The second chunk holds no sync word, yet its pieces must still be packed and marked as DTS
  // substream 0x88.
  S chunk1 = S(70000, 'e');
  avi.AddChunk(stream, "wb", chunk0);
  avi.AddChunk(stream, "wb", chunk1);
  folder.WriteBytes("big.avi", avi.Build());
  const Played played = PlayThroughRepacker(AviSource(folder.PathOf("big.avi")), MEDIATYPE_MPEG2_PES);
  ASSERT_EQ(50u + 35u, played.samples.size()) << "49 + 1 pieces of the first chunk, 35 of the second";
  S payloads;
  for (size_t n = 0; n < played.samples.size(); ++n) {
    const RecordedSample& s = played.samples[n];
    // A full piece is 2013 bytes, which with 14 bytes of pack header and 21 of PES header makes
    // 2048. The first chunk gives 49 * 2013 = 98637 and a rest of 1363 at index 49; the second
    // gives 34 full pieces and a rest of 1558 at index 84. Pieces do not run across chunks.
    const size_t cbPiece = n == 49 ? 1363 : n == 84 ? 70000 - 34 * 2013 : 2013;
    ASSERT_EQ(21 + cbPiece, s.bytes.size()) << n;
    EXPECT_EQ(static_cast<char>(0x88), s.bytes[17]);
    payloads += s.bytes.substr(21);
    // Only the first piece of a chunk has times.
    EXPECT_EQ(n == 0 || n == 50, s.bHasTime) << n;
    EXPECT_EQ(n == 0, s.bDiscontinuity) << n;
  }
  EXPECT_EQ(chunk0 + chunk1, payloads);
  EXPECT_EQ(0, played.samples[0].start);
  EXPECT_LT(played.samples[0].stop, played.samples[50].start);
}

// An empty sample between two packets is nothing skipped: no quality change (which would end the
// run before its end), and the packet after it follows on without a discontinuity.
TEST(Ac3DtsRepackerGraph, AnEmptySampleIsPassedOverQuietly) {
  ComScope com;
  CMediaType wave(&MEDIATYPE_Audio);
  const GUID ac3 = FourCCGuid(0x2000);
  wave.SetSubtype(&ac3);
  ASSERT_TRUE(SetWaveFormat(wave, 0x2000, 2, 48000, 24000, 1, 0));
  // The sample named empty is left as constructed, without bytes, and is pushed between the two
  // real frames.
  PushedSample first, empty, second;
  first.bytes.assign(768, 'a');
  second.bytes.assign(768, 'b');
  first.bytes[0] = second.bytes[0] = 0x0B;
  first.bytes[1] = second.bytes[1] = 0x77;
  CComPtr<IBaseFilter> source(static_cast<IBaseFilter*>(new CMpegTestSource(wave, {first, empty, second})));
  const Played played = PlayThroughRepacker(source, MEDIATYPE_MPEG2_PES);
  ASSERT_EQ(2u, played.samples.size());
  EXPECT_EQ(S(first.bytes.begin(), first.bytes.end()), played.samples[0].bytes.substr(21));
  EXPECT_EQ(S(second.bytes.begin(), second.bytes.end()), played.samples[1].bytes.substr(21));
  EXPECT_FALSE(played.samples[1].bDiscontinuity);
}

TEST(Ac3DtsRepackerGraph, DvdAudioFromTheFileSourceLeavesInItsWaveForm) {
  ComScope com;
  HRESULT hr = E_FAIL;
  CComPtr<IBaseFilter> pSource(static_cast<IBaseFilter*>(new CAc3DtsFileSource(nullptr, &hr)));
  const S path = kFixtures + "/ac3.avi.ac3";
  ASSERT_EQ(S_OK, CComQIPtr<IFileSourceFilter>(pSource)->Load(graphrun::Wide(path).c_str(), nullptr));
  const Played played = PlayThroughRepacker(pSource, MEDIATYPE_Audio);
  const S file = FileBytes(path);
  // An AC-3 frame is 1536 samples, 32 ms at 48 kHz, and 24000 bytes a second for 32 ms are 768
  // bytes.
  const size_t cbChunk = 768;  // 192 kbit/s
  // The integer division leaves out a tail shorter than a frame, which is why the bytes are
  // compared over the length that came out and not over the whole file.
  ASSERT_EQ(file.size() / cbChunk, played.samples.size());
  S audio;
  for (const RecordedSample& s : played.samples) audio += s.bytes;
  EXPECT_EQ(file.substr(0, audio.size()), audio);
}

TEST(Ac3DtsRepackerTypes, OffersFiveDvdTypesForWaveAndOneWaveTypeForDvd) {
  ComScope com;
  HRESULT hr = E_FAIL;
  CComPtr<IBaseFilter> pRepacker(static_cast<IBaseFilter*>(new CAviAc3DtsConverterFilter(nullptr, &hr)));
  CComPtr<IPin> pIn = graphrun::PinsOf(pRepacker, PINDIR_INPUT)[0];
  CComPtr<IPin> pOut = graphrun::PinsOf(pRepacker, PINDIR_OUTPUT)[0];
  CComPtr<IEnumMediaTypes> pEnum;
  ASSERT_EQ(S_OK, pOut->EnumMediaTypes(&pEnum));
  AM_MEDIA_TYPE* pmt = nullptr;
  EXPECT_NE(S_OK, pEnum->Next(1, &pmt, nullptr)) << "nothing while the input is unconnected";
  // Connected to our AVI source's AC-3 stream.
  CComPtr<IBaseFilter> pSource = AviSource(kFixtures + "/ac3.avi");
  CComPtr<IGraphBuilder> pGraph = graphrun::NewGraph();
  pGraph->AddFilter(pSource, L"source");
  pGraph->AddFilter(pRepacker, L"repacker");
  ASSERT_EQ(S_OK, pGraph->ConnectDirect(graphrun::PinsOf(pSource, PINDIR_OUTPUT)[0], pIn, nullptr));
  std::vector<CMediaType> offered;
  // A fresh enumerator, since the first was taken while the input had no type.
  CComPtr<IEnumMediaTypes> pEnum2;
  ASSERT_EQ(S_OK, pOut->EnumMediaTypes(&pEnum2));
  while (pEnum2->Next(1, &pmt, nullptr) == S_OK) {
    // The vector keeps its own copy, so the type that Next allocated can be freed straight away.
    offered.emplace_back(*pmt);
    DeleteMediaType(pmt);
  }
  ASSERT_EQ(5u, offered.size());
  const GUID* majors[] = {&MEDIATYPE_Audio, &MEDIATYPE_MPEG2_PES, &MEDIATYPE_MPEG2_PES, &MEDIATYPE_DVD_ENCRYPTED_PACK,
                          &MEDIATYPE_DVD_ENCRYPTED_PACK};
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(*majors[i], offered[i].majortype) << i;
    EXPECT_EQ(MEDIASUBTYPE_DOLBY_AC3, offered[i].subtype) << i;
    // PES and pack are each offered twice, first without a format block and then with the wave
    // format; plain audio comes with the wave format alone.
    EXPECT_EQ(i == 1 || i == 3 ? FORMAT_None : FORMAT_WaveFormatEx, offered[i].formattype) << i;
    if (offered[i].formattype != FORMAT_WaveFormatEx) continue;
    // The 18 bytes of WAVEFORMATEX and the 5 extra bytes that cbSize announces, which begin at
    // offset 18.
    ASSERT_EQ(23u, offered[i].cbFormat);
    const WAVEFORMATEX* pwf = reinterpret_cast<const WAVEFORMATEX*>(offered[i].pbFormat);
    EXPECT_EQ(0x2000, pwf->wFormatTag);
    EXPECT_EQ(6, pwf->nChannels);
    EXPECT_EQ(48000u, pwf->nSamplesPerSec);
    EXPECT_EQ(5, pwf->cbSize);
    EXPECT_EQ(1, offered[i].pbFormat[18]) << "big-endian";
    EXPECT_EQ(S(4, '\0'), S(reinterpret_cast<const char*>(offered[i].pbFormat) + 19, 4));
  }
  // A WAVE type in is never a WAVE type out.
  CMediaType wave = offered[0];
  const GUID waveAc3 = FourCCGuid(0x2000);
  wave.SetSubtype(&waveAc3);
  EXPECT_NE(S_OK, pOut->QueryAccept(&wave));
}

}  // namespace
