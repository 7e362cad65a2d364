/*
 * Answers questions about DirectShow filters and their pins, and converts GUIDs, hex text and
 * video format blocks. The pin questions run through the FindPin template, which offers one pin
 * after another to a predicate; a caller that needs totals or a side result lets the predicate
 * write to a captured variable. Pins and filters are handed out as bare pointers whose reference
 * has already been dropped, so they are usable only while their graph or filter holds them.
 * Entering a graph in the running object table yields a cookie, which the matching revoke needs to
 * take it out again.
 */
#include "dshowbase/dshowutil.h"

#include <dvdmedia.h>

#include <cstddef>
#include <cstring>
#include <cwchar>

#include "comsupport/comptr.h"
#include "dshowbase/mediatype.h"

namespace {

// A third audio renderer class, which uuids.h does not name.
const CLSID kClsidAudioRendererAlias = {0x9dc15360, 0x914c, 0x46b8, {0xb9, 0xdf, 0xbf, 0xe6, 0x7f, 0xd3, 0x6c, 0x6a}};

// Two RECTs (32 bytes), two DWORDs (8) and a REFERENCE_TIME (8) precede the header: 48. The MPEG-1
// and MPEG-2 format structs begin with one of these two headers, so the same offsets serve them.
static_assert(offsetof(VIDEOINFOHEADER, bmiHeader) == 48, "the VideoInfo bitmap header sits at 48");
// Six more DWORDs precede the bitmap header here: 48 + 24 = 72.
static_assert(offsetof(VIDEOINFOHEADER2, bmiHeader) == 72, "the VideoInfo2 bitmap header sits at 72");

// The first pin of the filter, in EnumPins order, for which bFound answers true; no reference is
// kept, since the filter holds its pins.
template <class Predicate>
IPin* FindPin(IBaseFilter* pFilter, Predicate bFound) {
  if (pFilter == NULL)
    return NULL;
  CComPtr<IEnumPins> pEnum;
  if (FAILED(pFilter->EnumPins(&pEnum)) || !pEnum)
    return NULL;
  // Next overwrites the pointer without releasing it, so the loop step must empty pPin first. A
  // result other than S_OK, an enumerator out of sync included, ends the walk as "not found".
  for (CComPtr<IPin> pPin; pEnum->Next(1, &pPin, NULL) == S_OK; pPin.Release()) {
    if (pPin && bFound(pPin.p))
      return pPin.p;
  }
  return NULL;
}

bool HasDirection(IPin* pPin, PIN_DIRECTION direction) {
  PIN_DIRECTION actual;
  return SUCCEEDED(pPin->QueryDirection(&actual)) && actual == direction;
}

// The pin at the other end, without a reference: its own filter holds it.
IPin* ConnectedPin(IPin* pPin) {
  CComPtr<IPin> pConnected;
  if (FAILED(pPin->ConnectedTo(&pConnected)))
    return NULL;
  return pConnected.p;
}

bool IsHexDigit(char ch) {
  return (ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'F');
}

// Expects a character that IsHexDigit accepted, so letters are upper case: 'C' gives 67 - 65 + 10
// = 12.
BYTE HexDigitValue(char ch) {
  return static_cast<BYTE>(ch <= '9' ? ch - '0' : ch - 'A' + 10);
}

bool AnswersInterface(IUnknown* pObject, REFIID riid) {
  CComPtr<IUnknown> pFace;
  return SUCCEEDED(pObject->QueryInterface(riid, reinterpret_cast<void**>(&pFace))) && pFace;
}

// Whether the first pin with a connection type carries audio; bDecided false when no pin has one.
bool FirstConnectionIsAudio(IBaseFilter* pFilter, bool& bDecided) {
  bool bAudio = false;
  // Unconnected pins fail ConnectionMediaType and are passed over. The first pin that tells a type
  // ends the walk, so a non-NULL result means that bAudio was really set.
  bDecided = FindPin(pFilter, [&bAudio](IPin* pPin) {
               AM_MEDIA_TYPE mt = {};
               if (FAILED(pPin->ConnectionMediaType(&mt)))
                 return false;
               bAudio = mt.majortype == MEDIATYPE_Audio;
               // The format block inside mt belongs to the caller and must be freed once majortype
               // has been read.
               FreeMediaType(mt);
               return true;
             }) != NULL;
  return bAudio;
}

}  // namespace

IBaseFilter* PinOwnerFilter(IPin* pPin) {
  PIN_INFO info = {};
  if (pPin == NULL || FAILED(pPin->QueryPinInfo(&info)))
    return NULL;
  // QueryPinInfo adds a reference to the filter it reports; without this Release each lookup would
  // leak one.
  if (info.pFilter != NULL)
    info.pFilter->Release();  // the graph holds the filter
  return info.pFilter;
}

CLSID FilterClassId(IBaseFilter* pFilter) {
  CLSID clsid = GUID_NULL;
  if (pFilter != NULL && FAILED(pFilter->GetClassID(&clsid)))
    clsid = GUID_NULL;
  return clsid;
}

