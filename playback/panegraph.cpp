/*
 * Makes, renders, shows and closes the graph that plays one address. Build drops the former graph,
 * creates one for the engine and queries the playback interfaces; Render then connects the media
 * and searches the filters for open progress and key frames. Video goes through the allocator
 * presenter when there is one, else through the graph's video window. Render and ShowVideo need a
 * Build that returned an empty string, the sign of success throughout. Close releases the graph
 * after the interfaces taken from it.
 */
#include "playback/panegraph.h"

// The engine graphs bring the window classes, which must come before dshow.h's windowsx.h.
#include "playback/realmediaengine/realmediagraph.h"
#include "playback/shockwaveengine/shockwavegraph.h"

#include <dshow.h>
#include <qnetwork.h>

#include <cstdlib>
#include <new>

#include "dshowbase/dshowutil.h"
#include "net/address.h"
#include "playback/presenters/allocatorpresenter.h"
#include "playback/filters/splitterbase/splitterinterfaces.h"
#include "playback/graphbuilder.h"
#include "playback/settings/mediaformats.h"

namespace {

const DWORD kVideoWindowStyle = WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;

// A top-down picture tells its height as a negative number.
bool ReadVideoSize(IBasicVideo* pBasicVideo, LONG& nWidth, LONG& nHeight) {
  if (pBasicVideo == NULL || FAILED(pBasicVideo->GetVideoSize(&nWidth, &nHeight))) {
    nWidth = nHeight = 0;
    return false;
  }
  nWidth = std::labs(nWidth);
  nHeight = std::labs(nHeight);
  return true;
}

// Releases the old pointer first, because QueryInterface writes straight into the raw member and
// would leak the reference held there. The iid has to belong to T, since the cast hides a mismatch
// from the compiler.
template <class T>
bool QueryInto(IUnknown* pObject, REFIID iid, CComPtr<T>& spOut) {
  spOut.Release();
  return pObject != NULL && SUCCEEDED(pObject->QueryInterface(iid, reinterpret_cast<void**>(&spOut.p)));
}

// The first filter of the graph for which found() answers true; NULL when none does.
template <class Found>
IBaseFilter* FindFilter(IGraphBuilder* pGraph, Found found) {
  CComPtr<IEnumFilters> spFilters;
  if (pGraph == NULL || FAILED(pGraph->EnumFilters(&spFilters.p)))
    return NULL;
  // Each turn releases the filter before Next overwrites the raw pointer. Any answer but S_OK ends
  // the walk, so changing the graph during the enumeration can cut it short.
  for (CComPtr<IBaseFilter> spFilter; spFilters->Next(1, &spFilter.p, NULL) == S_OK; spFilter.Release())
    if (found(spFilter.p))
      return spFilter.p;  // the graph holds it
  return NULL;
}

}  // namespace

CString RenderFailureText(HRESULT hr) {
  switch (hr) {
    case E_ABORT: return "Opening aborted";
    case VFW_E_NOT_FOUND: return "File not found";
    case VFW_E_CANNOT_CONNECT: return "Cannot connect the filters";
    case VFW_E_CANNOT_RENDER: return "Cannot render the file";
    case VFW_E_INVALID_FILE_FORMAT: return "Invalid file format";
    case VFW_E_UNKNOWN_FILE_TYPE: return "Unknown file type";
    case VFW_E_CANNOT_LOAD_SOURCE_FILTER: return "Cannot load any source filter";
    case VFW_E_UNSUPPORTED_STREAM: return "Unsupported stream";
    case E_OUTOFMEMORY: return "Out of memory";
    case E_INVALIDARG: return "Invalid file name";
    default: return "Failed to render the file";
  }
}

CPaneGraph::CPaneGraph() = default;

CPaneGraph::~CPaneGraph() { Close(); }

MediaEngine CPaneGraph::EngineFor(const CString& strAddress) {
  CMediaFormats formats;
  formats.SyncWithProfile(false);
  return formats.EngineForPath(strAddress);
}

bool CPaneGraph::NeedsLocalCopy(const CString& strAddress, MediaEngine engine) {
  return IsWebAddress(strAddress) && engine == MediaEngineDirectShow;
}

CComPtr<IBaseFilter> CPaneGraph::LoadStreamSource(const CString& strAddress) {
  return CGraphBuilderFile::LoadStreamSource(strAddress);
}

CString CPaneGraph::Build(MediaEngine engine, HWND hWnd, const CPlayerSettings& settings) {
  // Close resets m_engine to DirectShow, so it has to run before the new engine is stored.
  Close();
  m_engine = engine;
  m_hWnd = hWnd;
  // Kept as a pointer, not a copy: the settings must live as long as Render may be called.
  m_pSettings = &settings;
  CString strError;
  if (m_engine != MediaEngineDirectShow)
    strError = BuildEngineGraph();
  else if (FAILED(::CoCreateInstance(CLSID_FilterGraph, NULL, CLSCTX_ALL, IID_IGraphBuilder,
                                     reinterpret_cast<void**>(&m_spGraph.p))))
    strError = "Failed to create the filter graph object";
  // A graph that lacks an interface stays in m_spGraph until Close, so IsBuilt alone does not tell
  // that Build succeeded.
  if (strError.IsEmpty())
    strError = QueryPlaybackInterfaces();
  if (strError.IsEmpty())
    RegisterGraphInRot(m_spGraph, &m_dwRotCookie);
  return strError;
}

