// What the two site trees share: one CSiteArrayRev2 shown as folders and entries keyed by site
// path, filling, lookups both ways, the context menu, new folders, in-place renaming, folder
// colours, deleting, drag and drop and renumbering. CSiteTreeCtrl and CSiteTreeWnd give the
// rules in which they differ.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <memory>
#include <vector>

#include "classlib/controls.h"
#include "classlib/strings.h"
#include "feedcore/servicesettings.h"
#include "feedcore/siteitem.h"
#include "panel/dialogs/sitepath.h"
#include "panel/dialogs/sitetreemessages.h"

class CMenuEx;

// Which items of the context menu are enabled; shown false: no menu at all.
struct SiteTreeMenuState {
  bool shown;
  bool editSite;      // 32001
  bool deleteSite;    // 32002
  bool newFolder;     // 32003
  bool renameFolder;  // 32006
  bool deleteFolder;  // 32005
  bool operator==(const SiteTreeMenuState& o) const {
    return shown == o.shown && editSite == o.editSite && deleteSite == o.deleteSite && newFolder == o.newFolder &&
           renameFolder == o.renameFolder && deleteFolder == o.deleteFolder;
  }
};

// Drop position of a screen point over a node: -2 without a node or outside the tree's window,
// else -1 before, 0 onto, 1 after the node's row.
int SiteTreeDropPosition(const CTreeCtrl& tree, HTREEITEM hNode, CPoint screenPoint);

// A 16 x 16 image list from a bitmap strip of the resources, RGB(252, 252, 252) transparent.
bool LoadSiteImages(CImageList& imageList, UINT nBitmapID);

class CSiteTreeCore : public CTreeCtrl {
public:
  // A tree made on its own reads the sample feed from the profile.
  explicit CSiteTreeCore(const CServiceSettings& services = CServiceSettings());
  ~CSiteTreeCore() override;

  // Remembers the list and adds the nodes of the entries this tree takes, in list order.
  void Fill(CSiteArrayRev2* pSiteArray);
  void InsertSiteNode(const CSiteItemRev2& item);
  CString GetItemPath(HTREEITEM hNode) const;
  // From hStart (the first top node when NULL) over its later siblings and into the children of
  // those whose path is a prefix of the path sought; NULL when none has it.
  HTREEITEM FindItemByPath(const CString& path, HTREEITEM hStart = NULL) const;
  CString MakeNewFolderName(HTREEITEM hParent) const;
  // Writes Order depth-first, children before their folder, from hStart (NULL: the first top node).
  void Renumber(HTREEITEM hStart, int& counter);
  bool IsFolderNode(HTREEITEM hNode) const;
  int GetNodeImage(HTREEITEM hNode) const;
  int FolderImage(int folderColor) const;

  // Builds the context menu for the node at MenuPoint into menu (menu 132, owner-drawn); false
  // when this node gets no menu.
  bool BuildContextMenu(CMenuEx& menu);
  // Whether the drag and the folder can be moved to the target: never onto itself or into its own
  // subtree.
  bool IsInSubtree(HTREEITEM hNode, HTREEITEM hRoot) const;

  virtual bool IsReservedPath(const CString& path) const = 0;
  virtual SiteTreeMenuState MenuStateFor(bool folder, bool hit, bool reserved) const = 0;

  BOOL PreTranslateMessage(MSG* pMsg) override;

  CSiteArrayRev2* SiteArray = NULL;
  CImageList* TreeImages = NULL;
  CImageList* MenuImages = NULL;
  HTREEITEM DragNode = NULL;
  CPoint MenuPoint;
  HTREEITEM MenuNode = NULL;
  int EditMode = 0;
  HTREEITEM NewFolderNode = NULL;
  BOOL EditCancelled = FALSE;
  CString OldPath;
  int Mode = 0;
  // The built-in sample feed's address, which the trees refuse to delete (a service setting).
  CString SampleFeedUrl;

protected:
  // Rules in which the twins differ.
  virtual bool TakesEntry(const CSiteItemRev2& item) const = 0;    // fill filter
  virtual bool AddsNodesFor(const CSiteItemRev2& item) const = 0;  // any node, folders included
  virtual bool AddsLeafFor(const CSiteItemRev2& item) const = 0;   // the entry's own node
  virtual bool IsInactive() const { return false; }                // every handler stands still
  virtual bool ShowsContextMenu() const { return true; }
  virtual bool CanStartDrag(HTREEITEM hNode) const;
  virtual bool EditsOnDoubleClick(HTREEITEM hNode) const { return true; }
  virtual bool TracksMouseMoves() const { return true; }
  virtual void EditNode(HTREEITEM hNode) = 0;
  // The text came and was not cancelled: false refuses it (the node stays as it was).
  virtual bool AcceptsLabel(HTREEITEM hNode, const CString& text) { return true; }
  // After the node's text was set: false ends this edit without adding or rewriting anything.
  virtual bool KeepsLabel(HTREEITEM hNode, const CString& oldText, const CString& text) { return true; }
  // Removes (or hides) the entry at index of a node being deleted.
  virtual void DropEntry(int index) = 0;
  virtual void OnDeleteNode() = 0;  // commands 32002 and 32005
  virtual void OnDeleteKey() = 0;
  // Places a copy of the dragged subtree under hParent after hAfter and moves its entries.
  virtual void MoveSubtree(HTREEITEM hNode, HTREEITEM hParent, HTREEITEM hAfter) = 0;
  // A message box for the user; tests record it instead.
  virtual int ShowMessage(LPCSTR lpszText, LPCSTR lpszCaption, UINT nType);
  // The same with the text and caption of the string table.
  int ShowStringTableMessage(UINT nTextID, UINT nCaptionID, UINT nType);

