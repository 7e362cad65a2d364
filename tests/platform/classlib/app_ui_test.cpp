// The application object, windows made by CreateEx, the frame and the common dialogs' set-up:
// the profile file round trip, the message loop, and windows that find their objects.
#include <windows.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "classlib/app.h"
#include "classlib/commondlg.h"
#include "classlib/frame.h"
#include "classlib/wnd.h"

namespace {

// Runs the class library against the real system: profile entries go through an ini file on disk,
// windows are created and destroyed for real, and the file dialog's OPENFILENAME fields are read
// without showing the dialog. The profile tests share a fixture that points an application object
// at a temporary file, whose path comes from this function. CLifeWnd counts what reaches it, and
// both the creation test and the message loop test read those counts after the window is gone.
// CTestFrame reports its own deletion through a flag that the test owns.
std::string TempIniPath() {
  char szDir[MAX_PATH];
  char szPath[MAX_PATH];
  ::GetTempPathA(MAX_PATH, szDir);
  ::GetTempFileNameA(szDir, "ini", 0, szPath);
  return szPath;
}

// An application object over a profile file of its own, deleted afterwards.
class ProfileTest : public ::testing::Test {
protected:
  void SetUp() override {
    m_strPath = TempIniPath();
    // The name set by the constructor is freed and replaced by a _strdup copy, so the member still
    // points to a malloc-family string.
    std::free(const_cast<char*>(m_app.m_pszProfileName));
    m_app.m_pszProfileName = _strdup(m_strPath.c_str());
  }
  // GetTempFileNameA with a zero number creates the empty file to reserve its name, so there is a
  // file to delete even when a test writes nothing.
  void TearDown() override { ::DeleteFileA(m_strPath.c_str()); }

  CWinApp m_app{"Pavoline"};
  std::string m_strPath;
};

TEST_F(ProfileTest, StringsAndNumbersComeBackAsWritten) {
  const std::string strLong(700, 'x');  // past the first read buffer
  struct Case {
    const char* entry;
    std::string value;
  };
  const Case cases[] = {
      {"Plain", "value"},
      {"Japanese", "\x95\x5C\x8E\xA6\x83\x5C\x83\x74\x83\x67"},  // 表示ソフト: trail bytes 0x5C
      {"Empty", ""},
      {"Long", strLong},
  };
  for (const Case& c : cases)
    EXPECT_TRUE(m_app.WriteProfileString("FileFormats", c.entry, c.value.c_str())) << c.entry;
  // Reading starts after the last write, so an entry that damaged one of its neighbours would show
  // up here too.
  for (const Case& c : cases)
    EXPECT_STREQ(c.value.c_str(), m_app.GetProfileString("FileFormats", c.entry)) << c.entry;

  EXPECT_TRUE(m_app.WriteProfileInt("FileFormats", "Count", -5));
  // The result is compared as unsigned elsewhere; here -5 comes back as 4294967291 and the cast
  // turns it into -5 again. The text form below shows that the sign itself was stored.
  EXPECT_EQ(-5, static_cast<int>(m_app.GetProfileInt("FileFormats", "Count", 0)));
  EXPECT_STREQ("-5", m_app.GetProfileString("FileFormats", "Count"));
}

TEST_F(ProfileTest, MissingEntriesGiveTheDefaults) {
  EXPECT_STREQ("fallback", m_app.GetProfileString("FileFormats", "Missing", "fallback"));
  EXPECT_STREQ("", m_app.GetProfileString("FileFormats", "Missing"));
  EXPECT_EQ(42u, m_app.GetProfileInt("FileFormats", "Missing", 42));
  m_app.WriteProfileString("FileFormats", "Gone", "1");
  m_app.WriteProfileString("FileFormats", "Gone", NULL);  // NULL removes the entry
  EXPECT_STREQ("d", m_app.GetProfileString("FileFormats", "Gone", "d"));
}

TEST(Application, IsTheOneObjectAndNamesItsProfileAfterTheExecutable) {
  {
    // The inner block ends the object's life before the last check: its destructor must clear the
    // pointer behind AfxGetApp.
    CWinApp app;
    EXPECT_EQ(&app, AfxGetApp());
    // No title string in the test's resources: the executable's name.
    EXPECT_STREQ("classlib_ui_tests", app.m_pszExeName);
    EXPECT_STREQ("classlib_ui_tests", AfxGetAppName());
    const std::string strProfile = app.m_pszProfileName;
    const std::string strSuffix = "\\classlib_ui_tests.ini";
    // The subtraction below is unsigned. A shorter path would wrap round and make substr throw, so
    // the test stops here first.
    ASSERT_GT(strProfile.size(), strSuffix.size());
    EXPECT_EQ(strSuffix, strProfile.substr(strProfile.size() - strSuffix.size()));
  }
  EXPECT_EQ(nullptr, AfxGetApp());
}

TEST(RegisteredClass, SameAttributesGiveTheSameClass) {
  HCURSOR hArrow = ::LoadCursorA(NULL, IDC_ARROW);
  LPCSTR lpszFirst = AfxRegisterWndClass(CS_DBLCLKS, hArrow);
  // EXPECT_EQ on two LPCSTR values compares addresses, so the second call must hand back the very
  // same string, not just an equal one. The STRNE below compares the text.
  EXPECT_EQ(lpszFirst, AfxRegisterWndClass(CS_DBLCLKS, hArrow));
  EXPECT_STRNE(lpszFirst, AfxRegisterWndClass(0));
  WNDCLASSA wc;
  ASSERT_TRUE(::GetClassInfoA(AfxGetInstanceHandle(), lpszFirst, &wc));
  EXPECT_EQ(static_cast<UINT>(CS_DBLCLKS), wc.style);
  EXPECT_EQ(hArrow, wc.hCursor);
}

// Records its life: creation through its map, and the end after WM_NCDESTROY.
class CLifeWnd : public CWnd {
public:
  int m_nCreate = 0;
  int m_nDestroy = 0;
  int m_nPostNcDestroy = 0;
  int m_nKeyDowns = 0;
  HWND m_hWndAtCreate = NULL;
  bool m_bFoundAtCreate = false;

