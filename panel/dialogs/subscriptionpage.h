// The favourites page, page 136 "お気に入り" of the register/delete sheet: the favourites tree, a
// read-only view of the new-arrivals entries, and a form that adds or changes one feed or keyword
// entry; it imports OPML files, opens the site-list editor, copies a site from the site list and
// takes internet shortcuts dropped on it. It edits the favourites in place; Cancel restores them.
#pragma once

#include "classlib/controls.h"
#include "classlib/dialog.h"
#include "feedcore/listlock.h"
#include "feedcore/servicesettings.h"
#include "feedcore/siteitem.h"
#include "panel/dialogs/colorstatic.h"
#include "panel/dialogs/colourpickerxp.h"
#include "panel/dialogs/droptarget.h"
#include "panel/dialogs/sitetreectrl.h"

class CSubscriptionPage : public CPropertyPage {
public:
  // A page made on its own reads the service settings from the profile.
  explicit CSubscriptionPage(const CServiceSettings& services = CServiceSettings());

  // The sheet hands over the panel's lists and its image lists before the page is created.
  void AttachSiteArrays(CSiteArrayRev2* pSiteList, CSiteArrayRev2* pFavorites, CImageList* pTreeImages,
                        CImageList* pMenuImages);

  CSiteArrayRev2 Backup;
  CSiteArrayRev2* Favorites = NULL;
  CSiteArrayRev2* SiteList = NULL;
  // Held while an import is merged into the favourites, which an update pass may be writing.
  CSharedListLock* ListLock = NULL;
  CSiteTreeCtrl FavoritesTree;
  CSiteTreeCtrl NewArrivalsTree;
  CComboBox SearchSiteCombo;
  CColourPickerXP SiteColour;  // no window here: the colour given to added and changed entries
  CColorStatic Swatch;         // no window either: the edited entry's colour
  CToolTipCtrl ToolTip;
  CEdit NameEdit;
  CEdit UrlEdit;
  CButton AddButton;
  CComboBox CategoryCombo;
  CDropTarget* DropTarget = NULL;
  HTREEITEM EditNode = NULL;
  BYTE FirstPaint = 1;
  BYTE Changed = 0;  // written by OK: the favourites differ from what the page was given
  CImageList* TreeImages = NULL;
  CImageList* MenuImages = NULL;

  // True when some entry that is not a folder entry has no unchanged twin (same address) in the
  // backup; removed entries and folder entries alone do not count.
  bool IsChanged() const;
  // Reads an OPML file into a list of its own off the UI thread, adds its new feeds to the
  // favourites and reports it.
  void ImportOpml(const CString& path);

  BOOL PreTranslateMessage(MSG* pMsg) override;
  BOOL OnSetActive() override;

protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  // A message box for the user; tests record it instead.
  virtual int ShowMessage(LPCSTR lpszText, LPCSTR lpszCaption, UINT nType);
  // The OPML file the user picks; "" when the dialog was cancelled.
  virtual CString AskOpmlPath();

  afx_msg LRESULT OnEditSite(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnTreeStatus(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnClearEdit(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnSiteDropped(WPARAM wParam, LPARAM lParam);
  afx_msg void OnRssKind();
  afx_msg void OnKeywordKind();
  afx_msg void OnAdd();
  afx_msg void OnChange();
  afx_msg void OnClear();
  afx_msg void OnSiteListEditor();
  afx_msg void OnBrowse();
  afx_msg void OnOpmlImport();
  afx_msg void OnEditChange();
  afx_msg void OnTreeClick(NMHDR* pNMHDR, LRESULT* pResult);
  afx_msg void OnPaint();
  afx_msg void OnDestroy();
  afx_msg void OnNothing() {}
  // The page's own OK and Cancel press the sheet's.
  afx_msg void OnPageOk();
  afx_msg void OnPageCancel();

  DECLARE_MESSAGE_MAP()

private:
  void SetRssMode();
  void SetKeywordMode();
  void ClearKind();
  void UpdateButtons();
  void LoadEntry(const CSiteItemRev2& item);
  // The built-in sample feed keeps its name and address: both edits are disabled for it.
  void LockSampleFeed(const CSiteItemRev2& item);
  // False when the form holds no entry to build; folderPath receives it.
  bool BuildEntry(const CString& folderPath, CSiteItemRev2& entry) const;
  void ShowEditing(const CSiteItemRev2* pItem);
  void SetNameLabel(UINT nTextID);
  void EnableControl(int nID, BOOL bEnable);
  void SetRadio(int nID, BOOL bChecked);
  // Empties the tree and fills it from the favourites; the edited entry is found again by its
  // path, or nothing is edited any more.
  void RefillFavoritesTree();
  void RefillNewArrivalsTree();
  void MergeIntoFavorites(const CSiteArrayRev2& imported);
  void CreateToolTip();
  int Message(UINT nTextID, UINT nCaptionID, UINT nType);

  // Handed on to the site-list editor and the site chooser.
  const CServiceSettings m_services;
};
