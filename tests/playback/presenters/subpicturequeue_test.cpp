/*
 * Checks two sub-picture queues, one that renders during the look-up and one whose worker thread
 * renders ahead, against a scripted source. The source plays a list of segments, paints a fixed
 * square in each segment's colour and records the time of every Render call, so a test can tell a
 * cached picture from a new one. A queue gets its allocator on construction, then a source, and
 * SetTime moves its clock. The worker runs beside the test, so its results are polled for with a
 * time limit instead of being read straight after a call.
 */
#include "playback/presenters/subpicturequeue.h"

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "playback/presenters/d3d7subpicture.h"
#include "tests/playback/presenters/d3d7testdevice.h"

namespace {

// REFERENCE_TIME counts units of 100 ns, so one second is ten million.
const REFERENCE_TIME kSecond = 10000000;

// A segment covers start up to but not including stop. Lists must be in time order, because
// GetStartPosition takes the first segment that has not yet ended.
struct Segment {
  REFERENCE_TIME start, stop;
  uint32_t color;  // 0: draws nothing (S_FALSE)
  bool animated = false;
};

// A subtitle source of fixed segments: each renders one colour over the rectangle (4, 4, 12, 12).
class SegmentSource : public ISubPictureSource {
public:
  // The queues hold a bare pointer to this object, so a source must outlive its use by a queue:
  // declare it before the queue, or take it away from the queue before it goes out of scope.
  explicit SegmentSource(std::vector<Segment> segments) : m_segments(std::move(segments)) {}

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (riid != IID_IUnknown) return E_NOINTERFACE;
    *ppv = this;
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++m_refs; }
  STDMETHODIMP_(ULONG) Release() override { return --m_refs; }  // lives on the test's stack

  STDMETHODIMP Lock() override {
    // The depth is raised after the mutex is taken and lowered before it is given back, so it
    // changes only while the mutex is held. Render reads it to check that its caller holds the
    // lock.
    m_lock.lock();
    ++m_lockDepth;
    return S_OK;
  }
  STDMETHODIMP Unlock() override {
    --m_lockDepth;
    m_lock.unlock();
    return S_OK;
  }
  STDMETHODIMP_(SubPicturePosition) GetStartPosition(REFERENCE_TIME rt, double) override {
    // The segment found may start later than rt: between two segments this gives the coming one,
    // and the caller has to compare its start. Null means that all segments have ended.
    for (size_t i = 0; i < m_segments.size(); ++i)
      if (m_segments[i].stop > rt) return Position(i);
    return nullptr;
  }
  STDMETHODIMP_(SubPicturePosition) GetNext(SubPicturePosition pos) override {
    size_t next = Index(pos) + 1;
    return next < m_segments.size() ? Position(next) : nullptr;
  }
  STDMETHODIMP_(REFERENCE_TIME) GetStart(SubPicturePosition pos, double) override { return m_segments[Index(pos)].start; }
  STDMETHODIMP_(REFERENCE_TIME) GetStop(SubPicturePosition pos, double) override { return m_segments[Index(pos)].stop; }
  STDMETHODIMP_(bool) IsAnimated(SubPicturePosition pos) override { return m_segments[Index(pos)].animated; }
  STDMETHODIMP Render(SubPictureSurfaceDesc& desc, REFERENCE_TIME rt, double fps, RECT& changed) override {
    EXPECT_GT(m_lockDepth, 0) << "rendered without the source's lock";
    // Recorded before the decision whether to draw, so calls that end in S_FALSE count as renders
    // too.
    m_renderTimes.push_back(rt);
    const Segment* pSegment = nullptr;
    for (const auto& s : m_segments)
      if (s.start <= rt && rt < s.stop) pSegment = &s;
    // With S_FALSE, neither the pixels nor the changed rectangle are touched.
    if (!pSegment || !pSegment->color || !desc.bits) return S_FALSE;
    for (int y = 4; y < 12; ++y)
      for (int x = 4; x < 12; ++x)
        reinterpret_cast<uint32_t*>(static_cast<BYTE*>(desc.bits) + y * desc.pitch)[x] = pSegment->color;
    changed = RECT{4, 4, 12, 12};
    return S_OK;
  }

