// The project source under Wine's Filter Graph Manager: made from its catalogue row, loaded with
// the small fixture's project and played into a recording sink without a clock. Every sample
// must be the decoder's frame, stamped one frame time after the last; a seek restarts at the
// frame sought.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "comsupport/comptr.h"
#include "playback/filters/catalogue.h"
#include "playback/filters/d2v/projectsource.h"
#include "tests/playback/filters/d2v/craftedstream.h"
#include "tests/support/comscope.h"
#include "tests/support/graphrun.h"
#include "tests/support/recordingsink.h"
#include "tests/support/tempfolder.h"

#include <dvdmedia.h>

namespace {

// Checks that the source filter, played through a real graph, delivers exactly what
// CDvdProjectDecoder returns for the same project when called directly. MakeSource builds and
// loads the filter, the fixture connects it to a recording sink, and a playing test runs the graph
// to its end before it reads the recorded samples. Tests that need another project, a refused load
// or a connection type of their own stand outside the fixture and build what they need.
const std::string kProject = std::string(D2V_FIXTURES) + "/small_es.d2v";
// REFERENCE_TIME counts units of 100 ns, so 29.970 frames a second give 10,000,000,000 / 29970 =
// 333,667 units a frame, rounded.
const REFERENCE_TIME kFrameTime = 333667;  // Frame_Rate=29970

// Widens byte by byte without decoding a code page, so it is right for ASCII paths only.
std::wstring Wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

// The frames as the decoder alone fetches them.
std::vector<std::string> DecoderFrames() {
  d2v::CDvdProjectDecoder decoder;
  EXPECT_TRUE(decoder.Open(kProject, true));
  // YUY2 takes two bytes a pixel, so a 96-pixel line is 192 bytes. The lines are packed without
  // padding, which lets a test compare a frame with a sample's bytes directly.
  const int pitch = decoder.OutputWidth() * 2;
  std::vector<std::string> frames(decoder.FrameCount(), std::string(size_t(pitch) * decoder.OutputHeight(), '\0'));
  for (int n = 0; n < decoder.FrameCount(); ++n)
    EXPECT_TRUE(decoder.GetFrame(n, reinterpret_cast<uint8_t*>(&frames[n][0]), pitch));
  return frames;
}

// Returns the filter even when Load fails and hands the result back through loaded, so a test can
// check a refusal and go on using the filter. The checks are EXPECTs because gtest's ASSERT macros
// only work in functions that return void.
CComPtr<IBaseFilter> MakeSource(HRESULT* loaded, const std::wstring& file) {
  const OwnFilterRow* row = FindConstructibleOwnFilter(CLSID_DvdProjectSource);
  EXPECT_TRUE(row && row->bSource);
  CComPtr<IBaseFilter> source = row->pConstruct();
  EXPECT_TRUE(source != nullptr);
  CComQIPtr<IFileSourceFilter> pFile(source);
  *loaded = pFile ? pFile->Load(file.c_str(), nullptr) : E_NOINTERFACE;
  return source;
}

// Gives each test its own source and sink, connected and stopped. A failed ASSERT in SetUp skips
// the test body but not TearDown, which is why TearDown checks m_pControl for null.
class ProjectSourceTest : public ::testing::Test {
protected:
  void SetUp() override {
    HRESULT loaded;
    m_pSource = MakeSource(&loaded, Wide(kProject));
    ASSERT_EQ(S_OK, loaded);
    m_pSinkObject = new CRecordingSink(MEDIATYPE_Video);
    // This pointer holds the sink's reference; m_pSinkObject is a plain pointer to the same
    // object, valid only as long as m_pSink or the graph keeps it alive.
    m_pSink = static_cast<IBaseFilter*>(m_pSinkObject);
    ASSERT_EQ(S_OK, m_pGraph.CoCreateInstance(CLSID_FilterGraph, NULL, CLSCTX_INPROC_SERVER));
    ASSERT_EQ(S_OK, m_pGraph->AddFilter(m_pSource, L"source"));
    ASSERT_EQ(S_OK, m_pGraph->AddFilter(m_pSink, L"sink"));
    // With no clock there is nothing to wait for between samples, so a run lasts as long as the
    // decoding and not as long as the clip.
    ASSERT_EQ(S_OK, CComQIPtr<IMediaFilter>(m_pGraph)->SetSyncSource(NULL));
    CComPtr<IPin> pOut, pIn;
    ASSERT_EQ(S_OK, m_pSource->FindPin(L"Output", &pOut));
    ASSERT_EQ(S_OK, m_pSink->FindPin(L"In", &pIn));
    ASSERT_EQ(S_OK, m_pGraph->ConnectDirect(pOut, pIn, nullptr));
    // The assignment queries the output pin for IMediaSeeking, so the tests seek on the source
    // itself and not through the graph manager.
    m_pSeeking = pOut;
    m_pControl = m_pGraph;
  }
  void TearDown() override {
    if (m_pControl) m_pControl->Stop();
  }
  // A failed ASSERT here leaves only this helper, so the tests check the sample count themselves
  // before they index into the samples.
  void PlayToEnd() {
    ASSERT_TRUE(SUCCEEDED(m_pControl->Run()));
    ASSERT_TRUE(m_pSinkObject->WaitForEndOfStream());
    m_pControl->Stop();
  }

