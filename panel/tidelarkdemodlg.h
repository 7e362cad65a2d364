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
#include "feedcore/servicesettings.h"
#include "panel/alphaitem.h"
#include "panel/ledstatic.h"
#include "panel/picture.h"
#include "panel/rgnbutton.h"
#include "panel/updatechain.h"
#include "panel/viewstatic.h"

// Every 20 s it may start the next new-arrivals pass; it runs for the panel's lifetime.
constexpr UINT_PTR IDT_UPDATE_CHECK = 1000;
// Posted by the panel to itself: the rotation's first step, after the worker's first articles.
constexpr UINT WM_START_ROTATION = WM_APP + 0x40;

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
  // when its end message comes; while a sheet is open, the source waits until it has closed.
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
  afx_msg LRESULT OnStartRotation(WPARAM wParam, LPARAM lParam);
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
  void StartPass(CUpdateChain::Pass pass);
  void StartNewArrivalsCheck();
  void StartFavoritesUpdate(BYTE bNewerOnly);
  // Takes an end message: true when it is to be followed up now; a stale one is ignored, and one
  // that comes while the register/delete sheet is open is kept for when it has closed.
  bool TakeEndNow(UINT nMessage, WPARAM wParam, CUpdateChain::End& end);
  // What follows the end of the pass under way: the new arrivals filed and the favourites pass,
  // or the articles' rotation and the register button; a pass that waited goes first.
  void GoOnAfterNewArrivals();
  void GoOnAfterUpdate(CUpdateChain::End end);
  // The end of a pass that came while the register/delete sheet was open, handled once it closed.
  void GoOnAfterDeferredEnd();
  void ReplaceFavoritesWithSource(const CString& strSource);
  void OpenDeferredXmlSource();
  void ShowNextArticle();
  void ShowArticleMedia(const CFeedItem& article);
  // After the settings sheet's OK: saved, and the colours, fade, topmost, interval and startup
  // shortcut take effect.
  void ApplySettings(int nIntervalBefore);
  bool HasStartupShortcut();
  void SetStartupShortcut(bool bCreate);
  bool IsSheetOpen() const { return m_pConfirmed != nullptr; }

  HICON m_hIcon;
  CFont m_logoFont;
  COLORREF m_crBackground = 0;
  COLORREF m_crBody = 0xFFFFFF;
  // Read once, before the parts that are handed them.
  const CServiceSettings m_services;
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
  CUpdateChain m_chain;
  COptionItem m_options;
  BYTE m_bXmlSourceOpen = 0;
  BYTE m_bNotFirstUpdate = 0;
  // While the register/delete sheet edits the lists, no timed pass starts, and the end of the
  // pass under way is not followed up (no filing, no next pass): that waits until it has closed.
  BOOL m_bSheetOpen = FALSE;
  UINT m_nDeferredEndMessage = 0;  // 0: none
  CUpdateChain::End m_deferredEnd = CUpdateChain::End::Stale;
  // A source opened from the tray while a sheet was open.
  BOOL m_bXmlSourceDeferred = FALSE;
  CString m_strDeferredXmlSource;
  // The data as the user last confirmed it, kept while a sheet edits the live data (Cancel puts
  // it back; an exit meanwhile saves it).
  struct ConfirmedData {
    ConfirmedData(const CString& baseDir, const COptionItem& liveOptions)
        : favorites(baseDir), siteList(baseDir), options(liveOptions) {}
    CSiteArrayRev2 favorites;
    CSiteArrayRev2 siteList;
    COptionItem options;
  };
  std::unique_ptr<ConfirmedData> m_pConfirmed;
  BYTE m_bDropNewArrivalArticles = 0;
};