  // Counts and takes key-downs aimed at this window itself. FALSE for other messages lets the loop
  // go on to translate and dispatch them.
  BOOL PreTranslateMessage(MSG* pMsg) override {
    if (pMsg->message == WM_KEYDOWN && pMsg->hwnd == m_hWnd) {
      ++m_nKeyDowns;
      return TRUE;  // taken: never dispatched
    }
    return FALSE;
  }

protected:
  // The tests keep this object on the stack, so the end of the window is counted and nothing is
  // deleted.
  void PostNcDestroy() override { ++m_nPostNcDestroy; }
  afx_msg int OnCreate(LPCREATESTRUCT lpCreateStruct) {
    ++m_nCreate;
    // Recorded while CreateEx is still running: the handle must be in the object and in the
    // permanent map by the time WM_CREATE arrives, or handlers could not use the window.
    m_hWndAtCreate = m_hWnd;
    m_bFoundAtCreate = FromHandlePermanent(m_hWnd) == this;
    return CWnd::OnCreate(lpCreateStruct);
  }
  afx_msg void OnDestroy() { ++m_nDestroy; }
  afx_msg void OnTimer(UINT_PTR nIDEvent) { DestroyWindow(); }
  afx_msg void OnKeyDown(UINT, UINT, UINT) { ADD_FAILURE() << "a key taken by PreTranslateMessage was dispatched"; }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CLifeWnd, CWnd)
  ON_WM_CREATE()
  ON_WM_DESTROY()
  ON_WM_TIMER()
  ON_WM_KEYDOWN()
END_MESSAGE_MAP()

TEST(CreatedWindow, FindsItsObjectFromCreationToDestruction) {
  CLifeWnd wnd;
  ASSERT_TRUE(wnd.CreateEx(0, AfxRegisterWndClass(0), "life", WS_POPUP, 0, 0, 20, 20, NULL, NULL));
  EXPECT_EQ(1, wnd.m_nCreate);
  EXPECT_TRUE(wnd.m_bFoundAtCreate);
  EXPECT_EQ(wnd.m_hWnd, wnd.m_hWndAtCreate);
  EXPECT_EQ(&wnd, CWnd::FromHandle(wnd.m_hWnd));

  // DestroyWindow clears m_hWnd, so the handle is copied first for the IsWindow check at the end.
  HWND hWnd = wnd.m_hWnd;
  EXPECT_TRUE(wnd.DestroyWindow());
  EXPECT_EQ(1, wnd.m_nDestroy);
  EXPECT_EQ(1, wnd.m_nPostNcDestroy);
  EXPECT_EQ(nullptr, wnd.m_hWnd);
  EXPECT_FALSE(::IsWindow(hWnd));
}

TEST(CreatedWindow, SystemControlIsSubclassedAndAForeignWindowGetsATemporaryObject) {
  CWnd parent;
  ASSERT_TRUE(parent.CreateEx(0, AfxRegisterWndClass(0), "parent", WS_POPUP, 0, 0, 100, 100, NULL, NULL));
  CWnd button;
  ASSERT_TRUE(button.Create("BUTTON", "b", BS_PUSHBUTTON, CRect(0, 0, 40, 20), &parent, 7));
  // Getting the same address back shows that the object is attached to a window whose class
  // belongs to the system.
  EXPECT_EQ(&button, parent.GetDlgItem(7));
  EXPECT_EQ(WS_CHILD, button.GetStyle() & WS_CHILD);

  // Made by the plain Win32 call, so no CWnd is attached to it. For a child window the menu
  // argument carries the control ID, here 8.
  HWND hForeign = ::CreateWindowExA(0, "STATIC", "s", WS_CHILD, 0, 30, 40, 20, parent.m_hWnd,
                                    reinterpret_cast<HMENU>(8), NULL, NULL);
  CWnd* pForeign = parent.GetDlgItem(8);
  ASSERT_NE(nullptr, pForeign);
  EXPECT_EQ(hForeign, pForeign->m_hWnd);
  EXPECT_EQ(nullptr, CWnd::FromHandlePermanent(hForeign));
  // pForeign may not be used after this call, which frees the temporary objects.
  AfxDeleteTempObjects();
  EXPECT_TRUE(::IsWindow(hForeign));  // the temporary object never owned it
  parent.DestroyWindow();
  // Windows destroys child windows along with their parent, and the button's object must notice
  // and drop its handle.
  EXPECT_EQ(nullptr, button.m_hWnd);
}

class CCountingApp : public CWinApp {
public:
  int m_nExit = 0;
  int ExitInstance() override {
    ++m_nExit;
    return CWinApp::ExitInstance();
  }
};

TEST(MessageLoop, RunsUntilTheMainWindowIsGoneAndOffersKeysToTheWindowChain) {
  CCountingApp app;
  CLifeWnd wnd;
  ASSERT_TRUE(wnd.CreateEx(0, AfxRegisterWndClass(0), "main", WS_POPUP, 0, 0, 20, 20, NULL, NULL));
  // Set before Run, because the loop ends when this window goes.
  app.m_pMainWnd = &wnd;
  // Posted before the loop starts, so it waits in the queue. Posted messages are retrieved ahead
  // of WM_TIMER, hence the key is counted before the timer destroys the window.
  wnd.PostMessage(WM_KEYDOWN, 'A', 0);
  wnd.SetTimer(1, 50);  // the timer destroys the window, which ends the loop

  EXPECT_EQ(0, app.Run());
  EXPECT_EQ(1, app.m_nExit);
  EXPECT_EQ(1, wnd.m_nKeyDowns);
  EXPECT_EQ(nullptr, app.m_pMainWnd);
}

// The program's frame: style and class replaced before creation, gone with its window.
class CTestFrame : public CFrameWnd {
public:
  explicit CTestFrame(bool* pbDeleted) : m_pbDeleted(pbDeleted) {}
  ~CTestFrame() override { *m_pbDeleted = true; }

