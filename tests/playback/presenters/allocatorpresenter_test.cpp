/*
 * Drives the RealMedia and QuickTime DirectDraw 7 presenters in a real window and judges them
 * mostly by reading pixels back. A test builds a presenter for the fixture's pane, announces a
 * frame size, places the video, then hands over a synthetic frame; the picture goes to the video
 * surface at its native size and from there to the back buffer, which has the pane's coordinates.
 * Frames that cannot be shown still succeed but put a text notice on the video surface. The
 * fixture's m_pAP keeps the presenter alive, so raw presenter pointers are only borrowed. Some
 * expected values need a 1280 x 800 display.
 */
#include "playback/presenters/allocatorpresenter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "playback/presenters/qt7allocatorpresenter.h"
#include "playback/presenters/rm7allocatorpresenter.h"
#include "playback/presenters/subpicturequeue.h"
#include "tests/playback/presenters/d3d7testdevice.h"

namespace {

using DSObjects::CDX7AllocatorPresenter;
using DSObjects::CRM7AllocatorPresenter;

// The two formats differ only in the order of their chroma planes: I420 stores U before V, YV12
// stores V before U.
const ULONG kI420 = MAKEFOURCC('I', '4', '2', '0');
const ULONG kYV12 = MAKEFOURCC('Y', 'V', '1', '2');

// Opens the presenter's surfaces and settings to the tests.
class ProbedRM7 : public CRM7AllocatorPresenter {
public:
  using CRM7AllocatorPresenter::CRM7AllocatorPresenter;
  using CDX7AllocatorPresenter::FillRect;
  using CDX7AllocatorPresenter::m_AspectRatio;
  using CDX7AllocatorPresenter::m_pAllocator;
  using CDX7AllocatorPresenter::m_pBackBuffer;
  using CDX7AllocatorPresenter::m_pSubPicQueue;
  using CDX7AllocatorPresenter::m_pVideoSurface;
  using CDX7AllocatorPresenter::m_ScreenWidth;
  using CDX7AllocatorPresenter::m_ScreenHeight;
  bool Reset() { return ResetDevice(); }
};

class ProbedQT7 : public DSObjects::CQT7AllocatorPresenter {
public:
  using CQT7AllocatorPresenter::CQT7AllocatorPresenter;
  using CDX7AllocatorPresenter::m_pBackBuffer;
  using CDX7AllocatorPresenter::m_pVideoSurface;
};

// A frame in memory with its header, as the RealPlayer engine hands one over.
struct Frame {
  RMABitmapInfoHeader header = {};
  std::vector<BYTE> bits;
};

// Builds a frame whose upper half on screen is topColor and lower half bottomColor, whichever way
// its rows are stored. Depths other than 16, 24 and 32 write no pixels, so the bits stay zero; the
// 8-bit case relies on that.
Frame RgbFrame(int w, int h, int bpp, ULONG compression, uint32_t topColor, uint32_t bottomColor) {
  Frame f;
  f.header.biSize = sizeof(f.header);
  f.header.biWidth = w;
  f.header.biHeight = h;
  f.header.biBitCount = static_cast<USHORT>(bpp);
  f.header.biCompression = compression;
  // Rows are padded to whole 32-bit words: 200 pixels at 24 bits are 4800 bits, 150 words, so 600
  // bytes; at 16 bits they are 400 bytes.
  const int stride = ((w * bpp + 31) / 32) * 4;
  f.bits.resize(static_cast<size_t>(stride) * h);
  for (int row = 0; row < h; ++row) {
    // Compression 0 with a positive height is stored bottom-up.
    bool top = (compression == BI_RGB ? h - 1 - row : row) < h / 2;
    // With h = 150 and BI_RGB, stored row 0 is picture row 149 and gets bottomColor; with bit
    // fields it is picture row 0 and gets topColor.
    uint32_t c = top ? topColor : bottomColor;
    BYTE* p = f.bits.data() + static_cast<size_t>(row) * stride;
    for (int x = 0; x < w; ++x) {
      if (bpp == 32) reinterpret_cast<uint32_t*>(p)[x] = c;
      // The bytes of a 24-bit pixel are stored blue, green, red.
      if (bpp == 24) p[3 * x] = c & 0xFF, p[3 * x + 1] = (c >> 8) & 0xFF, p[3 * x + 2] = (c >> 16) & 0xFF;
      // Packs to 5-6-5 by dropping low bits: 0xF80000 becomes 0xF800 and 0x00FC00 becomes 0x07E0.
      if (bpp == 16)
        reinterpret_cast<uint16_t*>(p)[x] = static_cast<uint16_t>(((c >> 8) & 0xF800) | ((c >> 5) & 0x07E0) | ((c >> 3) & 0x1F));
    }
  }
  return f;
}

// A planar frame of one colour given as Y, U and V.
Frame PlanarFrame(int w, int h, ULONG fourcc, BYTE y, BYTE u, BYTE v) {
  Frame f;
  f.header.biSize = sizeof(f.header);
  f.header.biWidth = w;
  f.header.biHeight = h;
  f.header.biBitCount = 12;
  f.header.biCompression = fourcc;
  // Full-size luma comes first, then two chroma planes of half the width and height. A 100 x 76
  // frame takes 7600 + 1900 + 1900 bytes. Width and height should be even, since the halves round
  // down.
  f.bits.assign(static_cast<size_t>(w) * h, y);
  f.bits.insert(f.bits.end(), static_cast<size_t>(w / 2) * (h / 2), fourcc == kYV12 ? v : u);
  f.bits.insert(f.bits.end(), static_cast<size_t>(w / 2) * (h / 2), fourcc == kYV12 ? u : v);
  return f;
}

PNxRect Nx(int l, int t, int r, int b) { return PNxRect{l, t, r, b}; }

// Drops the top byte, which carries no colour, so that results compare directly with 0xRRGGBB
// values.
uint32_t Rgb(IDirectDrawSurface7* pSurface, int x, int y) { return ReadPixel32(pSurface, x, y) & 0xFFFFFF; }

// Whether any pixel of the rectangle has the colour (the notice's text).
bool AnyPixelIs(IDirectDrawSurface7* pSurface, RECT rc, uint32_t color) {
  // The right and bottom edges are exclusive, as is usual for a RECT, and the rectangle must lie
  // within the surface.
  for (int y = rc.top; y < rc.bottom; ++y)
    for (int x = rc.left; x < rc.right; ++x)
      if (Rgb(pSurface, x, y) == color) return true;
  return false;
}

// Draws one opaque colour over a rectangle of the sub-picture for every time.
class BoxSource : public ISubPictureSource {
public:
  BoxSource(RECT box, uint32_t color) : m_box(box), m_color(color) {}
  STDMETHODIMP QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
  // The count is constant because the object lives on a test's stack. No reference keeps it alive,
  // so it must be detached from the presenter before it goes out of scope.
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP Lock() override { return S_OK; }
  STDMETHODIMP Unlock() override { return S_OK; }
  // The object's own address serves as the one non-null position, and GetNext ends the list after
  // it. That single entry runs from 0 to 100000000, which is ten seconds in 100 ns units.
  STDMETHODIMP_(SubPicturePosition) GetStartPosition(REFERENCE_TIME, double) override { return this; }
  STDMETHODIMP_(SubPicturePosition) GetNext(SubPicturePosition) override { return nullptr; }
  STDMETHODIMP_(REFERENCE_TIME) GetStart(SubPicturePosition, double) override { return 0; }
  STDMETHODIMP_(REFERENCE_TIME) GetStop(SubPicturePosition, double) override { return 100000000; }
  STDMETHODIMP_(bool) IsAnimated(SubPicturePosition) override { return false; }
  // Fills the box in the surface's own pixels and reports it as the changed area. Only the right
  // and bottom edges are clipped to the surface, so a box must not start at a negative coordinate.
  // The colour is written whole, top byte included; the zero top byte the test uses is expected to
  // cover the video fully.
  STDMETHODIMP Render(SubPictureSurfaceDesc& desc, REFERENCE_TIME, double, RECT& changed) override {
    RECT box = m_box;
    box.right = std::min<LONG>(box.right, desc.w);
    box.bottom = std::min<LONG>(box.bottom, desc.h);
    for (int y = box.top; y < box.bottom; ++y)
      for (int x = box.left; x < box.right; ++x)
        reinterpret_cast<uint32_t*>(static_cast<BYTE*>(desc.bits) + y * desc.pitch)[x] = m_color;
    changed = box;
    return S_OK;
  }

private:
  RECT m_box;
  uint32_t m_color;
};

// Keeps the windows up, painted and presented for a while, so that the screen can be looked at.
void HoldForScreenshot(int ms) {
  for (DWORD end = ::GetTickCount() + ms; ::GetTickCount() < end;) {
    // Messages have to be dispatched during the wait, or the windows would not get to paint
    // themselves.
    MSG msg;
    while (::PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE)) ::DispatchMessageA(&msg);
    ::Sleep(50);
  }
}

