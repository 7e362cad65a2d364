// The register/delete sheet's page "キーワード検索": searches the feed directory by keyword and
// category, lists the feeds found with check boxes, previews a feed's articles, opens a previewed
// article in the browser and adds the ticked feeds to the favourites or the site list, into a
// folder picked with the site chooser. The search and the preview run in the background: the page
// shows that a search runs and never waits on the network.
#pragma once

#include <memory>

#include "classlib/controls.h"
#include "classlib/dialog.h"
#include "feedcore/servicesettings.h"
#include "feedcore/siteitem.h"
#include "panel/dialogs/feedlistbox.h"
#include "panel/dialogs/searchlistctrl.h"

class CKeywordPage : public CPropertyPage {
public:
  // A page made on its own reads the service settings from the profile.
  explicit CKeywordPage(const CServiceSettings& services = CServiceSettings());
  ~CKeywordPage() override;

  // What the register/delete sheet hands its pages, in its order; the lists stay the panel's and
  // the image lists the sheet's.
  void AttachSiteArrays(CSiteArrayRev2* pSiteList, CSiteArrayRev2* pFavorites, CImageList* pTreeImages,
                        CImageList* pMenuImages);
  // Points the page at other services (a test's server) before it searches.
  void SetServices(const CServiceSettings& services) { m_services = services; }

  // The keyword as searched: each full-width space a plain blank, found character by character.
  static CString WithPlainBlanks(const CString& strKeyword);
  // What the browser is given for a previewed article's link: "" unless it is an http or https
  // address; blanks, quotes and control characters percent-encoded.
  static CString MakeOpenAddress(const CString& strLink);

  // Enter in the keyword field searches; the rest reaches the results list's tooltip first.
  BOOL PreTranslateMessage(MSG* pMsg) override;

  CSiteArrayRev2* SiteList = NULL;
  CSiteArrayRev2* Favorites = NULL;

protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  // Every notification first brings the buttons up to date.
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

  afx_msg void OnSearch();
  afx_msg void OnKeywordChange();
  afx_msg void OnSelectAll();
  afx_msg void OnSelectNone();
  afx_msg void OnAdd();
  afx_msg void OnResultDblClk(NMHDR* pNMHDR, LRESULT* pResult);
  afx_msg LRESULT OnOpenItem(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnWorkDone(WPARAM wParam, LPARAM lParam);
  afx_msg void OnDestroy();

  // The shell's "open" of an address that MakeOpenAddress gave.
  virtual void OpenAddress(const CString& strAddress);

  DECLARE_MESSAGE_MAP()

  CEdit m_keywordEdit;
  CButton m_searchButton;
  CSearchListCtrl m_resultList;
  CComboBox m_categoryCombo;
  CFeedListBox m_previewList;
  CImageList* m_pTreeImages = NULL;
  CImageList* m_pMenuImages = NULL;
  CToolTipCtrl m_toolTip;

private:
  struct SearchWork;
  struct PreviewWork;

  void CreateToolTip();
  void SetColumnWidths();
  // 1037 and 1038 with rows, 1040 with a ticked row.
  void UpdateButtons(bool bHasRows);
  bool HasTickedRow() const;
  void TickAll(BOOL bTicked);
  void ShowSearchResults(const SearchWork& work);
  void CancelSearch();
  void ShowPreview(const PreviewWork& work);
  void AddTickedRows(CSiteArrayRev2& target, const CString& strFolder);

  CServiceSettings m_services;
  std::shared_ptr<SearchWork> m_search;    // the search running, if any
  std::shared_ptr<PreviewWork> m_preview;  // the preview fetch running, if any
  LPARAM m_nLastWork = 0;                  // the serial of the last work started
  bool m_bFilling = false;                 // rows change by the page itself: no button updates
};
