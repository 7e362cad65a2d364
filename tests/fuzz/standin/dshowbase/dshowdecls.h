// In place of the DirectShow declarations: the one DirectShow type the cores built here use.
#pragma once

#include <windows.h>

typedef LONGLONG REFERENCE_TIME;
