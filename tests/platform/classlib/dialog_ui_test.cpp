// Dialogs on real windows: modal and modeless dialogs from templates in memory, data exchange
// that attaches controls, the modal loop's message chain, and property sheets.
#include <windows.h>
#include <commctrl.h>
#include <gtest/gtest.h>

#include "classlib/app.h"
#include "classlib/controls.h"
#include "classlib/dialog.h"
#include "dialog_template.h"

namespace {

// Runs dialogs and property sheets on real windows without a user. Templates are built in memory,
// and CSettingsDlg posts itself WM_TEST_SHOWN while initializing; once the message loop delivers
// it, the dialog records its visible state and posts the message that should end it.
// CRecordingPage does the same for sheets by pressing a sheet button when it becomes active. The
// tests set the ending before the dialog starts and read the recorded members after it is gone.
enum {
  IDC_CAPTION = 1000,
  IDC_NAME = 1001,
  WM_TEST_SHOWN = WM_APP + 1,
};

// "表示色": 表 has the trail byte 0x5C.
const char kJapaneseCaption[] = "\x95\x5C\x8E\xA6\x90\x46";

DialogTemplate SettingsTemplate() {
  // WS_VISIBLE is left out, so a modal test that finds the dialog visible proves that DoModal
  // showed it.
  DialogTemplate tmpl(WS_POPUP | WS_CAPTION | WS_SYSMENU, 160, 60, "\x90\xDD\x92\xE8");  // 設定
  tmpl.AddControl("STATIC", kJapaneseCaption, IDC_CAPTION, SS_LEFT, 5, 5, 100, 10);
  tmpl.AddControl("EDIT", "", IDC_NAME, WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 5, 20, 100, 12);
  // As the default button, it turns Enter in the edit into IDOK.
  tmpl.AddControl("BUTTON", "OK", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 110, 40, 40, 14);
  return tmpl;
}

class CNameEdit : public CEdit {
public:
  // Rises only if the edit's window is attached to this object, so it also proves the subclassing.
  int m_nChanges = 0;

protected:
  afx_msg void OnChange() { ++m_nChanges; }
  DECLARE_MESSAGE_MAP()
};

// Windows sends EN_CHANGE to the parent of an edit. The reflecting entry lets the control handle
// its own notification, so the dialog needs no entry for it.
BEGIN_MESSAGE_MAP(CNameEdit, CEdit)
  ON_CONTROL_REFLECT(EN_CHANGE, OnChange)
END_MESSAGE_MAP()

// Once shown, the dialog records what it shows and sends itself the message of the test case.
class CSettingsDlg : public CDialog {
public:
  CStatic m_caption;
  CNameEdit m_name;
  // Left NULL, the owner is not examined and m_bOwnerDisabled stays false.
  HWND m_hWndOwner = NULL;
  // The message that ends the dialog, by default the OK command. WM_NULL does nothing and so
  // leaves the dialog open.
  UINT m_endMessage = WM_COMMAND;
  WPARAM m_endWParam = IDOK;
  bool m_bEndAtTheEdit = false;  // post the message to the edit (keys) instead of the dialog

