/*
 * Lets the user edit the update settings and writes them into Options. OnInitDialog prepares the
 * spin controls, loads values from Options and keeps a copy of it in Backup. From then on check
 * boxes and spin arrows store their value at once, a typed number is stored on Enter, and the
 * sound file is stored in OnOK. While Options is NULL the handlers store nothing.
 */
#include "panel/dialogs/updatechkpage.h"

#include <climits>
#include <cstdlib>

#include "resources/resource.h"

namespace {

const short kIntervalMin = 15;
const short kIntervalMax = 99;
const short kCountMin = 1;
const short kCountMax = 10;

// Decimal as atoi reads it, but held within int where atoi's result would be undefined.
int ReadNumber(const CString& strText) {
  // strtol skips leading blanks and stops at the first character that is no digit: "20x" gives 20,
  // and empty text gives 0.
  const long n = std::strtol(strText, NULL, 10);
  return n > INT_MAX ? INT_MAX : (n < INT_MIN ? INT_MIN : static_cast<int>(n));
}

int SpinPosition(const CSpinButtonCtrl& spin) {
  // An up-down control reports its position in the low word and an error flag in the high word, so
  // the high word is dropped.
  return static_cast<short>(LOWORD(spin.GetPos()));
}

}  // namespace

BEGIN_MESSAGE_MAP(CUpdateChkPage, COptionsPage)
  ON_WM_VSCROLL()
  ON_BN_CLICKED(IDC_USE_SOUND, OnUseSound)
  ON_BN_CLICKED(IDC_BOOTUP_CHECK, OnBootUpCheck)
  ON_BN_CLICKED(IDC_STARTUP, OnStartup)
END_MESSAGE_MAP()

CUpdateChkPage::CUpdateChkPage() : COptionsPage(IDD_UPDATECHK_PAGE) {}

void CUpdateChkPage::DoDataExchange(CDataExchange* pDX) {
  COptionsPage::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_INTERVAL, m_editInterval);
  DDX_Control(pDX, IDC_INTERVAL_SPIN, m_spinInterval);
  DDX_Control(pDX, IDC_FEED_COUNT, m_editCount);
  DDX_Control(pDX, IDC_FEED_COUNT_SPIN, m_spinCount);
  DDX_Control(pDX, IDC_SOUND_FILE, m_soundButton);
}

BOOL CUpdateChkPage::OnInitDialog() {
  COptionsPage::OnInitDialog();
  m_spinInterval.SetBuddy(&m_editInterval);
  // The range goes in before the position, because the control moves a position outside its
  // current range to the nearest limit.
  m_spinInterval.SetRange(kIntervalMin, kIntervalMax);
  m_spinInterval.SetPos(kIntervalMin);
  m_spinCount.SetBuddy(&m_editCount);
  m_spinCount.SetRange(kCountMin, kCountMax);
  m_spinCount.SetPos(5);
  // The template's text stands for "no file chosen".
  m_soundButton.GetWindowText(m_strSoundPlaceholder);
  if (Options != NULL) {
    m_spinInterval.SetPos(Options->Interval);
    m_spinCount.SetPos(Options->GetFeedNum);
    CheckDlgButton(IDC_STARTUP, Options->Startup ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(IDC_BOOTUP_CHECK, Options->BootUpCheck ? BST_CHECKED : BST_UNCHECKED);
    // The settings as they stood when the page opened, before the handlers below write to Options.
    Backup = *Options;
  }
  return TRUE;
}

BOOL CUpdateChkPage::PreTranslateMessage(MSG* pMsg) {
  // Returning TRUE ends the processing of the key, so Enter in a number field does not reach the
  // dialog's default button.
  if (pMsg->message == WM_KEYDOWN && pMsg->wParam == VK_RETURN && Options != NULL) {
    if (pMsg->hwnd == m_editInterval.GetSafeHwnd()) {
      ValidateNumber(m_editInterval, m_spinInterval, Options->Interval);
      return TRUE;
    }
    if (pMsg->hwnd == m_editCount.GetSafeHwnd()) {
      ValidateNumber(m_editCount, m_spinCount, Options->GetFeedNum);
      return TRUE;
    }
  }
  return COptionsPage::PreTranslateMessage(pMsg);
}

void CUpdateChkPage::ValidateNumber(CEdit& edit, CSpinButtonCtrl& spin, int& nField) {
  int nLower = 0, nUpper = 0;
  spin.GetRange(nLower, nUpper);
  CString strText;
  edit.GetWindowText(strText);
  const int nTyped = ReadNumber(strText);
  // With the interval's range of 15 to 99, a typed 7 becomes 15 and 120 becomes 99; empty text is
  // read as 0 and becomes 15 too.
  const int nHeld = nTyped < nLower ? nLower : (nTyped > nUpper ? nUpper : nTyped);
  if (nHeld != nTyped) {
    CString strHeld;
    strHeld.Format("%d", nHeld);
    edit.SetWindowText(strHeld);
  }
  spin.SetPos(nHeld);
  edit.SetSel(0, -1);
  // Read back from the spin, so that the setting holds the position the control has really taken.
  nField = SpinPosition(spin);
}

void CUpdateChkPage::OnVScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar) {
  // An up-down control sends its parent WM_VSCROLL with its own window as the scroll bar;
  // comparing handles tells which number changed.
  const HWND hWndSpin = pScrollBar != NULL ? pScrollBar->GetSafeHwnd() : NULL;
  if (Options != NULL && hWndSpin != NULL) {
    if (hWndSpin == m_spinInterval.GetSafeHwnd())
      Options->Interval = SpinPosition(m_spinInterval);
    else if (hWndSpin == m_spinCount.GetSafeHwnd())
      Options->GetFeedNum = SpinPosition(m_spinCount);
  }
  Default();
}

int CUpdateChkPage::CheckedAsOne(int nIDButton) const {
  return IsDlgButtonChecked(nIDButton) == BST_CHECKED ? 1 : 0;
}

void CUpdateChkPage::OnUseSound() {
  if (Options != NULL)
    Options->UseSound = CheckedAsOne(IDC_USE_SOUND);
}

void CUpdateChkPage::OnBootUpCheck() {
  if (Options != NULL)
    Options->BootUpCheck = CheckedAsOne(IDC_BOOTUP_CHECK);
}

void CUpdateChkPage::OnStartup() {
  if (Options != NULL)
    Options->Startup = CheckedAsOne(IDC_STARTUP);
}

void CUpdateChkPage::OnOK() {
  if (Options == NULL)
    return;
  CString strSound;
  m_soundButton.GetWindowText(strSound);
  // The button's caption doubles as the file name. While it still equals the placeholder nothing
  // was chosen, and the stored sound file is kept.
  if (strSound != m_strSoundPlaceholder)
    Options->SoundFile = strSound;
}