  // Declared first so that it is destroyed last: members go in reverse order, and the interface
  // pointers below must be released while COM is still initialised.
  ComScope m_com;
  CComPtr<IGraphBuilder> m_pGraph;
  CComPtr<IBaseFilter> m_pSource, m_pSink;
  CRecordingSink* m_pSinkObject = nullptr;
  CComQIPtr<IMediaSeeking> m_pSeeking;
  CComQIPtr<IMediaControl> m_pControl;
};

TEST_F(ProjectSourceTest, OffersOneYuy2TypeOfTheCroppedFrame) {
  AM_MEDIA_TYPE connected = {};
  ASSERT_EQ(S_OK, m_pSinkObject->Input()->ConnectionMediaType(&connected));
  const CMediaType type(connected);
  // The CMediaType above has its own copy of the format block, so the block that
  // ConnectionMediaType allocated is freed here.
  FreeMediaType(connected);
  ASSERT_EQ(*type.FormatType(), FORMAT_VideoInfo);
  const auto* vih = reinterpret_cast<const VIDEOINFOHEADER*>(type.Format());
  EXPECT_EQ(vih->AvgTimePerFrame, kFrameTime);
  EXPECT_EQ(vih->bmiHeader.biWidth, 96);
  EXPECT_EQ(vih->bmiHeader.biHeight, 64);
  EXPECT_EQ(vih->bmiHeader.biBitCount, 16);
  EXPECT_EQ(vih->bmiHeader.biCompression, MAKEFOURCC('Y', 'U', 'Y', '2'));
  EXPECT_EQ(vih->bmiHeader.biSizeImage, 96u * 64 * 2);
  CComPtr<IPin> pOut;
  ASSERT_EQ(S_OK, m_pSource->FindPin(L"Output", &pOut));
  CComPtr<IEnumMediaTypes> types;
  ASSERT_EQ(S_OK, pOut->EnumMediaTypes(&types));
  AM_MEDIA_TYPE* mt[2] = {};
  ULONG fetched = 0;
  // Asking for two types and getting S_FALSE with one fetched proves that the pin offers exactly
  // one.
  EXPECT_EQ(S_FALSE, types->Next(2, mt, &fetched));
  EXPECT_EQ(1u, fetched);
  for (ULONG i = 0; i < fetched; ++i) DeleteMediaType(mt[i]);
}

TEST_F(ProjectSourceTest, PlaysEveryFrameOneFrameTimeApart) {
  const auto frames = DecoderFrames();
  LONGLONG duration = 0;
  ASSERT_EQ(S_OK, m_pSeeking->GetDuration(&duration));
  EXPECT_EQ(duration, LONGLONG(frames.size()) * kFrameTime);
  PlayToEnd();
  const auto samples = m_pSinkObject->Samples();
  // Must be fatal: the loop indexes frames by the sample number, and samples[0] is read after it.
  ASSERT_EQ(samples.size(), frames.size());
  for (size_t n = 0; n < samples.size(); ++n) {
    EXPECT_EQ(samples[n].start, REFERENCE_TIME(n) * kFrameTime) << n;
    // Each stop equals the next start, so there is no gap or overlap: frame 0 runs from 0 to
    // 333667, frame 1 from 333667 to 667334.
    EXPECT_EQ(samples[n].stop, REFERENCE_TIME(n + 1) * kFrameTime) << n;
    EXPECT_TRUE(samples[n].bytes == frames[n]) << "frame " << n;
  }
  EXPECT_TRUE(samples[0].bDiscontinuity);
}

TEST_F(ProjectSourceTest, ASeekStartsAtTheFrameSought) {
  const auto frames = DecoderFrames();
  REFERENCE_TIME start = 7 * kFrameTime;
  // The seek is made while the graph is stopped, so no sample from before frame 7 may reach the
  // sink.
  ASSERT_EQ(S_OK, m_pSeeking->SetPositions(&start, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning));
  PlayToEnd();
  const auto samples = m_pSinkObject->Samples();
  ASSERT_EQ(samples.size(), frames.size() - 7);
  // Sample times count from the position sought, so frame 7 is stamped 0 and not 7 * 333667 =
  // 2335669.
  EXPECT_EQ(samples[0].start, 0);
  for (size_t i = 0; i < samples.size(); ++i) EXPECT_TRUE(samples[i].bytes == frames[7 + i]) << "frame " << 7 + i;
}

// A project that claims more pictures than its stream holds: the frames past the stream's end
// cannot be fetched, and the stream ends as a failed read, not as a normal end.
TEST(ProjectSource, AFrameTheStreamDoesNotHoldAbortsThePlay) {
  ComScope com;
  TestTempFolder folder;
  crafted::CBitWriter w;
  crafted::PutSequence(w, {48, 48, true});
  // The stream gets four pictures, while the project's picture line below gets twenty entries
  // added in a loop.
  for (int i = 0; i < 4; ++i) crafted::PutIntraPicture(w, 3, 0, i);
  crafted::PutSequenceEnd(w);
  folder.WriteBytes("short.m2v", w.Bytes());
  const std::string stream = folder.PathOf("short.m2v");
  std::string pictures = "7 0 0";
  for (int i = 0; i < 20; ++i) pictures += " 0";
  folder.WriteBytes("short.d2v", "DVD2AVIProjectFile\n1\n" + std::to_string(stream.size()) + " " + stream +
                                     "\n\nStream_Type=0,0,0\niDCT_Algorithm=1\nYUVRGB_Scale=1\nLuminance=128,0\n"
                                     "Picture_Size=0,0,0,0,0,0\nField_Operation=0\nFrame_Rate=25000\n"
                                     "Location=0,0,0,0\n\n" + pictures + "\n9\n");
  HRESULT loaded;
  CComPtr<IBaseFilter> source = MakeSource(&loaded, Wide(folder.PathOf("short.d2v")));
  // Loading succeeds although the project claims too much; the shortage only shows when a frame is
  // fetched during play.
  ASSERT_EQ(S_OK, loaded);
  CRecordingSink* sinkObject = new CRecordingSink(MEDIATYPE_Video);
  CComPtr<IBaseFilter> sink(static_cast<IBaseFilter*>(sinkObject));
  CComPtr<IGraphBuilder> graph = graphrun::NewGraph();
  ASSERT_EQ(S_OK, graph->AddFilter(source, L"source"));
  ASSERT_EQ(S_OK, graph->AddFilter(sink, L"sink"));
  ASSERT_EQ(S_OK, graphrun::RemoveClock(graph));
  ASSERT_EQ(S_OK, graph->ConnectDirect(graphrun::PinsOf(source, PINDIR_OUTPUT)[0], sinkObject->Input(), nullptr));
  CComQIPtr<IMediaControl> control(graph);
  ASSERT_EQ(S_OK, control->Run());
  // The end of the stream goes downstream first (its EC_COMPLETE may come first); the abort follows.
  EXPECT_EQ(EC_ERRORABORT, graphrun::WaitForEvent(graph, {EC_ERRORABORT}, 30000));
  control->Stop();
  EXPECT_GE(sinkObject->Samples().size(), 2u);  // the frames the stream holds came first
  EXPECT_LT(sinkObject->Samples().size(), 18u);
}

TEST(ProjectSource, RefusesWhatIsNotAProjectAndLoadsOnce) {
  ComScope com;
  HRESULT loaded;
  // The fixture's bare video stream stands in the place of a project file.
  CComPtr<IBaseFilter> source = MakeSource(&loaded, Wide(std::string(D2V_FIXTURES) + "/small.m2v"));
  EXPECT_EQ(E_FAIL, loaded);
  CComQIPtr<IFileSourceFilter> pFile(source);
  // A refused load also uses up the filter's one load: even a good project is turned away
  // afterwards.
  EXPECT_EQ(VFW_E_ALREADY_CONNECTED, pFile->Load(Wide(kProject).c_str(), nullptr));
  CComPtr<IBaseFilter> good = MakeSource(&loaded, Wide(kProject));
  EXPECT_EQ(S_OK, loaded);
  EXPECT_EQ(VFW_E_ALREADY_CONNECTED, CComQIPtr<IFileSourceFilter>(good)->Load(Wide(kProject).c_str(), nullptr));
}

}  // namespace

