// The open-XML dialog run modally, driven from a timer inside its loop: OK with nothing typed, a
// typed address returned as typed, Cancel, and Browse through the real file dialog.
#include "panel/dialogs/xmlopendlg.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "resources/resource.h"
#include "tests/panel/dialogs/sitetree_fixture.h"
#include "tests/support/tempfolder.h"

namespace {

HWND g_hOwnDialog = NULL;

// The dialog of this thread that is up now, other than hExcept.
HWND FindThreadDialog(HWND hExcept) {
  struct Search {
    HWND hExcept, hFound;
  } search = {hExcept, NULL};
  ::EnumThreadWindows(::GetCurrentThreadId(), [](HWND hWnd, LPARAM lParam) CALLBACK -> BOOL {
    Search* s = reinterpret_cast<Search*>(lParam);
    char name[16] = "";
    ::GetClassNameA(hWnd, name, sizeof name);
    if (hWnd != s->hExcept && std::string(name) == "#32770" && ::IsWindowVisible(hWnd)) {
      s->hFound = hWnd;
      return FALSE;
    }
    return TRUE;
  }, reinterpret_cast<LPARAM>(&search));
  return search.hFound;
}

INT_PTR RunXmlOpen(CXmlOpenDlg& dialog, const std::function<void(HWND)>& script) {
  return RunModalWithScript([&dialog] { return dialog.DoModal(); }, [&script] {
    HWND hDialog = FindThreadDialog(NULL);
    ASSERT_NE(nullptr, hDialog);
    script(hDialog);
  });
}

std::string Text(HWND hWnd) {
  char text[512] = "";
  ::GetWindowTextA(hWnd, text, sizeof text);
  return text;
}

TEST(XmlOpenDlg, OkWithNothingTypedAnswersAnEmptyPath) {
  CXmlOpenDlg dialog;
  INT_PTR result = RunXmlOpen(dialog, [](HWND hDialog) {
    EXPECT_EQ(S("XMLファイルを開く"), Text(hDialog));
    EXPECT_EQ(S("参照"), Text(::GetDlgItem(hDialog, IDC_XMLOPEN_BROWSE)));
    EXPECT_TRUE(SaveScreen("xmlopendlg.bmp"));
    ::SendMessageA(hDialog, WM_COMMAND, IDOK, 0);
  });
  EXPECT_EQ(IDOK, result);
  EXPECT_EQ("", Str(dialog.Path));
}

TEST(XmlOpenDlg, TypedAddressComesBackAsTypedAndCancelLeavesNothing) {
  CXmlOpenDlg dialog;
  const char* typed = " http://127.0.0.1:8642/feed.xml?a=1&b=%20 ";
  INT_PTR result = RunXmlOpen(dialog, [typed](HWND hDialog) {
    ::SetDlgItemTextA(hDialog, IDC_XMLOPEN_PATH, typed);
    ::SendMessageA(hDialog, WM_COMMAND, IDOK, 0);
  });
  EXPECT_EQ(IDOK, result);
  EXPECT_EQ(typed, Str(dialog.Path));

  CXmlOpenDlg cancelled;
  result = RunXmlOpen(cancelled, [](HWND hDialog) {
    ::SetDlgItemTextA(hDialog, IDC_XMLOPEN_PATH, "feed.xml");
    ::SendMessageA(hDialog, WM_COMMAND, IDCANCEL, 0);
  });
  EXPECT_EQ(IDCANCEL, result);
  EXPECT_EQ("", Str(cancelled.Path));
}

// The file dialog: its file name box (an edit of the explorer-style dialog's combo) takes the
// name, and OK writes the chosen full path into the open-XML dialog's edit.
void CALLBACK AnswerFileDialog(HWND, UINT, UINT_PTR id, DWORD) {
  ::KillTimer(NULL, id);
  HWND hFileDialog = FindThreadDialog(g_hOwnDialog);
  ASSERT_NE(nullptr, hFileDialog) << "the file dialog is open";
  HWND hName = ::GetDlgItem(hFileDialog, 0x47C);  // cmb13
  if (hName == NULL)
    hName = ::GetDlgItem(hFileDialog, 0x480);  // edt1
  ASSERT_NE(nullptr, hName);
  ::SetWindowTextA(hName, "feed.xml");
  ::PostMessageA(hFileDialog, WM_COMMAND, IDOK, 0);
}

TEST(XmlOpenDlg, BrowseWritesTheChosenFullPath) {
  TestTempFolder folder;
  folder.WriteBytes("feed.xml", "<rss version=\"2.0\"/>");
  ::SetCurrentDirectoryA(folder.Path().c_str());
  CXmlOpenDlg dialog;
  std::string shown;
  INT_PTR result = RunXmlOpen(dialog, [&shown](HWND hDialog) {
    g_hOwnDialog = hDialog;
    ::SetTimer(NULL, 0, 800, AnswerFileDialog);
    ::SendMessageA(hDialog, WM_COMMAND, MAKEWPARAM(IDC_XMLOPEN_BROWSE, BN_CLICKED),
                   reinterpret_cast<LPARAM>(::GetDlgItem(hDialog, IDC_XMLOPEN_BROWSE)));
    shown = Text(::GetDlgItem(hDialog, IDC_XMLOPEN_PATH));
    ::SendMessageA(hDialog, WM_COMMAND, IDOK, 0);
  });
  EXPECT_EQ(IDOK, result);
  EXPECT_NE(std::string::npos, shown.find("feed.xml")) << shown;
  EXPECT_NE(std::string::npos, shown.find(':')) << "a full path: " << shown;
  EXPECT_EQ(shown, Str(dialog.Path));
  ::SetCurrentDirectoryA("C:\\");
}

}  // namespace
