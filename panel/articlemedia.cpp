/*
 * Maps an article's links to one action for the picture pane by testing them in a fixed order and
 * returning at the first that is set.
 */
#include "panel/articlemedia.h"

#include "panel/viewstatic.h"

namespace {

CPaneMedia Media(CPaneMedia::Kind action, const CString& target = CString()) {
  CPaneMedia media;
  media.Action = action;
  media.Target = target;
  return media;
}

}  // namespace

CPaneMedia ChoosePaneMedia(const CFeedItem& item) {
  if (!item.VideoUrl.IsEmpty())
    return IsMediaUrlUsable(item.VideoUrl) ? Media(CPaneMedia::PLAY_VIDEO, item.VideoUrl) : Media(CPaneMedia::CLEAR);
  if (!item.FlashUrl.IsEmpty())
    return IsMediaUrlUsable(item.FlashUrl) ? Media(CPaneMedia::PLAY_FLASH, item.FlashUrl) : Media(CPaneMedia::KEEP);
  if (!item.AudioUrl.IsEmpty())
    return IsMediaUrlUsable(item.AudioUrl) ? Media(CPaneMedia::PLAY_SOUND, item.AudioUrl) : Media(CPaneMedia::KEEP);
  // The link only selects this case: the target is ImageFile, passed on without a check, even when
  // it is empty.
  if (!item.ImageUrl.IsEmpty())
    return Media(CPaneMedia::SHOW_PICTURE, item.ImageFile);
  return Media(CPaneMedia::CLEAR);
}
