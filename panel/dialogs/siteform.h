// What the site-list editor and the favourites page share: where a new entry goes in a site tree,
// the entry of the same name already there, the "being edited" group of both dialogs and their
// string-table texts.
#pragma once

#include "classlib/wnd.h"
#include "feedcore/siteitem.h"
#include "panel/dialogs/sitetreecore.h"

// The folder path that receives a new entry: the selected node's path up to and including its
// last backslash ("" with nothing selected or at the top level).
CString ReceivingFolderPath(const CSiteTreeCore& tree);
// The folder node that receives a new entry: the selected folder, the selected entry's folder, or
// NULL for the top level.
HTREEITEM ReceivingFolderNode(const CSiteTreeCore& tree);
// The entry node among the children of hFolder (the top nodes for NULL) whose text is exactly name;
// with image 0 or 1 only an entry of that kind counts. NULL when there is none.
HTREEITEM FindEntryNode(const CSiteTreeCore& tree, HTREEITEM hFolder, const CString& name, int image = -1);

// The group "being edited": with an entry, its name and address beside their labels and the
// nothing-edited line hidden; without one (NULL), the reverse.
void ShowEditingGroup(CWnd& dialog, const CSiteItemRev2* pItem);

// What an edit of the form holds.
CString EditText(const CWnd& edit);

CString LoadText(UINT nID);
