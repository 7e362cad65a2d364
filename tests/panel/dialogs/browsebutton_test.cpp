// The browse button's folder mode on a real window: the shell's folder browser opens owned by the
// button, under its title, at the folder the button names; OK makes that folder the button's text
// and tells the parent.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <windows.h>

#include "panel/dialogs/browsebutton.h"
#include "tests/panel/window_capture.h"
#include "tests/support/tempfolder.h"
#include "tests/support/windowtext.h"

namespace {

const char kTitle[] = "\x83\x74\x83\x48\x83\x8b\x83\x5f\x82\xcc\x91\x49\x91\xf0";  // フォルダの選択

std::vector<WPARAM> g_parentCommands;

LRESULT CALLBACK ParentWindowProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COMMAND)
    g_parentCommands.push_back(wParam);
  return ::DefWindowProcA(hWnd, message, wParam, lParam);
}

// What the folder browser showed when it was up, and OK pressed on it.
struct BrowserSeen {
  HWND hOwner = NULL;
  bool bTitle = false;
};
BrowserSeen g_seen;

BOOL CALLBACK FindTitle(HWND hChild, LPARAM) {
  if (WindowText(hChild) == kTitle)
    g_seen.bTitle = true;
  return TRUE;
}

void CALLBACK AnswerBrowser(HWND, UINT, UINT_PTR nIDEvent, DWORD) {
  HWND hBrowser = NULL;
  ::EnumThreadWindows(
      ::GetCurrentThreadId(),
      [](HWND hWnd, LPARAM lParam) CALLBACK -> BOOL {
        char name[16] = "";
        ::GetClassNameA(hWnd, name, sizeof(name));
        if (::IsWindowVisible(hWnd) && std::string(name) == "#32770")
          *reinterpret_cast<HWND*>(lParam) = hWnd;
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&hBrowser));
  if (hBrowser == NULL)
    return;  // not up yet: the timer comes again
  ::KillTimer(NULL, nIDEvent);
  g_seen.hOwner = ::GetWindow(hBrowser, GW_OWNER);
  ::EnumChildWindows(hBrowser, FindTitle, 0);
  ::PostMessageA(hBrowser, WM_COMMAND, IDOK, 0);
}

// Wine's folder browser finds its start folder by matching, byte for byte, each folder's id as it
// was read while the path was parsed with the id the tree reads later, and an id holds the
// folder's last access time. A folder read for the first time since it changed gets a new access
// time, so a folder that changes while the browser opens (the temporary folder, where parallel
// tests keep making folders) can make the match fail, and so can one just made. The start folder
// therefore lies at the system drive's root, and each new folder is read once before the browser
// opens.
std::string QuietBase() {
  char windows[MAX_PATH] = "";
  ::GetWindowsDirectoryA(windows, MAX_PATH);
  return std::string(windows, 3);
}

// |folder| ends in a backslash. The read comes a clock tick or more after the folder last changed,
// so its access time is then later than its change and no further read moves it.
void SettleAccessTime(const std::string& folder) {
  ::Sleep(20);
  WIN32_FIND_DATAA found;
  HANDLE search = ::FindFirstFileA((folder + "*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE)
    ::FindClose(search);
}

TEST(BrowseButton, FolderModeChoosesAFolderStartingAtItsText) {
  TestTempFolder folder(QuietBase());
  const std::string chosen = folder.PathOf("chosen");
  ASSERT_TRUE(::CreateDirectoryA(chosen.c_str(), NULL));
  SettleAccessTime(folder.Path());
  SettleAccessTime(chosen + "\\");

  WNDCLASSA windowClass = {};
  windowClass.lpfnWndProc = ParentWindowProc;
  windowClass.hInstance = ::GetModuleHandleA(NULL);
  windowClass.lpszClassName = "BrowseButtonParent";
  ::RegisterClassA(&windowClass);
  HWND hParent = ::CreateWindowExA(0, "BrowseButtonParent", "", WS_POPUP | WS_VISIBLE, 40, 40, 300,
                                   60, NULL, NULL, windowClass.hInstance, NULL);
  ASSERT_NE(nullptr, hParent);
  HWND hButton = ::CreateWindowExA(0, "BUTTON", chosen.c_str(), WS_CHILD | WS_VISIBLE | BS_OWNERDRAW,
                                   5, 5, 280, 20, hParent, NULL, windowClass.hInstance, NULL);
  CBrowseButton button;
  ASSERT_TRUE(button.SubclassWindow(hButton));
  button.SetMode(CBrowseButton::kFolderMode);

  g_parentCommands.clear();
  ::SetTimer(NULL, 0, 200, AnswerBrowser);
  // The press opens the browser; it returns once the browser has been answered.
  ::SendMessageA(hButton, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  PumpMessages(5);

  EXPECT_EQ(hParent, g_seen.hOwner) << "owned by the button's window";
  EXPECT_TRUE(g_seen.bTitle);
  EXPECT_EQ(chosen, WindowText(hButton)) << "the start folder is the one chosen";
  EXPECT_EQ(std::vector<WPARAM>{0}, g_parentCommands);

  ::DestroyWindow(hParent);
  ::RemoveDirectoryA(chosen.c_str());
}

}  // namespace
