/*
 * Defines the interface identifiers once for the whole program. The header has to be included
 * first: its extern declarations give these constants external linkage, which a namespace-scope
 * const otherwise lacks in C++.
 */
#include "playback/realmediaengine/rmainterfaces.h"

// Every engine IID shares the same last three parts.
#define RMA_IID(name, first) \
  const IID IID_##name = {first, 0x0901, 0x11d1, {0x8b, 0x06, 0x00, 0xa0, 0x24, 0x40, 0x6d, 0x59}}

// The first part must match the interface's __CRT_UUID_DECL in the header, or lookups by constant
// and by type would ask for different interfaces.
RMA_IID(IRMACommonClassFactory, 0x00000000);
RMA_IID(IRMAAudioPlayer, 0x00000700);
RMA_IID(IRMAAudioHook, 0x00000705);
RMA_IID(IRMAAudioSetting, 0x0000070D);
RMA_IID(IRMAErrorMessages, 0x00000800);
RMA_IID(IRMAErrorSink, 0x00000801);
RMA_IID(IRMAErrorSinkControl, 0x00000802);
RMA_IID(IRMAClientAdviseSink, 0x00000B00);
RMA_IID(IRMASiteWindowed, 0x00000D01);
RMA_IID(IRMASiteWindowless, 0x00000D02);
RMA_IID(IRMASite, 0x00000D03);
RMA_IID(IRMASiteSupplier, 0x00000D07);
RMA_IID(IRMASiteManager, 0x00000D08);
RMA_IID(IRMASite2, 0x00000D0A);
RMA_IID(IRMAPassiveSiteWatcher, 0x00000D0F);
RMA_IID(IRMAValues, 0x00001302);
RMA_IID(IRMAAuthenticationManager, 0x00001A00);

#undef RMA_IID