// The pane's client area is 240 x 180; the video takes (20, 15, 220, 165) of it.
const RECT kWindow = {0, 0, 240, 180};
// The video rectangle is 200 x 150, the size of most test frames, so those are shown unscaled. It
// leaves bands of 20 pixels at the left and right and 15 at the top and bottom.
const RECT kVideo = {20, 15, 220, 165};

// Gives each test a visible pane inside a popup window, default settings and a holder for one
// presenter. Helpers build the presenter on demand, so a test can change the settings first.
class PresenterTest : public ::testing::Test {
protected:
  void SetUp() override {
    m_hTop = ::CreateWindowExA(0, "STATIC", "panel", WS_POPUP | WS_VISIBLE, 100, 80, 400, 300, NULL, NULL,
                               ::GetModuleHandleA(NULL), NULL);
    m_hPane = ::CreateWindowExA(0, "STATIC", "", WS_CHILD | WS_VISIBLE, 40, 30, 240, 180, m_hTop, NULL,
                                ::GetModuleHandleA(NULL), NULL);
    ASSERT_TRUE(m_hPane);
  }
  void TearDown() override {
    // The presenter is released while its window still exists. Destroying the popup then destroys
    // the pane, its child, as well.
    m_pAP.Release();
    ::DestroyWindow(m_hTop);
  }
  // Makes a presenter for the pane with the current settings. The result is borrowed from m_pAP
  // and must not be used after m_pAP is released or assigned again; it is null when construction
  // reported a failure.
  ProbedRM7* MakeRM7() {
    HRESULT hr = E_FAIL;
    auto* p = new ProbedRM7(m_hPane, m_settings, hr);
    m_pAP = static_cast<ISubPicAllocatorPresenter*>(p);
    EXPECT_EQ(S_OK, hr);
    return SUCCEEDED(hr) ? p : nullptr;
  }
  // A presenter told of 200x150 frames, its video placed in the pane.
  ProbedRM7* MakePlacedRM7() {
    ProbedRM7* p = MakeRM7();
    if (!p) return nullptr;
    RMABitmapInfoHeader announce = {};
    announce.biWidth = 200;
    announce.biHeight = 150;
    // The result is ignored on purpose: the call answers E_NOTIMPL even though the presenter takes
    // the frame size from it. The size is announced before the placement, so the video surface can
    // be made to fit.
    p->BeginOptimizedBlt(&announce);
    m_pAP->SetVideoPlacement(kWindow, kVideo);
    return p;
  }
  static HRESULT Present(IRMAVideoSurface* pSurface, Frame& f, PNxRect dst, PNxRect src) {
    return pSurface->Blt(f.bits.data(), &f.header, dst, src);
  }

