/*
 * Walks the article list for the display and picks the pane action for an article. The caller owns
 * the list and the index, and the index is the next article's, not the shown one's.
 */
#include "panel/articlerotation.h"

#include "feedcore/newarrivalsfiling.h"
#include "panel/medialink.h"

namespace {

void AdvanceIndex(CFeedArray& articles, int& nIndex, bool bDropNewArrivals) {
  if (++nIndex < articles.GetSize())
    return;
  nIndex = 0;
  if (bDropNewArrivals)
    RemoveNewArrivalArticles(articles);
}

CPaneMedia Media(CPaneMedia::Kind action, const CString& target = CString()) {
  CPaneMedia media;
  media.Action = action;
  media.Target = target;
  return media;
}

}  // namespace

bool TakeNextArticle(CFeedArray& articles, int& nIndex, bool bDropNewArrivals, CFeedItem& article) {
  // The count of passes bounds the search, so a list of blank articles ends in false instead of
  // going round forever.
  for (int nPassed = 0; nPassed < articles.GetSize(); ++nPassed) {
    if (nIndex < 0 || nIndex >= articles.GetSize())
      nIndex = 0;
    // Copied before the index advances, because the end of a round can remove this very article
    // from the list.
    article = articles.GetAt(nIndex);
    AdvanceIndex(articles, nIndex, bDropNewArrivals);
    if (!article.Title.IsEmpty() || !article.Description.IsEmpty())
      return true;
  }
  return false;
}

int StepBackArticleIndex(int nIndex, int nCount) {
  // The remainder of a negative number is negative in C++, hence the added nCount: index 1 of 5
  // gives -1, then 4.
  return nCount > 0 ? ((nIndex - 2) % nCount + nCount) % nCount : 0;
}

CPaneMedia ChoosePaneMedia(const CFeedItem& item, bool bLoopbackAllowed) {
  if (!item.VideoUrl.IsEmpty())
    return IsMediaUrlUsable(item.VideoUrl, bLoopbackAllowed) ? Media(CPaneMedia::PLAY_VIDEO, item.VideoUrl) : Media(CPaneMedia::CLEAR);
  if (!item.FlashUrl.IsEmpty())
    return IsMediaUrlUsable(item.FlashUrl, bLoopbackAllowed) ? Media(CPaneMedia::PLAY_FLASH, item.FlashUrl) : Media(CPaneMedia::KEEP);
  if (!item.AudioUrl.IsEmpty())
    return IsMediaUrlUsable(item.AudioUrl, bLoopbackAllowed) ? Media(CPaneMedia::PLAY_SOUND, item.AudioUrl) : Media(CPaneMedia::KEEP);
  if (!item.ImageUrl.IsEmpty())
    return Media(CPaneMedia::SHOW_PICTURE, item.ImageFile);
  return Media(CPaneMedia::CLEAR);
}
