// The settings sheet on real windows, run modally as the panel runs it: a script inside its loop
// types into the fields, presses the spins' arrow keys, ticks the boxes, picks colours in the
// popup and ends the sheet with OK or Cancel. Both pages are saved as settingsheet_update_test.bmp
// and settingsheet_color_test.bmp beside the test.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include <windows.h>
#include <dlgs.h>

#include "panel/dialogs/settingsheet.h"
#include "panel/ledstatic.h"
#include "resources/resource.h"
#include "tests/panel/bitmap_file.h"
#include "tests/panel/window_capture.h"
#include "tests/support/tempfolder.h"
#include "tests/support/windowtext.h"

namespace {

// Drives a CSettingSheet through its window handles and checks both what its controls show and
// what lands in the COptionItem attached to it. Each test attaches its options and then calls
// SheetRun, which starts a timer and enters the modal loop; the timer runs the test's script on
// the same thread, inside that loop. Scripts act through the free helpers, which send or post
// window messages and pump until these are handled. Checks inside a script see which changes are
// taken at once, while checks after the run see what OK or Cancel left in the options.
const char kCaption[] = "\x90\xdd\x92\xe8";  // 設定
// A COLORREF is laid out as 0x00BBGGRR, so blue sits in the high colour byte and red in the low
// one.
const COLORREF kBlue = 0xFF0000;
const COLORREF kRed = 0x0000FF;

// Every field Cancel must put back, as one comparable line.
std::string Describe(const COptionItem& o) {
  // The Cancel test compares this line from before and after the run, so a field left out here
  // would go unchecked.
  return std::to_string(o.Interval) + " " + std::to_string(o.BootUpCheck) + " " + std::to_string(o.UseSound) + " " +
         o.SoundFile.GetString() + " " + std::to_string(o.TopMost) + " " + std::to_string(o.Startup) + " " +
         std::to_string(o.BodyColor) + " " + std::to_string(o.BackColor) + " " + std::to_string(o.TitleColor) + " " +
         std::to_string(o.DescriptionColor) + " " + std::to_string(o.GetFeedNum) + " " + std::to_string(o.FadeOut);
}

// Runs the sheet modally with the script inside its loop; a script that did not end the sheet
// has it cancelled.
class SheetRun {
public:
  // DoModal blocks until the sheet ends, so the timer has to be started first. It belongs to no
  // window, and its message is dispatched by the sheet's own loop. The sheet and the script go
  // into statics because a timer callback has no parameter to carry them.
  INT_PTR Run(CSettingSheet& sheet, std::function<void(HWND hSheet)> script) {
    s_pSheet = &sheet;
    s_script = std::move(script);
    ::SetTimer(NULL, 0, 100, &SheetRun::OnTimer);
    return sheet.DoModal();
  }

private:
  // The timer is killed before anything else: the script pumps messages, and a timer still running
  // could start it a second time from within itself.
  static void CALLBACK OnTimer(HWND, UINT, UINT_PTR nIDEvent, DWORD) {
    ::KillTimer(NULL, nIDEvent);
    HWND hSheet = s_pSheet->GetSafeHwnd();
    PumpMessages(5);
    s_script(hSheet);
    // A sheet that has been ended can still have its window for a while, but it then answers NULL
    // for its current page. Checking both keeps a Cancel from being pressed on top of the script's
    // own OK.
    if (::IsWindow(hSheet) && ::SendMessageA(hSheet, PSM_GETCURRENTPAGEHWND, 0, 0) != 0)
      ::SendMessageA(hSheet, PSM_PRESSBUTTON, PSBTN_CANCEL, 0);
  }