  std::vector<REFERENCE_TIME> RenderTimes() {
    // The worker may be adding a time in Render at this moment, so the list is copied under the
    // lock and the caller gets its own copy.
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    return m_renderTimes;
  }

private:
  // A position is the index plus one, since null is the end mark and index 0 would otherwise look
  // like it.
  static SubPicturePosition Position(size_t i) { return reinterpret_cast<SubPicturePosition>(i + 1); }
  static size_t Index(SubPicturePosition pos) { return reinterpret_cast<size_t>(pos) - 1; }

  std::vector<Segment> m_segments;
  std::vector<REFERENCE_TIME> m_renderTimes;
  std::recursive_mutex m_lock;
  int m_lockDepth = 0;
  ULONG m_refs = 1;
};

class SubPictureQueueTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(m_dev.Device());
    m_pAllocator = new CD3D7SubPictureAllocator(m_dev.Device(), SIZE{64, 64});
    m_pAllocator->SetCurSize(SIZE{64, 64});
  }
  static uint32_t PixelOf(ISubPictureSurface* pSubPic, int x, int y) {
    return ReadPixel32(static_cast<IDirectDrawSurface7*>(pSubPic->GetObject()), x, y);
  }

  // Declared before the allocator, so it is destroyed after it and the device outlives the
  // allocator's reference to it.
  D3D7TestDevice m_dev;
  CComPtr<ISubPictureAllocator> m_pAllocator;
};

// --- the queue without a thread ---

TEST_F(SubPictureQueueTest, QueueNeedsAnAllocator) {
  // Starts as the opposite of the expected result, so the test passes only if the constructor
  // really writes to it.
  HRESULT hr = S_OK;
  CComPtr<ISubPictureQueue> pQueue(new CDirectSubPictureQueue(nullptr, &hr));
  EXPECT_EQ(E_FAIL, hr);
}

TEST_F(SubPictureQueueTest, DirectLookupWithoutSourceAnswersNoPicture) {
  HRESULT hr = E_FAIL;
  CComPtr<ISubPictureQueue> pQueue(new CDirectSubPictureQueue(m_pAllocator, &hr));
  ASSERT_EQ(S_OK, hr);
  CComPtr<ISubPictureSurface> pSubPic;
  EXPECT_FALSE(pQueue->LookupSubPicture(0, &pSubPic));
  EXPECT_FALSE(pSubPic);
  // The out pointer may be null here; the look-up then just answers that there is no picture.
  EXPECT_FALSE(pQueue->LookupSubPicture(0, nullptr));
  CComPtr<ISubPictureSource> pSource;
  EXPECT_EQ(E_FAIL, pQueue->GetSubPictureSource(&pSource));
  EXPECT_EQ(E_POINTER, pQueue->GetSubPictureSource(nullptr));
}

TEST_F(SubPictureQueueTest, DirectLookupsRenderTheSegmentOfNowOnce) {
  SegmentSource source({{1 * kSecond, 2 * kSecond, 0x00FF0000},
                        {3 * kSecond, 4 * kSecond, 0},
                        {5 * kSecond, 6 * kSecond, 0x0000FF00, true}});
  HRESULT hr = E_FAIL;
  CComPtr<ISubPictureQueue> pQueue(new CDirectSubPictureQueue(m_pAllocator, &hr));
  pQueue->SetSubPictureSource(&source);
  const REFERENCE_TIME t = kSecond * 11 / 2;  // inside the animated segment
  // The rows run in order on one queue and build on each other: renders is the running total, and
  // renderedAt the time of the latest Render call, which stays the same when a look-up needs no
  // new one. The segment from 1 s to 2 s is rendered at 1.5 s, and the look-up at 1.75 s adds no
  // render. The animated picture is valid for a single unit, t to t + 1, so the look-up at t + 1
  // renders again.
  struct Case {
    REFERENCE_TIME now;
    bool found;
    REFERENCE_TIME start, stop;
    size_t renders;  // in all, after this look-up
    REFERENCE_TIME renderedAt;
  } cases[] = {
      {kSecond / 2, false, 0, 0, 0, 0},                                  // before the first segment
      {kSecond * 3 / 2, true, kSecond, 2 * kSecond, 1, kSecond * 3 / 2},  // rendered for its middle
      {kSecond * 7 / 4, true, kSecond, 2 * kSecond, 1, kSecond * 3 / 2},  // cached
      {kSecond * 5 / 2, false, 0, 0, 1, kSecond * 3 / 2},               // between segments
      {kSecond * 7 / 2, true, 3 * kSecond, 4 * kSecond, 2, kSecond * 7 / 2},  // drew nothing, still the answer
      {t, true, t, t + 1, 3, t},                                         // animated: now only
      {t + 1, true, t + 1, t + 2, 4, t + 1},
      {7 * kSecond, false, 0, 0, 4, t + 1},                              // after the end
  };
  for (const auto& c : cases) {
    CComPtr<ISubPictureSurface> pSubPic;
    EXPECT_EQ(c.found, pQueue->LookupSubPicture(c.now, &pSubPic)) << c.now;
    EXPECT_EQ(c.found, pSubPic != nullptr) << c.now;
    if (pSubPic) {
      EXPECT_EQ(c.start, pSubPic->GetStart()) << c.now;
      EXPECT_EQ(c.stop, pSubPic->GetStop()) << c.now;
    }
    auto times = source.RenderTimes();
    ASSERT_EQ(c.renders, times.size()) << c.now;
    // The first row expects no render at all, and back() on an empty list is undefined.
    if (!times.empty()) {
      EXPECT_EQ(c.renderedAt, times.back()) << c.now;
    }
  }
}

