/*
 * Loads the two image strips when the sheet is made; AttachSiteArrays later hands them to both
 * pages, so the list pointers and ListLock must be set before that call.
 */
#include "panel/dialogs/registsheet.h"

#include "panel/dialogs/sitepath.h"
#include "resources/resource.h"

namespace {

// 16 x 16 images, 24-bit with a mask, the strip's mask colour transparent.
void LoadImageStrip(CBitmap& bitmap, CImageList& images, UINT nBitmapID, int nGrow) {
  // A bitmap that fails to load leaves the image list uncreated, without a message.
  if (bitmap.LoadBitmap(nBitmapID) && images.Create(16, 16, ILC_COLOR24 | ILC_MASK, 0, nGrow))
    images.Add(&bitmap, SITE_IMAGE_MASK);
}

}  // namespace

CRegistSheet::CRegistSheet(LPCSTR pszCaption, CWnd* pParentWnd, const CServiceSettings& services)
    : CPropertySheet(pszCaption, pParentWnd), m_subscriptionPage(services), m_keywordPage(services) {
  LoadImageStrip(TreeBitmap, TreeImages, IDB_SITETREE_IMAGES, 53);
  LoadImageStrip(MenuBitmap, MenuImages, IDB_SITEMENU_IMAGES, 54);
}

void CRegistSheet::AttachSiteArrays() {
  m_subscriptionPage.ListLock = ListLock;
  AddSitePage(m_subscriptionPage);
  AddSitePage(m_keywordPage);
}
