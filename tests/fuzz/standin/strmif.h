// In place of the DirectShow interfaces: the asynchronous reader that the parsers read files
// through, declared as its documentation gives it; the sample and allocator only named.
#pragma once

#include <objbase.h>

typedef LONGLONG REFERENCE_TIME;

struct IMediaSample;
struct IMemAllocator;
struct ALLOCATOR_PROPERTIES;

struct IAsyncReader : IUnknown {
  STDMETHOD(RequestAllocator)(IMemAllocator* preferred, ALLOCATOR_PROPERTIES* props, IMemAllocator** actual) = 0;
  STDMETHOD(Request)(IMediaSample* sample, uintptr_t user) = 0;
  STDMETHOD(WaitForNext)(DWORD timeout, IMediaSample** sample, uintptr_t* user) = 0;
  STDMETHOD(SyncReadAligned)(IMediaSample* sample) = 0;
  STDMETHOD(SyncRead)(LONGLONG position, LONG length, BYTE* buffer) = 0;
  STDMETHOD(Length)(LONGLONG* total, LONGLONG* available) = 0;
  STDMETHOD(BeginFlush)() = 0;
  STDMETHOD(EndFlush)() = 0;
};
STANDIN_INTERFACE_ID(IAsyncReader, 0x56a868aa, 0x0ad4, 0x11ce, 0xb0, 0x3a, 0x00, 0x20, 0xaf, 0x0b, 0xa7, 0x70)