  HWND m_hTop = NULL, m_hPane = NULL;
  // Must be set before MakeRM7, which passes it to the presenter's constructor.
  CPlayerSettings m_settings;
  CComPtr<ISubPicAllocatorPresenter> m_pAP;
};

TEST_F(PresenterTest, FactoryAnswersByClassId) {
  // Starts as a bogus non-null value, so that the null checks below prove the factory clears the
  // output on failure.
  ISubPicAllocatorPresenter* pAP = reinterpret_cast<ISubPicAllocatorPresenter*>(1);
  HRESULT hr = S_OK;
  EXPECT_EQ(E_POINTER, CreateAllocatorPresenter(CLSID_RM7Presenter, m_hPane, m_settings, &hr, nullptr));
  EXPECT_EQ(E_FAIL, CreateAllocatorPresenter(CLSID_NULL, m_hPane, m_settings, &hr, &pAP));
  EXPECT_EQ(nullptr, pAP);
  // Wine registers no default VMR allocator-presenter: the VMR-7 presenter fails cleanly.
  pAP = reinterpret_cast<ISubPicAllocatorPresenter*>(1);
  EXPECT_EQ(E_FAIL, CreateAllocatorPresenter(CLSID_VMR7Presenter, m_hPane, m_settings, &hr, &pAP));
  EXPECT_EQ(E_FAIL, hr);
  EXPECT_EQ(nullptr, pAP);

  // Each class id must yield a presenter that also answers for the surface interface its own
  // engine draws through.
  struct Case { const CLSID* clsid; const IID* face; } cases[] = {
      {&CLSID_RM7Presenter, &IID_IRMAVideoSurface}, {&CLSID_QT7Presenter, &IID_IQTVideoSurface}};
  for (const auto& c : cases) {
    CComPtr<ISubPicAllocatorPresenter> pPresenter;
    ASSERT_EQ(S_OK, CreateAllocatorPresenter(*c.clsid, m_hPane, m_settings, &hr, &pPresenter));
    CComPtr<IUnknown> pFace;
    EXPECT_EQ(S_OK, pPresenter->QueryInterface(*c.face, reinterpret_cast<void**>(&pFace)));
    CComPtr<IUnknown> pSame;
    EXPECT_EQ(S_OK, pPresenter->QueryInterface(IID_ISubPicAllocatorPresenter, reinterpret_cast<void**>(&pSame)));
    EXPECT_EQ(E_NOTIMPL, pPresenter->CreateVideoRenderer(nullptr));
    EXPECT_EQ(25.0, pPresenter->QueryFrameRate());
    // Until a format is announced the video has no size, and there is nothing to paint.
    EXPECT_EQ(0, pPresenter->QueryVideoSize(false).cx);
    EXPECT_FALSE(pPresenter->PaintFrame(true));  // no video yet
  }
}

