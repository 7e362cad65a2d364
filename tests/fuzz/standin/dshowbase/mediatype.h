// In place of the media type class: the two types the AC-3 and DTS declarations name, declared
// only (nothing built here takes or makes a media type).
#pragma once

#include "dshowbase/dshowdecls.h"

struct _AMMediaType;
typedef _AMMediaType AM_MEDIA_TYPE;
class CMediaType;
