// The colour picker on real windows: a picker button in a small window that records the
// picker's notifications; the popup is driven with the keys and mouse messages it gets from the
// system. The open popup is saved as colourpopup_test.bmp beside the test.
#include <gtest/gtest.h>

#include <vector>

#include "classlib/app.h"
#include "panel/dialogs/colourpickerxp.h"
#include "panel/ledstatic.h"
#include "tests/panel/bitmap_file.h"
#include "tests/panel/window_capture.h"

namespace {

// Given to the button as its child id; it comes back as lParam in the notifications.
const UINT kPickerId = 1011;
const COLORREF kRed = 0x0000FF;
const COLORREF kBlue = 0xFF0000;
const COLORREF kOffTable = 0x123456;

struct Note {
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};

// The picker's parent: keeps every notification it gets, in order.
class CNotifySink : public CWnd {
public:
  BOOL Create() {
    LPCSTR lpszClass = AfxRegisterWndClass(0, ::LoadCursorA(NULL, IDC_ARROW),
                                           reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1)));
    return CreateEx(0, lpszClass, "picker test", WS_POPUP | WS_VISIBLE | WS_BORDER, 100, 100, 220, 90, NULL, NULL);
  }
  // One range test catches the picker's messages, which relies on their numbers lying between
  // WM_COLOURPICK_CHANGE and WM_COLOURPICK_ENDCANCEL. Recording does not swallow them: they still
  // go on to the base class.
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message >= WM_COLOURPICK_CHANGE && message <= WM_COLOURPICK_ENDCANCEL)
      notes.push_back({message, wParam, lParam});
    return CWnd::WindowProc(message, wParam, lParam);
  }
  std::vector<UINT> Messages() const {
    std::vector<UINT> messages;
    for (const Note& note : notes)
      messages.push_back(note.message);
    return messages;
  }

  std::vector<Note> notes;
};

class ColourPickerWindow : public ::testing::Test {
protected:
  void SetUp() override {
    // The pointer away from every window here, so that it selects nothing by itself.
    ::SetCursorPos(::GetSystemMetrics(SM_CXSCREEN) - 1, ::GetSystemMetrics(SM_CYSCREEN) - 1);
    ASSERT_TRUE(m_sink.Create());
    // A plain system button is made first and then subclassed, so from there on its messages pass
    // through the picker object. The id goes in the menu argument, as is usual for child windows.
    HWND hButton = ::CreateWindowExA(0, "BUTTON", "", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 10, 10, 90,
                                     24, m_sink, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(kPickerId)),
                                     ::GetModuleHandleA(NULL), NULL);
    ASSERT_NE(nullptr, hButton);
    ASSERT_TRUE(m_picker.SubclassWindow(hButton));
    m_sink.SetForegroundWindow();
    m_picker.SetFocus();
    PumpMessages(5);
  }
  // A failed assertion can leave the popup open, so it is destroyed first, while the picker still
  // exists. Destroying the sink takes the child button with it.
  void TearDown() override {
    if (HWND hPopup = Popup())
      ::DestroyWindow(hPopup);
    m_sink.DestroyWindow();
  }

  // Clicks the picker and answers the popup it opened.
  CColourPopupXP* Open() {
    // Sent, not posted: the click has been handled when the call returns, so the popup must
    // already hold the capture when PopupObject looks for it.
    m_picker.SendMessage(BM_CLICK);
    return PopupObject();
  }
  // The open popup is recognised by its holding the mouse capture. A pressed button takes the
  // capture as well, so the picker's own handle is ruled out. Once the popup has closed this gives
  // NULL, which is why tests keep the handle they want to check afterwards.
  HWND Popup() const {
    HWND hCapture = ::GetCapture();
    return hCapture != NULL && hCapture != m_picker.GetSafeHwnd() ? hCapture : NULL;
  }
  CColourPopupXP* PopupObject() const {
    // The cast is unchecked: whatever window holds the capture is taken for the popup. With no
    // popup the handle is NULL, so tests assert the result before using it.
    return static_cast<CColourPopupXP*>(CWnd::FromHandlePermanent(Popup()));
  }
  void Key(HWND hWnd, UINT nKey) {
    ::PostMessageA(hWnd, WM_KEYDOWN, nKey, 1);
    PumpMessages(3);
  }
  // The point is in client coordinates of the window. Each half is packed into 16 bits, so the -20
  // used for a release outside survives as a signed word.
  void Mouse(HWND hWnd, UINT message, CPoint point) {
    ::PostMessageA(hWnd, message, 0, MAKELPARAM(point.x, point.y));
    PumpMessages(3);
  }

  CNotifySink m_sink;
  CColourPickerXP m_picker;
};

