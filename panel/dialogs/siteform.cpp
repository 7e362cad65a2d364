/*
 * Stateless helpers over a site tree's selection and a dialog's controls. ReceivingFolderNode and
 * FindEntryNode fit together: both use NULL for the top level, so the result of the first can be
 * passed straight to the second.
 */
#include "panel/dialogs/siteform.h"

#include "resources/resource.h"

CString ReceivingFolderPath(const CSiteTreeCore& tree) {
  HTREEITEM hSelected = tree.GetSelectedItem();
  // An entry "A\Site.rssitem" gives "A\", while a folder "A\B\" gives itself because its path ends
  // in a backslash.
  return hSelected != NULL ? FolderPartOf(tree.GetItemPath(hSelected)) : CString();
}

HTREEITEM ReceivingFolderNode(const CSiteTreeCore& tree) {
  HTREEITEM hSelected = tree.GetSelectedItem();
  if (hSelected == NULL || tree.IsFolderNode(hSelected))
    return hSelected;
  return tree.GetParentItem(hSelected);
}

HTREEITEM FindEntryNode(const CSiteTreeCore& tree, HTREEITEM hFolder, const CString& name, int image) {
  HTREEITEM hChild = hFolder != NULL ? tree.GetChildItem(hFolder) : tree.GetRootItem();
  for (; hChild != NULL; hChild = tree.GetNextSiblingItem(hChild)) {
    const int childImage = tree.GetNodeImage(hChild);
    // A folder with the same text is no match; a negative image lets both entry kinds through.
    if (IsFolderImage(childImage) || (image >= 0 && childImage != image))
      continue;
    if (tree.GetItemText(hChild) == name)
      return hChild;
  }
  return NULL;
}

void ShowEditingGroup(CWnd& dialog, const CSiteItemRev2* pItem) {
  const int show = pItem != NULL ? SW_SHOW : SW_HIDE;
  for (int nID : {IDC_EDITING_NAME_LABEL, IDC_EDITING_URL_LABEL, IDC_EDITING_NAME, IDC_EDITING_URL}) {
    if (CWnd* pControl = dialog.GetDlgItem(nID))
      pControl->ShowWindow(show);
  }
  // The texts are emptied as well as hidden, so no old entry stays in the controls.
  dialog.SetDlgItemText(IDC_EDITING_NAME, pItem != NULL ? pItem->Name.GetString() : "");
  dialog.SetDlgItemText(IDC_EDITING_URL, pItem != NULL ? pItem->Url.GetString() : "");
  if (CWnd* pNone = dialog.GetDlgItem(IDC_EDITING_NONE))
    pNone->ShowWindow(pItem != NULL ? SW_HIDE : SW_SHOW);
}

CString EditText(const CWnd& edit) {
  CString text;
  edit.GetWindowText(text);
  return text;
}

CString LoadText(UINT nID) {
  CString text;
  text.LoadString(nID);
  return text;
}