int CountFilterPins(IBaseFilter* pFilter, int* pnInputs, int* pnOutputs, int* pnConnectedInputs,
                    int* pnConnectedOutputs) {
  // A filter with one connected input and two outputs, one of them connected, ends with {{1, 1},
  // {2, 1}} and the answer 3.
  int nCounts[2][2] = {};  // [direction][connected]
  FindPin(pFilter, [&nCounts](IPin* pPin) {
    PIN_DIRECTION direction;
    if (SUCCEEDED(pPin->QueryDirection(&direction))) {
      const int nDirection = direction == PINDIR_INPUT ? 0 : 1;
      ++nCounts[nDirection][0];
      if (ConnectedPin(pPin) != NULL)
        ++nCounts[nDirection][1];
    }
    // Answering false keeps the walk going to the last pin; FindPin's own result is of no use
    // here.
    return false;
  });
  if (pnInputs != NULL) *pnInputs = nCounts[0][0];
  if (pnOutputs != NULL) *pnOutputs = nCounts[1][0];
  if (pnConnectedInputs != NULL) *pnConnectedInputs = nCounts[0][1];
  if (pnConnectedOutputs != NULL) *pnConnectedOutputs = nCounts[1][1];
  return nCounts[0][0] + nCounts[1][0];
}

bool HasSeveralOutputs(IBaseFilter* pFilter, bool bConnectedOnly) {
  int nOutputs = 0, nConnectedOutputs = 0;
  CountFilterPins(pFilter, NULL, &nOutputs, NULL, &nConnectedOutputs);
  return (bConnectedOnly ? nConnectedOutputs : nOutputs) > 1;
}

IPin* UpstreamPinOf(IBaseFilter* pFilter, IPin* pInputPin) {
  IPin* pUpstream = NULL;
  FindPin(pFilter, [pInputPin, &pUpstream](IPin* pPin) {
    // With a NULL pInputPin an unconnected input does not end the walk, and the next one is tried.
    // A given pin that is not an input of this filter matches nothing.
    if ((pInputPin != NULL && pPin != pInputPin) || !HasDirection(pPin, PINDIR_INPUT))
      return false;
    pUpstream = ConnectedPin(pPin);
    return pUpstream != NULL;
  });
  return pUpstream;
}

IPin* FirstPinOfDirection(IBaseFilter* pFilter, PIN_DIRECTION direction) {
  return FindPin(pFilter, [direction](IPin* pPin) { return HasDirection(pPin, direction); });
}

IPin* FirstFreePinOfDirection(IBaseFilter* pFilter, PIN_DIRECTION direction) {
  return FindPin(pFilter,
                 [direction](IPin* pPin) { return HasDirection(pPin, direction) && ConnectedPin(pPin) == NULL; });
}

CStringW FilterDisplayName(IBaseFilter* pFilter) {
  FILTER_INFO info = {};
  if (pFilter == NULL || FAILED(pFilter->QueryFilterInfo(&info)))
    return CStringW();
  // QueryFilterInfo adds a reference to the graph, which must be dropped although only the name is
  // wanted.
  if (info.pGraph != NULL)
    info.pGraph->Release();
  return CStringW(info.achName);
}

CStringW PinDisplayName(IPin* pPin) {
  PIN_INFO info = {};
  if (pPin == NULL || FAILED(pPin->QueryPinInfo(&info)))
    return CStringW();
  if (info.pFilter != NULL)
    info.pFilter->Release();
  return CStringW(info.achName);
}

HRESULT AskForBuffers(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request, long count, long size) {
  request->cBuffers = count;
  request->cbBuffer = size;
  request->cbAlign = 1;
  request->cbPrefix = 0;
  ALLOCATOR_PROPERTIES actual;
  HRESULT hr = allocator->SetProperties(request, &actual);
  if (FAILED(hr)) return hr;
  // An allocator may succeed and still settle on other values. Asked for 4 buffers of 1000 bytes,
  // a grant of 4 times 4096 passes, while 3 times 4096 is E_FAIL.
  return actual.cBuffers < count || actual.cbBuffer < size ? E_FAIL : S_OK;
}

bool CopyVideoBitmapHeader(const AM_MEDIA_TYPE* pmt, BITMAPINFOHEADER* pHeader) {
  if (pmt == NULL || pHeader == NULL)
    return false;
  size_t nOffset;
  if (pmt->formattype == FORMAT_VideoInfo || pmt->formattype == FORMAT_MPEGVideo)
    nOffset = offsetof(VIDEOINFOHEADER, bmiHeader);
  else if (pmt->formattype == FORMAT_VideoInfo2 || pmt->formattype == FORMAT_MPEG2Video)
    nOffset = offsetof(VIDEOINFOHEADER2, bmiHeader);
  else
    return false;
  // The format block comes from an upstream filter, often from the file it parses.
  if (pmt->pbFormat == NULL || pmt->cbFormat < nOffset + sizeof(BITMAPINFOHEADER))
    return false;
  // Reached only when the block has at least 48 + 40 = 88 bytes, or 72 + 40 = 112 for the second
  // layout. A colour table or extra data after the header is not copied.
  std::memcpy(pHeader, pmt->pbFormat + nOffset, sizeof(BITMAPINFOHEADER));
  return true;
}

