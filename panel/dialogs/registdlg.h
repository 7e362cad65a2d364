// The site-list editor, dialog 137 "サイト一覧": the site list in a site tree (mode 2), a form that
// adds or changes one feed entry, and the all-sites import that files the home service's featured
// blogs under "特選ブログ情報" by industry. It edits the list in place; Cancel restores it.
#pragma once

#include "classlib/controls.h"
#include "classlib/dialog.h"
#include "feedcore/feeditem.h"
#include "feedcore/servicesettings.h"
#include "feedcore/siteitem.h"
#include "panel/dialogs/colorstatic.h"
#include "panel/dialogs/colourpickerxp.h"
#include "panel/dialogs/sitetreectrl.h"

// The industry folder of a featured blog from its article's subject: the trimmed subject when it
// has no blank, else the folder of the code after its last blank (code / 1000).
CString IndustryFolderOf(const CString& subject);
// The featured-blog entry of one article of the all-sites feed.
CSiteItemRev2 FeaturedBlogEntry(const CFeedItem& article);

class CRegistDlg : public CDialog {
public:
  // A dialog made on its own reads the service settings from the profile.
  explicit CRegistDlg(CWnd* pParent = NULL, const CServiceSettings& services = CServiceSettings());

  CSiteArrayRev2* SiteArray = NULL;
  CSiteArrayRev2 Backup;
  CSiteTreeCtrl Tree;
  CEdit NameEdit;
  CEdit UrlEdit;
  CColourPickerXP SiteColour;  // no window here: the colour given to added and changed entries
  CColorStatic Swatch;         // no window here either: the edited entry's colour
  COLORREF SwatchColour = 0;
  HTREEITEM EditNode = NULL;
  CImageList* TreeImages = NULL;
  CImageList* MenuImages = NULL;
  CToolTipCtrl ToolTip;  // never created here
  BYTE FirstPaint = 1;
  // The home service's all-sites feed (a service setting).
  CString AllSitesUrl;

  BOOL PreTranslateMessage(MSG* pMsg) override;

protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  // A message box for the user; tests record it instead.
  virtual int ShowMessage(LPCSTR lpszText, LPCSTR lpszCaption, UINT nType);

  afx_msg LRESULT OnEditSite(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnClearEdit(WPARAM wParam, LPARAM lParam);
  afx_msg void OnAdd();
  afx_msg void OnChange();
  afx_msg void OnClear();
  afx_msg void OnAllSites();
  afx_msg void OnEditChange();
  afx_msg void OnPaint();

  DECLARE_MESSAGE_MAP()

private:
  void UpdateButtons();
  void ShowEditing();
  int Message(UINT nTextID, UINT nCaptionID, UINT nType);
  // Empties the tree and fills it from the list; the edited entry is found again by its path, or
  // nothing is edited any more.
  void RefillTree();
  // False when the fetch failed or gave no site; the list is then left as it was.
  bool ImportAllSites();
};
