// What a derived splitter pin may do: keep state under a lock of its own, reset it at every
// flush, and read the start of its segment, while the graph seeks it again and again.
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "tests/playback/filters/splitterbase/scriptedsplitter.h"
#include "tests/support/comscope.h"
#include "tests/support/graphrun.h"
#include "tests/support/recordingsink.h"

namespace {

// As a pin that assembles frames from several packets does: its state under its own lock.
class CAssemblingPin : public CBaseSplitterOutputPin {
public:
  using CBaseSplitterOutputPin::CBaseSplitterOutputPin;
  std::atomic<int> resets{0};
  std::atomic<REFERENCE_TIME> lastSegmentStart{-1};
  // Slow while the seeks come, so that they meet a packet under way; then the rest runs out fast.
  std::atomic<bool> slow{true};

protected:
  HRESULT SendPacket(std::unique_ptr<Packet> p) override {
    CAutoLock lock(&m_assembly);
    lastSegmentStart = SegmentStart();
    if (slow) ::Sleep(1);
    return CBaseSplitterOutputPin::SendPacket(std::move(p));
  }
  void ResetAfterFlush() override {
    CAutoLock lock(&m_assembly);
    ++resets;
  }

private:
  CCritSec m_assembly;
};

TEST(SplitterBasePins, APinWithALockOfItsOwnSurvivesSeeksAndSeesItsSegmentStart) {
  ComScope com;
  // Long enough that every seek meets a running stream on a loaded machine: a seek after the end
  // of stream has nothing to flush.
  auto* splitter = new CScriptedSplitter<CAssemblingPin>(EvenScript(1, 8000));
  CComPtr<IBaseFilter> pSplitter(static_cast<IBaseFilter*>(splitter));
  CComPtr<IGraphBuilder> pGraph = graphrun::NewGraph();
  ASSERT_EQ(S_OK, pGraph->AddFilter(pSplitter, L"splitter"));
  auto* sink = new CRecordingSink;
  CComPtr<IBaseFilter> pSink(static_cast<IBaseFilter*>(sink));
  ASSERT_EQ(S_OK, pGraph->AddFilter(pSink, L"sink"));
  ASSERT_EQ(S_OK, pGraph->ConnectDirect(splitter->Output(0), sink->Input(), NULL));
  ASSERT_EQ(S_OK, graphrun::RemoveClock(pGraph));
  CComQIPtr<IMediaControl> pControl(pGraph);
  ASSERT_TRUE(SUCCEEDED(pControl->Run()));
  CComQIPtr<IMediaSeeking> pSeeking(static_cast<IPin*>(splitter->Output(0)));
  // Between the packets' times: a seek to where the stream is shown already would be no seek.
  for (int i = 1; i <= 30; ++i) {
    LONGLONG start = i * 400000LL + 100000;
    ASSERT_EQ(S_OK, pSeeking->SetPositions(&start, AM_SEEKING_AbsolutePositioning, NULL, AM_SEEKING_NoPositioning));
    ::Sleep(2);
  }
  CAssemblingPin* pin = splitter->PinOf(0);
  pin->slow = false;
  ASSERT_TRUE(sink->WaitForEndOfStream());
  pControl->Stop();
  EXPECT_GE(pin->resets, 30);
  EXPECT_EQ(30 * 400000LL + 100000, pin->lastSegmentStart);
}

}  // namespace