TEST_F(SubPictureQueueTest, DirectLookupHandsOutThePixelsRenderedThroughTheStaticPicture) {
  SegmentSource source({{0, kSecond, 0x00FF0000}});
  HRESULT hr = E_FAIL;
  CComPtr<ISubPictureQueue> pQueue(new CDirectSubPictureQueue(m_pAllocator, &hr));
  pQueue->SetSubPictureSource(&source);
  CComPtr<ISubPictureSurface> pSubPic, pStatic;
  ASSERT_TRUE(pQueue->LookupSubPicture(0, &pSubPic));
  ASSERT_EQ(S_OK, m_pAllocator->GetStatic(&pStatic));
  EXPECT_NE(pStatic.p, pSubPic.p);  // dynamic pictures are write-only: copied from the static one
  EXPECT_EQ(0x00FF0000u, PixelOf(pSubPic, 4, 4));
  // The source paints 4 to 12 with the far edge excluded, so (12, 12) is just outside the square
  // but inside the dirty rectangle 3 to 13. It was copied from the static picture's cleared
  // pixels.
  EXPECT_EQ(kTransparentSubPixel, PixelOf(pSubPic, 12, 12));
  RECT dirty = {};
  pSubPic->GetDirtyRect(&dirty);
  EXPECT_TRUE(::EqualRect(&dirty, std::data({RECT{3, 3, 13, 13}})));
  int count = 0;
  REFERENCE_TIME now = -1, start = -1, stop = -1;
  // The clock need not match the picture: GetStats returns the time set here as now, whatever time
  // was looked up before.
  pQueue->SetTime(123);
  ASSERT_EQ(S_OK, pQueue->GetStats(count, now, start, stop));
  EXPECT_EQ(1, count);
  EXPECT_EQ(123, now);
  EXPECT_EQ(kSecond, stop);
  EXPECT_EQ(S_OK, pQueue->GetStatsOf(0, start, stop));
  // This queue holds a single picture, so index 0 is the last valid one.
  EXPECT_EQ(E_INVALIDARG, pQueue->GetStatsOf(1, start, stop));
}

TEST_F(SubPictureQueueTest, DirectQueueReplacesItsPictureWhenInvalidatedOrGivenANewSource) {
  SegmentSource first({{0, 10 * kSecond, 0x00FF0000}});
  SegmentSource second({{0, 10 * kSecond, 0x000000FF}});
  HRESULT hr = E_FAIL;
  CComPtr<ISubPictureQueue> pQueue(new CDirectSubPictureQueue(m_pAllocator, &hr));
  pQueue->SetSubPictureSource(&first);
  // The earlier pictures stay referenced to the end of the test, so p2 cannot get the address of a
  // freed p1 and make the comparison below meaningless.
  CComPtr<ISubPictureSurface> p1, p2, p3;
  ASSERT_TRUE(pQueue->LookupSubPicture(kSecond, &p1));
  pQueue->Invalidate(5 * kSecond);  // any time drops the one picture
  ASSERT_TRUE(pQueue->LookupSubPicture(kSecond, &p2));
  EXPECT_NE(p1.p, p2.p);
  EXPECT_EQ(2u, first.RenderTimes().size());
  pQueue->SetSubPictureSource(&second);
  int count = -1;
  REFERENCE_TIME now, start, stop;
  pQueue->GetStats(count, now, start, stop);
  // The picture of the old source is dropped as soon as the source is replaced, before any
  // look-up.
  EXPECT_EQ(0, count);
  ASSERT_TRUE(pQueue->LookupSubPicture(kSecond, &p3));
  EXPECT_EQ(0x000000FFu, PixelOf(p3, 5, 5));
  EXPECT_EQ(1u, second.RenderTimes().size());
  CComPtr<ISubPictureSource> pSource;
  ASSERT_EQ(S_OK, pQueue->GetSubPictureSource(&pSource));
  EXPECT_EQ(&second, pSource.p);
  pQueue->SetSubPictureSource(nullptr);
}

