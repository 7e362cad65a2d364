// Dialogs from the resources on real windows: the panel's template with its controls and
// Japanese texts, and a test dialog whose read-only field is a CReadonlyEdit (its picture is
// saved as dialog_test.bmp beside the test).
#include <gtest/gtest.h>

#include <string>

#include "classlib/dialog.h"
#include "panel/picture.h"
#include "panel/drawing/readonlyedit.h"
#include "resources/resource.h"
#include "tests/panel/bitmap_file.h"
#include "tests/panel/test_resources.h"
#include "tests/panel/window_capture.h"
#include "tests/support/windowtext.h"

namespace {

// Creates dialogs from their resource templates and checks the live windows that result. The
// panel's template is read back through window calls: styles, font, control classes and texts. The
// TestDialog fixture builds a fresh dialog for each test, and its tests capture that dialog into a
// picture whose pixels they read through At. Both routes need Create to have succeeded first,
// hence the fatal assertions ahead of the checks.
std::string ClassName(HWND hWnd) {
  char name[64] = "";
  ::GetClassNameA(hWnd, name, sizeof(name));
  return name;
}

TEST(PanelDialog, TemplateHasItsStylesFontAndControls) {
  CDialog dialog;
  ASSERT_TRUE(dialog.Create(IDD_PANELDLG, NULL));
  DWORD style = dialog.GetStyle(), exStyle = dialog.GetExStyle();
  // Both sides are limited to these four bits, so further styles on the window do not fail the
  // test.
  EXPECT_EQ(static_cast<DWORD>(WS_POPUP | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN),
            style & (WS_POPUP | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN));
  // WS_CAPTION is two bits, WS_BORDER and WS_DLGFRAME; zero means the window has neither.
  EXPECT_EQ(0u, style & WS_CAPTION);
  EXPECT_TRUE(exStyle & WS_EX_TOOLWINDOW);
  EXPECT_TRUE(exStyle & WS_EX_APPWINDOW);

  LOGFONT lf;
  HFONT hFont = reinterpret_cast<HFONT>(dialog.SendMessage(WM_GETFONT));
  // WM_GETFONT gives NULL for a control using the system font, which would leave no face name to
  // compare.
  ASSERT_NE(nullptr, hFont);
  ASSERT_TRUE(::GetObjectA(hFont, sizeof(lf), &lf));
  EXPECT_STREQ("MS UI Gothic", lf.lfFaceName);

  struct Control {
    int id;
    const char* className;
    const char* text;
  } controls[] = {
      {IDC_VIEW, "Static", ""},
      {IDC_STOP, "Button", "Stop"},
      {IDC_NEXT, "Button", "Next"},
      {IDC_CLOSE, "Button", "Close"},
      {IDC_SETTINGS, "Button", "\x90\xdd\x92\xe8"},                   // 設定
      {IDC_REGISTER, "Button", "\x93\x6f\x98\x5e/\x8d\xed\x8f\x9c"},  // 登録/削除
      {IDC_NORMAL, "Button", "\x92\xca\x8f\xed"},                     // 通常
      {IDC_ENLARGE, "Button", "\x8a\x67\x91\xe5"},                    // 拡大
      {IDC_LED, "Static", "LED View"},
  };
  for (const Control& c : controls) {
    HWND hControl = ::GetDlgItem(dialog, c.id);
    ASSERT_NE(nullptr, hControl) << c.id;
    EXPECT_STREQ(c.className, ClassName(hControl).c_str()) << c.id;
    EXPECT_EQ(c.text, WindowText(hControl)) << c.id;
    LONG controlStyle = ::GetWindowLongA(hControl, GWL_STYLE);
    // The button type is a number within BS_TYPEMASK, not a flag of its own: BS_OWNERDRAW is 0x0B,
    // so testing it with & alone would also accept BS_DEFPUSHBUTTON, which is 1.
    if (std::string(c.className) == "Button")
      EXPECT_EQ(BS_OWNERDRAW, controlStyle & BS_TYPEMASK) << c.id;
    else
      EXPECT_TRUE(controlStyle & SS_NOTIFY) << c.id << ": mouse input must reach the static";
  }
  dialog.DestroyWindow();
}

class CTestDialog : public CDialog {
public:
  CTestDialog() : CDialog(IDD_TEST_DIALOG) {}
  CReadonlyEdit readonlyEdit;

protected:
  // Ties the member to the template's edit control. The tests never start a data exchange
  // themselves, so this has to run within Create.
  void DoDataExchange(CDataExchange* pDX) override { DDX_Control(pDX, IDC_TEST_READONLY, readonlyEdit); }
};

class TestDialog : public ::testing::Test {
protected:
  // Both edits get the same text, so a difference in their pixels comes from the control and not
  // from its content; only the first is bound to a CReadonlyEdit.
  void SetUp() override {
    ASSERT_TRUE(dialog.Create(IDD_TEST_DIALOG, NULL));
    ::SetWindowPos(dialog, HWND_TOPMOST, 40, 40, 0, 0, SWP_NOSIZE);
    // 読み取り専用の欄
    ::SetDlgItemTextA(dialog, IDC_TEST_READONLY, "\x93\xc7\x82\xdd\x8e\xe6\x82\xe8\x90\xea\x97\x70\x82\xcc\x97\x93");
    ::SetDlgItemTextA(dialog, IDC_TEST_GREY, "\x93\xc7\x82\xdd\x8e\xe6\x82\xe8\x90\xea\x97\x70\x82\xcc\x97\x93");
  }
  void TearDown() override { dialog.DestroyWindow(); }

