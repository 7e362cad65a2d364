/*
 * Supplies the parts of a filter graph object that do not depend on a playback engine: interface
 * lookup, the event queue and the answers about seeking formats. Calls that have to reach an
 * engine go through an interface pointer to this, so a derived class's override is the one that
 * runs. Events enter through QueueEvent, wait in m_events in order, and leave through GetEvent or
 * FlushEvents. Whoever takes an event out also takes over its parameters, which FreeEventParams
 * releases.
 */
#include "playback/enginegraph/basegraph.h"

namespace DSObjects {

namespace {

// Absolute seeking, reading the position and reading the duration.
const DWORD kSeekingCapabilities = AM_SEEKING_CanSeekAbsolute | AM_SEEKING_CanGetCurrentPos | AM_SEEKING_CanGetDuration;
// The three flags are 0x01, 0x08 and 0x20.
static_assert(kSeekingCapabilities == 0x29, "the engine graphs' seeking capabilities");

}  // namespace

CBaseGraph::CBaseGraph() : CUnknown(NULL, NULL) {}

CBaseGraph::~CBaseGraph() {
  // The derived part is already gone here, so the virtual FreeEventParams call inside resolves no
  // further down than this class.
  FlushEvents();
}

STDMETHODIMP CBaseGraph::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (ppv == NULL)
    return E_POINTER;
  // IGraphBuilder derives from IFilterGraph, so one pointer answers for both.
  if (riid == IID_IFilterGraph || riid == IID_IGraphBuilder)
    return GetInterface(static_cast<IGraphBuilder*>(this), ppv);
  if (riid == IID_IMediaControl)
    return GetInterface(static_cast<IMediaControl*>(this), ppv);
  if (riid == IID_IMediaSeeking)
    return GetInterface(static_cast<IMediaSeeking*>(this), ppv);
  if (riid == IID_IMediaEventEx)
    return GetInterface(static_cast<IMediaEventEx*>(this), ppv);
  if (riid == IID_IVideoWindow)
    return GetInterface(static_cast<IVideoWindow*>(this), ppv);
  if (riid == IID_IBasicVideo)
    return GetInterface(static_cast<IBasicVideo*>(this), ppv);
  if (riid == IID_IBasicAudio)
    return GetInterface(static_cast<IBasicAudio*>(this), ppv);
  if (riid == IID_IAMOpenProgress)
    return GetInterface(static_cast<IAMOpenProgress*>(this), ppv);
  if (riid == IID_IGraphEngine)
    return GetInterface(static_cast<IGraphEngine*>(this), ppv);
  return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP CBaseGraph::AddSourceFilter(LPCWSTR lpcwstrFileName, LPCWSTR lpcwstrFilterName, IBaseFilter** ppFilter) {
  if (ppFilter != NULL)
    *ppFilter = NULL;
  return static_cast<IGraphBuilder*>(this)->RenderFile(lpcwstrFileName, NULL);
}

STDMETHODIMP CBaseGraph::StopWhenReady() {
  return static_cast<IMediaControl*>(this)->Stop();
}

STDMETHODIMP CBaseGraph::GetEvent(LONG* plEventCode, LONG_PTR* plParam1, LONG_PTR* plParam2, LONG msTimeout) {
  // An empty queue fails at once; msTimeout is not waited for.
  if (m_events.IsEmpty())
    return E_FAIL;
  const GMSG event = m_events.RemoveHead();
  if (plEventCode != NULL) *plEventCode = event.m_lEventCode;
  if (plParam1 != NULL) *plParam1 = event.m_lParam1;
  if (plParam2 != NULL) *plParam2 = event.m_lParam2;
  return S_OK;
}

STDMETHODIMP CBaseGraph::FreeEventParams(LONG lEventCode, LONG_PTR lParam1, LONG_PTR lParam2) {
  // Only this event carries memory in lParam1, and it must come from CoTaskMemAlloc. Other events
  // pass through untouched.
  if (lEventCode == EC_ENGINE_ERROR_TEXT && lParam1 != 0)
    ::CoTaskMemFree(reinterpret_cast<void*>(lParam1));
  return S_OK;
}

STDMETHODIMP CBaseGraph::SetNotifyWindow(OAHWND hwnd, LONG lMsg, LONG_PTR lInstanceData) {
  m_hNotifyWindow = reinterpret_cast<HWND>(hwnd);
  m_nNotifyMessage = static_cast<UINT>(lMsg);
  m_lNotifyInstance = lInstanceData;
  // A handle that is no window, NULL included, leaves notification off, and QueueEvent then
  // discards new events.
  if (::IsWindow(m_hNotifyWindow))
    return S_OK;
  m_hNotifyWindow = NULL;
  return E_FAIL;
}

STDMETHODIMP CBaseGraph::GetCapabilities(DWORD* pCapabilities) {
  if (pCapabilities == NULL)
    return E_POINTER;
  *pCapabilities = kSeekingCapabilities;
  return S_OK;
}

STDMETHODIMP CBaseGraph::CheckCapabilities(DWORD* pCapabilities) {
  if (pCapabilities == NULL)
    return E_POINTER;
  if (*pCapabilities == 0)
    return S_OK;
  DWORD dwOwn = 0;
  const HRESULT hr = static_cast<IMediaSeeking*>(this)->GetCapabilities(&dwOwn);
  if (FAILED(hr))
    return hr;
  // With own capabilities 0x29, a request for 0x09 gives S_OK, 0x2B gives S_FALSE (only 0x29 in
  // common) and 0x02 gives E_FAIL. The caller's value is not changed.
  const DWORD dwCommon = dwOwn & *pCapabilities;
  if (dwCommon == 0)
    return E_FAIL;
  return dwCommon == *pCapabilities ? S_OK : S_FALSE;
}

STDMETHODIMP CBaseGraph::IsFormatSupported(const GUID* pFormat) {
  if (pFormat == NULL)
    return E_POINTER;
  return *pFormat == TIME_FORMAT_MEDIA_TIME ? S_OK : S_FALSE;
}

STDMETHODIMP CBaseGraph::QueryPreferredFormat(GUID* pFormat) {
  return static_cast<IMediaSeeking*>(this)->GetTimeFormat(pFormat);
}

STDMETHODIMP CBaseGraph::GetTimeFormat(GUID* pFormat) {
  if (pFormat == NULL)
    return E_POINTER;
  *pFormat = TIME_FORMAT_MEDIA_TIME;
  return S_OK;
}

STDMETHODIMP CBaseGraph::IsUsingTimeFormat(const GUID* pFormat) {
  return static_cast<IMediaSeeking*>(this)->IsFormatSupported(pFormat);
}

STDMETHODIMP CBaseGraph::SetTimeFormat(const GUID* pFormat) {
  // S_FALSE counts as success, so the test is against S_OK itself; a NULL format also ends as
  // E_INVALIDARG.
  return static_cast<IMediaSeeking*>(this)->IsFormatSupported(pFormat) == S_OK ? S_OK : E_INVALIDARG;
}

void CBaseGraph::QueueEvent(LONG lEventCode, LONG_PTR lParam1, LONG_PTR lParam2) {
  if (m_hNotifyWindow == NULL) {
    // Nobody would be told to fetch the event, so its parameters are freed here; the caller gives
    // them up either way.
    static_cast<IMediaEventEx*>(this)->FreeEventParams(lEventCode, lParam1, lParam2);
    return;
  }
  // Queued before the message is posted, so that the window finds the event when it calls
  // GetEvent.
  m_events.AddTail(GMSG{lEventCode, lParam1, lParam2});
  ::PostMessageA(m_hNotifyWindow, m_nNotifyMessage, 0, m_lNotifyInstance);
}

void CBaseGraph::FlushEvents() {
  while (!m_events.IsEmpty()) {
    const GMSG event = m_events.RemoveHead();
    static_cast<IMediaEventEx*>(this)->FreeEventParams(event.m_lEventCode, event.m_lParam1, event.m_lParam2);
  }
}

}  // namespace DSObjects
