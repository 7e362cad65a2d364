// The graph builder over the AVI fixtures: our source, the system's decoders and renderers, and
// each file played to its end. These tests render sound, so they take the sound device in turn.
#include "playback/graphbuilder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "dshowbase/dshowutil.h"
#include "playback/filters/avi/avisplitter.h"
#include "tests/playback/filters/avi/avitest_support.h"
#include "tests/playback/graphtestsupport.h"
#include "tests/support/graphrun.h"

namespace {

using namespace graphtest;

// What Wine can decode of the fixtures' video: raw RGB and MS Video 1 (through its AVI
// Decompressor). Its Cinepak decoder faults while decoding (a write inside its module), so that
// fixture is left out; MJPEG it decodes only behind its own splitter, so the fixtures made from
// MJPEG render their sound alone and leave the video output as it was.
enum class VideoOnWine { Decoded, NoDecoder, Faults };

VideoOnWine VideoOf(const AviFixture& f) {
  if (f.name == "rgb24_pcm.avi" || f.name == "msvideo1_pcm.avi") return VideoOnWine::Decoded;
  return f.name == "cinepak_pcm.avi" ? VideoOnWine::Faults : VideoOnWine::NoDecoder;
}

CAviSourceFilter* OurSourceIn(IGraphBuilder* pGraph) {
  for (const CComPtr<IBaseFilter>& pFilter : GraphFilters(pGraph)) {
    if (FilterClassId(pFilter) == CLSID_AviSource) return static_cast<CAviSourceFilter*>(pFilter.p);
  }
  return NULL;
}

TEST(GraphBuilderFile, RendersEveryAviFixtureThroughOurSourceAndPlaysItToTheEnd) {
  ComScope com;
  const std::vector<AviFixture> fixtures = AviFixtures();
  ASSERT_FALSE(fixtures.empty());
  for (const AviFixture& f : fixtures) {
    const VideoOnWine video = VideoOf(f);
    if (video == VideoOnWine::Faults) continue;
    SCOPED_TRACE(f.name);
    CComPtr<IGraphBuilder> pGraph = NewGraph();
    // Another test process listing the audio renderers rewrites their registry list: the one in
    // the graph already is the builder's first choice and needs no look-up.
    ASSERT_EQ(S_OK, graphrun::AddDirectSoundRenderer(pGraph));
    HRESULT hr;
    {
      CPlayerSettings settings;
      CGraphBuilderFile builder(pGraph, NULL, settings);
      hr = builder.RenderMediaFile(CString(AviFixturePath(f.name).c_str()));
    }
    printf("[ graph ] %s: 0x%08lX %ls\n", f.name.c_str(), static_cast<unsigned long>(hr),
           Joined(GraphState(pGraph)).c_str());
    CAviSourceFilter* pSource = OurSourceIn(pGraph);
    ASSERT_NE(nullptr, pSource);
    IPin* pVideoOut = pSource->GetOutputPinOfTrack(0);
    IPin* pAudioOut = pSource->GetOutputPinOfTrack(1);
    ASSERT_TRUE(pVideoOut != NULL && pAudioOut != NULL);
    EXPECT_NE(nullptr, UpstreamPinOf(FirstRendererBehind(pAudioOut)));
    if (video == VideoOnWine::Decoded) {
      ASSERT_EQ(S_OK, hr);
      EXPECT_NE(nullptr, FirstRendererBehind(pVideoOut));
    } else {
      ASSERT_EQ(VFW_S_PARTIAL_RENDER, hr);
      CComPtr<IPin> pConnected;
      EXPECT_EQ(VFW_E_NOT_CONNECTED, pVideoOut->ConnectedTo(&pConnected));
      EXPECT_EQ(2u, GraphFilters(pGraph).size());  // our source and the sound renderer: no leftovers
    }

    ASSERT_EQ(S_OK, CComQIPtr<IMediaFilter>(pGraph)->SetSyncSource(NULL));
    ASSERT_TRUE(RunGraphToCompletion(pGraph));
    const LONG nVideo = pSource->GetOutputPinOfTrack(0)->DeliveredSamples();
    const LONG nAudio = pSource->GetOutputPinOfTrack(1)->DeliveredSamples();
    if (f.videoChunks < 0) {  // truncated: what is there arrives, and the run ends
      EXPECT_GT(nAudio, 0);
    } else {
      EXPECT_EQ(video == VideoOnWine::Decoded ? f.videoChunks : 0, nVideo);
      EXPECT_EQ(f.audioChunks, nAudio);
    }
  }
}

// The class ids under which the mapper registers filters of that name (the name the graph builder
// adds its filters under). Wine registers two "Video Renderer"s: the VMR-7 and the GDI renderer.
std::vector<CLSID> RegisteredClassesNamed(const std::wstring& name) {
  std::vector<CLSID> classes;
  CComPtr<IFilterMapper2> pMapper;
  CComPtr<IEnumMoniker> pEnum;
  if (FAILED(pMapper.CoCreateInstance(CLSID_FilterMapper2, NULL, CLSCTX_ALL)) ||
      FAILED(pMapper->EnumMatchingFilters(&pEnum, 0, FALSE, 0, FALSE, 0, NULL, NULL, NULL, FALSE, FALSE, 0, NULL,
                                          NULL, NULL)))
    return classes;
  for (CComPtr<IMoniker> pMoniker; pEnum->Next(1, &pMoniker, NULL) == S_OK; pMoniker.Release()) {
    CGraphRegFilter record(pMoniker, MERIT64_CANDIDATE);
    if (std::wstring(record.GetName()) == name && record.GetCLSID() != GUID_NULL) classes.push_back(record.GetCLSID());
  }
  return classes;
}

bool GraphHasFilterNamed(IGraphBuilder* pGraph, const std::wstring& name) {
  for (const CComPtr<IBaseFilter>& pFilter : GraphFilters(pGraph)) {
    if (FilterName(pFilter) == name) return true;
  }
  return false;
}

// A FLIC animation is opened by our FLIC source and its RGB32 frames reach a video renderer.
TEST(GraphBuilderFile, RendersAFlicAnimationThroughOurFlicSource) {
  ComScope com;
  CComPtr<IGraphBuilder> pGraph = NewGraph();
  HRESULT hr;
  {
    CPlayerSettings settings;
    CGraphBuilderFile builder(pGraph, NULL, settings);
    hr = builder.RenderMediaFile(CString(FLIC_FIXTURES "/keys.flc"));
  }
  printf("[ graph ] keys.flc: 0x%08lX %ls\n", static_cast<unsigned long>(hr), Joined(GraphState(pGraph)).c_str());
  ASSERT_EQ(S_OK, hr);
  EXPECT_TRUE(GraphHasClass(pGraph, CLSID_FlicSource));
  EXPECT_TRUE(RunGraphToCompletion(pGraph));
}

// Each system filter of a rendered fixture's graph, blocked by its registered class ids, is left out.
TEST(GraphBuilderFile, ABlockedSystemFilterIsNeverOffered) {
  ComScope com;
  const CString path(AviFixturePath("msvideo1_pcm.avi").c_str());
  CComPtr<IGraphBuilder> pFirst = NewGraph();
  {
    CPlayerSettings settings;
    CGraphBuilderFile builder(pFirst, NULL, settings);
    ASSERT_EQ(S_OK, builder.RenderMediaFile(path));
  }
  std::vector<std::wstring> systemFilters;
  for (const CComPtr<IBaseFilter>& pFilter : GraphFilters(pFirst)) {
    if (FilterClassId(pFilter) != CLSID_AviSource) systemFilters.push_back(FilterName(pFilter));
  }
  ASSERT_FALSE(systemFilters.empty());
  for (const std::wstring& name : systemFilters) {
    SCOPED_TRACE(std::string(CString(name.c_str())));
    const std::vector<CLSID> blocked = RegisteredClassesNamed(name);
    ASSERT_FALSE(blocked.empty());
    CComPtr<IGraphBuilder> pGraph = NewGraph();
    CPlayerSettings settings;
    CGraphBuilderFile builder(pGraph, NULL, settings);
    for (const CLSID& clsid : blocked) builder.AddFilterEntry(new CGraphRegFilter(clsid, MERIT64_BLOCKING));
    builder.RenderMediaFile(path);
    printf("[ graph ] without %ls: %ls\n", name.c_str(), Joined(GraphState(pGraph)).c_str());
    EXPECT_FALSE(GraphHasFilterNamed(pGraph, name));
    EXPECT_TRUE(GraphHasClass(pGraph, CLSID_AviSource));
  }
}

// Releasing a played graph lets go of the file: nothing keeps our source alive behind it.
TEST(GraphBuilderFile, AReleasedGraphLetsGoOfTheFile) {
  ComScope com;
  char szFolder[MAX_PATH], szCopy[MAX_PATH];
  ::GetTempPathA(MAX_PATH, szFolder);
  ASSERT_NE(0u, ::GetTempFileNameA(szFolder, "tlg", 0, szCopy));
  const std::string copy = std::string(szCopy) + ".avi";
  ::DeleteFileA(szCopy);
  ASSERT_TRUE(::CopyFileA(AviFixturePath("msvideo1_pcm.avi").c_str(), copy.c_str(), FALSE));
  {
    CComPtr<IGraphBuilder> pGraph = NewGraph();
    {
      CPlayerSettings settings;
      CGraphBuilderFile builder(pGraph, NULL, settings);
      ASSERT_EQ(S_OK, builder.RenderMediaFile(CString(copy.c_str())));
    }
    EXPECT_TRUE(RunGraphToCompletion(pGraph));
    CComQIPtr<IMediaControl, &IID_IMediaControl> pControl(pGraph);
    ASSERT_TRUE(pControl != NULL);
    pControl->Stop();
  }
  EXPECT_TRUE(::DeleteFileA(copy.c_str())) << "the file is still open: " << ::GetLastError();
}

}  // namespace