// --- the render-ahead queue ---

using Entry = std::pair<REFERENCE_TIME, REFERENCE_TIME>;

// Reads entry by entry until an index is refused. The worker may change the list between two
// calls, so one result can mix old and new entries; tests of the render-ahead queue go through
// WaitForEntries, which reads again until the list matches.
std::vector<Entry> Entries(ISubPictureQueue* pQueue) {
  std::vector<Entry> entries;
  REFERENCE_TIME start, stop;
  for (int i = 0; SUCCEEDED(pQueue->GetStatsOf(i, start, stop)); ++i) entries.emplace_back(start, stop);
  return entries;
}

// Waits until the worker has brought the list to the expected entries (5 s at most).
bool WaitForEntries(ISubPictureQueue* pQueue, const std::vector<Entry>& expected) {
  // Compares the whole list, order included, 500 times with 10 ms between. A longer list than
  // expected does not match either, so surplus pictures fail the wait.
  for (int i = 0; i < 500; ++i) {
    if (Entries(pQueue) == expected) return true;
    ::Sleep(10);
  }
  return false;
}

TEST_F(SubPictureQueueTest, RenderAheadQueueRefusesBufferCountsBelowOne) {
  for (int n : {0, -1}) {
    HRESULT hr = S_OK;
    CComPtr<ISubPictureQueue> pQueue(new CRenderAheadSubPictureQueue(m_pAllocator, n, &hr));
    EXPECT_EQ(E_INVALIDARG, hr) << n;
  }
  HRESULT hr = S_OK;
  CComPtr<ISubPictureQueue> pQueue(new CRenderAheadSubPictureQueue(nullptr, 3, &hr));
  EXPECT_EQ(E_FAIL, hr);
}

TEST_F(SubPictureQueueTest, RenderAheadQueueFillsItsBuffersInTimeOrderAndTrims) {
  SegmentSource source({{1 * kSecond, 2 * kSecond, 0x00FF0000},
                        {2 * kSecond, 3 * kSecond, 0},  // draws nothing: never queued
                        {3 * kSecond, 4 * kSecond, 0x0000FF00},
                        {4 * kSecond, 5 * kSecond, 0x000000FF},
                        {5 * kSecond, 6 * kSecond, 0x00FFFFFF}});
  HRESULT hr = E_FAIL;
  CComPtr<ISubPictureQueue> pQueue(new CRenderAheadSubPictureQueue(m_pAllocator, 3, &hr));
  ASSERT_EQ(S_OK, hr);
  pQueue->SetSubPictureSource(&source);
  pQueue->SetTime(0);
  // Three buffers for four segments that draw: the one from 5 s to 6 s has to wait until a buffer
  // is free. The one from 2 s to 3 s takes up no buffer.
  EXPECT_TRUE(WaitForEntries(pQueue, {{1 * kSecond, 2 * kSecond}, {3 * kSecond, 4 * kSecond}, {4 * kSecond, 5 * kSecond}}));

  CComPtr<ISubPictureSurface> pSubPic;
  ASSERT_TRUE(pQueue->LookupSubPicture(kSecond * 7 / 2, &pSubPic));
  EXPECT_EQ(3 * kSecond, pSubPic->GetStart());
  EXPECT_EQ(0x0000FF00u, PixelOf(pSubPic, 8, 8));
  // Gives up the test's reference before the same variable is passed as an out pointer again.
  pSubPic.Release();
  // 2.5 s lies in the segment that drew nothing. This queue has no entry for it and finds no
  // picture, whereas the direct queue answers such a segment with an empty one.
  EXPECT_FALSE(pQueue->LookupSubPicture(kSecond * 5 / 2, &pSubPic));

  // At 3.5 s the entry that ended at 2 s is gone and its buffer goes to the segment from 5 s to 6
  // s. At 5.5 s just that last one is left. Going back to 0 must bring back pictures that were
  // already dropped, so the list is built again from the first segment.
  struct Step {
    REFERENCE_TIME now;
    std::vector<Entry> entries;
  } steps[] = {
      {kSecond * 7 / 2, {{3 * kSecond, 4 * kSecond}, {4 * kSecond, 5 * kSecond}, {5 * kSecond, 6 * kSecond}}},
      {kSecond * 11 / 2, {{5 * kSecond, 6 * kSecond}}},
      {0, {{1 * kSecond, 2 * kSecond}, {3 * kSecond, 4 * kSecond}, {4 * kSecond, 5 * kSecond}}},  // back: all anew
  };
  for (const auto& step : steps) {
    pQueue->SetTime(step.now);
    ASSERT_TRUE(WaitForEntries(pQueue, step.entries)) << step.now;
    int count;
    REFERENCE_TIME now, start, stop;
    pQueue->GetStats(count, now, start, stop);
    // The start that GetStats reports is the time set, not the start of the first entry: in the
    // last step it is 0 although the first entry begins at 1 s.
    EXPECT_EQ(step.now, start);  // trimmed at now
    EXPECT_EQ(step.entries.back().second, stop);
  }
}

