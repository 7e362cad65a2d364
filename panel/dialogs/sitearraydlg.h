// The site chooser, dialog 138 "RSSサイト選択ダイアログ": the favourites or the site list in the
// chooser's tree, answering a chosen folder path or a chosen entry with its path. It edits the
// lists in place and restores them from its backups on Cancel.
#pragma once

#include "classlib/dialog.h"
#include "feedcore/servicesettings.h"
#include "feedcore/siteitem.h"
#include "panel/dialogs/sitetreewnd.h"
#include "panel/drawing/readonlyedit.h"

class CSiteArrayDlg : public CDialog {
public:
  enum {
    FLAG_FOLDERS_ONLY = 1,
    FLAG_NO_LABEL_EDIT = 2,
    FLAG_MENU_AND_DRAG = 4,
  };

  // A dialog made on its own reads the sample feed from the profile.
  explicit CSiteArrayDlg(CWnd* pParent = NULL, const CServiceSettings& services = CServiceSettings());

  CString GetSelectPath() const { return SelectPath; }
  CSiteItemRev2 GetSelectItem() const { return SelectItem; }
  // The list of the combo's row: with one row the list that is given.
  CSiteArrayRev2* CurrentList() const;

  CSiteTreeWnd Tree;
  CReadonlyEdit PathEdit;
  int Flags = FLAG_FOLDERS_ONLY | FLAG_MENU_AND_DRAG;
  CString Caption;
  CString OkText;
  CString CancelText;
  CSiteArrayRev2* Favorites = NULL;
  CSiteArrayRev2* SiteList = NULL;
  CSiteArrayRev2 FavoritesBackup;
  CSiteArrayRev2 SiteListBackup;
  CImageList* TreeImages = NULL;
  CImageList* MenuImages = NULL;
  CSiteItemRev2 SelectItem;
  int SelectIndex = 0;
  CString SelectPath;

protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;

  afx_msg void OnListChange();
  afx_msg void OnSelChanged(NMHDR* pNMHDR, LRESULT* pResult);
  afx_msg LRESULT OnEditSite(WPARAM wParam, LPARAM lParam);

  DECLARE_MESSAGE_MAP()

private:
  void FillTree();
  // Takes the tree's selection as the choice; true when it is one that OK may take.
  bool Choose();
  void UpdateSelectItem(HTREEITEM hNode);

  CComboBox m_listCombo;
};