  // From here on the members are results, written while the dialog runs. They are plain copies
  // because the windows no longer exist when the test reads them.
  bool m_bInitialized = false;
  bool m_bShownVisible = false;
  bool m_bControlsVisible = false;
  bool m_bOwnerDisabled = false;
  CString m_strShownCaption;
  int m_nOk = 0;
  int m_nKeyDownsSeen = 0;

protected:
  // Attaches the control objects to the template's windows by id; an id missing from the template
  // would leave its object without a window.
  void DoDataExchange(CDataExchange* pDX) override {
    DDX_Control(pDX, IDC_CAPTION, m_caption);
    DDX_Control(pDX, IDC_NAME, m_name);
  }
  BOOL OnInitDialog() override {
    // The base class runs the data exchange, which attaches the controls, so it comes first.
    CDialog::OnInitDialog();
    m_bInitialized = true;
    // Posted, not sent: the message waits in the queue until initialization has returned and the
    // loop is running.
    PostMessage(WM_TEST_SHOWN);
    return TRUE;
  }
  void OnOK() override {
    ++m_nOk;
    CDialog::OnOK();
  }
  BOOL PreTranslateMessage(MSG* pMsg) override {
    // Counted before the base class runs, since it may consume the key.
    if (pMsg->message == WM_KEYDOWN && pMsg->hwnd == m_name.m_hWnd)
      ++m_nKeyDownsSeen;
    return CDialog::PreTranslateMessage(pMsg);
  }
  afx_msg LRESULT OnShown(WPARAM, LPARAM) {
    m_bShownVisible = IsWindowVisible() != FALSE;
    m_bControlsVisible = m_caption.IsWindowVisible() && m_name.IsWindowVisible();
    m_bOwnerDisabled = m_hWndOwner != NULL && !::IsWindowEnabled(m_hWndOwner);
    m_caption.GetWindowText(m_strShownCaption);
    if (m_bEndAtTheEdit) {
      m_name.SetFocus();
      // Posting matters here: a sent key would go straight to the edit's window procedure and
      // bypass the loop, and with it PreTranslateMessage.
      m_name.PostMessage(m_endMessage, m_endWParam, 0);
    } else {
      PostMessage(m_endMessage, m_endWParam, 0);
    }
    return 0;
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CSettingsDlg, CDialog)
  ON_MESSAGE(WM_TEST_SHOWN, OnShown)
END_MESSAGE_MAP()

TEST(ModalDialog, ShowsItsJapaneseControlsAndEndsWithIdokFromAPostedCommand) {
  CWnd owner;
  ASSERT_TRUE(owner.CreateEx(0, AfxRegisterWndClass(0), "owner", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, NULL, NULL));
  DialogTemplate tmpl = SettingsTemplate();
  CSettingsDlg dlg;
  // Tells the dialog which window to examine for being disabled while it runs.
  dlg.m_hWndOwner = owner.m_hWnd;
  ASSERT_TRUE(dlg.InitModalIndirect(tmpl.Get(), &owner));

  // Blocks until the posted command ends the dialog, so the checks below read what was recorded
  // meanwhile.
  EXPECT_EQ(IDOK, dlg.DoModal());
  EXPECT_TRUE(dlg.m_bInitialized);
  EXPECT_TRUE(dlg.m_bShownVisible);
  EXPECT_TRUE(dlg.m_bControlsVisible);
  EXPECT_STREQ(kJapaneseCaption, dlg.m_strShownCaption);
  EXPECT_EQ(1, dlg.m_nOk);
  EXPECT_TRUE(dlg.m_bOwnerDisabled);
  EXPECT_TRUE(owner.IsWindowEnabled());  // given back after the dialog
  EXPECT_EQ(nullptr, dlg.m_hWnd);
  EXPECT_EQ(nullptr, dlg.m_name.m_hWnd);  // the controls' objects let go with the dialog
  owner.DestroyWindow();
}

TEST(ModalDialog, EndsWithTheResultOfHowItWasClosed) {
  struct Case {
    const char* name;
    UINT message;
    WPARAM wParam;
    bool bAtTheEdit;
    INT_PTR result;
    int nOk;
  };
  // The OK command and Enter must both pass through OnOK exactly once. The other three end with
  // IDCANCEL and must not touch it.
  const Case cases[] = {
      {"OK command", WM_COMMAND, IDOK, false, IDOK, 1},
      {"Cancel command", WM_COMMAND, IDCANCEL, false, IDCANCEL, 0},
      {"close box", WM_CLOSE, 0, false, IDCANCEL, 0},
      {"Esc in the edit", WM_KEYDOWN, VK_ESCAPE, true, IDCANCEL, 0},
      {"Enter in the edit", WM_KEYDOWN, VK_RETURN, true, IDOK, 1},
  };
  for (const Case& c : cases) {
    DialogTemplate tmpl = SettingsTemplate();
    CSettingsDlg dlg;
    dlg.m_endMessage = c.message;
    dlg.m_endWParam = c.wParam;
    dlg.m_bEndAtTheEdit = c.bAtTheEdit;
    ASSERT_TRUE(dlg.InitModalIndirect(tmpl.Get()));
    EXPECT_EQ(c.result, dlg.DoModal()) << c.name;
    EXPECT_EQ(c.nOk, dlg.m_nOk) << c.name;
    // Keys reach the dialog's PreTranslateMessage on their way, which hands them to
    // IsDialogMessage.
    EXPECT_EQ(c.message == WM_KEYDOWN ? 1 : 0, dlg.m_nKeyDownsSeen) << c.name;
  }
}

TEST(ModelessDialog, LivesUntilDestroyedWithItsControlsAttached) {
  // This template carries WS_VISIBLE because the test runs no message loop that could show the
  // dialog later.
  DialogTemplate tmpl(WS_POPUP | WS_VISIBLE, 160, 60);
  tmpl.AddControl("STATIC", kJapaneseCaption, IDC_CAPTION, SS_LEFT, 5, 5, 100, 10);
  tmpl.AddControl("EDIT", "", IDC_NAME, WS_BORDER, 5, 20, 100, 12);
  CSettingsDlg dlg;
  dlg.m_endMessage = WM_NULL;  // stays open
  ASSERT_TRUE(dlg.CreateIndirect(tmpl.Get()));

  EXPECT_TRUE(dlg.m_bInitialized);
  EXPECT_TRUE(dlg.IsWindowVisible());
  // The permanent map must give back the test's own objects, not temporary wrappers around the
  // same handles.
  EXPECT_EQ(&dlg, CWnd::FromHandlePermanent(dlg.m_hWnd));
  EXPECT_EQ(&dlg.m_name, CWnd::FromHandlePermanent(::GetDlgItem(dlg.m_hWnd, IDC_NAME)));
  EXPECT_EQ(&dlg.m_name, dlg.GetDlgItem(IDC_NAME));

  // Typing reaches the subclassed edit's reflected EN_CHANGE.
  dlg.m_name.SendMessage(WM_CHAR, 'a', 1);
  // Sent directly, as no loop is there to dispatch posted characters. Each one changes the text
  // once, hence two notifications.
  dlg.m_name.SendMessage(WM_CHAR, 'b', 1);
  EXPECT_EQ(2, dlg.m_name.m_nChanges);
  CString strName;
  dlg.GetDlgItemText(IDC_NAME, strName);
  EXPECT_STREQ("ab", strName);

  // Kept apart because the object's own handle is cleared on destruction.
  HWND hWnd = dlg.m_hWnd;
  EXPECT_TRUE(dlg.DestroyWindow());
  EXPECT_FALSE(::IsWindow(hWnd));
  EXPECT_EQ(nullptr, dlg.m_hWnd);
  EXPECT_EQ(nullptr, dlg.m_name.m_hWnd);
}

TEST(ModalDialog, ModalLoopLeavesAnOuterQuitMessageForTheOuterLoop) {
  DialogTemplate tmpl = SettingsTemplate();
  CSettingsDlg dlg;
  // Leaves the quit message as the only thing that can end the loop.
  dlg.m_endMessage = WM_NULL;
  ASSERT_TRUE(dlg.InitModalIndirect(tmpl.Get()));
  ::PostQuitMessage(7);
  EXPECT_EQ(-1, dlg.DoModal());  // ended by the quit message, not by EndDialog
  MSG msg;
  // The quit message must be queued again with its exit code of 7. Removing it here also keeps it
  // from ending the loop of a later test.
  ASSERT_TRUE(::PeekMessageA(&msg, NULL, WM_QUIT, WM_QUIT, PM_REMOVE));
  EXPECT_EQ(7u, msg.wParam);
}

// ---- property sheets ----

class CRecordingPage : public CPropertyPage {
public:
  explicit CRecordingPage(LPCDLGTEMPLATE lpTemplate, int nButtonToPress) : CPropertyPage(0), m_nButton(nButtonToPress) {
    // The flag makes the sheet read the template from pResource instead of a resource id, hence
    // the 0 given to the base class. Only the pointer is stored, so the template must outlive the
    // page.
    m_psp.dwFlags |= PSP_DLGINDIRECT;
    m_psp.pResource = lpTemplate;
  }