TEST_F(ColourPickerWindow, ClickOpensThePopupBelowTheButtonAndTellsTheParent) {
  m_picker.SetColour(kRed);
  ASSERT_NE(nullptr, Open());
  EXPECT_TRUE(m_picker.IsPopupOpen());
  HWND hPopup = Popup();
  EXPECT_TRUE(::IsWindowVisible(hPopup));
  // Masking both bits proves the popup is a top-level window: a child would be clipped to the
  // small parent.
  EXPECT_EQ(static_cast<DWORD>(WS_POPUP), ::GetWindowLongA(hPopup, GWL_STYLE) & (WS_POPUP | WS_CHILD));
  RECT rcButton, rcPopup;
  m_picker.GetWindowRect(&rcButton);
  ::GetWindowRect(hPopup, &rcPopup);
  EXPECT_EQ(rcButton.left, rcPopup.left);
  EXPECT_EQ(rcButton.bottom, rcPopup.top);
  ASSERT_EQ(1u, m_sink.notes.size());
  EXPECT_EQ(static_cast<UINT>(WM_COLOURPICK_DROPDOWN), m_sink.notes[0].message);
  EXPECT_EQ(kRed, m_sink.notes[0].wParam);
  EXPECT_EQ(static_cast<LPARAM>(kPickerId), m_sink.notes[0].lParam);
}

TEST_F(ColourPickerWindow, EscapeCancelsWithTheColourUnchanged) {
  m_picker.SetColour(kRed);
  ASSERT_NE(nullptr, Open());
  HWND hPopup = Popup();
  Key(hPopup, VK_DOWN);  // a selection on the way changes nothing either
  Key(hPopup, VK_ESCAPE);
  EXPECT_FALSE(::IsWindow(hPopup));
  EXPECT_FALSE(m_picker.IsPopupOpen());
  EXPECT_EQ(kRed, m_picker.GetColour(false));
  // The Down key moves the selection from Red's cell 16 to 24 and is reported at once, though the
  // picker keeps its colour. Closing is reported before the outcome, and the cancel carries the
  // old colour.
  const std::vector<UINT> expected = {WM_COLOURPICK_DROPDOWN, WM_COLOURPICK_CHANGE, WM_COLOURPICK_CLOSEUP,
                                      WM_COLOURPICK_ENDCANCEL};
  EXPECT_EQ(expected, m_sink.Messages());
  EXPECT_EQ(kRed, m_sink.notes.back().wParam);
}

TEST_F(ColourPickerWindow, PickingACellChangesTheColour) {
  m_picker.SetColour(kRed);
  CColourPopupXP* pPopup = Open();
  ASSERT_NE(nullptr, pPopup);
  HWND hPopup = Popup();
  const CPoint ptBlue = pPopup->GetBoxRect(13).CenterPoint();
  Mouse(hPopup, WM_MOUSEMOVE, ptBlue);
  EXPECT_EQ(kRed, m_picker.GetColour(false)) << "taken before the end without track selection";
  Mouse(hPopup, WM_LBUTTONUP, ptBlue);
  EXPECT_FALSE(::IsWindow(hPopup));
  EXPECT_EQ(kBlue, m_picker.GetColour(false));
  // The first change reports the hover, the last one, after the OK, that the picker has taken a
  // new colour. The opening message carries the old red, the others the new blue.
  const std::vector<UINT> expected = {WM_COLOURPICK_DROPDOWN, WM_COLOURPICK_CHANGE, WM_COLOURPICK_CLOSEUP,
                                      WM_COLOURPICK_ENDOK, WM_COLOURPICK_CHANGE};
  EXPECT_EQ(expected, m_sink.Messages());
  for (const Note& note : m_sink.notes) {
    EXPECT_EQ(static_cast<LPARAM>(kPickerId), note.lParam);
    if (note.message != WM_COLOURPICK_DROPDOWN) {
      EXPECT_EQ(kBlue, note.wParam);
    }
  }
}