TEST_F(PresenterTest, SettingsChooseTheTextureSizeAndTheQueue) {
  // Settings 1 to 5 name fixed sizes; 0 and the out-of-range 6 both fall back to the size passed
  // in, here 1280 x 800.
  struct TextureCase { int setting; SIZE size; } textures[] = {
      {1, {1024, 768}}, {2, {800, 600}}, {3, {640, 480}}, {4, {512, 384}}, {5, {384, 288}}, {0, {1280, 800}}, {6, {1280, 800}}};
  for (const auto& c : textures) {
    SIZE got = CDX7AllocatorPresenter::SubpicTextureSize(c.setting, SIZE{1280, 800});
    EXPECT_EQ(c.size.cx, got.cx) << c.setting;
    EXPECT_EQ(c.size.cy, got.cy) << c.setting;
  }
  // Only a positive queue size selects the render-ahead queue; 0 and -1 both give the direct one.
  // The texture's width is a power of two that holds the chosen size: 1280 needs 2048, while 512
  // and 1024 already fit.
  struct QueueCase { int queueSize, textureSetting; bool renderAhead; DWORD textureSide; } queues[] = {
      {0, 0, false, 2048}, {-1, 4, false, 512}, {3, 4, true, 512}, {1, 1, true, 1024}};
  for (const auto& c : queues) {
    m_settings.SubpicQueueSize = c.queueSize;
    m_settings.SubpicTextureSize = c.textureSetting;
    ProbedRM7* p = MakeRM7();
    ASSERT_TRUE(p);
    ASSERT_TRUE(p->m_pSubPicQueue);
    // The two casts together show that the queue is of exactly the expected kind.
    EXPECT_EQ(c.renderAhead, dynamic_cast<CRenderAheadSubPictureQueue*>(p->m_pSubPicQueue.p) != nullptr) << c.queueSize;
    EXPECT_EQ(!c.renderAhead, dynamic_cast<CDirectSubPictureQueue*>(p->m_pSubPicQueue.p) != nullptr) << c.queueSize;
    CComPtr<ISubPictureSurface> pStatic;
    ASSERT_EQ(S_OK, p->m_pAllocator->GetStatic(&pStatic));
    DDSURFACEDESC2 ddsd = {};
    // DirectDraw rejects a surface description whose dwSize is not filled in.
    ddsd.dwSize = sizeof(ddsd);
    static_cast<IDirectDrawSurface7*>(pStatic->GetObject())->GetSurfaceDesc(&ddsd);
    EXPECT_EQ(c.textureSide, ddsd.dwWidth) << c.queueSize;  // the display is 1280 x 800
    // Lets go of this presenter before the next is built for the same pane; the assignment in
    // MakeRM7 would release it only after the new one had been constructed.
    m_pAP.Release();
  }
}

