// The notice a presenter draws in place of a frame it cannot show.
#pragma once

#include <ddraw.h>

namespace DSObjects {

// Fills the rectangle black and draws the text at (10, 10) through the surface's device context.
void DrawUnsupportedNotice(IDirectDrawSurface7* pSurface, const RECT& rect, const char* text);

}  // namespace DSObjects
