// The catalogue of the program's own filters: a row per filter with its class id, name, merit,
// media-type pairs, construct function and whether it is a source. The graph builder reads its
// filter records and its order of own sources from here, and finds here how to construct one of
// its own filters by class id; nothing else in the engine names a filter. A new filter is a folder
// under playback/filters/ and a row of this catalogue.
#pragma once

#include <new>
#include <vector>

#include "classlib/strings.h"
#include "comsupport/comptr.h"
#include "dshowbase/dshowdecls.h"

// A 64-bit merit: the DirectShow merit in bits 16..47, a sub-order in the low 16 bits.
constexpr UINT64 Merit64(DWORD dwMerit, WORD wSubOrder = 0) {
  return (static_cast<UINT64>(dwMerit) << 16) | wSubOrder;
}
// The least merit of a candidate: DirectShow merit 0x200001, one above MERIT_DO_NOT_USE.
const UINT64 MERIT64_CANDIDATE = Merit64(MERIT_DO_NOT_USE + 1);
// A record at this merit is never a candidate; it keeps its system filter out of the graph.
const UINT64 MERIT64_BLOCKING = Merit64(MERIT_DO_NOT_USE);

// One of the program's own filters, constructed without an owner and handed out with one
// reference; null when it could not be allocated or its constructor failed.
template <class TFilter>
CComPtr<IBaseFilter> ConstructOwnFilter() {
  HRESULT hr = S_OK;
  TFilter* pFilter = new (std::nothrow) TFilter(NULL, &hr);
  CComPtr<IBaseFilter> pBF;
  if (pFilter == NULL) return pBF;
  pFilter->NonDelegatingQueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&pBF));
  if (FAILED(hr)) pBF.Release();
  return pBF;
}
using OwnFilterConstruct = CComPtr<IBaseFilter> (*)();

// A media type a filter takes; a null GUID pointer stands for any type.
struct OwnFilterTypePair {
  const GUID* pMajorType;
  const GUID* pSubtype;
};

struct OwnFilterRow {
  const CLSID* pClsid;
  LPCWSTR pszName;  // the name under which the filter joins the graph
  UINT64 merit;     // of its record; a source has no record and 0 here
  std::vector<OwnFilterTypePair> types;
  // Null for a class id that the program names but the system creates (through COM).
  OwnFilterConstruct pConstruct;
  bool bSource;
  // For a source: the paths it is tried on, by the path trimmed of white space; null for all.
  bool (*pTriesPath)(const CString& strPath);
  // A record the file builder adds only when the player settings ask for it, at a merit of its
  // own (the audio switcher) in place of the merit above; the internal table leaves it out.
  bool bOnRequest = false;
};

// The rows in the order of the graph builder's filter table, then the sources in the order the
// source choice tries them.
const std::vector<OwnFilterRow>& OwnFilterCatalogue();
// The first row of the class id that constructs its filter; null when there is none.
const OwnFilterRow* FindConstructibleOwnFilter(REFCLSID clsid);