  // The colour at a point of a control, in the picture of the whole dialog.
  PIXEL At(const CPicture& shot, int id, int x, int y) {
    RECT rcDialog, rcControl;
    ::GetWindowRect(dialog, &rcDialog);
    ::GetWindowRect(::GetDlgItem(dialog, id), &rcControl);
    // Subtracting the two screen positions gives a place in the picture, wherever the dialog
    // stands. A negative x counts from the control's right edge: -6 in a control 100 wide is
    // column 94. y counts from the top only.
    int px = rcControl.left - rcDialog.left + (x >= 0 ? x : rcControl.right - rcControl.left + x);
    // The high byte is masked off because it carries no colour; white compares as 0x00FFFFFF.
    return *shot.GetPixelPtr(px, rcControl.top - rcDialog.top + y) & 0x00FFFFFF;
  }

  CTestDialog dialog;
};

TEST_F(TestDialog, ShowsItsJapaneseTexts) {
  struct Control {
    int id;
    const char* text;
  } controls[] = {
      {IDC_TEST_LABEL, "\x83\x54\x83\x43\x83\x67\x96\xbc\x81\x46"},  // サイト名：
      // ﾊﾝｶｸｶﾀｶﾅと「全角の記号」、漢字：登録／削除
      {IDC_TEST_KATAKANA,
       "\xca\xdd\xb6\xb8\xb6\xc0\xb6\xc5\x82\xc6\x81\x75\x91\x53\x8a\x70\x82\xcc\x8b\x4c\x8d\x86"
       "\x81\x76\x81\x41\x8a\xbf\x8e\x9a\x81\x46\x93\x6f\x98\x5e\x81\x5e\x8d\xed\x8f\x9c"},
      {IDC_TEST_CHECK, "\x8f\xed\x82\xc9\x8e\xe8\x91\x4f\x82\xc9\x95\x5c\x8e\xa6"},  // 常に手前に表示
      {IDC_TEST_BUTTON, "\x93\x6f\x98\x5e/\x8d\xed\x8f\x9c"},                        // 登録/削除
  };
  for (const Control& c : controls)
    EXPECT_EQ(c.text, WindowText(::GetDlgItem(dialog, c.id))) << c.id;

  CPicture shot;
  ASSERT_TRUE(Capture(dialog, shot));
  // Saved before the pixels are judged, so the picture is there to look at when the count below
  // fails.
  SaveBmp(shot, "dialog_test.bmp");
  // Counts points whose blue byte is below 0x60 among the label's first 40 by 12 pixels, 480 in
  // all. A blank label on a light background would give 0.
  int dark = 0;  // the label's glyphs reached the screen
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 40; ++x)
      dark += (At(shot, IDC_TEST_LABEL, x, y) & 0xFF) < 0x60;
  EXPECT_GT(dark, 20);
}

TEST_F(TestDialog, ReadonlyEditStaysWhiteWithSystemTextColours) {
  // FromHandlePermanent makes no temporary wrapper, so getting this very address proves the member
  // is attached; without that, the colours below would say nothing about CReadonlyEdit.
  ASSERT_EQ(&dialog.readonlyEdit, CWnd::FromHandlePermanent(::GetDlgItem(dialog, IDC_TEST_READONLY)));
  CPicture shot;
  ASSERT_TRUE(Capture(dialog, shot));
  // The empty part at the right end of each field.
  EXPECT_EQ(0x00FFFFFFu, At(shot, IDC_TEST_READONLY, -6, 8));
  // The unbound edit is the counter-check: it shows that white is not simply what every read-only
  // field gives here.
  EXPECT_NE(0x00FFFFFFu, At(shot, IDC_TEST_GREY, -6, 8)) << "a plain read-only edit is grey";
  // White alone would also fit a field that drew no text, so dark glyph points are counted too,
  // over 98 by 16 pixels starting two pixels inside the field's edge.
  int dark = 0;
  for (int y = 2; y < 18; ++y)
    for (int x = 2; x < 100; ++x)
      dark += (At(shot, IDC_TEST_READONLY, x, y) & 0xFF) < 0x60;
  EXPECT_GT(dark, 20);
}

}  // namespace