TEST_F(ColourPickerWindow, PickingTheCurrentColourAgainSendsNoFinalChange) {
  m_picker.SetColour(kBlue);
  CColourPopupXP* pPopup = Open();
  ASSERT_NE(nullptr, pPopup);
  // The selection was not moved, so Enter confirms the box the popup opened on, and neither the
  // change for a selection nor the one for a new colour is sent.
  Key(Popup(), VK_RETURN);
  EXPECT_EQ(kBlue, m_picker.GetColour(false));
  const std::vector<UINT> expected = {WM_COLOURPICK_DROPDOWN, WM_COLOURPICK_CLOSEUP, WM_COLOURPICK_ENDOK};
  EXPECT_EQ(expected, m_sink.Messages());
}

TEST_F(ColourPickerWindow, ReleasingOutsideThePopupCancels) {
  m_picker.SetColour(kRed);
  CColourPopupXP* pPopup = Open();
  ASSERT_NE(nullptr, pPopup);
  HWND hPopup = Popup();
  Mouse(hPopup, WM_MOUSEMOVE, pPopup->GetBoxRect(13).CenterPoint());
  // Negative coordinates lie above and left of the popup's client area. Cell 13 was selected just
  // before, and a release out here must not take it.
  Mouse(hPopup, WM_LBUTTONUP, CPoint(-20, -20));
  EXPECT_FALSE(::IsWindow(hPopup));
  EXPECT_EQ(kRed, m_picker.GetColour(false));
  EXPECT_EQ(static_cast<UINT>(WM_COLOURPICK_ENDCANCEL), m_sink.notes.back().message);
}

TEST_F(ColourPickerWindow, InitialSelectionIsTheCurrentColoursBox) {
  struct {
    COLORREF colour;
    int box;
  } cases[] = {
      {kRed, 16},
      {0x000000, 0},
      {0xFFFFFF, 39},
      {COLOUR_AUTOMATIC, CColourPopupXP::kDefaultBox},
      {kOffTable, CColourPopupXP::kCustomBox},
  };
  // A table colour opens on its own cell. The automatic value opens on the default box and an
  // unlisted colour on the custom one. Selected and chosen box start out equal.
  for (const auto& c : cases) {
    m_picker.SetColour(c.colour);
    CColourPopupXP* pPopup = Open();
    ASSERT_NE(nullptr, pPopup);
    EXPECT_EQ(c.box, pPopup->GetSelectedBox()) << std::hex << c.colour;
    EXPECT_EQ(c.box, pPopup->GetChosenBox()) << std::hex << c.colour;
    Key(Popup(), VK_ESCAPE);
    ASSERT_EQ(nullptr, Popup());
  }
}

TEST_F(ColourPickerWindow, ArrowKeysWalkTheGridRowByRowAndWrapToTheTextBoxes) {
  const int kDefault = CColourPopupXP::kDefaultBox, kCustom = CColourPopupXP::kCustomBox;
  struct {
    COLORREF start;
    std::vector<UINT> keys;
    int box;
  } cases[] = {
      {COLOUR_AUTOMATIC, {VK_DOWN}, 0},
      {COLOUR_AUTOMATIC, {VK_RIGHT}, 0},
      {COLOUR_AUTOMATIC, {VK_UP}, kCustom},
      {COLOUR_AUTOMATIC, {VK_LEFT}, kCustom},
      {0x000000, {VK_UP}, kDefault},
      {0x000000, {VK_LEFT}, kDefault},
      {0x000000, {VK_RIGHT, VK_RIGHT}, 2},
      {0x000000, {VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN}, 32},
      {0x000000, {VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN}, kCustom},
      {0x808080, {VK_DOWN}, 31},  // "Grey - 50", cell 23
      {0x808080, {VK_UP}, 15},
      {0xFFFFFF, {VK_RIGHT}, kCustom},
      {0xFFFFFF, {VK_DOWN}, kCustom},
      {kOffTable, {VK_DOWN}, kDefault},
      {kOffTable, {VK_RIGHT}, kDefault},
      {kOffTable, {VK_UP}, 39},
      {kOffTable, {VK_LEFT}, 39},
  };
  // The grid has eight columns and five rows: from cell 23, Down gives 31 and Up gives 15. With
  // the text boxes the order is a ring: default, cells 0 to 39, custom, and back to default. Four
  // Downs from cell 0 reach 32, in the last row, and the fifth leaves the grid.
  for (const auto& c : cases) {
    m_picker.SetColour(c.start);
    CColourPopupXP* pPopup = Open();
    ASSERT_NE(nullptr, pPopup);
    for (UINT nKey : c.keys)
      Key(Popup(), nKey);
    EXPECT_EQ(c.box, pPopup->GetSelectedBox()) << std::hex << c.start << " after " << c.keys.size() << " keys";
    Key(Popup(), VK_ESCAPE);
    ASSERT_EQ(nullptr, Popup());
  }
}

