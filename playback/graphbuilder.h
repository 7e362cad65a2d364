// The graph builder: renders a file, a filter's outputs or one pin by its own rules instead of the
// filter graph manager's intelligent connect, choosing among the pin's stream builder, the graph's
// filter cache, the filters already in the graph and candidates from the own filter list and the
// filter mapper, by merit. Every failed attempt is taken back out of the graph.
//
// A builder lives for one render call on the UI thread; the filters it connected stay in the graph.
#pragma once

#include "classlib/collections.h"
#include "classlib/strings.h"
#include "comsupport/comptr.h"
#include "playback/graphfilter.h"

// The graph's filters, each held with a reference.
typedef CList<CComPtr<IBaseFilter>, IBaseFilter*> CGraphFilterSnapshot;

class CGraphBuilder {
public:
  CGraphBuilder(IGraphBuilder* pGraph, HWND hWnd);
  virtual ~CGraphBuilder();
  CGraphBuilder(const CGraphBuilder&) = delete;
  CGraphBuilder& operator=(const CGraphBuilder&) = delete;

  // S_OK when every free output rendered, VFW_S_PARTIAL_RENDER when some did,
  // VFW_E_CANNOT_RENDER when none did, S_FALSE when there was none to render.
  HRESULT RenderFilterOutputs(IBaseFilter* pFilter);
  HRESULT RenderOutputPin(IPin* pPin);
  // Adds the filter unless it is in a graph already; an empty name takes the file name or the
  // class id.
  HRESULT AddFilterToGraph(IBaseFilter* pFilter, LPCWSTR pszName);
  // Connects the output to the first free input of the filter that takes it.
  HRESULT ConnectFilter(IPin* pPinOut, IBaseFilter* pFilter, const AM_MEDIA_TYPE* pmt);
  // Takes ownership of the record; null is ignored.
  void AddFilterEntry(CGraphFilter* pFilter);

  // The first object kept beside a filter of the graph that answers riid, with a reference for the
  // caller: take it before the builder goes, which releases the kept objects.
  HRESULT QueryKeptObjects(REFIID riid, void** ppv);

  void SnapshotGraphFilters(CGraphFilterSnapshot& snapshot);
  void RemoveFiltersNotIn(const CGraphFilterSnapshot& snapshot);
  // The distinct (major type, subtype) pairs of the pin's types, in enumeration order.
  static void CollectPinTypes(IPin* pPin, CPinTypeArray& types);

  UINT64 GetAudioRendererMerit() const { return m_audioRendererMerit; }
  const CList<CGraphFilter*, CGraphFilter*>& GetFilterEntries() const { return m_filters; }

protected:
  HWND m_hWnd;
  CComPtr<IGraphBuilder> m_pGraph;
  CComPtr<IFilterMapper2> m_pMapper;

private:
  struct SortFilter {
    CGraphFilter* pFilter;  // not owned
    bool bExactMatch;
  };

  void ComputeAudioRendererMerit();
  void AddInternalFilterTable();
  bool RenderThroughStreamBuilder(IPin* pPin);
  HRESULT RenderThroughFilterCache(IPin* pPin);
  HRESULT RenderThroughGraphFilters(IPin* pPin);
  HRESULT RenderThroughCandidates(IPin* pPin);
  void MatchOggStream(IPin* pPin, CPinTypeArray& types);
  void CollectRegisteredCandidates(const CPinTypeArray& types, CList<CGraphFilter*, CGraphFilter*>& found);
  bool IsKnownToOwnList(const CGraphRegFilter& candidate) const;
  bool IsInRenderingChain(const CGraphFilter* pFilter) const;
  bool IsClassInRenderingChain(REFCLSID clsid) const;
  HRESULT TryCandidate(IPin* pPin, const CPinTypeArray& types, CGraphFilter* pCandidate);
  HRESULT ConnectCandidate(IPin* pPin, const CPinTypeArray& types, IBaseFilter* pFilter);
  void KeepObject(IUnknown* pKept);

  CList<CComPtr<IUnknown>, IUnknown*> m_kept{10};
  CList<CGraphFilter*, CGraphFilter*> m_filters{10};  // owned
  UINT64 m_audioRendererMerit;
  CList<CGraphFilter*, CGraphFilter*> m_chain{10};  // not owned; innermost last
};

class CGraphBuilderFile : public CGraphBuilder {
public:
  // The settings say whether the audio switcher joins the builder's records, and how it is set up.
  CGraphBuilderFile(IGraphBuilder* pGraph, HWND hWnd, const CPlayerSettings& settings);

  // Opens the path or URL with the first source that loads it and renders its outputs; an engine
  // graph opens it itself. The result is the render's, the source's Load's or AddSourceFilter's.
  HRESULT RenderMediaFile(CString strPath);
  // The source that RenderMediaFile renders: the first own source that loads the path (not yet in
  // the graph), else the graph's own choice, which AddSourceFilter has added.
  HRESULT OpenMediaSource(CString strPath, CComPtr<IBaseFilter>& pSource);
  // The network stream source (SHOUTcast's) loaded with the address, whose outputs
  // RenderFilterOutputs renders; null when the address is no such stream. It connects and reads
  // the server's answer: never on the UI thread.
  static CComPtr<IBaseFilter> LoadStreamSource(const CString& strAddress);

private:
  CComPtr<IBaseFilter> LoadOwnSource(const CString& strPath);
  CComPtr<IBaseFilter> LoadAsfReader(const CStringW& strPath, const CString& strExtension);
};