TEST_F(PresenterTest, VideoSizeFollowsTheAnnouncedFormatAndTheAspectRatio) {
  ProbedRM7* p = MakeRM7();
  ASSERT_TRUE(p);
  RMABitmapInfoHeader header = {};
  header.biWidth = 640;
  // A negative height marks top-down rows; the reported video size must still be positive.
  header.biHeight = -480;
  EXPECT_EQ(E_NOTIMPL, p->BeginOptimizedBlt(&header));
  EXPECT_EQ(640, m_pAP->QueryVideoSize(true).cx);
  EXPECT_EQ(480, m_pAP->QueryVideoSize(false).cy);
  p->m_AspectRatio = SIZE{16, 9};
  // With the aspect ratio applied the height stays and the width is derived: 480 * 16 / 9 = 853.3,
  // cut to 853. Passing false still gives the native 640.
  EXPECT_EQ(853, m_pAP->QueryVideoSize(true).cx);
  EXPECT_EQ(480, m_pAP->QueryVideoSize(true).cy);
  EXPECT_EQ(640, m_pAP->QueryVideoSize(false).cx);
  RMA_COMPRESSION_TYPE type = 0;
  EXPECT_EQ(S_OK, p->GetPreferredFormat(type));
  EXPECT_EQ(kI420, type);
}

TEST_F(PresenterTest, FramesOfEveryDepthArePresentedLetterboxed) {
  struct Case {
    const char* name;
    int bpp;
    ULONG compression;
    bool bottomUp;
  } cases[] = {
      {"RGB32 bottom-up", 32, BI_RGB, true},
      {"RGB24 bottom-up", 24, BI_RGB, true},
      {"RGB16 bit fields top-down", 16, BI_BITFIELDS, false},
      {"RGB32 bit fields top-down", 32, BI_BITFIELDS, false},
  };
  // One presenter takes all the formats in turn, so changing format between frames is covered too.
  ProbedRM7* p = MakePlacedRM7();
  ASSERT_TRUE(p);
  for (const auto& c : cases) {
    // Colours that survive 5-6-5 bits unchanged.
    Frame f = RgbFrame(200, 150, c.bpp, c.compression, 0xF80000, 0x00FC00);
    ASSERT_EQ(S_OK, Present(p, f, Nx(0, 0, 200, 150), Nx(0, 0, 200, 150))) << c.name;
    // Back buffer points are pane coordinates. With the video at (20, 15), point (120, 40) is
    // frame pixel (100, 25), and (120, 140) is (100, 125), either side of the colour change at row
    // 75.
    EXPECT_EQ(0xF80000u, Rgb(p->m_pBackBuffer, 120, 40)) << c.name;   // the top half
    EXPECT_EQ(0x00FC00u, Rgb(p->m_pBackBuffer, 120, 140)) << c.name;  // the bottom half
    EXPECT_EQ(0u, Rgb(p->m_pBackBuffer, 10, 90)) << c.name;           // left band
    EXPECT_EQ(0u, Rgb(p->m_pBackBuffer, 230, 90)) << c.name;          // right band
    EXPECT_EQ(0u, Rgb(p->m_pBackBuffer, 120, 5)) << c.name;           // top band
    EXPECT_EQ(0u, Rgb(p->m_pBackBuffer, 120, 172)) << c.name;         // bottom band
  }
}

