// Free functions over the DirectShow interfaces that the graph builder, the media pane and the own
// filters share: pin and filter lookups, names, the bitmap header of a video type, GUID and hex
// text, the audio-renderer test and the running-object-table registration of a graph.
//
// Functions that hand out a pin or a filter keep no reference on it: it lives as long as its
// filter or graph holds it, and the caller must not release it. A failed COM call in a lookup
// counts as "not found".
#pragma once

#include <dshow.h>

#include "classlib/collections.h"
#include "classlib/strings.h"

// Lookups; a null filter or pin gives the empty answer. Pins are walked in EnumPins order.
IBaseFilter* PinOwnerFilter(IPin* pPin);
CLSID FilterClassId(IBaseFilter* pFilter);  // GUID_NULL when the filter tells none
// Sets every count that is asked for (0 first); answers inputs + outputs. A pin counts when
// QueryDirection succeeds, and as connected when ConnectedTo does too.
int CountFilterPins(IBaseFilter* pFilter, int* pnInputs = NULL, int* pnOutputs = NULL,
                    int* pnConnectedInputs = NULL, int* pnConnectedOutputs = NULL);
bool HasSeveralOutputs(IBaseFilter* pFilter, bool bConnectedOnly);
// The output pin connected to pInputPin of the filter; with NULL, to its first connected input.
IPin* UpstreamPinOf(IBaseFilter* pFilter, IPin* pInputPin = NULL);
IPin* FirstPinOfDirection(IBaseFilter* pFilter, PIN_DIRECTION direction);
IPin* FirstFreePinOfDirection(IBaseFilter* pFilter, PIN_DIRECTION direction);
CStringW FilterDisplayName(IBaseFilter* pFilter);
CStringW PinDisplayName(IPin* pPin);

// The BITMAPINFOHEADER of a VideoInfo, VideoInfo2, MPEGVideo or MPEG2Video format block. False,
// with *pHeader untouched, for any other format type and for a block too short to hold it.
bool CopyVideoBitmapHeader(const AM_MEDIA_TYPE* pmt, BITMAPINFOHEADER* pHeader);

// Asks the allocator for that many buffers of the size, unaligned, without prefix; E_FAIL when
// it grants less, its own failure when it refuses.
HRESULT AskForBuffers(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request, long count, long size);
inline HRESULT AskForOneBuffer(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request, long size) {
  return AskForBuffers(allocator, request, 1, size);
}

// GUID_NULL when the text is not a braced GUID. Running out of memory throws std::bad_alloc.
GUID GuidFromText(const CString& strText);
CStringW TextFromGuid(REFGUID guid);
// Digit pairs, high nibble first, into an array of half the trimmed text's length; the bytes
// after the first character that is not a hex digit stay zero.
void HexTextToBytes(CString strText, CByteArray& bytes);

bool IsAudioRendererFilter(IBaseFilter* pFilter);

// So that the DirectShow graph tools can inspect a playing graph.
HRESULT RegisterGraphInRot(IUnknown* pGraph, DWORD* pdwCookie);
// Sets *pdwCookie to 0 in any case.
void RevokeGraphFromRot(DWORD* pdwCookie);
