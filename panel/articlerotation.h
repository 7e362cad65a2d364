// The steps of the article rotation that need no window: which article the notice display shows
// next, the step back for "previous", and what the picture pane does with the shown article.
#pragma once

#include "classlib/strings.h"
#include "feedcore/feeditem.h"

// The article at nIndex (0 when the index is past the end), and nIndex moved past it. Articles
// with neither title nor description are passed over: the display would show nothing and never
// end its cycle. At the end of each round, with bDropNewArrivals, the articles of new-arrivals
// sites leave the list. False when no article has anything to show.
bool TakeNextArticle(CFeedArray& articles, int& nIndex, bool bDropNewArrivals, CFeedItem& article);

// nIndex is the next article's, so two back is the one before the shown one; wraps at both ends.
int StepBackArticleIndex(int nIndex, int nCount);

struct CPaneMedia {
  enum Kind {
    CLEAR,  // back to the idle text
    KEEP,   // the pane keeps what it shows
    PLAY_VIDEO,
    PLAY_FLASH,
    PLAY_SOUND,
    SHOW_PICTURE,  // Target: the cached picture file
  };
  Kind Action = CLEAR;
  CString Target;
};

// The article's first media link in the order video, Flash, sound, picture; only the first link
// that is set counts: an unusable video clears the pane, an unusable Flash or sound link keeps its
// content, and the later kinds are not tried. Links to this machine count only when the
// profile allows loopback media.
CPaneMedia ChoosePaneMedia(const CFeedItem& item, bool bLoopbackAllowed);