TEST_F(PresenterTest, PlanarFramesGoThroughTheYuy2SurfaceAndStretch) {
  ProbedRM7* p = MakePlacedRM7();
  ASSERT_TRUE(p);
  // Y 81, U 90, V 240 is BT.601 red.
  for (ULONG fourcc : {kI420, kYV12}) {
    // The frame is smaller than the 200 x 150 destination in both directions, so it has to be
    // enlarged.
    Frame f = PlanarFrame(100, 76, fourcc, 81, 90, 240);
    ASSERT_EQ(S_OK, Present(p, f, Nx(0, 0, 200, 150), Nx(0, 0, 100, 76)));  // smaller: stretched
    uint32_t px = Rgb(p->m_pBackBuffer, 120, 90);
    // The bounds are loose because conversion and stretching need not be exact. These values
    // convert to about (254, 0, 0); with the chroma planes swapped red would drop to about 15 and
    // blue would saturate, so reading either format in the wrong plane order fails here.
    EXPECT_GT((px >> 16) & 0xFF, 0xC0u) << std::hex << px;
    EXPECT_LT((px >> 8) & 0xFF, 0x40u) << std::hex << px;
    EXPECT_LT(px & 0xFF, 0x40u) << std::hex << px;
    EXPECT_EQ(0u, Rgb(p->m_pBackBuffer, 10, 90));
  }
  // Larger than its destination: the notice instead.
  Frame big = PlanarFrame(240, 180, kI420, 81, 90, 240);
  ASSERT_EQ(S_OK, Present(p, big, Nx(0, 0, 200, 150), Nx(0, 0, 240, 180)));
  EXPECT_TRUE(AnyPixelIs(p->m_pVideoSurface, RECT{10, 10, 200, 26}, 0x202020));
}

TEST_F(PresenterTest, UnsupportedFramesAndRectanglesDrawTheNotice) {
  ProbedRM7* p = MakePlacedRM7();
  ASSERT_TRUE(p);
  // Each case breaks one condition. RGB24 and 32-bit frames are accepted elsewhere in these tests,
  // so it is the size or the rectangle that is refused here, not the format; only the 8-bit case
  // fails for its depth.
  struct Case {
    const char* name;
    Frame frame;
    PNxRect dst, src;
  } cases[] = {
      {"RGB24 of another size", RgbFrame(100, 75, 24, BI_RGB, 0xF80000, 0xF80000), Nx(0, 0, 200, 150), Nx(0, 0, 100, 75)},
      {"8 bits", RgbFrame(200, 150, 8, BI_RGB, 0, 0), Nx(0, 0, 200, 150), Nx(0, 0, 200, 150)},
      {"source outside the frame", RgbFrame(100, 75, 32, BI_RGB, 0xF80000, 0xF80000), Nx(0, 0, 200, 150),
       Nx(0, 0, 200, 150)},
      {"destination outside the surface", RgbFrame(400, 300, 32, BI_RGB, 0xF80000, 0xF80000), Nx(0, 0, 400, 300),
       Nx(0, 0, 400, 300)},
      {"empty source", RgbFrame(200, 150, 32, BI_RGB, 0xF80000, 0xF80000), Nx(0, 0, 200, 150), Nx(5, 5, 5, 5)},
  };
  for (auto& c : cases) {
    // White wipes out the notice of the previous case, which would otherwise satisfy the check
    // below, and lets the black check show that the surface was really refilled.
    p->FillRect(p->m_pVideoSurface, nullptr, 0x00FFFFFF);
    ASSERT_EQ(S_OK, Present(p, c.frame, c.dst, c.src)) << c.name;
    EXPECT_TRUE(AnyPixelIs(p->m_pVideoSurface, RECT{10, 10, 200, 26}, 0x202020)) << c.name;
    EXPECT_EQ(0u, Rgb(p->m_pVideoSurface, 5, 140)) << c.name;  // filled black
    // The refused frame's colour must not have reached the screen either.
    EXPECT_NE(0xF80000u, Rgb(p->m_pBackBuffer, 120, 140)) << c.name;
  }
  // Missing bits are the one input here that is answered with an error instead of the notice.
  EXPECT_EQ(E_POINTER, p->Blt(nullptr, &cases[0].frame.header, cases[0].dst, cases[0].src));
}