  static CSettingSheet* s_pSheet;
  static std::function<void(HWND)> s_script;
};

CSettingSheet* SheetRun::s_pSheet = NULL;
std::function<void(HWND)> SheetRun::s_script;

HWND CurrentPage(HWND hSheet) {
  return reinterpret_cast<HWND>(::SendMessageA(hSheet, PSM_GETCURRENTPAGEHWND, 0, 0));
}

// A page's window is created when the page is first shown, so its handle is asked for only after
// the switch. Page numbers start at 0, and handles taken from the previous page don't find this
// page's controls.
HWND ShowPage(HWND hSheet, int nPage) {
  ::SendMessageA(hSheet, PSM_SETCURSEL, nPage, 0);
  PumpMessages(5);
  return CurrentPage(hSheet);
}

// The keys are posted, not sent, so that they pass through the message loop like real input. In
// the key-up value the two top bits say that the key was down and is being released; the low 1 is
// the repeat count.
void PostKey(HWND hWnd, UINT nKey) {
  ::PostMessageA(hWnd, WM_KEYDOWN, nKey, 1);
  ::PostMessageA(hWnd, WM_KEYUP, nKey, 0xC0000001);
  PumpMessages(3);
}

// Replaces the field's text as typed keys would (a backspace first clears it), then presses
// Enter in it.
void TypeAndEnter(HWND hEdit, const char* text) {
  ::SetFocus(hEdit);
  ::SendMessageA(hEdit, EM_SETSEL, 0, -1);
  ::PostMessageA(hEdit, WM_CHAR, VK_BACK, 1);
  // The cast to BYTE keeps a character above 0x7F from being sign-extended into a wrong WM_CHAR
  // code. An empty text posts nothing here, so the field stays cleared by the backspace.
  for (const char* p = text; *p != '\0'; ++p)
    ::PostMessageA(hEdit, WM_CHAR, static_cast<BYTE>(*p), 1);
  PumpMessages(3);
  PostKey(hEdit, VK_RETURN);
}

// BM_CLICK is sent, so the page's click handler has run when the call returns; the pump then
// handles whatever it posted.
void Click(HWND hPage, int nId) {
  ::SendMessageA(::GetDlgItem(hPage, nId), BM_CLICK, 0, 0);
  PumpMessages(3);
}

// Opens the picker's popup, presses the keys in it and ends it with Enter.
void PickWithKeys(HWND hPage, int nPickerId, std::initializer_list<UINT> keys) {
  ::SendMessageA(::GetDlgItem(hPage, nPickerId), BM_CLICK, 0, 0);
  // The popup's handle is not handed out anywhere, but the open popup holds the mouse capture,
  // which leads to it.
  HWND hPopup = ::GetCapture();
  ASSERT_NE(nullptr, hPopup);
  for (UINT nKey : keys)
    PostKey(hPopup, nKey);
  PostKey(hPopup, VK_RETURN);
  ASSERT_FALSE(::IsWindow(hPopup));
}

// Answers the open-file dialog, once it is up, with the path (the file name field and OK).
class FileDialogAnswer {
public:
  // Must be called before the action that opens the dialog, since that action doesn't return until
  // the dialog closes. The timer repeats every 200 ms until the dialog is found.
  static void Arm(const std::string& path) {
    s_path = path;
    ::SetTimer(NULL, 0, 200, &FileDialogAnswer::OnTimer);
  }

private:
  static void CALLBACK OnTimer(HWND, UINT, UINT_PTR nIDEvent, DWORD) {
    HWND hDialog = NULL;
    ::EnumThreadWindows(
        ::GetCurrentThreadId(),
        [](HWND hWnd, LPARAM lParam) CALLBACK -> BOOL {
          char name[16] = "";
          ::GetClassNameA(hWnd, name, sizeof(name));
          // The settings sheet is a dialog of class #32770 too. It is disabled while the modal
          // file dialog is up and has no file name combo (cmb13), so only the file dialog passes.
          if (::IsWindowVisible(hWnd) && ::IsWindowEnabled(hWnd) && std::string(name) == "#32770" &&
              ::GetDlgItem(hWnd, cmb13) != NULL)
            *reinterpret_cast<HWND*>(lParam) = hWnd;
          return TRUE;
        },
        reinterpret_cast<LPARAM>(&hDialog));
    if (hDialog == NULL)
      return;  // not up yet: the timer comes again
    ::KillTimer(NULL, nIDEvent);
    ::SetDlgItemTextA(hDialog, cmb13, s_path.c_str());
    ::PostMessageA(hDialog, WM_COMMAND, IDOK, 0);
  }

  static std::string s_path;
};

std::string FileDialogAnswer::s_path;

class SettingSheet : public ::testing::Test {
protected:
  SettingSheet() : m_sheet(kCaption, NULL) {}

