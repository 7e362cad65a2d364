// In place of the DirectShow declarations: the interfaces and types the cores built here use.
#pragma once

#include <strmif.h>
#include <uuids.h>