GUID GuidFromText(const CString& strText) {
  // Only the braced form: CLSIDFromString would also look a ProgID up in the registry.
  const int kBracedGuidLength = 38;
  GUID guid = GUID_NULL;
  // 32 hex digits, 4 hyphens and 2 braces make 38. The length is tested first, so that the first
  // character is read only from text that has one.
  if (strText.GetLength() != kBracedGuidLength || strText[0] != '{')
    return guid;
  const CStringW strWide(strText);
  if (FAILED(::CLSIDFromString(const_cast<LPOLESTR>(static_cast<LPCWSTR>(strWide)), &guid)))
    guid = GUID_NULL;
  return guid;
}

CStringW TextFromGuid(REFGUID guid) {
  // The braced text takes 38 characters and a terminator, so 40 are enough.
  WCHAR szText[40];
  if (::StringFromGUID2(guid, szText, ARRAYSIZE(szText)) == 0)
    ::StringFromGUID2(GUID_NULL, szText, ARRAYSIZE(szText));
  return CStringW(szText);
}

// The text comes by value because it is trimmed and upper-cased here; IsHexDigit accepts no
// lower-case letters.
void HexTextToBytes(CString strText, CByteArray& bytes) {
  strText.Trim();
  strText.MakeUpper();
  bytes.RemoveAll();
  // An odd last digit has no partner and is dropped: "1A2B3" gives 5 / 2 = 2 bytes, 0x1A and 0x2B.
  // "1AG4FF" gives three bytes, of which only the first is filled.
  bytes.SetSize(strText.GetLength() / 2);
  for (INT_PTR i = 0; i < bytes.GetSize(); ++i) {
    const char chHigh = strText[static_cast<int>(2 * i)];
    const char chLow = strText[static_cast<int>(2 * i + 1)];
    if (!IsHexDigit(chHigh) || !IsHexDigit(chLow))
      break;
    bytes[i] = static_cast<BYTE>(HexDigitValue(chHigh) << 4 | HexDigitValue(chLow));
  }
}

bool IsAudioRendererFilter(IBaseFilter* pFilter) {
  if (pFilter == NULL)
    return false;
  int nOutputs = 0, nConnectedInputs = 0;
  CountFilterPins(pFilter, NULL, &nOutputs, &nConnectedInputs, NULL);
  // A connected filter without outputs that offers IBasicAudio is judged by the type on its
  // connection, so renderers of unknown class are recognised too. If that type is not audio, the
  // answer is false whatever the class.
  if (nConnectedInputs > 0 && nOutputs == 0 && AnswersInterface(pFilter, IID_IBasicAudio)) {
    bool bDecided = false;
    const bool bAudio = FirstConnectionIsAudio(pFilter, bDecided);
    if (bDecided)
      return bAudio;
  }
  // The class decides for the rest, such as a renderer that is not connected yet.
  const CLSID clsid = FilterClassId(pFilter);
  return clsid == CLSID_DSoundRender || clsid == CLSID_AudioRender || clsid == kClsidAudioRendererAlias;
}

HRESULT RegisterGraphInRot(IUnknown* pGraph, DWORD* pdwCookie) {
  if (pGraph == NULL || pdwCookie == NULL)
    return E_POINTER;
  CComPtr<IRunningObjectTable> pTable;
  if (FAILED(::GetRunningObjectTable(0, &pTable)) || !pTable)
    return E_FAIL;
  WCHAR szName[128];
  // The address and the process id keep the names of several graphs and processes apart.
  std::swprintf(szName, ARRAYSIZE(szName), L"FilterGraph %08p pid %08x (Orrin)", static_cast<void*>(pGraph),
                static_cast<unsigned>(::GetCurrentProcessId()));
  CComPtr<IMoniker> pMoniker;
  HRESULT hr = ::CreateItemMoniker(L"!", szName, &pMoniker);
  if (FAILED(hr))
    return hr;
  // With this flag the table holds a strong reference on the graph, so releasing the graph
  // elsewhere does not destroy it until RevokeGraphFromRot has run.
  return pTable->Register(ROTFLAGS_REGISTRATIONKEEPSALIVE, pGraph, pMoniker, pdwCookie);
}

void RevokeGraphFromRot(DWORD* pdwCookie) {
  if (pdwCookie == NULL)
    return;
  CComPtr<IRunningObjectTable> pTable;
  // A cookie of 0 means that nothing is registered. Clearing it afterwards makes a second call
  // harmless.
  if (*pdwCookie != 0 && SUCCEEDED(::GetRunningObjectTable(0, &pTable)) && pTable)
    pTable->Revoke(*pdwCookie);
  *pdwCookie = 0;
}