  // The base class fills in cs first and the changes come on top. The style is replaced whole,
  // which drops WS_VISIBLE and WS_THICKFRAME, while the extended style loses a single bit.
  BOOL PreCreateWindow(CREATESTRUCT& cs) override {
    if (!CFrameWnd::PreCreateWindow(cs))
      return FALSE;
    cs.style = WS_CAPTION | WS_SYSMENU | FWS_ADDTOTITLE;
    cs.dwExStyle &= ~WS_EX_CLIENTEDGE;
    cs.lpszClass = AfxRegisterWndClass(0);
    return TRUE;
  }

private:
  bool* m_pbDeleted;
};

TEST(FrameWindow, LoadFrameTakesThePreparedStyleAndTheFrameDeletesItself) {
  bool bDeleted = false;
  // Allocated with new because the frame deletes itself with its window. The pointer is dead after
  // DestroyWindow; the flag on the test's stack can still be read.
  CTestFrame* pFrame = new CTestFrame(&bDeleted);
  ASSERT_TRUE(pFrame->LoadFrame(128));  // the test has no resources: no menu, no title
  const DWORD dwStyle = pFrame->GetStyle();
  // The mask includes WS_THICKFRAME but the expected value does not, so this also checks that the
  // sizing border is absent.
  EXPECT_EQ(static_cast<DWORD>(WS_CAPTION | WS_SYSMENU), dwStyle & (WS_CAPTION | WS_SYSMENU | WS_THICKFRAME));
  EXPECT_FALSE(pFrame->IsWindowVisible());
  pFrame->DestroyWindow();
  EXPECT_TRUE(bDeleted);
}

TEST(FileDialog, FilterSeparatorsBecomeNulsButNeverATrailByte) {
  // "ポ" is 83 7C in Shift-JIS: its trail byte is a '|'.
  CFileDialog dlg(TRUE, "xml", "*.xml", OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, "\x83\x7C|*.xml|all|*.*||");
  // The list holds 17 bytes and the literal's own terminator makes 18, giving the double NUL that
  // ends a filter. memcmp with sizeof is needed because a string comparison would stop at the
  // first NUL.
  const char expected[] = "\x83\x7C\0*.xml\0all\0*.*\0";
  ASSERT_NE(nullptr, dlg.m_ofn.lpstrFilter);
  EXPECT_EQ(0, std::memcmp(expected, dlg.m_ofn.lpstrFilter, sizeof(expected)));
  EXPECT_STREQ("xml", dlg.m_ofn.lpstrDefExt);
  EXPECT_STREQ("*.xml", dlg.m_ofn.lpstrFile);
  EXPECT_EQ(static_cast<DWORD>(OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT),
            dlg.m_ofn.Flags & (OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT));
}

}  // namespace