TEST_F(ColourPickerWindow, EnterOnTheDefaultBoxChoosesAutomatic) {
  m_picker.SetColour(kRed);
  ASSERT_NE(nullptr, Open());
  // Three steps: 16 to 8, 8 to 0, then out of the grid to the default box.
  for (int i = 0; i < 3; ++i)  // from Red, in the grid's third row
    Key(Popup(), VK_UP);
  Key(Popup(), VK_RETURN);
  EXPECT_EQ(COLOUR_AUTOMATIC, m_picker.GetColour(false));
  EXPECT_EQ(::GetSysColor(COLOR_APPWORKSPACE), m_picker.GetColour(true));
}

TEST_F(ColourPickerWindow, TrackSelectionTakesEachSelectionAndEscapeRestores) {
  m_picker.SetTrackSelection(TRUE);
  m_picker.SetColour(kRed);
  CColourPopupXP* pPopup = Open();
  ASSERT_NE(nullptr, pPopup);
  HWND hPopup = Popup();
  Mouse(hPopup, WM_MOUSEMOVE, pPopup->GetBoxRect(13).CenterPoint());
  EXPECT_EQ(kBlue, m_picker.GetColour(false));
  // With tracking on, the hover alone has already changed the picker's colour, so Escape has to
  // bring back the one held at opening, not just leave it.
  Key(hPopup, VK_ESCAPE);
  EXPECT_EQ(kRed, m_picker.GetColour(false));
}

TEST_F(ColourPickerWindow, DownAndF4OnTheButtonOpenTheUpKeyDoesNot) {
  m_picker.SendMessage(WM_KEYDOWN, VK_UP, 1);
  EXPECT_EQ(nullptr, Popup());
  EXPECT_FALSE(m_picker.IsPopupOpen());
  for (UINT nKey : {VK_DOWN, VK_F4}) {
    m_picker.SendMessage(WM_KEYDOWN, nKey, 1);
    ASSERT_NE(nullptr, Popup()) << nKey;
    Key(Popup(), VK_ESCAPE);
  }
  EXPECT_EQ(nullptr, Popup());
}

TEST_F(ColourPickerWindow, PopupDrawsEachCellInItsColour) {
  m_picker.SetColour(kRed);
  CColourPopupXP* pPopup = Open();
  ASSERT_NE(nullptr, pPopup);
  HWND hPopup = Popup();
  // The hover selects cell 13 while Red's cell 16 is the chosen one, so the loop also proves that
  // these two states leave the centre of a cell in its colour.
  Mouse(hPopup, WM_MOUSEMOVE, pPopup->GetBoxRect(13).CenterPoint());
  CPicture shot;
  ASSERT_TRUE(Capture(hPopup, shot));
  SaveBmp(shot, "colourpopup_test.bmp");
  for (int i = 0; i < CColourPopupXP::GetTableCount(); ++i) {
    const CPoint pt = pPopup->GetBoxRect(i).CenterPoint();
    const COLORREF expected = CColourPopupXP::GetTableEntry(i).crColour;
    EXPECT_EQ(ColorToPixel(expected), *shot.GetPixelPtr(pt.x, pt.y) & 0xFFFFFF) << i;
  }
  Key(hPopup, VK_ESCAPE);

  CPicture face;
  ASSERT_TRUE(Capture(m_picker, face));
  SaveBmp(face, "colourpicker_test.bmp");
  EXPECT_EQ(ColorToPixel(kRed), *face.GetPixelPtr(face.GetWidth() / 3, face.GetHeight() / 2) & 0xFFFFFF);
}

}  // namespace