TEST_F(PresenterTest, SubPictureIsBlendedAtItsPlaceScaledToTheWindow) {
  ProbedRM7* p = MakePlacedRM7();
  ASSERT_TRUE(p);
  // The box is in pane pixels, since the sub-picture surface has the window's size: x 60 to 180
  // and y 130 to 150. The points checked below lie inside it, above it and to its right.
  BoxSource source(RECT{60, 130, 180, 150}, 0x0000FFFF);  // an opaque cyan bar low in the window
  m_pAP->SetSubtitleSource(&source);
  // One second, well within the source's ten. Source and clock are set before the frame is
  // presented, because the blending happens then.
  m_pAP->SetSubtitleClock(10000000);
  Frame f = RgbFrame(200, 150, 32, BI_RGB, 0xF80000, 0xF80000);
  ASSERT_EQ(S_OK, Present(p, f, Nx(0, 0, 200, 150), Nx(0, 0, 200, 150)));
  EXPECT_EQ(0x00FFFFu, Rgb(p->m_pBackBuffer, 120, 140));  // the bar over the video
  EXPECT_EQ(0x00FFFFu, Rgb(p->m_pBackBuffer, 65, 135));
  EXPECT_EQ(0xF80000u, Rgb(p->m_pBackBuffer, 120, 120));  // the video above it
  EXPECT_EQ(0xF80000u, Rgb(p->m_pBackBuffer, 190, 140));  // and beside it
  if (getenv("TIDELARK_HOLD_MS")) {
    HoldForScreenshot(1000);  // the windows paint their backgrounds first
    m_pAP->PaintFrame(true);
  }
  // With the variable unset, as in a normal run, nothing waits.
  if (const char* hold = getenv("TIDELARK_HOLD_MS")) HoldForScreenshot(atoi(hold));
  // The source is a local and dies with this function, while the presenter lives on until
  // TearDown, so it has to be detached here.
  m_pAP->SetSubtitleSource(nullptr);
}

TEST_F(PresenterTest, MovingRepresentsTheLastPictureAndResizingRepaintsIt) {
  ProbedRM7* p = MakePlacedRM7();
  ASSERT_TRUE(p);
  Frame f = RgbFrame(200, 150, 32, BI_RGB, 0xF80000, 0xF80000);
  ASSERT_EQ(S_OK, Present(p, f, Nx(0, 0, 200, 150), Nx(0, 0, 200, 150)));
  // The video surface changes behind the presenter's back; a move must not blit it again.
  p->FillRect(p->m_pVideoSurface, nullptr, 0x0000FC00);
  ::MoveWindow(m_hPane, 60, 50, 240, 180, TRUE);
  // The offset matches the pane's move from (40, 30) to (60, 50). The size is still 240 x 180, so
  // the back buffer can be shown again as it is and must still be red.
  RECT moved = {20, 20, 260, 200};  // same size, other place
  m_pAP->SetVideoPlacement(moved, kVideo);
  EXPECT_EQ(0xF80000u, Rgb(p->m_pBackBuffer, 120, 90));
  // Resizing paints all anew, with the bands of the new placement.
  RECT bigger = {0, 0, 300, 200};
  RECT video = {50, 0, 250, 200};
  m_pAP->SetVideoPlacement(bigger, video);
  // Green comes from the altered video surface, which shows that the resize rebuilt the back
  // buffer from it. The points at x 25 and 275 lie in the new 50-pixel side bands.
  EXPECT_EQ(0x00FC00u, Rgb(p->m_pBackBuffer, 150, 100));
  EXPECT_EQ(0u, Rgb(p->m_pBackBuffer, 25, 100));
  EXPECT_EQ(0u, Rgb(p->m_pBackBuffer, 275, 100));
  // The sub-picture allocator follows the window's size.
  CComPtr<ISubPictureSurface> pStatic;
  ASSERT_EQ(S_OK, p->m_pAllocator->GetStatic(&pStatic));
  SubPictureSurfaceDesc desc;
  pStatic->GetDesc(desc);
  EXPECT_EQ(300, desc.w);
  EXPECT_EQ(200, desc.h);
}