  // Declared before the sheet, which works on it through a pointer, so it is destroyed after the
  // sheet.
  COptionItem m_options;
  CSettingSheet m_sheet;
  SheetRun m_run;
};

TEST_F(SettingSheet, TypedNumbersAreHeldToTheSpinsRanges) {
  // The steps run in order on one sheet, and the last two columns give both options after each
  // step. Typing "150" into the interval shows 99 and stores 99 while the count stays 5; the count
  // rows then expect 99 because the last interval step left it there. An empty field falls to the
  // minimum, 15, and a number too large for an int goes to the maximum, 99.
  struct {
    int nEditId;
    const char* typed;
    const char* shown;
    int interval;
    int count;
  } steps[] = {
      {IDC_INTERVAL, "5", "15", 15, 5},   {IDC_INTERVAL, "150", "99", 99, 5}, {IDC_INTERVAL, "42", "42", 42, 5},
      {IDC_INTERVAL, "", "15", 15, 5},    {IDC_INTERVAL, "99999999999", "99", 99, 5},
      {IDC_FEED_COUNT, "7", "7", 99, 7},  {IDC_FEED_COUNT, "0", "1", 99, 1},  {IDC_FEED_COUNT, "50", "10", 99, 10},
  };
  m_sheet.AttachOptions(&m_options);
  const INT_PTR nResult = m_run.Run(m_sheet, [&](HWND hSheet) {
    HWND hPage = CurrentPage(hSheet);
    for (const auto& step : steps) {
      HWND hEdit = ::GetDlgItem(hPage, step.nEditId);
      TypeAndEnter(hEdit, step.typed);
      EXPECT_TRUE(::IsWindow(hSheet)) << "Enter in the field must not close the sheet";
      EXPECT_EQ(step.shown, WindowText(hEdit)) << step.typed;
      EXPECT_EQ(step.interval, m_options.Interval) << step.typed;
      EXPECT_EQ(step.count, m_options.GetFeedNum) << step.typed;
    }
    ::SendMessageA(hSheet, PSM_PRESSBUTTON, PSBTN_OK, 0);
  });
  EXPECT_EQ(IDOK, nResult);
  EXPECT_EQ(99, m_options.Interval);
  EXPECT_EQ(10, m_options.GetFeedNum);
}

TEST_F(SettingSheet, PagesShowTheOptionsTheyAreGiven) {
  m_options.Interval = 30;
  m_options.GetFeedNum = 8;
  m_options.BootUpCheck = 0;
  m_options.Startup = 1;
  m_options.FadeOut = 1;
  m_sheet.AttachOptions(&m_options);
  // This script doesn't end the sheet itself; SheetRun cancels it afterwards.
  m_run.Run(m_sheet, [&](HWND hSheet) {
    EXPECT_EQ(kCaption, WindowText(hSheet));
    HWND hPage = CurrentPage(hSheet);
    EXPECT_EQ("30", WindowText(::GetDlgItem(hPage, IDC_INTERVAL)));
    EXPECT_EQ("8", WindowText(::GetDlgItem(hPage, IDC_FEED_COUNT)));
    EXPECT_EQ(BST_UNCHECKED, ::IsDlgButtonChecked(hPage, IDC_BOOTUP_CHECK));
    EXPECT_EQ(BST_CHECKED, ::IsDlgButtonChecked(hPage, IDC_STARTUP));
    EXPECT_EQ(BST_UNCHECKED, ::IsDlgButtonChecked(hPage, IDC_USE_SOUND));
    // <サウンドファイルを選択して下さい>
    EXPECT_EQ("<\x83\x54\x83\x45\x83\x93\x83\x68\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xf0\x91\x49\x91\xf0\x82\xb5\x82"
              "\xc4\x89\xba\x82\xb3\x82\xa2>",
              WindowText(::GetDlgItem(hPage, IDC_SOUND_FILE)));
    CPicture shot;
    // A failed ASSERT leaves only the script, not the test. SheetRun still cancels the sheet, so
    // the modal loop ends.
    ASSERT_TRUE(Capture(hSheet, shot));
    SaveBmp(shot, "settingsheet_update_test.bmp");

    hPage = ShowPage(hSheet, 1);
    HWND hFade = ::GetDlgItem(hPage, IDC_FADEOUT);
    EXPECT_EQ(2, ::SendMessageA(hFade, CB_GETCOUNT, 0, 0));
    // The combo's row number is the option's value: FadeOut 1 selects the second of the two rows.
    EXPECT_EQ(1, ::SendMessageA(hFade, CB_GETCURSEL, 0, 0));
    ASSERT_TRUE(Capture(hSheet, shot));
    SaveBmp(shot, "settingsheet_color_test.bmp");
    // Each picker shows its colour: the middle of its swatch, in sheet coordinates.
    struct {
      int nId;
      COLORREF colour;
    } pickers[] = {{IDC_BODY_COLOR, m_options.BodyColor},
                   {IDC_BACK_COLOR, m_options.BackColor},
                   {IDC_TITLE_COLOR, m_options.TitleColor},
                   {IDC_DESCRIPTION_COLOR, m_options.DescriptionColor}};
    RECT rcSheet;
    ::GetWindowRect(hSheet, &rcSheet);
    for (const auto& picker : pickers) {
      RECT rc;
      ::GetWindowRect(::GetDlgItem(hPage, picker.nId), &rc);
      // Window rectangles are in screen coordinates, so the sheet's corner is subtracted to get a
      // position in the captured picture. With a picker from 100 to 160 and the sheet's left edge
      // at 20, x is 130 - 6 - 20 = 104.
      const int x = (rc.left + rc.right) / 2 - 6 - rcSheet.left, y = (rc.top + rc.bottom) / 2 - rcSheet.top;
      // The mask drops the pixel's top byte, which is not part of the colour.
      EXPECT_EQ(ColorToPixel(picker.colour), *shot.GetPixelPtr(x, y) & 0xFFFFFF) << picker.nId;
    }
  });
}

TEST_F(SettingSheet, CancelPutsBackWhatChangedAtOnce) {
  m_options.Interval = 20;
  m_options.GetFeedNum = 5;
  m_options.SoundFile = "C:\\sounds\\old.wav";
  m_options.BodyColor = kRed;
  // Taken before the sheet gets the options, so none of its changes can be in it.
  const std::string before = Describe(m_options);
  m_sheet.AttachOptions(&m_options);
  const INT_PTR nResult = m_run.Run(m_sheet, [&](HWND hSheet) {
    HWND hPage = CurrentPage(hSheet);
    ::SetFocus(::GetDlgItem(hPage, IDC_INTERVAL));
    // The arrow key goes to the edit field, not to the spin beside it, and still moves the value
    // by one: 20 becomes 21.
    PostKey(::GetDlgItem(hPage, IDC_INTERVAL), VK_UP);
    EXPECT_EQ(21, m_options.Interval) << "a spin step is taken at once";
    PostKey(::GetDlgItem(hPage, IDC_FEED_COUNT), VK_DOWN);
    EXPECT_EQ(4, m_options.GetFeedNum);
    // Each box is clicked once and so flips from its starting state: this one goes from 1 to 0,
    // the next two from 0 to 1. The options change before any button is pressed, which is why
    // Cancel has something to undo.
    Click(hPage, IDC_BOOTUP_CHECK);
    EXPECT_EQ(0, m_options.BootUpCheck);
    Click(hPage, IDC_USE_SOUND);
    EXPECT_EQ(1, m_options.UseSound);
    Click(hPage, IDC_STARTUP);
    EXPECT_EQ(1, m_options.Startup);

    hPage = ShowPage(hSheet, 1);
    HWND hFade = ::GetDlgItem(hPage, IDC_FADEOUT);
    ::SetFocus(hFade);
    PostKey(hFade, VK_DOWN);  // "フェードアウトする"
    EXPECT_EQ(1, m_options.FadeOut);
    // Enter closes the popup with a new choice, yet the option must still be red: the picker holds
    // the choice until OK.
    PickWithKeys(hPage, IDC_BODY_COLOR, {VK_UP});
    EXPECT_EQ(kRed, m_options.BodyColor) << "a colour is taken only on OK";
    ::SendMessageA(hSheet, PSM_PRESSBUTTON, PSBTN_CANCEL, 0);
  });
  EXPECT_EQ(IDCANCEL, nResult);
  EXPECT_EQ(before, Describe(m_options));
}

TEST_F(SettingSheet, OkTakesThePickedColoursAndKeepsTheStoredSoundFile) {
  m_options.SoundFile = "C:\\sounds\\old.wav";
  m_options.BodyColor = kRed;
  m_sheet.AttachOptions(&m_options);
  const INT_PTR nResult = m_run.Run(m_sheet, [&](HWND hSheet) {
    HWND hPage = ShowPage(hSheet, 1);
    // The popup starts on the picker's present colour, so the red set above decides where the keys
    // lead: 16, 15, 14, 13.
    PickWithKeys(hPage, IDC_BODY_COLOR, {VK_LEFT, VK_LEFT, VK_LEFT});  // from Red, cell 16, to Blue
    PickWithKeys(hPage, IDC_DESCRIPTION_COLOR, {VK_RIGHT});                                   // Black to Brown
    ::SendMessageA(hSheet, PSM_PRESSBUTTON, PSBTN_OK, 0);
  });
  EXPECT_EQ(IDOK, nResult);
  EXPECT_EQ(kBlue, m_options.BodyColor);
  // In COLORREF order this is red 0xA5, green 0x2A and blue 0.
  EXPECT_EQ(0x002AA5u, m_options.DescriptionColor);
  // These two pickers were never opened, so OK has to leave their colours as they were, white and
  // blue.
  EXPECT_EQ(0xFFFFFFu, m_options.BackColor);
  EXPECT_EQ(0xFF0000u, m_options.TitleColor);
  EXPECT_STREQ("C:\\sounds\\old.wav", m_options.SoundFile);
}

TEST_F(SettingSheet, SoundFileChosenWithTheButtonIsTakenOnOk) {
  TestTempFolder folder;
  folder.WriteBytes("new.wav", "RIFF");
  const std::string path = folder.PathOf("new.wav");
  m_options.SoundFile = "C:\\sounds\\old.wav";
  m_sheet.AttachOptions(&m_options);
  const INT_PTR nResult = m_run.Run(m_sheet, [&](HWND hSheet) {
    HWND hButton = ::GetDlgItem(CurrentPage(hSheet), IDC_SOUND_FILE);
    // Armed before the press, because the button message below blocks while the file dialog runs
    // its own loop, and the timer fires inside that loop.
    FileDialogAnswer::Arm(path);
    // The press opens the dialog; it returns once the dialog has been answered.
    ::SendMessageA(hButton, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    ::SendMessageA(hButton, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    PumpMessages(3);
    EXPECT_EQ(path, WindowText(hButton));
    EXPECT_STREQ("C:\\sounds\\old.wav", m_options.SoundFile) << "taken only on OK";
    ::SendMessageA(hSheet, PSM_PRESSBUTTON, PSBTN_OK, 0);
  });
  EXPECT_EQ(IDOK, nResult);
  EXPECT_EQ(path, m_options.SoundFile.GetString());
}

TEST_F(SettingSheet, AutomaticReachesTheOptionsFileAsTheColourItStandsFor) {
  m_options.BodyColor = COLOUR_AUTOMATIC;  // as an options file of an older version may hold it
  m_sheet.AttachOptions(&m_options);
  const INT_PTR nResult = m_run.Run(m_sheet, [&](HWND hSheet) {
    HWND hPage = ShowPage(hSheet, 1);
    // From White (cell 39) up through the grid to "Automatic".
    PickWithKeys(hPage, IDC_BACK_COLOR, {VK_UP, VK_UP, VK_UP, VK_UP, VK_UP});
    ::SendMessageA(hSheet, PSM_PRESSBUTTON, PSBTN_OK, 0);
  });
  EXPECT_EQ(IDOK, nResult);
  // Both ways in are covered: BodyColor held the automatic value before the sheet opened and its
  // picker is not touched, while BackColor gets it from the popup. After OK both hold the system
  // colour itself.
  const COLORREF crDefault = ::GetSysColor(COLOR_APPWORKSPACE);
  EXPECT_EQ(crDefault, m_options.BodyColor);
  EXPECT_EQ(crDefault, m_options.BackColor);

  TestTempFolder folder;
  ASSERT_TRUE(m_options.Save("tidelark.option", folder.Path().c_str()));
  // A fresh object, so the colours checked below can only come from its defaults or the saved
  // file.
  COptionItem reread;
  ASSERT_TRUE(reread.Load("tidelark.option", folder.Path().c_str()));
  EXPECT_EQ(crDefault, reread.BodyColor);
  EXPECT_EQ(crDefault, reread.BackColor);
}

}  // namespace
