// The storage of the program's own GUIDs: the one file that includes <initguid.h>.
#include <windows.h>

#include <initguid.h>

#include "playback/filters/support/filterguids.h"
