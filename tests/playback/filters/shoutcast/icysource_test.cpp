// The SHOUTcast source against the loopback ICY server: what Load reads from the headers, the
// audio and titles a run delivers, the retry, the buffering progress, and the servers it refuses.
#include <winsock2.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "classlib/asyncsocket.h"
#include "comsupport/comptr.h"
#include "playback/filters/shoutcast/icysource.h"
#include "playback/filters/support/filterguids.h"
#include "tests/playback/filters/shoutcast/icyserverprocess.h"
#include "tests/support/allocationwatch.h"
#include "tests/support/comscope.h"
#include "tests/support/graphrun.h"
#include "tests/support/recordingsink.h"

namespace {

std::string FixtureBytes(const char* name) {
  std::ifstream file(std::string(ICY_FIXTURES) + "\\" + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

CComPtr<IBaseFilter> NewSource() {
  HRESULT hr = E_FAIL;
  CComPtr<IBaseFilter> pFilter(new CIcySourceFilter(NULL, &hr));
  EXPECT_HRESULT_SUCCEEDED(hr);
  return pFilter;
}

HRESULT Load(IBaseFilter* pFilter, const std::wstring& url) {
  CComQIPtr<IFileSourceFilter> pLoad(pFilter);
  return pLoad->Load(url.c_str(), NULL);
}

std::wstring TitleOf(IBaseFilter* pFilter) {
  CComQIPtr<IAMMediaContent> pContent(pFilter);
  BSTR title = NULL;
  if (FAILED(pContent->get_Title(&title))) return L"(failed)";
  std::wstring text(title, ::SysStringLen(title));
  ::SysFreeString(title);
  return text;
}

class IcySourceTest : public ::testing::Test {
protected:
  ComScope m_com;
};

TEST_F(IcySourceTest, LoadTakesTheFormatFromTheHeadersAndTheFirstFrame) {
  CIcyServerProcess server(ICY_FIXTURES_UNIX);
  ASSERT_NE(server.Port(), 0);
  struct Case {
    std::string path;
    WORD channels;
    DWORD rate, bytesPerSecond;
  } cases[] = {
      {"/stream/radio", 2, 44100, 16000},
      // MPEG-2 frames: their channel mode says stereo.
      {"/stream/br=64/file=stereo64mpeg2.mp3/radio", 2, 22050, 8000},
      {"/stream/mi=0/radio", 2, 44100, 16000},
      {"/stream/mi=1048576/radio", 2, 44100, 16000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    CComPtr<IBaseFilter> pSource = NewSource();
    ASSERT_HRESULT_SUCCEEDED(Load(pSource, server.Url(c.path)));
    std::vector<CComPtr<IPin>> outputs = graphrun::PinsOf(pSource, PINDIR_OUTPUT);
    ASSERT_EQ(outputs.size(), 1u);
    CComPtr<IEnumMediaTypes> pTypes;
    ASSERT_HRESULT_SUCCEEDED(outputs[0]->EnumMediaTypes(&pTypes));
    AM_MEDIA_TYPE* pmt = NULL;
    ASSERT_EQ(pTypes->Next(1, &pmt, NULL), S_OK);
    EXPECT_EQ(pmt->majortype, MEDIATYPE_Audio);
    EXPECT_EQ(pmt->formattype, FORMAT_WaveFormatEx);
    ASSERT_EQ(pmt->cbFormat, 18u);
    const WAVEFORMATEX* pwfx = reinterpret_cast<const WAVEFORMATEX*>(pmt->pbFormat);
    EXPECT_EQ(pwfx->wFormatTag, 0x55);
    EXPECT_EQ(pwfx->nChannels, c.channels);
    EXPECT_EQ(pwfx->nSamplesPerSec, c.rate);
    EXPECT_EQ(pwfx->nAvgBytesPerSec, c.bytesPerSecond);
    EXPECT_EQ(pwfx->nBlockAlign, 1);
    EXPECT_EQ(pwfx->cbSize, 0);
    DeleteMediaType(pmt);
    // The name is kept; a second Load is refused.
    CComQIPtr<IFileSourceFilter> pLoad(pSource);
    LPOLESTR name = NULL;
    ASSERT_HRESULT_SUCCEEDED(pLoad->GetCurFile(&name, NULL));
    EXPECT_EQ(std::wstring(name), server.Url(c.path));
    ::CoTaskMemFree(name);
    EXPECT_EQ(Load(pSource, server.Url(c.path)), VFW_E_ALREADY_CONNECTED);
  }
}

TEST_F(IcySourceTest, ANameWithoutSchemeIsTakenAsHttp) {
  CIcyServerProcess server(ICY_FIXTURES_UNIX);
  ASSERT_NE(server.Port(), 0);
  CComPtr<IBaseFilter> pSource = NewSource();
  const std::string name = "127.0.0.1:" + std::to_string(server.Port()) + "/stream/radio";
  EXPECT_HRESULT_SUCCEEDED(Load(pSource, std::wstring(name.begin(), name.end())));
}

TEST_F(IcySourceTest, ARunDeliversTheAudioWithoutMetadataAndTheTitlesAsTheServerChangesThem) {
  CIcyServerProcess server(ICY_FIXTURES_UNIX);
  ASSERT_NE(server.Port(), 0);
  const std::string audio = FixtureBytes("stereo128.mp3");
  ASSERT_GT(audio.size(), 100000u);
  CComPtr<IGraphBuilder> pGraph = graphrun::NewGraph();
  CComPtr<IBaseFilter> pSource = NewSource();
  ASSERT_HRESULT_SUCCEEDED(Load(pSource, server.Url("/stream/radio")));
  ASSERT_HRESULT_SUCCEEDED(pGraph->AddFilter(pSource, L"source"));
  auto* pSink = new CRecordingSink;
  CComPtr<IBaseFilter> pSinkFilter(pSink);
  ASSERT_HRESULT_SUCCEEDED(pGraph->AddFilter(pSinkFilter, L"sink"));
  ASSERT_HRESULT_SUCCEEDED(pGraph->ConnectDirect(graphrun::PinsOf(pSource, PINDIR_OUTPUT)[0], pSink->Input(), NULL));
  ASSERT_HRESULT_SUCCEEDED(graphrun::RemoveClock(pGraph));

  // Each sample's title, asked on the streaming thread as the sample arrives.
  CCritSec lock;
  std::string delivered;
  std::vector<RecordedSample> samples;
  std::vector<std::pair<size_t, std::wstring>> titles;
  pSink->HandSamplesTo([&](const RecordedSample& sample) {
    CAutoLock held(&lock);
    titles.emplace_back(delivered.size() + sample.bytes.size(), TitleOf(pSource));
    delivered += sample.bytes;
    samples.push_back(sample);
  });
  CComQIPtr<IMediaControl> pControl(pGraph);
  ASSERT_HRESULT_SUCCEEDED(pControl->Run());
  // The server closes after the file: the wait ends when about all of it has come.
  for (int waited = 0; waited < 20000; waited += 50) {
    ::Sleep(50);
    CAutoLock held(&lock);
    if (delivered.size() + 2 * 5761 + 16000 >= audio.size()) break;
  }
  const DWORD stopping = ::GetTickCount();
  ASSERT_HRESULT_SUCCEEDED(pControl->Stop());
  EXPECT_LT(::GetTickCount() - stopping, 1000u);

  CAutoLock held(&lock);
  ASSERT_GE(delivered.size() + 2 * 5761 + 16000, audio.size());
  ASSERT_TRUE(delivered == audio.substr(0, delivered.size())) << "the delivered bytes are not the audio sent";
  // A metadata block follows every 8192 bytes; the block before an interval names its audio.
  // A block takes the title of the reads that made it, and the read that ends an interval also
  // reads the metadata block after it.
  for (const auto& [end, title] : titles) {
    const size_t blocksRead = end / 8192;
    const std::wstring expected = blocksRead == 0 ? L"" : L"Song " + std::to_wstring(blocksRead);
    ASSERT_EQ(title, expected) << "for the sample ending at byte " << end;
  }
  EXPECT_GE(titles.back().second, L"Song 30");
  // No read crosses a metadata block, the times run on at the announced rate, and the first
  // sample starts a segment at 0 after a flush.
  REFERENCE_TIME next = 0;
  size_t offset = 0;
  for (const RecordedSample& sample : samples) {
    EXPECT_EQ(offset / 8192, (offset + sample.bytes.size() - 1) / 8192);
    ASSERT_TRUE(sample.bHasTime);
    EXPECT_EQ(sample.start, next);
    EXPECT_EQ(sample.stop, next + static_cast<REFERENCE_TIME>(sample.bytes.size()) * 80000000 / 128000);
    EXPECT_TRUE(sample.bSyncPoint);
    next = sample.stop;
    offset += sample.bytes.size();
  }
  ASSERT_FALSE(samples.empty());
  EXPECT_TRUE(samples[0].bDiscontinuity);
  EXPECT_EQ(pSink->Events().substr(0, 4), "BENS");
  ASSERT_FALSE(pSink->Segments().empty());
  EXPECT_EQ(pSink->Segments()[0].start, 0);
  EXPECT_EQ(pSink->Segments()[0].stop, -1);
  EXPECT_EQ(pSink->Segments()[0].rate, 1.0);
}

TEST_F(IcySourceTest, TheStreamEndsOnceTheReceivingHasEnded) {
  CIcyServerProcess server(ICY_FIXTURES_UNIX);
  ASSERT_NE(server.Port(), 0);
  const std::string audio = FixtureBytes("stereo128.mp3");
  ASSERT_GT(audio.size(), 100000u);
  struct Case {
    const char* path;
    bool bWholeFile;  // else nothing
  } cases[] = {
      // The server closes after the file: what is queued goes out, the last 0.1 s too.
      {"/stream/radio", true},
      // The play's connection hears nothing: its open fails at the deadline with nothing queued.
      {"/stream/once=1/radio", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    CComPtr<IGraphBuilder> pGraph = graphrun::NewGraph();
    CComPtr<IBaseFilter> pSource = NewSource();
    ASSERT_HRESULT_SUCCEEDED(Load(pSource, server.Url(c.path)));
    ASSERT_HRESULT_SUCCEEDED(pGraph->AddFilter(pSource, L"source"));
    auto* pSink = new CRecordingSink;
    CComPtr<IBaseFilter> pSinkFilter(pSink);
    ASSERT_HRESULT_SUCCEEDED(pGraph->AddFilter(pSinkFilter, L"sink"));
    ASSERT_HRESULT_SUCCEEDED(
        pGraph->ConnectDirect(graphrun::PinsOf(pSource, PINDIR_OUTPUT)[0], pSink->Input(), NULL));
    ASSERT_HRESULT_SUCCEEDED(graphrun::RemoveClock(pGraph));
    CComQIPtr<IMediaControl> pControl(pGraph);
    ASSERT_HRESULT_SUCCEEDED(pControl->Run());
    EXPECT_EQ(graphrun::WaitForEvent(pGraph, {EC_COMPLETE, EC_ERRORABORT}, CIcyStream::kOpenTimeoutMs + 10000),
              EC_COMPLETE);
    std::string delivered;
    for (const RecordedSample& sample : pSink->Samples()) delivered += sample.bytes;
    EXPECT_EQ(delivered.size(), c.bWholeFile ? audio.size() : 0u);
    EXPECT_TRUE(delivered == audio.substr(0, delivered.size())) << "the delivered bytes are not the audio sent";
    ASSERT_FALSE(pSink->Events().empty());
    EXPECT_EQ(pSink->Events().back(), 'Z');
    ASSERT_HRESULT_SUCCEEDED(pControl->Stop());
  }
}

TEST_F(IcySourceTest, AServerThatResetsTheFirstRequestIsAskedAgainWithoutUserAgent) {
  CIcyServerProcess server(ICY_FIXTURES_UNIX);
  ASSERT_NE(server.Port(), 0);
  // The server resets every request with a User-Agent line and serves those without.
  CComPtr<IBaseFilter> pSource = NewSource();
  EXPECT_HRESULT_SUCCEEDED(Load(pSource, server.Url("/reset-ua/radio")));
}

TEST_F(IcySourceTest, ProgressCountsTheBufferingToThreeSeconds) {
  CIcyServerProcess server(ICY_FIXTURES_UNIX);
  ASSERT_NE(server.Port(), 0);
  CComPtr<IBaseFilter> pSource = NewSource();
  CComPtr<IAMOpenProgress> pProgress;  // mingw's headers give it no __uuidof
  ASSERT_HRESULT_SUCCEEDED(pSource->QueryInterface(IID_IAMOpenProgress, reinterpret_cast<void**>(&pProgress)));
  LONGLONG total = 0, current = 0;
  EXPECT_EQ(pProgress->QueryProgress(&total, &current), E_UNEXPECTED);  // no stream yet
  ASSERT_HRESULT_SUCCEEDED(Load(pSource, server.Url("/stream/pace=1/loop=1/radio")));
  ASSERT_HRESULT_SUCCEEDED(pProgress->QueryProgress(&total, &current));
  EXPECT_EQ(total, 100);
  EXPECT_EQ(current, 100);  // not buffering
  EXPECT_HRESULT_SUCCEEDED(pProgress->QueryProgress(NULL, &current));
  EXPECT_EQ(pProgress->AbortOperation(), E_NOTIMPL);

  CComPtr<IGraphBuilder> pGraph = graphrun::NewGraph();
  ASSERT_HRESULT_SUCCEEDED(pGraph->AddFilter(pSource, L"source"));
  auto* pSink = new CRecordingSink;
  CComPtr<IBaseFilter> pSinkFilter(pSink);
  ASSERT_HRESULT_SUCCEEDED(pGraph->AddFilter(pSinkFilter, L"sink"));
  ASSERT_HRESULT_SUCCEEDED(pGraph->ConnectDirect(graphrun::PinsOf(pSource, PINDIR_OUTPUT)[0], pSink->Input(), NULL));
  // The sink keeps the first sample, as a paused renderer does: the queue stays full.
  pSink->HoldAfter(1);
  CComQIPtr<IMediaControl> pControl(pGraph);
  ASSERT_HRESULT_SUCCEEDED(pControl->Pause());
  // The paced server sends 2 s at once, then keeps 2 s ahead: the fill passes 66 on its way to 100.
  std::vector<LONGLONG> seen;
  for (int waited = 0; waited < 8000 && pSink->Samples().empty(); waited += 10) {
    ASSERT_HRESULT_SUCCEEDED(pProgress->QueryProgress(NULL, &current));
    if (seen.empty() || seen.back() != current) seen.push_back(current);
    ::Sleep(10);
  }
  ASSERT_FALSE(pSink->Samples().empty());
  ASSERT_HRESULT_SUCCEEDED(pProgress->QueryProgress(NULL, &current));
  EXPECT_EQ(current, 100);
  bool bPartial = false;
  for (size_t i = 0; i < seen.size(); ++i) {
    if (i > 0 && seen[i - 1] != 100) {
      EXPECT_GE(seen[i], seen[i - 1]);
    }
    bPartial = bPartial || (seen[i] > 50 && seen[i] < 100);
  }
  EXPECT_TRUE(bPartial) << "no fill between 50 and 100 among " << ::testing::PrintToString(seen);
  pSink->LetGo();
  const DWORD stopping = ::GetTickCount();
  ASSERT_HRESULT_SUCCEEDED(pControl->Stop());
  EXPECT_LT(::GetTickCount() - stopping, 1000u);
}

TEST_F(IcySourceTest, StopReturnsWithinASecondWhateverTheServerDoes) {
  CIcyServerProcess server(ICY_FIXTURES_UNIX);
  ASSERT_NE(server.Port(), 0);
  // A stream that keeps coming; one that is heard once and then never again (the receive thread
  // waits in the headers); one that ends early (the streaming thread waits in buffering).
  for (const char* path : {"/stream/pace=1/loop=1/radio", "/stream/once=1/radio", "/stream/pace=1/radio"}) {
    SCOPED_TRACE(path);
    CComPtr<IBaseFilter> pSource = NewSource();
    ASSERT_HRESULT_SUCCEEDED(Load(pSource, server.Url(path)));
    CComPtr<IGraphBuilder> pGraph = graphrun::NewGraph();
    ASSERT_HRESULT_SUCCEEDED(pGraph->AddFilter(pSource, L"source"));
    ASSERT_HRESULT_SUCCEEDED(graphrun::ConnectNullRenderer(pGraph, graphrun::PinsOf(pSource, PINDIR_OUTPUT)[0]));
    CComQIPtr<IMediaControl> pControl(pGraph);
    ASSERT_HRESULT_SUCCEEDED(pControl->Run());
    ::Sleep(1500);
    const DWORD stopping = ::GetTickCount();
    ASSERT_HRESULT_SUCCEEDED(pControl->Stop());
    EXPECT_LT(::GetTickCount() - stopping, 1000u);
  }
}

TEST_F(IcySourceTest, ServersThatAreNoIcyStreamAreRefusedInTimeWithBoundedMemory) {
  CIcyServerProcess server(ICY_FIXTURES_UNIX);
  ASSERT_NE(server.Port(), 0);
  struct Case {
    const char* path;
    DWORD withinMs;
  } cases[] = {
      {"/http10/radio", 2000},        // HTTP/1.0 200 OK is no "ICY 200 OK"
      {"/nobr/radio", 2000},          // no bit rate
      {"/stream/br=96/radio", 3000},  // no frame of the announced rate
      {"/hugemeta/radio", 2000},      // a 2 GB interval
      {"/stream/mt=0/radio", 2000},   // an interval of 0
      {"/stream/mt=-8192/radio", 2000},
      {"/stream/mt=1048577/radio", 2000},
      {"/garbage/radio", 3000},  // no frame at all
      {"/endless/radio", 3000},  // headers without end
      {"/silent/radio", CIcyStream::kOpenTimeoutMs + 1500},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    CComPtr<IBaseFilter> pSource = NewSource();
    const DWORD started = ::GetTickCount();
    allocation_watch::Start();
    EXPECT_EQ(Load(pSource, server.Url(c.path)), E_FAIL);
    EXPECT_LE(allocation_watch::Stop(), 64u * 1024);
    EXPECT_LT(::GetTickCount() - started, c.withinMs);
  }
}

// Ten seconds of the radio through Wine's MP3 decoder into its DirectSound renderer (on ALSA's
// null device): the graph connects to the renderer, plays without an error and follows the titles.
TEST_F(IcySourceTest, TenSecondsPlayIntoTheDirectSoundRenderer) {
  CIcyServerProcess server(ICY_FIXTURES_UNIX);
  ASSERT_NE(server.Port(), 0);
  CComPtr<IBaseFilter> pSource = NewSource();
  ASSERT_HRESULT_SUCCEEDED(Load(pSource, server.Url("/stream/pace=1/loop=1/radio")));
  CComPtr<IGraphBuilder> pGraph = graphrun::NewGraph();
  ASSERT_HRESULT_SUCCEEDED(pGraph->AddFilter(pSource, L"source"));
  CComPtr<IBaseFilter> pRenderer;
  ASSERT_HRESULT_SUCCEEDED(pRenderer.CoCreateInstance(CLSID_DSoundRender, NULL, CLSCTX_INPROC_SERVER));
  ASSERT_HRESULT_SUCCEEDED(pGraph->AddFilter(pRenderer, L"DirectSound"));
  ASSERT_HRESULT_SUCCEEDED(pGraph->Render(graphrun::PinsOf(pSource, PINDIR_OUTPUT)[0]));
  CComPtr<IPin> pConnected;
  ASSERT_HRESULT_SUCCEEDED(graphrun::PinsOf(pRenderer, PINDIR_INPUT)[0]->ConnectedTo(&pConnected));

  CComQIPtr<IMediaControl> pControl(pGraph);
  ASSERT_HRESULT_SUCCEEDED(pControl->Run());
  EXPECT_EQ(graphrun::WaitForEvent(pGraph, {EC_ERRORABORT, EC_COMPLETE, EC_USERABORT}, 10000), 0);
  CComQIPtr<IMediaSeeking> pSeeking(pGraph);
  LONGLONG position = 0;
  if (pSeeking && SUCCEEDED(pSeeking->GetCurrentPosition(&position))) printf("[ played ] %lld ms\n", position / 10000);
  // About 8.5 s of the stream have been delivered after the buffering: more than 16 titles.
  const std::wstring title = TitleOf(pSource);
  ASSERT_EQ(title.compare(0, 5, L"Song "), 0) << std::string(title.begin(), title.end());
  EXPECT_GE(std::stoi(title.substr(5)), 12);
  const DWORD stopping = ::GetTickCount();
  ASSERT_HRESULT_SUCCEEDED(pControl->Stop());
  EXPECT_LT(::GetTickCount() - stopping, 1000u);
}

TEST(IcySourceTitle, ATitleIsUtf8WhenItIsValidUtf8AndElseOfTheCodePage) {
  const struct {
    const char* what;
    std::string bytes;
    std::wstring text;
  } cases[] = {
      {"ASCII", "Artist - Song", L"Artist - Song"},
      {"UTF-8", "Caf\xC3\xA9 \xE2\x80\x93 \xE6\x97\xA5\xE6\x9C\xAC", L"Caf\x00E9 \x2013 \x65E5\x672C"},
      {"Shift-JIS, not UTF-8", "\x93\xFA\x96\x7B", L"\x65E5\x672C"},
      {"empty", "", L""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const CStringW text = IcyTitleText(c.bytes);
    EXPECT_EQ(c.text, std::wstring(static_cast<LPCWSTR>(text), text.GetLength()));
  }
}

TEST(IcySourcePath, OnlyNamesWithASchemeSeparatorAreTried) {
  EXPECT_TRUE(IsIcySourcePath("http://radio.example/live"));
  EXPECT_TRUE(IsIcySourcePath("C:\\odd://name"));
  EXPECT_FALSE(IsIcySourcePath("C:\\music\\song.mp3"));
  EXPECT_FALSE(IsIcySourcePath("radio.example:8000/live"));
}

}  // namespace
