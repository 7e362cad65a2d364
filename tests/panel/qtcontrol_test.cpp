#include "panel/qtcontrol.h"

#include <gtest/gtest.h>

#include <memory>

#include "standins/qtruntimestandin.h"
#include "standins/qtstandin.h"

namespace {

// The runtime stand-in lies beside this test under the runtime's name.
QTStandInMovieCalls& RuntimeCalls() {
  // GetModuleHandleA finds only a module that is already loaded, so SetUp asks for
  // CQuickTimeRuntime::Get() before it calls this.
  auto pfn = reinterpret_cast<StandInMovieCallsFunction>(
      reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleA("QTMLClient.dll"), "StandInMovieCalls")));
  // EXPECT rather than ASSERT, because ASSERT returns without a value and this function must
  // return a reference.
  EXPECT_TRUE(pfn != nullptr);
  return *pfn();
}

void SetMovieBox(short nWidth, short nHeight) {
  auto pfn = reinterpret_cast<StandInSetMovieBoxFunction>(
      reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleA("QTMLClient.dll"), "StandInSetMovieBox")));
  ASSERT_TRUE(pfn != nullptr);
  // The initialiser runs top, left, bottom, right, so the height comes before the width: 320 by
  // 240 becomes {0, 0, 240, 320}.
  const QTStandInRect box = {0, 0, nHeight, nWidth};
  pfn(&box);
}

class QTControlTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(::CoInitialize(NULL)));
    m_hParent = ::CreateWindowExA(0, "STATIC", "pane", WS_POPUP | WS_VISIBLE, 0, 0, 320, 240, NULL, NULL, NULL, NULL);
    ASSERT_TRUE(m_hParent != NULL);
    ASSERT_TRUE(CQuickTimeRuntime::Get() != NULL) << "the runtime stand-in is missing beside the test";
    // The record lives in the DLL, not in the fixture, so counts from an earlier test in the same
    // process would otherwise carry over.
    RuntimeCalls() = QTStandInMovieCalls();
    SetMovieBox(320, 240);
  }
  // The fixture's members are destroyed only after TearDown, so the control and the class
  // registration are given up here, while COM is still initialised.
  void TearDown() override {
    m_control.DestroyWindow();
    m_registration.reset();
    ::DestroyWindow(m_hParent);
    ::CoUninitialize();
  }

  void CreateWithStandIn() {
    // Registration has to come before Create, which needs the class to be found. The lambda makes
    // the object, so Last() can return it only after Create.
    m_registration = std::make_unique<CStandInRegistration>(CLSID_QTControl, [] { return new CQTStandIn; });
    ASSERT_TRUE(m_registration->Registered());
    ASSERT_TRUE(m_control.Create("QT View", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN,
                                 RECT{1, 1, 318, 238}, CWnd::FromHandle(m_hParent), 1000));
    m_pStandIn = CQTStandIn::Last();
    ASSERT_TRUE(m_pStandIn != NULL);
  }

  HWND m_hParent = NULL;
  std::unique_ptr<CStandInRegistration> m_registration;
  CQTControl m_control;
  CQTStandIn* m_pStandIn = NULL;
};

TEST_F(QTControlTest, WithoutTheControlCreationFailsAndLeavesNoWindow) {
  EXPECT_FALSE(m_control.Create("QT View", WS_CHILD | WS_VISIBLE, RECT{1, 1, 318, 238}, CWnd::FromHandle(m_hParent),
                                1000));
  EXPECT_EQ(static_cast<HWND>(NULL), m_control.m_hWnd);
  EXPECT_EQ(static_cast<HWND>(NULL), ::GetWindow(m_hParent, GW_CHILD));
}

TEST_F(QTControlTest, CreatedInThePaneWithItsIdAndDestroyedWithIt) {
  CreateWithStandIn();
  EXPECT_EQ(m_pStandIn->m_hWnd, m_control.m_hWnd);
  EXPECT_EQ(m_hParent, ::GetParent(m_control));
  EXPECT_EQ(1000, m_control.GetDlgCtrlID());
  EXPECT_TRUE(m_control.IsWindowVisible());
  RECT rc;
  // The rectangle is in screen coordinates. Mapping it as two points turns both corners into the
  // parent's client coordinates, comparable with those passed to Create.
  m_control.GetWindowRect(&rc);
  ::MapWindowPoints(NULL, m_hParent, reinterpret_cast<LPPOINT>(&rc), 2);
  EXPECT_EQ(1, rc.left);
  EXPECT_EQ(238, rc.bottom);
  m_control.DestroyWindow();
  EXPECT_EQ(static_cast<HWND>(NULL), m_control.m_hWnd);
  EXPECT_EQ(static_cast<HWND>(NULL), ::GetWindow(m_hParent, GW_CHILD));
}