TEST_F(SubPictureQueueTest, RenderAheadInvalidationDropsLaterPicturesAndCutsTheSpanningOne) {
  SegmentSource source({{1 * kSecond, 2 * kSecond, 0x00FF0000},
                        {3 * kSecond, 4 * kSecond, 0x0000FF00},
                        {4 * kSecond, 5 * kSecond, 0x000000FF}});
  HRESULT hr = E_FAIL;
  CComPtr<ISubPictureQueue> pQueue(new CRenderAheadSubPictureQueue(m_pAllocator, 3, &hr));
  pQueue->SetSubPictureSource(&source);
  pQueue->SetTime(0);
  ASSERT_TRUE(WaitForEntries(pQueue, {{1 * kSecond, 2 * kSecond}, {3 * kSecond, 4 * kSecond}, {4 * kSecond, 5 * kSecond}}));
  // 3.5 s falls inside the entry from 3 s to 4 s. That entry now ends at 3.5 s, and its segment is
  // rendered again in full, so two entries start at 3 s. With the one from 1 s to 2 s they fill
  // the three buffers, and the segment from 4 s to 5 s has to wait.
  pQueue->Invalidate(kSecond * 7 / 2);
  // The one that spans the time is cut there, the later one dropped, and what follows rendered again.
  EXPECT_TRUE(WaitForEntries(pQueue, {{1 * kSecond, 2 * kSecond}, {3 * kSecond, kSecond * 7 / 2}, {3 * kSecond, 4 * kSecond}}));
  // A new source invalidates everything.
  SegmentSource other({{10 * kSecond, 11 * kSecond, 0x00FFFFFF}});
  pQueue->SetSubPictureSource(&other);
  EXPECT_TRUE(WaitForEntries(pQueue, {{10 * kSecond, 11 * kSecond}}));
  // This source was declared after the queue and is destroyed before it, so it must be taken away
  // here or the queue would be left with a pointer to a dead object.
  pQueue->SetSubPictureSource(nullptr);
}

TEST_F(SubPictureQueueTest, RenderAheadLeavesSegmentsSixtySecondsAheadForLater) {
  SegmentSource source({{1 * kSecond, 2 * kSecond, 0x00FF0000}, {61 * kSecond, 62 * kSecond, 0x0000FF00}});
  HRESULT hr = E_FAIL;
  CComPtr<ISubPictureQueue> pQueue(new CRenderAheadSubPictureQueue(m_pAllocator, 5, &hr));
  pQueue->SetSubPictureSource(&source);
  pQueue->SetTime(0);
  ASSERT_TRUE(WaitForEntries(pQueue, {{1 * kSecond, 2 * kSecond}}));
  ::Sleep(50);
  // The 50 ms above give the worker time to render too much. One render shows that the second
  // segment was not merely kept out of the list but not drawn at all.
  EXPECT_EQ(1u, source.RenderTimes().size());
  // The distance is now 61 s - 1 s - 1 unit, one unit below the limit of 60 s; at time 0 it was 61
  // s. The first entry stays because it ends at 2 s.
  pQueue->SetTime(kSecond + 1);  // now the second segment starts less than 60 s ahead
  EXPECT_TRUE(WaitForEntries(pQueue, {{1 * kSecond, 2 * kSecond}, {61 * kSecond, 62 * kSecond}}));
  pQueue->SetSubPictureSource(nullptr);
}

}  // namespace