CString CPaneGraph::BuildEngineGraph() {
  if (m_engine == MediaEngineRealMedia)
    return BuildRealMediaGraph();
  HRESULT hr = E_FAIL;
  CComPtr<IGraphBuilder> spGraph(new (std::nothrow) DSObjects::CShockwaveGraph(m_hWnd, &hr));
  if (spGraph == NULL)
    return "Out of memory";
  if (FAILED(hr))
    return "Can't create shockwave control";
  m_spGraph = spGraph;
  return CString();
}

CString CPaneGraph::BuildRealMediaGraph() {
  HRESULT hr = E_FAIL;
  CComPtr<IUnknown> spEngine(
      static_cast<IGraphBuilder*>(new (std::nothrow) DSObjects::CRealMediaGraph(m_hWnd, true, *m_pSettings, &hr)));
  if (spEngine == NULL)
    return "Out of memory";
  // The result is ignored because the presenter is optional: without it m_spPresenter stays null
  // and the video window is used.
  spEngine->QueryInterface(IID_ISubPicAllocatorPresenter, reinterpret_cast<void**>(&m_spPresenter.p));
  CComPtr<IGraphBuilder> spGraph;
  if (FAILED(hr) || FAILED(spEngine->QueryInterface(IID_IGraphBuilder, reinterpret_cast<void**>(&spGraph.p))))
    return "RealMedia files require RealPlayer/RealOne to be installed";
  m_spGraph = spGraph;
  return CString();
}

CString CPaneGraph::QueryPlaybackInterfaces() {
  // Each query stands left of && so that it runs even after an earlier one failed; the other way
  // round, the first miss would leave the remaining members null. Frame stepping is optional and
  // does not count.
  bool bAll = QueryInto(m_spGraph, IID_IMediaControl, m_spMediaControl);
  bAll = QueryInto(m_spGraph, IID_IMediaEventEx, m_spMediaEvent) && bAll;
  bAll = QueryInto(m_spGraph, IID_IMediaSeeking, m_spMediaSeeking) && bAll;
  bAll = QueryInto(m_spGraph, IID_IVideoWindow, m_spVideoWindow) && bAll;
  bAll = QueryInto(m_spGraph, IID_IBasicVideo, m_spBasicVideo) && bAll;
  QueryInto(m_spGraph, IID_IVideoFrameStep, m_spFrameStep);
  return bAll ? CString() : CString("Failed to query the needed interfaces for playback");
}

CString CPaneGraph::Render(const CString& strAddress, IBaseFilter* pStreamSource) {
  CString strPath(strAddress);
  strPath.Trim();
  const bool bFilterGraph = m_engine == MediaEngineDirectShow;
  // Wine's VMRs draw nothing inside a child window, while the GDI renderer does: one waiting in
  // the graph is where the builder's first choice, the filters already there, connects the video.
  CComPtr<IBaseFilter> spRenderer;
  if (bFilterGraph &&
      SUCCEEDED(::CoCreateInstance(CLSID_VideoRenderer, NULL, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                   reinterpret_cast<void**>(&spRenderer.p))) &&
      FAILED(m_spGraph->AddFilter(spRenderer, L"Video Renderer")))
    spRenderer.Release();
  HRESULT hr;
  {
    // The builder lives just for this block, so the presenter is asked for inside it, while the
    // builder can still hand out its kept objects.
    CGraphBuilderFile builder(m_spGraph, m_hWnd, *m_pSettings);
    hr = pStreamSource != NULL ? builder.RenderFilterOutputs(pStreamSource) : builder.RenderMediaFile(strPath);
    if (SUCCEEDED(hr) && bFilterGraph)
      builder.QueryKeptObjects(IID_ISubPicAllocatorPresenter, reinterpret_cast<void**>(&m_spPresenter.p));
  }
  int nConnected = 0;
  // A file with sound alone, for example, leaves the waiting renderer with 0 connected pins, and
  // it is taken out again. This comes before the test of hr, so a failed render drops it too.
  if (spRenderer != NULL && CountFilterPins(spRenderer, NULL, NULL, &nConnected) >= 0 && nConnected == 0)
    m_spGraph->RemoveFilter(spRenderer);
  if (FAILED(hr))
    return RenderFailureText(hr);
  FindOpenProgress();
  ReadKeyFrames();
  return CString();
}

void CPaneGraph::FindOpenProgress() {
  if (!QueryInto(m_spGraph, IID_IAMOpenProgress, m_spOpenProgress))
    FindFilter(m_spGraph, [this](IBaseFilter* pFilter) {
      return QueryInto(pFilter, IID_IAMOpenProgress, m_spOpenProgress);
    });
}