  // Shared steps.
  void DeleteNode(HTREEITEM hNode);
  void RemoveChildEntries(HTREEITEM hNode);
  // A folder entry for the folder node unless its path has an entry already.
  void AddFolderEntry(HTREEITEM hFolder);
  void RewritePaths(const CString& oldPrefix, const CString& newPrefix);
  // The entries of a node known by oldPath go under the new parent (NULL: the top): a folder
  // takes every entry of its path along, an entry its own.
  void MoveEntriesOf(HTREEITEM hNode, const CString& oldPath, HTREEITEM hNewParent);
  // Copies the node with its text, images, state and item data, and then its children; answers
  // the new node. When moveEntries, each copied node's entry is moved with it (MoveItemPath).
  HTREEITEM CopyNodes(HTREEITEM hSource, HTREEITEM hParent, HTREEITEM hAfter, bool moveEntries);
  // The entry of a node being copied under hNewParent, moved along when CopyNodes is asked to.
  virtual void MoveCopiedEntry(HTREEITEM hSource, HTREEITEM hNewParent) {}
  void StartRename(HTREEITEM hNode);
  void SendStatus(LPCSTR lpszText, const CSiteItemRev2* pItem);
  void PostToParent(UINT message, WPARAM wParam, LPARAM lParam);
  static CString StatusText(bool folder, const CString& name);
  HTREEITEM NodeAtMenuPoint() const;

  afx_msg void OnBeginDrag(NMHDR* pNMHDR, LRESULT* pResult);
  afx_msg void OnRClick(NMHDR* pNMHDR, LRESULT* pResult);
  afx_msg void OnDblClk(NMHDR* pNMHDR, LRESULT* pResult);
  afx_msg void OnBeginLabelEdit(NMHDR* pNMHDR, LRESULT* pResult);
  afx_msg void OnEndLabelEdit(NMHDR* pNMHDR, LRESULT* pResult);
  afx_msg void OnMouseMove(UINT nFlags, CPoint point);
  afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
  afx_msg void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
  afx_msg void OnDeleteItem(NMHDR* pNMHDR, LRESULT* pResult);
  afx_msg LRESULT OnReopenEdit(WPARAM wParam, LPARAM lParam);
  afx_msg void OnForward();
  afx_msg void OnEditSite();
  afx_msg void OnDeleteCommand();
  afx_msg void OnNewFolder();
  afx_msg void OnFolderColor(UINT nID);

  void PreSubclassWindow() override;

  DECLARE_MESSAGE_MAP()

private:
  void InsertFolderChain(const CSiteItemRev2& item, HTREEITEM& hFolder, CString& remainder);
  HTREEITEM InsertNode(LPCSTR lpszText, int image, HTREEITEM hParent, HTREEITEM hAfter = TVI_LAST);
  int FolderColorOfPath(const CString& folderPath) const;
  void NewFolder();
  // True when the edit is opened again (the name was refused with a message).
  bool EndLabelEditWithText(HTREEITEM hNode, const CString& text);
  void EndDrag();
  // Where a drop at position over the target puts the dragged subtree; false: nowhere.
  bool PlaceDrop(HTREEITEM hTarget, int position, HTREEITEM& hParent, HTREEITEM& hAfter) const;
  bool RefusesDrop(HTREEITEM hDragged, HTREEITEM hTarget, int position) const;
  void Drop(HTREEITEM hTarget, int position);
  void ScrollWhileOutside(CPoint screenPoint);
  void RenameOnDisk(const CString& oldPath, const CString& newPath);

  HCURSOR m_hNoDropCursor;
  HCURSOR m_hArrowCursor;
  std::unique_ptr<CImageList> m_pDragImage;
  BYTE m_bDragging = FALSE;
  HWND m_hLabelEdit = NULL;  // the edit control of the open label edit
  bool m_bMenuHit = false;
  CString m_strRetryText;  // the refused name, put back into the reopened edit
};