TEST_F(QTControlTest, OpenReadsTheMovieBoxAndPlayPauseStopDriveTheMovie) {
  CreateWithStandIn();
  ASSERT_TRUE(m_control.OpenUrl("http://example.com/clip.mov"));
  EXPECT_EQ("http://example.com/clip.mov", m_pStandIn->m_strUrl);
  EXPECT_EQ(1, m_pStandIn->CountCalls(CQTStandIn::kAfterOpen, DISPATCH_PROPERTYPUT));
  EXPECT_EQ(1, m_pStandIn->CountCalls(CQTStandIn::kBorderStyle, DISPATCH_PROPERTYPUT));
  // Checked before GetMovieBox is called, so the single read belongs to the opening.
  EXPECT_EQ(1, RuntimeCalls().nGetBox);
  EXPECT_EQ(320, m_control.GetMovieBox().right);
  EXPECT_EQ(240, m_control.GetMovieBox().bottom);
  EXPECT_EQ(CQTControl::kStopped, m_control.GetMovieState());

  // The counts are running totals since the opening, not per step: resuming from pause makes the
  // second start, and StopMovie adds the second stop and the only rewind.
  const struct {
    void (CQTControl::*step)();
    int nState, nStart, nStop, nGoToBeginning;
  } kSteps[] = {
      {&CQTControl::Play, CQTControl::kPlaying, 1, 0, 0},
      {&CQTControl::TogglePause, CQTControl::kPaused, 1, 1, 0},
      {&CQTControl::TogglePause, CQTControl::kPlaying, 2, 1, 0},
      {&CQTControl::StopMovie, CQTControl::kStopped, 2, 2, 1},
      {&CQTControl::TogglePause, CQTControl::kStopped, 2, 2, 1},  // stopped: nothing to toggle
  };
  for (const auto& step : kSteps) {
    (m_control.*step.step)();
    EXPECT_EQ(step.nState, m_control.GetMovieState());
    EXPECT_EQ(step.nStart, RuntimeCalls().nStart);
    EXPECT_EQ(step.nStop, RuntimeCalls().nStop);
    EXPECT_EQ(step.nGoToBeginning, RuntimeCalls().nGoToBeginning);
  }
  EXPECT_EQ(reinterpret_cast<void*>(1), RuntimeCalls().lastMovie);
}

TEST_F(QTControlTest, OpenFileAndARefusedOpen) {
  CreateWithStandIn();
  ASSERT_TRUE(m_control.OpenFile("C:\\media\\clip.mov"));
  EXPECT_EQ("C:\\media\\clip.mov", m_pStandIn->m_strFileName);
  m_pStandIn->m_bRefuseOpen = true;
  EXPECT_FALSE(m_control.OpenFile("C:\\media\\other.mov"));
}

TEST_F(QTControlTest, SetBoundsScalesByTheLongerSideAndMovesTheWindow) {
  CreateWithStandIn();
  // Set before OpenUrl, since the box is read during opening.
  SetMovieBox(160, 120);
  ASSERT_TRUE(m_control.OpenUrl("http://example.com/clip.mov"));
  // The width is the longer side, so both axes get 316 / 160 = 1.975, not the height's 236 / 120.
  // The last two arguments are a size: the right edge is 2 + 316 = 318.
  m_control.SetBounds(2, 2, 316, 236);
  EXPECT_FLOAT_EQ(316.0f / 160, m_pStandIn->m_fHorizontalScale);
  EXPECT_FLOAT_EQ(316.0f / 160, m_pStandIn->m_fVerticalScale);
  RECT rc;
  m_control.GetWindowRect(&rc);
  ::MapWindowPoints(NULL, m_hParent, reinterpret_cast<LPPOINT>(&rc), 2);
  EXPECT_EQ(2, rc.left);
  EXPECT_EQ(2, rc.top);
  EXPECT_EQ(318, rc.right);
  EXPECT_EQ(238, rc.bottom);
  // Now the height is longer, giving 200 / 120 instead of 100 / 160.
  m_control.SetBounds(0, 0, 100, 200);
  EXPECT_FLOAT_EQ(200.0f / 120, m_pStandIn->m_fVerticalScale);

  // Without a movie the window still moves, unscaled.
  m_control.CloseMovie();
  EXPECT_EQ(1, m_pStandIn->CountCalls(CQTStandIn::kCloseMovie, DISPATCH_METHOD));
  // The earlier SetBounds calls set the scale, so they are cleared for the zero count to cover
  // only the next call.
  m_pStandIn->ClearCalls();
  m_control.SetBounds(4, 4, 50, 40);
  EXPECT_EQ(0, m_pStandIn->CountCalls(CQTStandIn::kHorizontalScale));
}

TEST_F(QTControlTest, ResetViewAndRightClickGoToTheControlAndThePane) {
  CreateWithStandIn();
  m_control.ResetView();
  EXPECT_EQ(1, m_pStandIn->CountCalls(CQTStandIn::kResetView, DISPATCH_METHOD));
  MSG msg;
  // Empties the queue of older right-clicks, so the message found below can only come from this
  // one.
  while (::PeekMessageA(&msg, m_hParent, WM_RBUTTONUP, WM_RBUTTONUP, PM_REMOVE)) {
  }
  m_control.SendMessage(WM_RBUTTONUP, MK_RBUTTON, MAKELPARAM(10, 10));
  ASSERT_TRUE(::PeekMessageA(&msg, m_hParent, WM_RBUTTONUP, WM_RBUTTONUP, PM_REMOVE));
  // The pane's message carries neither the button flag nor the point (10, 10) that the control was
  // sent.
  EXPECT_EQ(0u, msg.wParam);
  EXPECT_EQ(0, msg.lParam);
}

}  // namespace
