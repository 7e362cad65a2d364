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
      [](HWND hWnd, LPARAM lParam) -> BOOL {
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

TEST(BrowseButton, FolderModeChoosesAFolderStartingAtItsText) {
  TestTempFolder folder;
  const std::string chosen = folder.PathOf("chosen");
  ASSERT_TRUE(::CreateDirectoryA(chosen.c_str(), NULL));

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
