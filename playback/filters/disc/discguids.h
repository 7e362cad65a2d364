// The class identifiers of the disc readers (defined in discguids.cpp).
#pragma once

#include <windows.h>
#include <guiddef.h>

// {773EAEDE-D5EE-4FCE-9C8F-C4F53D0A2F73}
EXTERN_C const CLSID CLSID_TitleSetReader;
// {D367878E-F3B8-4235-A968-F378EF1B9A44}
EXTERN_C const CLSID CLSID_VideoCdReader;
// {54A35221-2C8D-4A31-A5DF-6D809847E393}
EXTERN_C const CLSID CLSID_AudioCdReader;