TEST_F(PresenterTest, ResetDeviceMakesNewSurfacesOfTheNativeSize) {
  ProbedRM7* p = MakePlacedRM7();
  ASSERT_TRUE(p);
  // Held, so that a new surface cannot take an old one's freed address.
  CComPtr<IDirectDrawSurface7> pOldBackBuffer = p->m_pBackBuffer;
  CComPtr<IDirectDrawSurface7> pOldVideo = p->m_pVideoSurface;
  ASSERT_TRUE(p->Reset());
  EXPECT_NE(pOldBackBuffer.p, p->m_pBackBuffer.p);
  EXPECT_NE(pOldVideo.p, p->m_pVideoSurface.p);
  EXPECT_TRUE(p->m_pSubPicQueue);
  DDSURFACEDESC2 ddsd = {};
  ddsd.dwSize = sizeof(ddsd);
  ASSERT_EQ(DD_OK, p->m_pVideoSurface->GetSurfaceDesc(&ddsd));
  // The video surface keeps the announced frame size, not the pane's 240 x 180.
  EXPECT_EQ(200u, ddsd.dwWidth);
  EXPECT_EQ(150u, ddsd.dwHeight);
  EXPECT_EQ(1280, p->m_ScreenWidth);
  EXPECT_EQ(800, p->m_ScreenHeight);
  // Neither format nor placement is given again: both must survive the reset for this frame to
  // land in the right place.
  Frame f = RgbFrame(200, 150, 32, BI_RGB, 0xF80000, 0xF80000);
  ASSERT_EQ(S_OK, Present(p, f, Nx(0, 0, 200, 150), Nx(0, 0, 200, 150)));
  EXPECT_EQ(0xF80000u, Rgb(p->m_pBackBuffer, 120, 90));
}

TEST_F(PresenterTest, QuickTimeBitmapsOfTheSurfaceSizeAreCopied) {
  HRESULT hr = E_FAIL;
  auto* pProbe = new ProbedQT7(m_hPane, m_settings, hr);
  // Assigned before the result is checked, so that TearDown releases the presenter even when the
  // test stops early.
  m_pAP = static_cast<ISubPicAllocatorPresenter*>(pProbe);
  ASSERT_EQ(S_OK, hr);
  CComQIPtr<IQTVideoSurface> pQT;
  // Writing through the raw member is fine only because pQT is still empty; a held reference would
  // be overwritten without being released.
  m_pAP->QueryInterface(IID_IQTVideoSurface, reinterpret_cast<void**>(&pQT.p));
  ASSERT_TRUE(pQT);
  std::vector<uint32_t> pixels(200 * 150, 0x00F80000);
  // The fourth field is the row length in bytes, 800 for 200 pixels of 32 bits.
  BITMAP bm = {0, 200, 150, 200 * 4, 1, 32, pixels.data()};
  ASSERT_EQ(S_OK, pQT->AnnounceFormat(bm));
  EXPECT_EQ(200, m_pAP->QueryVideoSize(true).cx);
  m_pAP->SetVideoPlacement(kWindow, kVideo);
  EXPECT_EQ(S_OK, pQT->DrawFrame(bm));
  EXPECT_EQ(0xF80000u, Rgb(pProbe->m_pBackBuffer, 120, 90));
  EXPECT_EQ(0u, Rgb(pProbe->m_pBackBuffer, 10, 90));
  // A bitmap of another size is answered with the notice, and still painted.
  BITMAP small = {0, 100, 150, 100 * 4, 1, 32, pixels.data()};
  EXPECT_EQ(S_OK, pQT->DrawFrame(small));
  EXPECT_TRUE(AnyPixelIs(pProbe->m_pVideoSurface, RECT{10, 10, 200, 26}, 0x202020));
  // Black here means that none of the smaller bitmap's red was copied.
  EXPECT_EQ(0u, Rgb(pProbe->m_pVideoSurface, 100, 100));
}

}  // namespace