void CPaneGraph::ReadKeyFrames() {
  m_keyFrames.RemoveAll();
  CComPtr<IKeyFrameInfo> spKeyFrames;
  FindFilter(m_spGraph, [&spKeyFrames](IBaseFilter* pFilter) {
    return QueryInto(pFilter, IID_IKeyFrameInfo, spKeyFrames);
  });
  UINT nCount = 0;
  if (spKeyFrames == NULL || spKeyFrames->CountKeyFrames(&nCount) != S_OK || nCount == 0)
    return;
  m_keyFrames.SetSize(static_cast<int>(nCount));
  // nFilled goes in as the room in the array and comes back as the number written. Anything but a
  // full answer empties the list, so GetKeyFrames gives all the times or none, in units of 100
  // nanoseconds.
  UINT nFilled = nCount;
  if (FAILED(spKeyFrames->FillKeyFrameTimes(&TIME_FORMAT_MEDIA_TIME, m_keyFrames.GetData(), &nFilled)) ||
      nFilled != nCount)
    m_keyFrames.RemoveAll();
}

SIZE CPaneGraph::NativeVideoSize() const {
  LONG nWidth = 0, nHeight = 0;
  ReadVideoSize(m_spBasicVideo, nWidth, nHeight);
  return SIZE{nWidth, nHeight};
}

SIZE CPaneGraph::ShowVideo() {
  if (m_spPresenter != NULL)
    return m_spPresenter->QueryVideoSize(true);
  // As an owned child, the video window is placed relative to m_hWnd; the message drain passes its
  // mouse and keyboard messages there.
  m_spVideoWindow->put_Owner(reinterpret_cast<OAHWND>(m_hWnd));
  m_spVideoWindow->put_WindowStyle(kVideoWindowStyle);
  m_spVideoWindow->put_MessageDrain(reinterpret_cast<OAHWND>(m_hWnd));
  return NativeVideoSize();
}

// True after each successful Build, even for sound alone, because Build fails without a video
// window interface.
bool CPaneGraph::HasVideoOutput() const { return m_spPresenter != NULL || m_spVideoWindow != NULL; }

void CPaneGraph::PlaceVideo(const RECT& rcVideo) {
  if (m_spVideoWindow == NULL)
    return;  // no graph, or one that was never whole
  const LONG w = rcVideo.right - rcVideo.left, h = rcVideo.bottom - rcVideo.top;
  if (m_spPresenter != NULL) {
    m_spPresenter->SetVideoPlacement(RECT{0, 0, w, h}, rcVideo);
  } else {
    // The whole picture goes to the whole video window, counted from the window's own corner. With
    // rcVideo 10,20,330,260 it fills 320 by 240 from 0,0, and the window itself is then put at
    // 10,20.
    m_spBasicVideo->SetDefaultSourcePosition();
    m_spBasicVideo->SetDestinationPosition(0, 0, w, h);
  }
  m_spVideoWindow->SetWindowPosition(rcVideo.left, rcVideo.top, w, h);
}

bool CPaneGraph::Run() { return m_spMediaControl != NULL && SUCCEEDED(m_spMediaControl->Run()); }

bool CPaneGraph::Pause() { return m_spMediaControl != NULL && SUCCEEDED(m_spMediaControl->Pause()); }

void CPaneGraph::Stop() {
  if (m_spMediaControl == NULL)
    return;
  m_spMediaControl->Stop();
  RewindNetworkSource();
}

void CPaneGraph::RewindNetworkSource() {
  // The search ends at the first filter that has both interfaces and a file name, which is loaded
  // again; one without a name is passed by. The name is COM task memory and is freed on either
  // path, null included.
  FindFilter(m_spGraph, [](IBaseFilter* pFilter) {
    CComPtr<IAMNetworkStatus> spStatus;
    CComPtr<IFileSourceFilter> spSource;
    if (!QueryInto(pFilter, __uuidof(IAMNetworkStatus), spStatus) ||
        !QueryInto(pFilter, IID_IFileSourceFilter, spSource))
      return false;
    LPOLESTR pszFile = NULL;
    const bool bNamed = SUCCEEDED(spSource->GetCurFile(&pszFile, NULL)) && pszFile != NULL && *pszFile != L'\0';
    if (bNamed)
      spSource->Load(pszFile, NULL);
    ::CoTaskMemFree(pszFile);
    return bNamed;
  });
}

void CPaneGraph::Close() {
  m_keyFrames.RemoveAll();
  RevokeGraphFromRot(&m_dwRotCookie);
  // The window is hidden and detached before its interface is released; otherwise it could stay on
  // screen or go on sending messages to a pane that is gone.
  if (m_spVideoWindow != NULL) {
    m_spVideoWindow->put_Visible(OAFALSE);
    m_spVideoWindow->put_Owner(0);
    m_spVideoWindow->put_MessageDrain(0);
  }
  m_spPresenter.Release();
  m_spOpenProgress.Release();
  m_spFrameStep.Release();
  m_spMediaSeeking.Release();
  m_spBasicVideo.Release();
  m_spVideoWindow.Release();
  m_spMediaEvent.Release();
  m_spMediaControl.Release();
  m_spGraph.Release();
  m_engine = MediaEngineDirectShow;
}
