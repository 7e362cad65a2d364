// The panel: a frameless skinned dialog shaped by an alpha mask, with seven region buttons, the
// notice display and the picture pane, in a normal and an enlarged mode.
#pragma once

#include <memory>

#include "classlib/controls.h"
#include "classlib/dialog.h"
#include "classlib/gdi.h"
#include "feedcore/feeditem.h"
#include "feedcore/optionitem.h"
#include "feedcore/siteitem.h"
#include "feedcore/updatecheckthread.h"
#include "panel/alphaitem.h"
#include "panel/ledstatic.h"
#include "panel/picture.h"
#include "panel/rgnbutton.h"
#include "panel/viewstatic.h"

// Every 20 s it may start the next new-arrivals pass; it runs for the panel's lifetime.
constexpr UINT_PTR IDT_UPDATE_CHECK = 1000;

class CTidelarkDemoDlg : public CDialog {
public:
  CTidelarkDemoDlg();

  // Puts one article on the notice display and starts its cycle.
  void ShowArticle(const CFeedItem& item);
  COptionItem& GetOptions() { return m_options; }
  // "Tidelark_ver1.chm" beside the executable, through the shell; a missing file gives no message.
  static void OpenHelpFile();
  // Shows the articles of one feed file or address in place of the favourites until the program
  // ends; the favourites are then not saved. A pass under way is stopped, and the source opened
  // when its end message comes.
  void OpenXmlSource(LPCSTR lpszSource);
  // Windows is ending the session: the pass is asked to stop, and what the user confirmed is
  // saved as at exit.
  void SaveAtEndOfSession();

  static constexpr int kEnlargeDx = 256;
  static constexpr int kEnlargeDy = 192;

protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  // Enter and Esc never close the panel.
  void OnOK() override {}
  void OnCancel() override {}

  afx_msg void OnPaint();
  afx_msg HCURSOR OnQueryDragIcon();
  afx_msg LRESULT OnNcHitTest(CPoint point);
  afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
  afx_msg void OnEnlarge();
  afx_msg void OnNormalSize();
  afx_msg void OnSize(UINT nType, int cx, int cy);
  afx_msg void OnMove(int x, int y);
  afx_msg void OnCloseButton();
  afx_msg void OnNcRButtonUp(UINT nHitTest, CPoint point);
  afx_msg void OnHelp();
  // The update chain, the rotation and shut-down (tidelarkdemodlg_update.cpp).
  afx_msg void OnTimer(UINT_PTR nIDEvent);
  afx_msg LRESULT OnNewArrivalsDone(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnUpdateDone(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnFirstArticles(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnLedCycleDone(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnArticleMenu(WPARAM wParam, LPARAM lParam);
  afx_msg void OnStopArticle();
  afx_msg void OnPauseArticle();
  afx_msg void OnNextArticle();
  afx_msg void OnPreviousArticle();
  afx_msg void OnSettings();
  afx_msg void OnRegisterDelete();
  afx_msg void OnDestroy();

  DECLARE_MESSAGE_MAP()

private:
  static constexpr int kButtonCount = 7;  // controls 1001-1007 in id order

  bool BuildSkinRegions();
  // A copy of the region becomes the window's (the system owns what it is given).
  void ApplyWindowRegion(const CRgn& region);
  void ApplyColors();
  void ColorButtons();
  void LoadButtonImages();
  void OffsetLayout(int dx, int dy);
  void PlaceControls();
  void PaintIconic();
  CRect GetPaneRect() const;

  void LoadAll();
  // Saves what the user confirmed: while a sheet is open, the data as it was before the sheet.
  void SaveAll();
  // Around a sheet's DoModal: what SaveAll writes meanwhile.
  void KeepConfirmedData();
  void DropConfirmedData();
  // The built-in new-arrivals site, the first pass and the check timer.
  void StartUpdateChain();
  void ScheduleNextUpdate();
  bool IsUpdateDue() const;
  void StartPass(CSiteArrayRev2* pSites, CSiteArrayRev2* pSecondList, CFeedArray* pResults, BYTE bNewerOnly,
                 int nCap, UINT nEndMessage);
  void StartNewArrivalsCheck();
  void StartFavoritesUpdate(BYTE bNewerOnly);
  void ShowNextArticle();
  void ShowArticleMedia(const CFeedItem& article);
  // After the settings sheet's OK: saved, and the colours, fade, topmost, interval and startup
  // shortcut take effect.
  void ApplySettings(int nIntervalBefore);
  bool HasStartupShortcut();
  void SetStartupShortcut(bool bCreate);
  bool IsPassUnderWay() const;
  // Opens the source OpenXmlSource was given once no pass is under way; false when none waits
  // or a pass still runs.
  bool OpenPendingXmlSource();

  HICON m_hIcon;
  CFont m_logoFont;
  COLORREF m_crBackground = 0;
  COLORREF m_crBody = 0xFFFFFF;
  CViewStatic m_view;
  CRgnButton m_buttons[kButtonCount];
  CLEDStatic m_led;
  CPicture m_backBuffer;
  CAlphaItem m_skinAlpha;
  CRect m_rcButtons[kButtonCount];
  CRect m_rcLed;
  CRect m_rcLogo;
  CRgn m_rgnNormal;
  CRgn m_rgnEnlarged;
  BOOL m_bEnlarged = FALSE;
  // The user's data; the worker's passes share the lists under its list lock.
  CSiteArrayRev2 m_favorites;
  CFeedArray m_feeds;
  CSiteArrayRev2 m_newArrivals;
  CFeedArray m_newArrivalFeeds;
  CSiteArrayRev2 m_siteList;
  int m_nArticleIndex = 0;  // the next article to show
  BOOL m_bRotating = FALSE;
  CUpdateCheckThread m_worker;
  COleDateTime m_dtNextUpdate;
  COptionItem m_options;
  BYTE m_bXmlSourceOpen = 0;
  BOOL m_bXmlSourcePending = FALSE;
  CString m_strPendingXmlSource;
  BYTE m_bNotFirstUpdate = 0;
  // While the register/delete sheet edits the lists, a finished new-arrivals pass is not filed
  // into them (nor followed by a favourites pass); it is handled once the sheet has closed.
  BOOL m_bSheetOpen = FALSE;
  // The data as the user last confirmed it, kept while a sheet edits the live data (Cancel puts
  // it back; an exit meanwhile saves it).
  struct ConfirmedData {
    explicit ConfirmedData(const CString& baseDir) : favorites(baseDir), siteList(baseDir) {}
    CSiteArrayRev2 favorites;
    CSiteArrayRev2 siteList;
    COptionItem options;
  };
  std::unique_ptr<ConfirmedData> m_pConfirmed;
  BOOL m_bNewArrivalsDonePending = FALSE;
  BYTE m_bDropNewArrivalArticles = 0;
};
