/*
 * Opens a source for a path and renders its output pins, filter by filter, down to the ends of the
 * streams. RenderFilterOutputs passes each free output to RenderOutputPin, which tries a stream
 * builder, the filter cache, the filters already in the graph and then new candidates; each filter
 * that connects goes back through RenderFilterOutputs. m_filters owns the program's own and
 * blocking records, while m_chain holds the candidates in use on the current path of that
 * recursion. Attempts that may add filters compare the graph with an earlier snapshot to take them
 * out again on failure.
 */
#include "playback/graphbuilder.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "classlib/handle.h"
#include "comsupport/comvariant.h"
#include "dshowbase/mediatype.h"
#include "dshowbase/dshowutil.h"
#include "playback/filters/catalogue.h"
#include "playback/filters/support/filterguids.h"
#include "playback/filters/support/foreignguids.h"
#include "playback/enginegraph/graphengine.h"
#include "playback/settings/mediaformats.h"

namespace {

// The audio renderers' merit starts one above MERIT_PREFERRED, the value that stays when there is
// no filter mapper to ask; the audio switcher is placed 0x100 above it.
const UINT64 kAudioRendererMeritStart = Merit64(MERIT_PREFERRED + 1);
const UINT64 kAudioRendererMeritStep = 0x100;

// The decoder that is told to hand out its best output through "_HIRESOUTPUT".
const CLSID kClsidHiResDecoder = {0x94297043, 0xbd82, 0x4dfd, {0xb0, 0xde, 0x81, 0x77, 0x73, 0x9c, 0x6d, 0x20}};
const CLSID kClsidWMAsfReader = {0x187463a0, 0x5bb7, 0x11d3, {0xac, 0xbe, 0x00, 0x80, 0xc7, 0x5e, 0x24, 0x6e}};
// The first DWORD of an ASF file, the start of its header object's GUID.
const DWORD kAsfHeaderStart = 0x75B22630;

// The one row of the internal filter table that names a filter of another maker; the program's
// own rows follow it, from the catalogue.
struct ForeignFilterRow {
  const CLSID* pClsid;
  LPCWSTR pszName;
  UINT64 merit;
  OwnFilterTypePair type;
};
const ForeignFilterRow kForeignFilters[] = {
    {&kClsidMatroskaSplitter, L"Matroska Splitter", Merit64(MERIT_PREFERRED), {&MEDIATYPE_Stream, &kSubtypeMatroska}},
};

// System filters that are kept out of every automatic connection. A choice among the system's
// video renderers is made here too: a renderer blocked here leaves the next one by merit.
const CLSID kBlockedFilters[] = {
    {0x00a95963, 0x3be5, 0x48c0, {0xad, 0x9f, 0x33, 0x56, 0xd6, 0x7e, 0xa0, 0x9d}},
    kClsidTextRenderer,
};

// Kept out whenever the audio switcher is in the records.
const CLSID kClsidBlockedBesideAudioSwitcher = {0xd3cd7858, 0x971a, 0x4838, {0xac, 0xec, 0x40, 0xca, 0x5d, 0x52, 0x9d, 0xc8}};

bool IsOutputPin(IPin* pPin) {
  PIN_DIRECTION direction;
  return SUCCEEDED(pPin->QueryDirection(&direction)) && direction == PINDIR_OUTPUT;
}

bool IsInputPin(IPin* pPin) {
  PIN_DIRECTION direction;
  return SUCCEEDED(pPin->QueryDirection(&direction)) && direction == PINDIR_INPUT;
}

bool IsPinConnected(IPin* pPin) {
  CComPtr<IPin> pConnected;
  // An unconnected pin answers ConnectedTo with a failure code; the reference a connected one
  // returns is released by the CComPtr.
  return SUCCEEDED(pPin->ConnectedTo(&pConnected));
}

// Pins whose name begins with "~" are not meant to be rendered.
bool IsHiddenPin(IPin* pPin) {
  PIN_INFO info = {};
  if (FAILED(pPin->QueryPinInfo(&info))) return false;
  // QueryPinInfo hands out a counted reference to the filter, which would leak without this.
  if (info.pFilter != NULL) info.pFilter->Release();
  return info.achName[0] == L'~';
}

// The filter's pins that pass the test, collected before anything connects them.
template <class Predicate>
std::vector<CComPtr<IPin>> CollectPins(IBaseFilter* pFilter, Predicate bWanted) {
  std::vector<CComPtr<IPin>> pins;
  CComPtr<IEnumPins> pEnum;
  if (FAILED(pFilter->EnumPins(&pEnum)) || !pEnum) return pins;
  // The vector takes its own reference, and pPin must be empty again before Next writes to it.
  for (CComPtr<IPin> pPin; pEnum->Next(1, &pPin, NULL) == S_OK; pPin.Release()) {
    if (pPin && bWanted(pPin.p)) pins.push_back(pPin);
  }
  return pins;
}

bool IsSingleStreamPair(const CPinTypeArray& types) {
  // The array is flat, major type then subtype, so a size of 2 is a single pair.
  return types.GetSize() == 2 && types[0] == MEDIATYPE_Stream;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
CGraphBuilder::CGraphBuilder(IGraphBuilder* pGraph, HWND hWnd)
    : m_hWnd(hWnd), m_pGraph(pGraph), m_audioRendererMerit(kAudioRendererMeritStart + kAudioRendererMeritStep) {
  // Without the mapper the record list stays empty, and the null m_pMapper makes
  // RenderFilterOutputs and RenderOutputPin fail at once.
  if (FAILED(m_pMapper.CoCreateInstance(CLSID_FilterMapper2, NULL, CLSCTX_ALL))) {
    m_pMapper.Release();
    return;
  }
  ComputeAudioRendererMerit();
  AddInternalFilterTable();
}

CGraphBuilder::~CGraphBuilder() {
  m_kept.RemoveAll();
  while (!m_filters.IsEmpty()) delete m_filters.RemoveHead();
}

void CGraphBuilder::ComputeAudioRendererMerit() {
  UINT64 merit = kAudioRendererMeritStart;
  const GUID audioAny[] = {MEDIATYPE_Audio, GUID_NULL};
  CComPtr<IEnumMoniker> pRenderers;
  // Asks for filters that render audio of whatever subtype; MERIT_DO_NOT_USE + 1 as the lowest
  // merit leaves out those not meant for automatic use.
  if (SUCCEEDED(m_pMapper->EnumMatchingFilters(&pRenderers, 0, FALSE, MERIT_DO_NOT_USE + 1, TRUE, 1, audioAny, NULL,
                                               NULL, TRUE, FALSE, 0, NULL, NULL, NULL)) &&
      pRenderers) {
    for (CComPtr<IMoniker> pMoniker; pRenderers->Next(1, &pMoniker, NULL) == S_OK; pMoniker.Release())
      merit = std::max(merit, CGraphRegFilter(pMoniker, MERIT64_CANDIDATE).GetMerit());
  }
  CComPtr<ICreateDevEnum> pDevices;
  CComPtr<IEnumMoniker> pAudioDevices;
  // CreateClassEnumerator answers S_FALSE with no enumerator for an empty category, so SUCCEEDED
  // would not be enough.
  if (SUCCEEDED(pDevices.CoCreateInstance(CLSID_SystemDeviceEnum, NULL, CLSCTX_ALL)) &&
      pDevices->CreateClassEnumerator(CLSID_AudioRendererCategory, &pAudioDevices, 0) == S_OK && pAudioDevices) {
    for (CComPtr<IMoniker> pMoniker; pAudioDevices->Next(1, &pMoniker, NULL) == S_OK; pMoniker.Release())
      merit = std::max(merit, CGraphRegFilter(pMoniker, MERIT64_CANDIDATE).GetMerit());
  }
  // One step above the best merit found, never equal to it. When nothing beats the starting value,
  // the result is the one the constructor had set.
  m_audioRendererMerit = merit + kAudioRendererMeritStep;
}

namespace {

void AppendTypePair(CList<GUID, const GUID&>& types, const OwnFilterTypePair& pair) {
  // A missing type is stored as GUID_NULL rather than left out, so that the list stays in whole
  // pairs.
  types.AddTail(pair.pMajorType != nullptr ? *pair.pMajorType : GUID_NULL);
  types.AddTail(pair.pSubtype != nullptr ? *pair.pSubtype : GUID_NULL);
}

}  // namespace

void CGraphBuilder::AddInternalFilterTable() {
  for (const ForeignFilterRow& row : kForeignFilters) {
    CList<GUID, const GUID&> types;
    AppendTypePair(types, row.type);
    AddFilterEntry(new CGraphCustomFilter(*row.pClsid, types, row.pszName, row.merit));
  }
  for (const OwnFilterRow& row : OwnFilterCatalogue()) {
    // Sources are opened by LoadOwnSource instead, and the on-request rows are added by the
    // CGraphBuilderFile constructor when the settings ask for them.
    if (row.bSource || row.bOnRequest) continue;
    CList<GUID, const GUID&> types;
    for (const OwnFilterTypePair& pair : row.types) AppendTypePair(types, pair);
    AddFilterEntry(new CGraphCustomFilter(*row.pClsid, types, row.pszName, row.merit));
  }
  // These take effect in IsKnownToOwnList: a registered filter with the same class id is dropped
  // before it can become a candidate.
  for (const CLSID& clsid : kBlockedFilters) AddFilterEntry(new CGraphRegFilter(clsid, MERIT64_BLOCKING));
}

// Takes ownership: the destructor deletes every record in the list. The order of adding matters
// too, since it settles ties between candidates.
void CGraphBuilder::AddFilterEntry(CGraphFilter* pFilter) {
  if (pFilter != NULL) m_filters.AddTail(pFilter);
}

HRESULT CGraphBuilder::QueryKeptObjects(REFIID riid, void** ppv) {
  if (ppv == NULL) return E_POINTER;
  *ppv = NULL;
  // The first kept object that supports the interface wins, in the order they were kept; the
  // reference it returns belongs to the caller.
  for (POSITION pos = m_kept.GetHeadPosition(); pos != NULL;) {
    IUnknown* pKept = m_kept.GetNext(pos);
    if (SUCCEEDED(pKept->QueryInterface(riid, ppv))) return S_OK;
  }
  return E_NOINTERFACE;
}

void CGraphBuilder::KeepObject(IUnknown* pKept) {
  if (pKept == NULL) return;
  m_kept.AddTail(pKept);
  CComQIPtr<IMixerPinConfig> pMixer(pKept);
  // Stretched means the mixer fills the rectangle it is given and adds no bars of its own.
  if (pMixer) pMixer->SetAspectRatioMode(AM_ARMODE_STRETCHED);
}

// ---------------------------------------------------------------------------------------------
void CGraphBuilder::SnapshotGraphFilters(CGraphFilterSnapshot& snapshot) {
  snapshot.RemoveAll();
  CComPtr<IEnumFilters> pEnum;
  if (!m_pGraph || FAILED(m_pGraph->EnumFilters(&pEnum)) || !pEnum) return;
  for (CComPtr<IBaseFilter> pFilter; pEnum->Next(1, &pFilter, NULL) == S_OK; pFilter.Release())
    snapshot.AddTail(pFilter);
}

void CGraphBuilder::RemoveFiltersNotIn(const CGraphFilterSnapshot& snapshot) {
  // Each pass takes out at most one filter and then lists the graph afresh, because a removal
  // makes the old list stale. The sweep is over after a pass that removes nothing.
  for (bool bRemoved = true; bRemoved;) {
    bRemoved = false;
    CGraphFilterSnapshot present;
    SnapshotGraphFilters(present);
    for (POSITION pos = present.GetHeadPosition(); pos != NULL && !bRemoved;) {
      IBaseFilter* pFilter = present.GetNext(pos);
      // A filter that will not leave ends the sweep rather than looping on it.
      if (snapshot.Find(pFilter) == NULL) bRemoved = SUCCEEDED(m_pGraph->RemoveFilter(pFilter));
    }
  }
}

// Collects the distinct pairs the pin offers, in the pin's own order. A pin that lists video/A in
// two sizes and then video/B gives four entries: video, A, video, B. A pin that cannot list its
// types gives an empty array.
void CGraphBuilder::CollectPinTypes(IPin* pPin, CPinTypeArray& types) {
  types.RemoveAll();
  CComPtr<IEnumMediaTypes> pEnum;
  if (pPin == NULL || FAILED(pPin->EnumMediaTypes(&pEnum)) || !pEnum) return;
  AM_MEDIA_TYPE* pmt = NULL;
  while (pEnum->Next(1, &pmt, NULL) == S_OK) {
    if (pmt == NULL) continue;
    bool bKnown = false;
    for (INT_PTR i = 0; i + 1 < types.GetSize() && !bKnown; i += 2)
      bKnown = types[i] == pmt->majortype && types[i + 1] == pmt->subtype;
    if (!bKnown) {
      types.Add(pmt->majortype);
      types.Add(pmt->subtype);
    }
    // Next allocates each media type, and the caller has to free it, duplicates included.
    DeleteMediaType(pmt);
    pmt = NULL;
  }
}

// ---------------------------------------------------------------------------------------------
HRESULT CGraphBuilder::AddFilterToGraph(IBaseFilter* pFilter, LPCWSTR pszName) {
  // Safe to call again for a filter that is already in the graph: ConnectFilter and
  // RenderFilterOutputs both do so without knowing whether it was added before.
  if (!m_pGraph || pFilter == NULL) return E_FAIL;
  CGraphFilterSnapshot present;
  SnapshotGraphFilters(present);
  if (present.Find(pFilter) != NULL) return S_OK;
  FILTER_INFO info = {};
  if (FAILED(pFilter->QueryFilterInfo(&info))) return E_FAIL;
  // The filter has a graph already, so it is not added a second time. QueryFilterInfo counted a
  // reference to that graph, which is given back here.
  if (info.pGraph != NULL) {
    info.pGraph->Release();
    return S_OK;
  }
  CStringW strName(pszName);
  // With no name given, the file a source has loaded serves as the name, and failing that the
  // class id.
  if (strName.IsEmpty()) {
    CComQIPtr<IFileSourceFilter> pFileSource(pFilter);
    LPOLESTR pszFile = NULL;
    if (pFileSource && SUCCEEDED(pFileSource->GetCurFile(&pszFile, NULL)) && pszFile != NULL) strName = pszFile;
    ::CoTaskMemFree(pszFile);
  }
  if (strName.IsEmpty()) {
    const CLSID clsid = FilterClassId(pFilter);
    strName = clsid == GUID_NULL ? CStringW(L"Unknown Filter") : TextFromGuid(clsid);
  }
  return SUCCEEDED(m_pGraph->AddFilter(pFilter, strName)) ? S_OK : E_FAIL;
}

// Tries the free inputs one by one with ConnectDirect, which puts no other filter in between; a
// null pmt leaves the type to the two pins. On failure the filter stays in the graph, and clearing
// it out is left to the caller.
HRESULT CGraphBuilder::ConnectFilter(IPin* pPinOut, IBaseFilter* pFilter, const AM_MEDIA_TYPE* pmt) {
  if (pPinOut == NULL || pFilter == NULL) return E_INVALIDARG;
  if (FAILED(AddFilterToGraph(pFilter, NULL))) return E_FAIL;
  const auto inputs = CollectPins(pFilter, [](IPin* pPin) { return IsInputPin(pPin) && !IsPinConnected(pPin); });
  for (const CComPtr<IPin>& pPinIn : inputs) {
    if (SUCCEEDED(m_pGraph->ConnectDirect(pPinOut, pPinIn, pmt))) return S_OK;
  }
  return VFW_E_CANNOT_CONNECT;
}

// ---------------------------------------------------------------------------------------------
HRESULT CGraphBuilder::RenderFilterOutputs(IBaseFilter* pFilter) {
  if (!m_pGraph || !m_pMapper || pFilter == NULL || FAILED(AddFilterToGraph(pFilter, NULL))) return E_FAIL;
  const auto outputs = CollectPins(
      pFilter, [](IPin* pPin) { return IsOutputPin(pPin) && !IsPinConnected(pPin) && !IsHiddenPin(pPin); });
  // S_FALSE passes SUCCEEDED, and that is what ends the recursion: a renderer has no outputs left,
  // so the path that led to it counts as rendered.
  if (outputs.empty()) return S_FALSE;
  size_t nRendered = 0;
  for (const CComPtr<IPin>& pPin : outputs) {
    if (SUCCEEDED(RenderOutputPin(pPin))) ++nRendered;
  }
  if (nRendered == outputs.size()) return S_OK;
  // A partial result is a success code as well. With two of three outputs rendered the callers
  // keep the filter and look no further; only when none rendered do they go on to the next one.
  return nRendered > 0 ? VFW_S_PARTIAL_RENDER : VFW_E_CANNOT_RENDER;
}

HRESULT CGraphBuilder::RenderOutputPin(IPin* pPin) {
  if (!m_pGraph || !m_pMapper || pPin == NULL) return E_FAIL;
  // An earlier pin's rendering may have connected this one since the pins were collected, so the
  // state is checked again.
  if (!IsOutputPin(pPin) || IsPinConnected(pPin)) return E_UNEXPECTED;
  if (RenderThroughStreamBuilder(pPin)) return S_OK;
  HRESULT hr = RenderThroughFilterCache(pPin);
  if (SUCCEEDED(hr)) return hr;
  hr = RenderThroughGraphFilters(pPin);
  if (SUCCEEDED(hr)) return hr;
  return RenderThroughCandidates(pPin);
}

bool CGraphBuilder::RenderThroughStreamBuilder(IPin* pPin) {
  CComQIPtr<IStreamBuilder> pStreamBuilder(pPin);
  if (!pStreamBuilder) return false;
  CGraphFilterSnapshot snapshot;
  // Taken before Render, so that whatever a failed attempt leaves behind after Backout can be told
  // from what was there.
  SnapshotGraphFilters(snapshot);
  if (SUCCEEDED(pStreamBuilder->Render(pPin, m_pGraph))) return true;
  pStreamBuilder->Backout(pPin, m_pGraph);
  RemoveFiltersNotIn(snapshot);
  return false;
}

HRESULT CGraphBuilder::RenderThroughFilterCache(IPin* pPin) {
  CComQIPtr<IGraphConfig, &IID_IGraphConfig> pConfig(m_pGraph);  // mingw gives it no __uuidof
  CComPtr<IEnumFilters> pEnum;
  if (!pConfig || FAILED(pConfig->EnumCacheFilter(&pEnum)) || !pEnum) return E_FAIL;
  // Taking a filter out of the cache changes the cache: walk a copy of it.
  CGraphFilterSnapshot cached;
  for (CComPtr<IBaseFilter> pFilter; pEnum->Next(1, &pFilter, NULL) == S_OK; pFilter.Release())
    cached.AddTail(pFilter);
  for (POSITION pos = cached.GetHeadPosition(); pos != NULL;) {
    IBaseFilter* pFilter = cached.GetNext(pos);
    CGraphFilterSnapshot snapshot;
    SnapshotGraphFilters(snapshot);
    // The filter leaves the cache before it joins the graph; after a failure it goes back, and the
    // sweep removes what the attempt added.
    pConfig->RemoveFilterFromCache(pFilter);
    if (SUCCEEDED(ConnectFilter(pPin, pFilter, NULL))) {
      const HRESULT hr = RenderFilterOutputs(pFilter);
      if (SUCCEEDED(hr)) return hr;
    }
    pConfig->AddFilterToCache(pFilter);
    RemoveFiltersNotIn(snapshot);
  }
  return E_FAIL;
}

// A filter already in the graph with a free input gets its chance here before any new one is
// created.
HRESULT CGraphBuilder::RenderThroughGraphFilters(IPin* pPin) {
  CGraphFilterSnapshot present;
  SnapshotGraphFilters(present);
  for (POSITION pos = present.GetHeadPosition(); pos != NULL;) {
    IBaseFilter* pFilter = present.GetNext(pos);
    if (SUCCEEDED(ConnectFilter(pPin, pFilter, NULL))) {
      const HRESULT hr = RenderFilterOutputs(pFilter);
      if (SUCCEEDED(hr)) return hr;
    }
  }
  return E_FAIL;
}

void CGraphBuilder::MatchOggStream(IPin* pPin, CPinTypeArray& types) {
  if (!IsSingleStreamPair(types) || types[1] != GUID_NULL) return;
  CComQIPtr<IAsyncReader> pReader(pPin);
  BYTE start[4] = {};
  // Only a full read counts: a short one answers S_FALSE and leaves the type as it was. The
  // subtype set here steers the mapper query, the match against the own list and the type
  // ConnectCandidate proposes.
  if (pReader && pReader->SyncRead(0, sizeof(start), start) == S_OK && std::memcmp(start, "OggS", 4) == 0)
    types[1] = kSubtypeOgg;
}

// True when an own record names the same registered filter, by moniker or by class id.
// RenderThroughCandidates then leaves the registered one out, so that the own record alone decides
// its merit or blocks it.
bool CGraphBuilder::IsKnownToOwnList(const CGraphRegFilter& candidate) const {
  for (POSITION pos = m_filters.GetHeadPosition(); pos != NULL;) {
    const auto* pOwn = dynamic_cast<const CGraphRegFilter*>(m_filters.GetNext(pos));
    if (pOwn == NULL) continue;
    if (pOwn->GetMoniker() != NULL && candidate.GetMoniker() != NULL &&
        pOwn->GetMoniker()->IsEqual(candidate.GetMoniker()) == S_OK)
      return true;
    // GUID_NULL is no identity: two filters without a class id must not pass for the same one.
    if (pOwn->GetCLSID() != GUID_NULL && pOwn->GetCLSID() == candidate.GetCLSID()) return true;
  }
  return false;
}

bool CGraphBuilder::IsInRenderingChain(const CGraphFilter* pFilter) const {
  for (POSITION pos = m_chain.GetHeadPosition(); pos != NULL;) {
    if (m_chain.GetNext(pos) == pFilter) return true;
  }
  return false;
}

// Registered filters are compared by class, not by pointer, because each call of
// RenderThroughCandidates makes new records for them. The own records live as long as the builder,
// so IsInRenderingChain can compare addresses.
bool CGraphBuilder::IsClassInRenderingChain(REFCLSID clsid) const {
  for (POSITION pos = m_chain.GetHeadPosition(); pos != NULL;) {
    if (m_chain.GetNext(pos)->GetCLSID() == clsid) return true;
  }
  return false;
}

HRESULT CGraphBuilder::RenderThroughCandidates(IPin* pPin) {
  CPinTypeArray types;
  CollectPinTypes(pPin, types);
  MatchOggStream(pPin, types);

  // Owns the records for the length of this call. The candidates and m_chain hold bare pointers to
  // them, so the vector must outlive the whole recursion below.
  std::vector<std::unique_ptr<CGraphRegFilter>> registered;
  // A pin that offers no types skips the mapper, and only the own list is asked.
  if (types.GetSize() >= 2) {
    CComPtr<IEnumMoniker> pEnum;
    if (SUCCEEDED(m_pMapper->EnumMatchingFilters(&pEnum, 0, FALSE, MERIT_DO_NOT_USE + 1, TRUE,
                                                 static_cast<DWORD>(types.GetSize() / 2), types.GetData(), NULL, NULL,
                                                 FALSE, FALSE, 0, NULL, NULL, NULL)) &&
        pEnum) {
      for (CComPtr<IMoniker> pMoniker; pEnum->Next(1, &pMoniker, NULL) == S_OK; pMoniker.Release()) {
        auto pFound = std::make_unique<CGraphRegFilter>(pMoniker, MERIT64_CANDIDATE);
        if (!IsKnownToOwnList(*pFound)) registered.push_back(std::move(pFound));
      }
    }
  }

  std::vector<SortFilter> candidates;
  for (const auto& pFound : registered) {
    if (!IsClassInRenderingChain(pFound->GetCLSID()))
      candidates.push_back({pFound.get(), pFound->MatchPinTypes(types) == TypeMatch::Exact});
  }
  for (POSITION pos = m_filters.GetHeadPosition(); pos != NULL;) {
    CGraphFilter* pOwn = m_filters.GetNext(pos);
    const TypeMatch match = pOwn->MatchPinTypes(types);
    if (pOwn->IsCandidate() && !IsInRenderingChain(pOwn) && match != TypeMatch::None)
      candidates.push_back({pOwn, match == TypeMatch::Exact});
  }
  // Stable, so that equal candidates keep the order above: registered filters, then the own list.
  std::stable_sort(candidates.begin(), candidates.end(), [](const SortFilter& a, const SortFilter& b) {
    // Merit comes first and exactness only breaks ties: a loose match at 0x800000 is tried before
    // an exact one at 0x600000, but after an exact one at 0x800000.
    if (a.pFilter->GetMerit() != b.pFilter->GetMerit()) return a.pFilter->GetMerit() > b.pFilter->GetMerit();
    return a.bExactMatch && !b.bExactMatch;
  });

  for (const SortFilter& candidate : candidates) {
    const HRESULT hr = TryCandidate(pPin, types, candidate.pFilter);
    if (SUCCEEDED(hr)) return hr;
  }
  return E_FAIL;
}

HRESULT CGraphBuilder::TryCandidate(IPin* pPin, const CPinTypeArray& types, CGraphFilter* pCandidate) {
  CComPtr<IBaseFilter> pFilter;
  CComPtr<IUnknown> pKept;
  if (FAILED(pCandidate->Create(&pFilter, &pKept)) || !pFilter) return E_FAIL;
  CGraphFilterSnapshot snapshot;
  // Taken before the candidate is added, so that the sweep after a failure covers the candidate
  // and all that was connected behind it.
  SnapshotGraphFilters(snapshot);
  if (FAILED(AddFilterToGraph(pFilter, pCandidate->GetName()))) return E_FAIL;

  if (pCandidate->GetCLSID() == kClsidHiResDecoder) {
    CComQIPtr<IPropertyBag> pBag(pFilter);
    CComVariant hiRes(true);
    // Written before the pins connect. A filter without a property bag is used as it is.
    if (pBag) pBag->Write(L"_HIRESOUTPUT", &hiRes);
  }

  if (SUCCEEDED(ConnectCandidate(pPin, types, pFilter))) {
    // The record is on the chain only while its own outputs are rendered, which keeps the same
    // filter from being connected behind itself without end. The tail must come off on success and
    // failure alike, or later pins would be denied this candidate.
    m_chain.AddTail(pCandidate);
    const HRESULT hr = RenderFilterOutputs(pFilter);
    m_chain.RemoveTail();
    if (SUCCEEDED(hr)) {
      // Kept only once the whole branch is rendered; after a failure pKept lets go of the object
      // on return.
      KeepObject(pKept);
      return hr;
    }
  }
  m_pGraph->RemoveFilter(pFilter);
  RemoveFiltersNotIn(snapshot);
  return E_FAIL;
}

HRESULT CGraphBuilder::ConnectCandidate(IPin* pPin, const CPinTypeArray& types, IBaseFilter* pFilter) {
  // A single known stream type is proposed outright first; if no input takes it, the pins are left
  // to agree on a type themselves.
  if (IsSingleStreamPair(types) && types[1] != GUID_NULL) {
    AM_MEDIA_TYPE mt = {};
    mt.majortype = MEDIATYPE_Stream;
    mt.subtype = types[1];
    mt.formattype = FORMAT_None;
    if (SUCCEEDED(ConnectFilter(pPin, pFilter, &mt))) return S_OK;
  }
  return ConnectFilter(pPin, pFilter, NULL);
}

// ---------------------------------------------------------------------------------------------
CGraphBuilderFile::CGraphBuilderFile(IGraphBuilder* pGraph, HWND hWnd, const CPlayerSettings& settings)
    : CGraphBuilder(pGraph, hWnd) {
  // The base constructor has already run, so a null m_pMapper here means that rendering is off and
  // more records would serve nothing.
  if (!settings.UseAudioSwitcher || !m_pMapper) return;
  for (const OwnFilterRow& row : OwnFilterCatalogue()) {
    if (!row.bOnRequest) continue;
    CList<GUID, const GUID&> types;
    for (const OwnFilterTypePair& pair : row.types) AppendTypePair(types, pair);
    // A further step up, so that sorting by merit puts the switcher ahead of the audio renderers.
    AddFilterEntry(new CGraphAudioSwitcherFilter(*row.pClsid, types, row.pszName,
                                                 GetAudioRendererMerit() + kAudioRendererMeritStep, settings));
  }
  AddFilterEntry(new CGraphRegFilter(kClsidBlockedBesideAudioSwitcher, MERIT64_BLOCKING));
}

HRESULT CGraphBuilderFile::RenderMediaFile(CString strPath) {
  CComPtr<IBaseFilter> pSource;
  const HRESULT hr = OpenMediaSource(strPath, pSource);
  if (FAILED(hr) || !pSource) return hr;
  // An own source or the ASF reader is not in the graph yet; RenderFilterOutputs adds it. One from
  // AddSourceFilter is there already and is not added again.
  return RenderFilterOutputs(pSource);
}

HRESULT CGraphBuilderFile::OpenMediaSource(CString strPath, CComPtr<IBaseFilter>& pSource) {
  if (!m_pGraph) return E_FAIL;
  strPath.Trim();
  if (strPath.IsEmpty()) return E_FAIL;
  const CStringW strPathW(strPath);
  const CString strExtension = LowerCaseExtension(strPath);

  CComQIPtr<IGraphEngine> pEngine(m_pGraph);
  // The program's own sources and the ASF reader are tried only for the DirectShow engine, or for
  // a graph that does not say which engine it is. Other engines get the path through
  // AddSourceFilter.
  if (!pEngine || pEngine->QueryEngineKind() == MediaEngineDirectShow) {
    pSource = LoadOwnSource(strPath);
    // An address with "://" is no local file, and LoadAsfReader may have to open the path to look
    // at its first bytes.
    if (!pSource && strPath.Find("://") < 0) pSource = LoadAsfReader(strPathW, strExtension);
  }
  if (!pSource) {
    const HRESULT hr = m_pGraph->AddSourceFilter(strPathW, strPathW, &pSource);
    if (FAILED(hr) || !pSource) return hr;
  }
  return S_OK;
}

CComPtr<IBaseFilter> CGraphBuilderFile::LoadOwnSource(const CString& strPath) {
  const CStringW strPathW(strPath);
  for (const OwnFilterRow& row : OwnFilterCatalogue()) {
    // A row without pTriesPath is tried for every path. The catalogue's order decides, since the
    // first source whose Load succeeds is taken.
    if (!row.bSource || row.pConstruct == nullptr || (row.pTriesPath != nullptr && !row.pTriesPath(strPath))) continue;
    CComPtr<IBaseFilter> pSource = row.pConstruct();
    CComQIPtr<IFileSourceFilter> pFileSource(pSource);
    if (pFileSource && SUCCEEDED(pFileSource->Load(strPathW, NULL))) return pSource;
  }
  return CComPtr<IBaseFilter>();
}

CComPtr<IBaseFilter> CGraphBuilderFile::LoadStreamSource(const CString& strAddress) {
  // Chosen by class id, without asking pTriesPath. The source comes back loaded but not yet in the
  // graph, or null when the row or the load fails.
  const OwnFilterRow* pRow = FindConstructibleOwnFilter(CLSID_IcySource);
  if (pRow == nullptr) return CComPtr<IBaseFilter>();
  CComPtr<IBaseFilter> pSource = pRow->pConstruct();
  CComQIPtr<IFileSourceFilter> pLoad(pSource);
  if (pLoad && SUCCEEDED(pLoad->Load(CStringW(strAddress), NULL))) return pSource;
  return CComPtr<IBaseFilter>();
}

namespace {

// Whether the file begins like an ASF file; a file that cannot be read does not.
bool BeginsAsAsf(const CStringW& strPath) {
  CHandle file(::CreateFileW(strPath, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, NULL));
  DWORD dwStart = 0, cbRead = 0;
  // The DWORD is read in little-endian order, so the file must begin with the bytes 30 26 B2 75. A
  // file under four bytes fails on cbRead.
  return file != NULL && ::ReadFile(file, &dwStart, sizeof(dwStart), &cbRead, NULL) && cbRead == sizeof(dwStart) &&
         dwStart == kAsfHeaderStart;
}

}  // namespace

CComPtr<IBaseFilter> CGraphBuilderFile::LoadAsfReader(const CStringW& strPath, const CString& strExtension) {
  CComPtr<IBaseFilter> pSource;
  const bool bAsfName = strExtension == ".asf" || strExtension == ".wmv" || strExtension == ".wma";
  // One of the three extensions is enough; the file's start is read only for other names, so an
  // ASF file named otherwise is still found.
  if (!bAsfName && !BeginsAsAsf(strPath)) return pSource;
  CComPtr<IFileSourceFilter> pReader;
  if (SUCCEEDED(pReader.CoCreateInstance(kClsidWMAsfReader, NULL, CLSCTX_ALL)) &&
      SUCCEEDED(pReader->Load(strPath, NULL)))
    pReader.QueryInterface(&pSource);
  // Null when the reader could not be created or did not load the file; OpenMediaSource then falls
  // back on AddSourceFilter.
  return pSource;
}