  int m_nButton;  // PSBTN_* pressed once the page is active, 0 for none
  int m_nInit = 0;
  int m_nSetActive = 0;
  int m_nOk = 0;
  int m_nCancel = 0;

  BOOL OnInitDialog() override {
    ++m_nInit;
    return CPropertyPage::OnInitDialog();
  }
  BOOL OnSetActive() override {
    ++m_nSetActive;
    if (m_nButton != 0)
      ::PostMessageA(::GetParent(m_hWnd), PSM_PRESSBUTTON, m_nButton, 0);
    return CPropertyPage::OnSetActive();
  }
  // These only count; the sheet itself decides the closing and the result.
  void OnOK() override { ++m_nOk; }
  void OnCancel() override { ++m_nCancel; }
};

TEST(PropertySheetDialog, OkAndCancelReachTheCreatedPagesAndDecideTheResult) {
  // Registers the common control classes, among them the tab control that a property sheet is
  // built on.
  InitCommonControls();
  struct Case {
    int nButton;
    INT_PTR result;
    int nOk;
    int nCancel;
  };
  const Case cases[] = {
      {PSBTN_OK, IDOK, 1, 0},
      {PSBTN_CANCEL, IDCANCEL, 0, 1},
  };
  for (const Case& c : cases) {
    // The caption of a page's template becomes its tab title. The templates are declared before
    // the pages, so they are destroyed after them.
    DialogTemplate first(WS_CHILD | WS_CAPTION, 150, 80, "\x8D\x58\x90\x56");  // 更新
    first.AddControl("STATIC", kJapaneseCaption, IDC_CAPTION, SS_LEFT, 5, 5, 100, 10);
    DialogTemplate second(WS_CHILD | WS_CAPTION, 150, 80, "\x90\x46");  // 色
    CRecordingPage page1(first.Get(), c.nButton);
    // With 0 this page presses nothing, so the first page alone decides how the sheet ends.
    CRecordingPage page2(second.Get(), 0);
    CPropertySheet sheet("\x90\xDD\x92\xE8");  // 設定
    sheet.AddPage(&page1);
    sheet.AddPage(&page2);

    EXPECT_EQ(c.result, sheet.DoModal()) << c.nButton;
    EXPECT_EQ(1, page1.m_nInit);
    EXPECT_EQ(1, page1.m_nSetActive);
    EXPECT_EQ(c.nOk, page1.m_nOk);
    EXPECT_EQ(c.nCancel, page1.m_nCancel);
    // The second tab was never shown: its page was never created and hears nothing.
    EXPECT_EQ(0, page2.m_nInit);
    // Neither count can be negative, so a sum of 0 means both are 0.
    EXPECT_EQ(0, page2.m_nOk + page2.m_nCancel);
    EXPECT_EQ(nullptr, sheet.m_hWnd);
    EXPECT_EQ(nullptr, page1.m_hWnd);
  }
}

}  // namespace
