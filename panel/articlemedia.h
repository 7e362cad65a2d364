// What the picture pane does with the article that the rotation shows: the article's first media
// link in the order video, Flash, sound, picture.
#pragma once

#include "classlib/strings.h"
#include "feedcore/feeditem.h"

struct CPaneMedia {
  enum Kind {
    CLEAR,         // back to the idle text
    KEEP,          // the pane keeps what it shows
    PLAY_VIDEO,
    PLAY_FLASH,
    PLAY_SOUND,
    SHOW_PICTURE,  // Target: the cached picture file
  };
  Kind Action = CLEAR;
  CString Target;
};

// Only the first link that is set counts: an unusable video clears the pane, an unusable Flash or
// sound link keeps its content, and the later kinds are not tried.
CPaneMedia ChoosePaneMedia(const CFeedItem& item);
