// The real program under the test display: started with CreateProcess, its windows found by
// process, caption and class and queried from here. One instance at a time (the tests share the
// single-instance mutex), which the test registration arranges.
#include <gtest/gtest.h>

#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "feedcore/siteitem.h"
#include "panel/alphaitem.h"
#include "panel/picture.h"
#include "tests/panel/bitmap_file.h"
#include "resources/resource.h"
#include "tests/support/tempfolder.h"
#include "tests/support/windowtext.h"

namespace {

const char kPanelCaption[] = "Tide Lark";
const char kAppTitle[] = "Pavoline";
const char kAlreadyRunning[] =
    "Tidelark\x82\xcd\x82\xb7\x82\xc5\x82\xc9\x8b\x4e\x93\xae\x82\xb3\x82\xea\x82\xc4\x82\xa2"
    "\x82\xdc\x82\xb7";  // Tidelarkはすでに起動されています
const UINT kTrayNotify = 0xCFC;
const DWORD kWaitMs = 15000;

// Polls the condition for a while; answers whether it came true.
template <class TCondition>
bool WaitFor(TCondition condition) {
  for (DWORD dwStart = GetTickCount(); GetTickCount() - dwStart < kWaitMs; Sleep(50)) {
    if (condition())
      return true;
  }
  return false;
}

std::string ClassName(HWND hWnd) {
  char name[256] = "";
  GetClassNameA(hWnd, name, sizeof(name));
  return name;
}

std::vector<HWND> TopLevelWindowsOf(DWORD dwProcessId) {
  struct Search {
    DWORD pid;
    std::vector<HWND> found;
  } search{dwProcessId, {}};
  EnumWindows(
      [](HWND hWnd, LPARAM lParam) CALLBACK -> BOOL {
        Search* s = reinterpret_cast<Search*>(lParam);
        DWORD pid = 0;
        GetWindowThreadProcessId(hWnd, &pid);
        if (pid == s->pid)
          s->found.push_back(hWnd);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// The process's top-level window with that caption whose class does (or, with bDialog false,
// does not) belong to dialogs.
HWND FindWindowOf(DWORD dwProcessId, const char* caption, bool bDialog) {
  for (HWND hWnd : TopLevelWindowsOf(dwProcessId)) {
    if (WindowText(hWnd) == caption && (ClassName(hWnd) == "#32770") == bDialog)
      return hWnd;
  }
  return NULL;
}

HWND WaitForWindowOf(DWORD dwProcessId, const char* caption, bool bDialog) {
  HWND hWnd = NULL;
  WaitFor([&] { return (hWnd = FindWindowOf(dwProcessId, caption, bDialog)) != NULL; });
  return hWnd;
}

std::vector<std::string> ChildTexts(HWND hWnd) {
  std::vector<std::string> texts;
  EnumChildWindows(
      hWnd,
      [](HWND hChild, LPARAM lParam) CALLBACK -> BOOL {
        reinterpret_cast<std::vector<std::string>*>(lParam)->push_back(WindowText(hChild));
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&texts));
  return texts;
}

class Process {
public:
  bool Start(const std::string& exePath, const std::string& arguments = "") {
    std::string commandLine = "\"" + exePath + "\" " + arguments;
    STARTUPINFOA si = {sizeof(si)};
    return CreateProcessA(NULL, &commandLine[0], NULL, NULL, FALSE, 0, NULL, NULL, &si, &m_pi) != FALSE;
  }
  ~Process() {
    if (m_pi.hProcess == NULL)
      return;
    if (WaitForSingleObject(m_pi.hProcess, 0) == WAIT_TIMEOUT)
      TerminateProcess(m_pi.hProcess, 1);
    WaitForSingleObject(m_pi.hProcess, kWaitMs);
    CloseHandle(m_pi.hThread);
    CloseHandle(m_pi.hProcess);
  }
  bool WaitForExit(DWORD* pExitCode) {
    if (WaitForSingleObject(m_pi.hProcess, kWaitMs) != WAIT_OBJECT_0)
      return false;
    return GetExitCodeProcess(m_pi.hProcess, pExitCode) != FALSE;
  }
  DWORD Id() const { return m_pi.dwProcessId; }

private:
  PROCESS_INFORMATION m_pi = {};
};

RECT WorkArea() {
  RECT rc;
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &rc, 0);
  return rc;
}

RECT WindowRect(HWND hWnd) {
  RECT rc;
  GetWindowRect(hWnd, &rc);
  return rc;
}

::testing::AssertionResult RectIs(const RECT& rc, int left, int top, int right, int bottom) {
  if (rc.left == left && rc.top == top && rc.right == right && rc.bottom == bottom)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << rc.left << ", " << rc.top << ", " << rc.right << ", " << rc.bottom
                                       << ") instead of (" << left << ", " << top << ", " << right << ", " << bottom
                                       << ")";
}

// One running instance with its panel and its hidden frame.
class Tidelark : public ::testing::Test {
protected:
  // Each run gets a folder of its own: the program keeps its files beside the executable, and
  // what one test saves (the options, the site lists) must not reach the next.
  void SetUp() override {
    m_exePath = m_folder.PathOf("tidelark.exe");
    ASSERT_TRUE(CopyFileA(TIDELARK_EXE, m_exePath.c_str(), FALSE));
    PrepareFolder();
    ASSERT_TRUE(m_program.Start(m_exePath));
    m_hPanel = WaitForWindowOf(m_program.Id(), kPanelCaption, true);
    ASSERT_NE(nullptr, m_hPanel) << "no panel";
    m_hFrame = FindWindowOf(m_program.Id(), kAppTitle, false);
    ASSERT_NE(nullptr, m_hFrame) << "no frame";
    // The panel's window appears while the frame is still being created, and a message sent
    // then is handled inside the start-up; the tray icon is the start-up's last step.
    ASSERT_TRUE(WaitForTrayIcon()) << "no tray icon";
  }
  bool WaitForTrayIcon() { return WaitFor([this] { return TrayIconPresent(); }); }
  // What the data folder holds before the program starts.
  virtual void PrepareFolder() {}
  void TearDown() override { Exit(); }
  bool Exit() {
    if (IsWindow(m_hFrame))
      PostMessageA(m_hFrame, WM_COMMAND, ID_TRAY_EXIT, 0);
    DWORD dwExitCode = 0;
    return m_program.WaitForExit(&dwExitCode);
  }
  void Click(int nId) {
    SendMessageA(m_hPanel, WM_COMMAND, MAKEWPARAM(nId, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(m_hPanel, nId)));
  }
  // The tray icon is there when the shell accepts a change to it.
  bool TrayIconPresent() {
    NOTIFYICONDATAA nid = {};
    nid.cbSize = NOTIFYICONDATAA_V1_SIZE;
    nid.hWnd = m_hFrame;
    nid.uID = 100;
    nid.uFlags = NIF_TIP;
    lstrcpynA(nid.szTip, "Tidelark", sizeof(nid.szTip));
    return Shell_NotifyIconA(NIM_MODIFY, &nid) != FALSE;
  }

  TestTempFolder m_folder;  // outlives the process, which is ended first
  std::string m_exePath;
  Process m_program;
  HWND m_hPanel = NULL;
  HWND m_hFrame = NULL;
};

TEST_F(Tidelark, SecondStartShowsTheMessageOnceAndEnds) {
  Process second;
  ASSERT_TRUE(second.Start(m_exePath));
  HWND hBox = WaitForWindowOf(second.Id(), kAppTitle, true);
  ASSERT_NE(nullptr, hBox) << "no message box";
  const std::vector<std::string> texts = ChildTexts(hBox);
  EXPECT_NE(texts.end(), std::find(texts.begin(), texts.end(), std::string(kAlreadyRunning)));
  // The second instance made neither a frame nor a panel.
  EXPECT_EQ(nullptr, FindWindowOf(second.Id(), kAppTitle, false));
  EXPECT_EQ(nullptr, FindWindowOf(second.Id(), kPanelCaption, true));
  PostMessageA(hBox, WM_COMMAND, IDOK, 0);
  DWORD dwExitCode = 0;
  ASSERT_TRUE(second.WaitForExit(&dwExitCode));
  // The first instance runs on, untouched, and still holds the name.
  EXPECT_TRUE(IsWindowVisible(m_hPanel));
  HANDLE hMutex = OpenMutexA(SYNCHRONIZE, FALSE, "_Tidelark_");
  EXPECT_NE(nullptr, hMutex);
  if (hMutex != NULL)
    CloseHandle(hMutex);
}

TEST_F(Tidelark, FrameIsNeverVisible) {
  EXPECT_FALSE(IsWindowVisible(m_hFrame));
  EXPECT_TRUE(IsWindowVisible(m_hPanel));
  // A double click on the tray icon shows the panel, never the frame.
  EXPECT_EQ(1, SendMessageA(m_hFrame, kTrayNotify, 100, WM_LBUTTONDBLCLK));
  EXPECT_FALSE(IsWindowVisible(m_hFrame));
  EXPECT_TRUE(IsWindowVisible(m_hPanel));
}

TEST_F(Tidelark, TrayNotificationsOfOtherIconsAreIgnored) {
  EXPECT_EQ(0, SendMessageA(m_hFrame, kTrayNotify, 101, WM_LBUTTONDBLCLK));
  EXPECT_EQ(1, SendMessageA(m_hFrame, kTrayNotify, 100, WM_LBUTTONDOWN));
}

// The process's visible popup menu, or NULL.
HWND VisibleMenuOf(DWORD dwProcessId) {
  for (HWND hWnd : TopLevelWindowsOf(dwProcessId)) {
    if (ClassName(hWnd) == "#32768" && IsWindowVisible(hWnd))
      return hWnd;
  }
  return NULL;
}

bool WaitForMenu(DWORD dwProcessId, bool bVisible) {
  return WaitFor([&] { return (VisibleMenuOf(dwProcessId) != NULL) == bVisible; });
}

// The menu is shown before its thread takes the mouse: a click in between goes to the window under
// it, which then takes the foreground from the menu for good.
bool WaitForMenuTracking(DWORD dwThreadId) {
  return WaitFor([&] {
    GUITHREADINFO info = {sizeof(info)};
    return GetGUIThreadInfo(dwThreadId, &info) && (info.flags & GUI_INMENUMODE) &&
           info.hwndCapture != NULL;
  });
}

void ClickScreenAt(int x, int y) {
  INPUT inputs[3] = {};
  for (INPUT& input : inputs) {
    input.type = INPUT_MOUSE;
    input.mi.dx = x * 65535 / (GetSystemMetrics(SM_CXSCREEN) - 1);
    input.mi.dy = y * 65535 / (GetSystemMetrics(SM_CYSCREEN) - 1);
  }
  inputs[0].mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
  inputs[1].mi.dwFlags = MOUSEEVENTF_LEFTDOWN | MOUSEEVENTF_ABSOLUTE;
  inputs[2].mi.dwFlags = MOUSEEVENTF_LEFTUP | MOUSEEVENTF_ABSOLUTE;
  SendInput(3, inputs, sizeof(INPUT));
}

TEST_F(Tidelark, TrayMenuClosesOnAClickElsewhere) {
  SetCursorPos(1000, 500);
  PostMessageA(m_hFrame, kTrayNotify, 100, WM_RBUTTONUP);
  ASSERT_TRUE(WaitForMenu(m_program.Id(), true)) << "the tray menu did not open";
  RECT rcMenu;
  GetWindowRect(VisibleMenuOf(m_program.Id()), &rcMenu);
  EXPECT_EQ(1000, rcMenu.right);  // right-aligned at the cursor
  ASSERT_TRUE(WaitForMenuTracking(GetWindowThreadProcessId(m_hFrame, NULL)));
  ClickScreenAt(200, 300);
  EXPECT_TRUE(WaitForMenu(m_program.Id(), false)) << "the tray menu stayed open";
  EXPECT_TRUE(IsWindowVisible(m_hPanel));
}

TEST_F(Tidelark, TrayIconIsAddedAndRemovedWithTheProgram) {
  // The frame adds the icon after it has placed the panel (SetUp waited for it).
  EXPECT_TRUE(TrayIconPresent());
  PostMessageA(m_hFrame, WM_COMMAND, ID_TRAY_EXIT, 0);
  DWORD dwExitCode = 1;
  ASSERT_TRUE(m_program.WaitForExit(&dwExitCode));
  EXPECT_EQ(0u, dwExitCode);
  EXPECT_FALSE(TrayIconPresent());
}

TEST_F(Tidelark, CloseButtonEndsTheProgram) {
  Click(IDC_CLOSE);
  DWORD dwExitCode = 1;
  ASSERT_TRUE(m_program.WaitForExit(&dwExitCode));
  EXPECT_EQ(0u, dwExitCode);
  HANDLE hMutex = OpenMutexA(SYNCHRONIZE, FALSE, "_Tidelark_");
  EXPECT_EQ(nullptr, hMutex);  // the name goes with the process
  if (hMutex != NULL)
    CloseHandle(hMutex);
}

TEST_F(Tidelark, PanelSitsInTheWorkAreasCornerLessFivePixels) {
  const RECT rcWork = WorkArea();
  EXPECT_TRUE(RectIs(WindowRect(m_hPanel), rcWork.right - 395, rcWork.bottom - 79, rcWork.right - 5,
                     rcWork.bottom - 5));
  EXPECT_EQ(0, GetWindowLongA(m_hPanel, GWL_EXSTYLE) & WS_EX_APPWINDOW);
}

TEST_F(Tidelark, RegionMatchesTheMask) {
  CAlphaItem mask;
  ASSERT_TRUE(BuildAlphaMap(IDB_SKIN_MASK, mask));
  HRGN hRegion = CreateRectRgn(0, 0, 0, 0);
  ASSERT_NE(ERROR, GetWindowRgn(m_hPanel, hRegion));
  int nMismatches = 0;
  for (int y = 0; y < mask.GetHeight(); ++y)
    for (int x = 0; x < mask.GetWidth(); ++x)
      nMismatches += (PtInRegion(hRegion, x, y) != FALSE) != (mask.GetValues()[x + y * mask.GetWidth()] != 0);
  EXPECT_EQ(0, nMismatches);
  RECT box;
  GetRgnBox(hRegion, &box);
  EXPECT_TRUE(RectIs(box, 0, 0, 390, 74));
  DeleteObject(hRegion);
}

TEST_F(Tidelark, HitTestLetsTheBodyDragTheWindow) {
  const RECT rc = WindowRect(m_hPanel);
  struct Case {
    const char* where;
    int x, y;
    LRESULT expected;
  } cases[] = {
      {"pane", 30, 25, HTCLIENT},        {"pane corner", 2, 2, HTCLIENT},
      {"logo link", 20, 65, HTCLIENT},   {"display", 200, 40, HTCLIENT},
      {"display corner", 88, 8, HTCLIENT},
      {"body left of the display", 83, 50, HTCAPTION}, {"body under the pane", 40, 56, HTCAPTION},
      {"body right edge", 384, 40, HTCAPTION},          {"body below the buttons", 350, 70, HTCAPTION},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.expected, SendMessageA(m_hPanel, WM_NCHITTEST, 0, MAKELPARAM(rc.left + c.x, rc.top + c.y)))
        << c.where;
}

TEST_F(Tidelark, EnterAndEscDoNotCloseThePanel) {
  for (UINT vk : {VK_RETURN, VK_ESCAPE}) {
    PostMessageA(m_hPanel, WM_KEYDOWN, vk, 0);
    PostMessageA(m_hPanel, WM_KEYUP, vk, 0xC0000001);
  }
  SendMessageA(m_hPanel, WM_COMMAND, IDOK, 0);
  SendMessageA(m_hPanel, WM_COMMAND, IDCANCEL, 0);
  Sleep(300);
  EXPECT_TRUE(IsWindow(m_hPanel));
  EXPECT_TRUE(IsWindowVisible(m_hPanel));
}

TEST_F(Tidelark, EnlargeAtTheCornerMovesUpAndLeftAndNormalRestores) {
  const RECT rcBefore = WindowRect(m_hPanel);
  Click(IDC_ENLARGE);
  EXPECT_TRUE(RectIs(WindowRect(m_hPanel), rcBefore.left - 256, rcBefore.top - 192, rcBefore.left - 256 + 646,
                     rcBefore.top - 192 + 266));
  HRGN hRegion = CreateRectRgn(0, 0, 0, 0);
  GetWindowRgn(m_hPanel, hRegion);
  RECT box;
  GetRgnBox(hRegion, &box);
  EXPECT_TRUE(RectIs(box, 0, 0, 646, 266));
  EXPECT_TRUE(PtInRegion(hRegion, 160, 120));        // the video area
  EXPECT_FALSE(PtInRegion(hRegion, 0, 265));         // left of the body, below the video area
  EXPECT_TRUE(RectIs(WindowRect(GetDlgItem(m_hPanel, IDC_VIEW)), rcBefore.left - 256, rcBefore.top - 192,
                     rcBefore.left + 64, rcBefore.top + 48));
  EXPECT_EQ(HTCLIENT, SendMessageA(m_hPanel, WM_NCHITTEST, 0, MAKELPARAM(rcBefore.left - 100, rcBefore.top - 100)));
  Click(IDC_ENLARGE);  // already enlarged: nothing
  EXPECT_TRUE(RectIs(WindowRect(m_hPanel), rcBefore.left - 256, rcBefore.top - 192, rcBefore.left - 256 + 646,
                     rcBefore.top - 192 + 266));
  Click(IDC_NORMAL);
  EXPECT_TRUE(RectIs(WindowRect(m_hPanel), rcBefore.left, rcBefore.top, rcBefore.right, rcBefore.bottom));
  GetWindowRgn(m_hPanel, hRegion);
  GetRgnBox(hRegion, &box);
  EXPECT_TRUE(RectIs(box, 0, 0, 390, 74));
  EXPECT_TRUE(RectIs(WindowRect(GetDlgItem(m_hPanel, IDC_LED)), rcBefore.left + 88, rcBefore.top + 8,
                     rcBefore.left + 323, rcBefore.top + 65));
  DeleteObject(hRegion);
}

TEST_F(Tidelark, EnlargeWithRoomStaysAndNormalLeavesTheBodyWhereItWasShown) {
  SetWindowPos(m_hPanel, NULL, 100, 100, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  Click(IDC_NORMAL);  // not enlarged: nothing
  EXPECT_TRUE(RectIs(WindowRect(m_hPanel), 100, 100, 490, 174));
  Click(IDC_ENLARGE);
  EXPECT_TRUE(RectIs(WindowRect(m_hPanel), 100, 100, 746, 366));
  EXPECT_TRUE(RectIs(WindowRect(GetDlgItem(m_hPanel, IDC_LED)), 100 + 256 + 88, 100 + 192 + 8, 100 + 256 + 323,
                     100 + 192 + 65));
  Click(IDC_NORMAL);
  EXPECT_TRUE(RectIs(WindowRect(m_hPanel), 356, 292, 746, 366));
}

TEST_F(Tidelark, AlwaysOnTopTogglesTwiceBackToWhereItWas) {
  const LONG before = GetWindowLongA(m_hPanel, GWL_EXSTYLE) & WS_EX_TOPMOST;
  EXPECT_NE(0, before);  // the default options ask for it
  SendMessageA(m_hFrame, WM_COMMAND, ID_ALWAYS_ON_TOP, 0);
  EXPECT_EQ(0, GetWindowLongA(m_hPanel, GWL_EXSTYLE) & WS_EX_TOPMOST);
  SendMessageA(m_hFrame, WM_COMMAND, ID_ALWAYS_ON_TOP, 0);
  EXPECT_EQ(before, GetWindowLongA(m_hPanel, GWL_EXSTYLE) & WS_EX_TOPMOST);
  // The panel's menu routes the same command to the frame.
  SendMessageA(m_hPanel, WM_COMMAND, ID_ALWAYS_ON_TOP, 0);
  EXPECT_EQ(0, GetWindowLongA(m_hPanel, GWL_EXSTYLE) & WS_EX_TOPMOST);
}

// ---- the settings sheet of the "設定" button ----

const char kSettingsCaption[] = "\x90\xdd\x92\xe8";  // 設定

std::string StartupShortcutPath() {
  char path[MAX_PATH] = "";
  SHGetFolderPathA(NULL, CSIDL_COMMON_STARTUP, NULL, 0, path);
  return std::string(path) + "\\Tidelark.lnk";
}

bool FileExists(const std::string& path) {
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

class TidelarkSettings : public Tidelark {
protected:
  void SetUp() override {
    DeleteFileA(StartupShortcutPath().c_str());
    Tidelark::SetUp();
  }
  void TearDown() override {
    Tidelark::TearDown();
    DeleteFileA(StartupShortcutPath().c_str());  // the prefix is shared with the other tests
  }
  HWND OpenSettings() {
    PostMessageA(m_hPanel, WM_COMMAND, MAKEWPARAM(IDC_SETTINGS, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(m_hPanel, IDC_SETTINGS)));
    return WaitForWindowOf(m_program.Id(), kSettingsCaption, true);
  }
  static HWND Page(HWND hSheet) {
    return reinterpret_cast<HWND>(SendMessageA(hSheet, PSM_GETCURRENTPAGEHWND, 0, 0));
  }
  // The picker's popup: the program's visible window that the sheet owns, besides the sheet.
  HWND WaitForPopupOf(HWND hSheet) {
    HWND hPopup = NULL;
    WaitFor([&] {
      for (HWND hWnd : TopLevelWindowsOf(m_program.Id())) {
        if (IsWindowVisible(hWnd) && GetWindow(hWnd, GW_OWNER) == hSheet && ClassName(hWnd) != "#32770")
          hPopup = hWnd;
      }
      return hPopup != NULL;
    });
    return hPopup;
  }
  // What a click on a check box does, without the click: Wine carries BM_CLICK out as a press and a
  // release, and a focus change between them on the shared display swallows it.
  static void ToggleCheckBox(HWND hBox) {
    const bool bChecked = SendMessageA(hBox, BM_GETCHECK, 0, 0) == BST_CHECKED;
    SendMessageA(hBox, BM_SETCHECK, bChecked ? BST_UNCHECKED : BST_CHECKED, 0);
    SendMessageA(GetParent(hBox), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(hBox), BN_CLICKED),
                 reinterpret_cast<LPARAM>(hBox));
  }
  bool PressOk(HWND hSheet) {
    PostMessageA(hSheet, PSM_PRESSBUTTON, PSBTN_OK, 0);
    return WaitFor([&] { return !IsWindow(hSheet); });
  }
  // Whether a body pixel of the panel on the screen shows the body colour, blended over the
  // black background by the mask's alpha there.
  bool BodyShows(COLORREF crBody) {
    CAlphaItem mask;
    BuildAlphaMap(IDB_SKIN_MASK, mask);
    const RECT rc = WindowRect(m_hPanel);
    const POINT pt = {83, 50};  // left of the display, below the enlarge button
    const int alpha = mask.GetValues()[pt.x + pt.y * mask.GetWidth()];
    HDC hScreen = GetDC(NULL);
    const COLORREF shown = GetPixel(hScreen, rc.left + pt.x, rc.top + pt.y);
    ReleaseDC(NULL, hScreen);
    for (int shift = 0; shift < 24; shift += 8) {
      const int expected = ((crBody >> shift) & 0xFF) * alpha / 255;
      if (std::abs(static_cast<int>((shown >> shift) & 0xFF) - expected) > 2)
        return false;
    }
    return true;
  }
};

TEST_F(TidelarkSettings, PickedBodyColourRepaintsThePanelAndIsSavedAtExit) {
  const COLORREF kGrey40 = RGB(0x66, 0x66, 0x66);
  ASSERT_TRUE(BodyShows(RGB(255, 255, 255)));
  HWND hSheet = OpenSettings();
  ASSERT_NE(nullptr, hSheet) << "no settings sheet";
  SendMessageA(hSheet, PSM_SETCURSEL, 1, 0);
  HWND hPage = Page(hSheet);
  ASSERT_NE(nullptr, hPage);
  SendMessageA(GetDlgItem(hPage, IDC_BODY_COLOR), BM_CLICK, 0, 0);
  HWND hPopup = WaitForPopupOf(hSheet);
  ASSERT_NE(nullptr, hPopup) << "no colour popup";
  for (UINT nKey : {VK_UP, VK_UP, VK_UP, VK_RETURN})  // from White up to "Grey - 40"
    PostMessageA(hPopup, WM_KEYDOWN, nKey, 1);
  ASSERT_TRUE(WaitFor([&] { return !IsWindow(hPopup); })) << "the popup stayed";
  ASSERT_TRUE(PressOk(hSheet));
  EXPECT_TRUE(WaitFor([&] { return BodyShows(kGrey40); })) << "the panel was not repainted in the new colour";

  PostMessageA(m_hFrame, WM_COMMAND, ID_TRAY_EXIT, 0);
  DWORD dwExitCode = 1;
  ASSERT_TRUE(m_program.WaitForExit(&dwExitCode));
  const std::string options = m_folder.ReadBytes("tidelark.option");
  EXPECT_NE(std::string::npos, options.find("<body-color>=\"6710886\"")) << options;
}

TEST_F(TidelarkSettings, StartupShortcutFollowsTheOptionAfterOk) {
  ASSERT_FALSE(FileExists(StartupShortcutPath()));
  HWND hSheet = OpenSettings();
  ASSERT_NE(nullptr, hSheet) << "no settings sheet";
  HWND hStartup = GetDlgItem(Page(hSheet), IDC_STARTUP);
  EXPECT_EQ(BST_UNCHECKED, SendMessageA(hStartup, BM_GETCHECK, 0, 0));
  ToggleCheckBox(hStartup);
  ASSERT_TRUE(PressOk(hSheet));
  EXPECT_TRUE(WaitFor([] { return FileExists(StartupShortcutPath()); })) << "no shortcut after OK with the option on";

  hSheet = OpenSettings();
  ASSERT_NE(nullptr, hSheet) << "no settings sheet the second time";
  hStartup = GetDlgItem(Page(hSheet), IDC_STARTUP);
  EXPECT_EQ(BST_CHECKED, SendMessageA(hStartup, BM_GETCHECK, 0, 0));
  ToggleCheckBox(hStartup);
  ASSERT_TRUE(PressOk(hSheet));
  EXPECT_TRUE(WaitFor([] { return !FileExists(StartupShortcutPath()); })) << "the shortcut stayed after OK with the option off";
}

// A restarted taskbar has forgotten every icon and says so to every top-level window.
TEST_F(Tidelark, TrayIconComesBackWhenTheTaskbarIsCreatedAgain) {
  NOTIFYICONDATAA nid = {};
  nid.cbSize = NOTIFYICONDATAA_V1_SIZE;
  nid.hWnd = m_hFrame;
  nid.uID = 100;
  ASSERT_TRUE(Shell_NotifyIconA(NIM_DELETE, &nid));
  ASSERT_FALSE(TrayIconPresent());
  SendMessageA(m_hFrame, RegisterWindowMessageA("TaskbarCreated"), 0, 0);
  EXPECT_TRUE(TrayIconPresent());
}

// Windows may end the process as soon as the end-of-session message returns: by then the options
// (always-on-top just turned off) and both lists are on the disk.
TEST_F(Tidelark, EndOfTheSessionSavesEverything) {
  const char* const kFiles[] = {"tidelark.option", "favorite.rsssite", "regist.rsssite"};
  for (const char* name : kFiles)
    ASSERT_FALSE(m_folder.Exists(name)) << name;
  SendMessageA(m_hFrame, WM_COMMAND, ID_ALWAYS_ON_TOP, 0);
  EXPECT_TRUE(SendMessageA(m_hFrame, WM_QUERYENDSESSION, 0, 0));
  SendMessageA(m_hFrame, WM_ENDSESSION, TRUE, 0);
  for (const char* name : kFiles)
    EXPECT_TRUE(m_folder.Exists(name)) << name;
  EXPECT_NE(std::string::npos, m_folder.ReadBytes("tidelark.option").find("<topmost>=\"0\""));
}

// "favorite.rsssite" as another program holds it while Tidelark runs.
class TidelarkHeldFavorites : public Tidelark {
protected:
  static std::string Line(const std::string& name) {
    return "0\t" + name + "\thttp://127.0.0.1:1/" + name + ".xml\t" + name +
           ".rssitem\t1970/01/01 00:00:00\t1970/01/01 00:00:00\t808080\t-1\t0\t0\t0\t\t0\r\n";
  }
  void Hold(DWORD dwAccess, DWORD dwShare) {
    m_folder.WriteBytes("favorite.rsssite", Line("alpha") + Line("beta"));
    m_hHeld = CreateFileA(m_folder.PathOf("favorite.rsssite").c_str(), dwAccess, dwShare, NULL, OPEN_EXISTING,
                          0, NULL);
    ASSERT_NE(INVALID_HANDLE_VALUE, m_hHeld);
  }
  void Release() {
    if (m_hHeld != INVALID_HANDLE_VALUE)
      CloseHandle(m_hHeld);
    m_hHeld = INVALID_HANDLE_VALUE;
  }
  void TearDown() override {
    Tidelark::TearDown();
    Release();
  }
  std::vector<std::string> SavedNames() {
    CSiteArrayRev2 list(m_folder.Path().c_str());
    list.Load("favorite.rsssite");
    std::vector<std::string> names;
    for (int i = 0; i < list.GetCount(); ++i)
      names.push_back(list.GetAt(i).Name.GetString());
    return names;
  }

  HANDLE m_hHeld = INVALID_HANDLE_VALUE;
};

class TidelarkSharedFavorites : public TidelarkHeldFavorites {
  void PrepareFolder() override { Hold(GENERIC_READ, FILE_SHARE_READ); }
};

// Held with shared read for the whole run (a backup tool, a sync client): read at the start, and
// whole after the exit, whether the exit save could replace it or not.
TEST_F(TidelarkSharedFavorites, FavouritesHeldDuringTheRunSurviveItWhole) {
  ASSERT_TRUE(Exit());
  Release();
  EXPECT_EQ((std::vector<std::string>{"alpha", "beta"}), SavedNames());
}

class TidelarkLockedFavorites : public TidelarkHeldFavorites {
  void PrepareFolder() override { Hold(GENERIC_READ | GENERIC_WRITE, 0); }
};

// Held without any sharing while the program starts, then let go: the list could not be read, so
// the exit does not replace the user's file with an empty one.
TEST_F(TidelarkLockedFavorites, FavouritesThatCouldNotBeReadAreNotSavedOverAtExit) {
  Release();
  ASSERT_TRUE(Exit());
  EXPECT_EQ(Line("alpha") + Line("beta"), m_folder.ReadBytes("favorite.rsssite"));
  // The other files were missing, which is no reason to keep them from being written.
  EXPECT_TRUE(m_folder.Exists("regist.rsssite"));
  EXPECT_TRUE(m_folder.Exists("tidelark.option"));
}

// The panel as the running program paints it, read back from the screen (the program tests run
// alone on the display, and the panel stays on top): saved as panel_preview.bmp beside the test.
// Articles on the notice display are read back by the update-chain test.
class TidelarkPainting : public Tidelark {
protected:
  // The panel's pixels on the screen, 0x00RRGGBB.
  bool CapturePanel(CPicture& picture) {
    RedrawWindow(m_hPanel, NULL, NULL, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    Sleep(200);
    const RECT rc = WindowRect(m_hPanel);
    if (!picture.Create(rc.right - rc.left, rc.bottom - rc.top))
      return false;
    HDC hScreen = GetDC(NULL);
    HDC hDC = CreateCompatibleDC(hScreen);
    HGDIOBJ hOld = SelectObject(hDC, picture.GetBitmap());
    BOOL ok = BitBlt(hDC, 0, 0, picture.GetWidth(), picture.GetHeight(), hScreen, rc.left, rc.top, SRCCOPY);
    SelectObject(hDC, hOld);
    DeleteDC(hDC);
    ReleaseDC(NULL, hScreen);
    GdiFlush();
    for (int y = 0; y < picture.GetHeight(); ++y)
      for (int x = 0; x < picture.GetWidth(); ++x)
        *picture.GetPixelPtr(x, y) &= 0x00FFFFFF;
    return ok != FALSE;
  }
  RECT ChildRect(int nId) {
    RECT rc = WindowRect(GetDlgItem(m_hPanel, nId));
    MapWindowPoints(NULL, m_hPanel, reinterpret_cast<POINT*>(&rc), 2);
    return rc;
  }
};

bool Near(PIXEL a, PIXEL b) {
  for (int shift = 0; shift < 24; shift += 8) {
    const int d = static_cast<int>(a >> shift & 0xFF) - static_cast<int>(b >> shift & 0xFF);
    if (d > 24 || d < -24)
      return false;
  }
  return true;
}

bool IsDark(PIXEL p) { return (p >> 16 & 0xFF) < 0x90 && (p >> 8 & 0xFF) < 0x90 && (p & 0xFF) < 0x90; }

TEST_F(TidelarkPainting, PanelPaintsItsBodyButtonsAndLogo) {
  CAlphaItem mask;
  ASSERT_TRUE(BuildAlphaMap(IDB_SKIN_MASK, mask));
  const RECT rcLed = ChildRect(IDC_LED);
  CPicture panel;
  ASSERT_TRUE(CapturePanel(panel));
  SaveBmp(panel, "panel_preview.bmp");
  ASSERT_EQ(mask.GetWidth(), panel.GetWidth());

  // Each real button shows its own image: white where the image is opaque, grey where it is
  // partly so; the two labelled ones carry their label over it.
  struct ButtonCase {
    int nId;
    UINT nImage;
    bool bLabelled;
  } buttons[] = {
      {IDC_STOP, IDB_STOP, false},         {IDC_NEXT, IDB_NEXT, false},
      {IDC_CLOSE, IDB_CLOSE, false},       {IDC_SETTINGS, IDB_SETTINGS, true},
      {IDC_REGISTER, IDB_REGISTER, true},  {IDC_NORMAL, IDB_NORMAL, false},
      {IDC_ENLARGE, IDB_ENLARGE, false},
  };
  std::vector<RECT> children = {rcLed, ChildRect(IDC_VIEW)};
  for (const ButtonCase& b : buttons) {
    CAlphaItem image;
    ASSERT_TRUE(BuildAlphaMap(b.nImage, image));
    const RECT rc = ChildRect(b.nId);
    children.push_back(rc);
    int nShown = 0, nOther = 0, nRightmostOther = -1;
    const int nWidth = std::min<int>(image.GetWidth(), rc.right - rc.left);
    for (int y = 0; y < std::min<int>(image.GetHeight(), rc.bottom - rc.top); ++y)
      for (int x = 0; x < nWidth; ++x) {
        const int a = image.GetValues()[x + y * image.GetWidth()];
        if (a == 0)
          continue;  // outside the button's region: the body shows
        const PIXEL level = a >= 255 ? 0xFF : static_cast<PIXEL>((255 * a) >> 8);
        if (Near(*panel.GetPixelPtr(rc.left + x, rc.top + y), level << 16 | level << 8 | level)) {
          ++nShown;
        } else {
          ++nOther;
          nRightmostOther = std::max(nRightmostOther, x);
        }
      }
    if (b.bLabelled) {
      // The label covers much of the button; around it the image shows.
      EXPECT_GE(nShown, 100) << "button " << b.nId;
      EXPECT_GE(nOther, 15) << "no label on button " << b.nId;
      // Whole: its last character ends before the button's right edge.
      EXPECT_LT(nRightmostOther, nWidth - 2) << "the label of button " << b.nId << " reaches the edge";
    } else {
      EXPECT_GT(nShown, 0) << "button " << b.nId;
      EXPECT_LE(nOther, (nShown + nOther) / 20) << "button " << b.nId;
    }
  }

  // The body in its colour (white by default) wherever the mask is opaque and nothing sits on it,
  // and the logo in dark grey below the pane.
  const RECT rcLogo = {14, 61, 70, 74};
  int nBody = 0, nWhite = 0, nLogo = 0;
  for (int y = 0; y < panel.GetHeight(); ++y)
    for (int x = 0; x < panel.GetWidth(); ++x) {
      const POINT pt = {x, y};
      const PIXEL p = *panel.GetPixelPtr(x, y);
      if (PtInRect(&rcLogo, pt)) {
        nLogo += IsDark(p);
        continue;
      }
      if (mask.GetValues()[x + y * mask.GetWidth()] < 255)
        continue;
      bool bCovered = false;
      for (const RECT& rc : children)
        bCovered = bCovered || PtInRect(&rc, pt);
      if (bCovered)
        continue;
      ++nBody;
      nWhite += Near(p, 0x00FFFFFF);
    }
  EXPECT_GT(nLogo, 30);
  EXPECT_GT(nWhite, nBody * 95 / 100);
}

}  // namespace