namespace {

// A YUY2 type of the given frame size, as a downstream filter might ask for it.
CMediaType Yuy2Type(LONG width, LONG height, WORD bits) {
  CMediaType mt;
  mt.SetType(&MEDIATYPE_Video);
  mt.SetSubtype(&MEDIASUBTYPE_YUY2);
  mt.SetFormatType(&FORMAT_VideoInfo);
  auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(mt.AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
  // The allocated block is not cleared, so fields left unset below, such as the frame time and the
  // image size, would hold stray values.
  std::memset(vih, 0, sizeof(VIDEOINFOHEADER));
  vih->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  vih->bmiHeader.biWidth = width;
  vih->bmiHeader.biHeight = height;
  vih->bmiHeader.biBitCount = bits;
  vih->bmiHeader.biCompression = MAKEFOURCC('Y', 'U', 'Y', '2');
  return mt;
}

// Types that would make the stream read past its frame or write past the sample are refused at
// connection; a narrower frame gets each line's start.
TEST(ProjectSource, ConnectsOnlyToFramesItCanFill) {
  ComScope com;
  // The decoder's frame is 96x64 at 16 bits. A negative height of the same size and a smaller
  // frame connect; one line too many, a pixel size that is not YUY2's and a zero width do not.
  const struct {
    LONG width, height;
    WORD bits;
    bool connects;
  } cases[] = {{96, 64, 16, true}, {96, -64, 16, true}, {64, 32, 16, true},
               {96, 65, 16, false}, {96, 64, 32, false}, {0, 64, 16, false}};
  for (const auto& c : cases) {
    HRESULT loaded;
    CComPtr<IBaseFilter> source = MakeSource(&loaded, Wide(kProject));
    ASSERT_EQ(S_OK, loaded);
    CRecordingSink* sinkObject = new CRecordingSink(MEDIATYPE_Video);
    CComPtr<IBaseFilter> sink = static_cast<IBaseFilter*>(sinkObject);
    CComPtr<IGraphBuilder> graph;
    ASSERT_EQ(S_OK, graph.CoCreateInstance(CLSID_FilterGraph, NULL, CLSCTX_INPROC_SERVER));
    graph->AddFilter(source, L"source");
    graph->AddFilter(sink, L"sink");
    CComQIPtr<IMediaFilter>(graph)->SetSyncSource(NULL);
    CComPtr<IPin> out, in;
    ASSERT_EQ(S_OK, source->FindPin(L"Output", &out));
    ASSERT_EQ(S_OK, sink->FindPin(L"In", &in));
    CMediaType type = Yuy2Type(c.width, c.height, c.bits);
    HRESULT hr = graph->ConnectDirect(out, in, &type);
    EXPECT_EQ(c.connects, SUCCEEDED(hr)) << c.width << "x" << c.height << "x" << c.bits;
    // Only the 64x32 case is played, since it alone needs its lines cut; the others end with the
    // connection.
    if (!SUCCEEDED(hr) || c.width != 64) continue;
    CComQIPtr<IMediaControl> control(graph);
    ASSERT_TRUE(SUCCEEDED(control->Run()));
    ASSERT_TRUE(sinkObject->WaitForEndOfStream());
    control->Stop();
    const auto frames = DecoderFrames();
    const auto samples = sinkObject->Samples();
    ASSERT_EQ(samples.size(), frames.size());
    ASSERT_EQ(samples[0].bytes.size(), 64u * 2 * 32);
    for (int y = 0; y < 32; ++y)
      EXPECT_EQ(0, std::memcmp(&samples[0].bytes[y * 128], &frames[0][y * 192], 128)) << "line " << y;
  }
}

}  // namespace
