// The register/delete sheet "登録／削除": the favourites page and the keyword page over the
// panel's favourites and site list, and the two image lists of their site trees.
#pragma once

#include "classlib/controls.h"
#include "classlib/dialog.h"
#include "classlib/gdi.h"
#include "feedcore/listlock.h"
#include "feedcore/servicesettings.h"
#include "feedcore/siteitem.h"
#include "panel/dialogs/keywordpage.h"
#include "panel/dialogs/subscriptionpage.h"

class CRegistSheet : public CPropertySheet {
public:
  // Both pages get the service settings; a sheet made on its own reads them from the profile.
  CRegistSheet(LPCSTR pszCaption, CWnd* pParentWnd, const CServiceSettings& services = CServiceSettings());

  // Hands both lists and both image lists to the pages and adds them, the favourites page first.
  void AttachSiteArrays();

  CSubscriptionPage& GetSubscriptionPage() { return m_subscriptionPage; }
  CKeywordPage& GetKeywordPage() { return m_keywordPage; }

  CSiteArrayRev2* Favorites = NULL;
  CSiteArrayRev2* SiteList = NULL;
  // The lock under which the update pass touches the lists; none when no pass can run.
  CSharedListLock* ListLock = NULL;
  CBitmap TreeBitmap;
  CBitmap MenuBitmap;
  CImageList TreeImages;
  CImageList MenuImages;

private:
  // Hands the lists and the image lists to one page and adds it.
  template <class Page>
  void AddSitePage(Page& page) {
    page.AttachSiteArrays(SiteList, Favorites, &TreeImages, &MenuImages);
    AddPage(&page);
  }

  CSubscriptionPage m_subscriptionPage;
  CKeywordPage m_keywordPage;
};
