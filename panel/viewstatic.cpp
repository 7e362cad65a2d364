#include "panel/viewstatic.h"

#include <dshow.h>

#include <atomic>
#include <cassert>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <string>

#include "classlib/thread.h"
#include "feedcore/servicesettings.h"
#include "feedcore/stringutil.h"
#include "net/address.h"
#include "net/httpget.h"
#include "panel/memdc.h"
#include "panel/menuex.h"
#include "panel/pavolineapp.h"
#include "playback/allocatorpresenter.h"
#include "dshowbase/dshowutil.h"
#include "playback/filters/catalogue.h"
#include "playback/filters/splitterbase/splitterinterfaces.h"
#include "playback/filters/support/filterguids.h"
#include "playback/graphbuilder.h"
#include "playback/mediaformats.h"
#include "playback/realmediagraph.h"
#include "playback/shockwavegraph.h"
#include "resources/fixedtexts.h"
#include "resources/resource.h"

#include <qnetwork.h>

namespace {

const COLORREF kFrameColor = 0xD8D8D8;
const COLORREF kVideoFrameLight = 0xC8C8C8;
const COLORREF kVideoFrameDark = 0xA8A8A8;
const COLORREF kIdleBackground = 0xF0F0F0;
const PIXEL kTextColor = 0x404040;
const char kTextFace[] = "Arial";
const char kIdleText[] = "Now Printing";
const char kSoundText[] = "Sound Mode";
const int kTextFactor = 8;
const int kTextOpacity = 100;
// Tenths of a point: the large size once the pane is enlarged.
const int kLargeTextSize = 240;

// The engines read the player settings of the application object.
const CPlayerSettings& ApplicationPlayerSettings() {
  auto* pApp = static_cast<CPavolineApp*>(AfxGetApp());
  assert(pApp != NULL);
  return pApp->m_s;
}
const int kSmallTextSize = 75;
const int kLargeTextMinWidth = 320;
// Side bands of a 4:3 video in a pane wider than the enlarged one.
const int kBandMinWidth = 425;
const int kLeftBandWidth = 53;
const int kRightBandLeft = 368;

const int kOpenRounds = 5;
const UINT kQuickTimeControlId = 1000;
const DWORD kVideoWindowStyle = WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;

// A media server that does not answer must not hold the panel: a few seconds, and an address
// found unreachable is not asked again before this long.
const HttpTimeouts kReachTimeouts = {3000, 3000, 4000};
const DWORD kUnreachableMemoryMs = 5 * 60 * 1000;
// Media of the filter graph are fetched whole before they play; past this they do not play.
const size_t kMediaCopyCap = 64 * 1024 * 1024;

// A top-down picture tells its height as a negative number.
bool ReadVideoSize(IBasicVideo* pBasicVideo, LONG& nWidth, LONG& nHeight) {
  if (FAILED(pBasicVideo->GetVideoSize(&nWidth, &nHeight))) {
    nWidth = nHeight = 0;
    return false;
  }
  nWidth = std::labs(nWidth);
  nHeight = std::labs(nHeight);
  return true;
}

[[noreturn]] void Refuse(LPCSTR lpszText) {
  throw CString(lpszText);
}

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
  for (CComPtr<IBaseFilter> spFilter; spFilters->Next(1, &spFilter.p, NULL) == S_OK; spFilter.Release())
    if (found(spFilter.p))
      return spFilter.p;  // the graph holds it
  return NULL;
}

// The box the picture is scaled into: the largest of its shape that fits the pane.
CSize PictureBox(int nWidth, int nHeight, int nPictureWidth, int nPictureHeight) {
  double scale = std::min(static_cast<double>(nWidth) / nPictureWidth, static_cast<double>(nHeight) / nPictureHeight);
  return CSize(static_cast<int>(nPictureWidth * scale), static_cast<int>(nPictureHeight * scale));
}

// The extension of a web address's path, its query left out, by which the sources are chosen;
// "" unless it is made of letters and digits only, so that nothing else of the address reaches
// the name of a file.
CString ExtensionOfWebAddress(const CString& strAddress) {
  AddressParts parts;
  if (!SplitAddress(strAddress, parts))
    return CString();
  const std::string path = parts.path.substr(0, parts.path.find('?'));
  const CString strExtension = LowerCaseExtension(CString(path.c_str()));
  for (int i = 1; i < strExtension.GetLength(); ++i)
    if (!std::isalnum(static_cast<unsigned char>(strExtension[i])))
      return CString();
  return strExtension;
}

// A new empty file in the temporary folder whose name ends in the extension, "" when none could
// be made. The file holds its name until the copy takes its place, so that no other fetch gets
// the same name meanwhile.
CString ReserveTempFile(const CString& strExtension) {
  char szFolder[MAX_PATH];
  char szPath[MAX_PATH];
  if (::GetTempPathA(MAX_PATH, szFolder) == 0 || ::GetTempFileNameA(szFolder, "tlm", 0, szPath) == 0)
    return CString();
  const CString strReserved = CString(szPath) + strExtension;
  if (strExtension.IsEmpty() || ::MoveFileA(szPath, strReserved))
    return strReserved;
  ::DeleteFileA(szPath);
  return CString();
}

// Runs work on a thread of its own while this one goes on dispatching its messages, so that the
// panel keeps drawing and answering.
bool WhilePumping(const std::function<bool()>& work) {
  std::atomic<bool> done{false};
  bool bResult = false;
  const CHandle worker = StartThread([&work, &done, &bResult] {
    bResult = work();
    done.store(true);
  });
  if (!worker)
    return false;
  AfxPumpMessagesUntil([&done] { return done.load(); });
  ::WaitForSingleObject(worker, INFINITE);  // done: it is returning
  return bResult;
}

}  // namespace

bool IsMediaUrlUsable(const CString& strAddress, bool bLoopbackAllowed) {
  // Without "scheme://" the text is a local or UNC path, which a feed must not make the program
  // open; nor may it point the player at this machine or a private network.
  AddressParts parts;
  return SplitAddress(strAddress, parts) && IsWebAddress(parts) && IsPublicHost(parts.host, bLoopbackAllowed);
}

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

BEGIN_MESSAGE_MAP(CViewStatic, CStatic)
  ON_WM_PAINT()
  ON_WM_SIZE()
  ON_WM_DESTROY()
  ON_WM_RBUTTONUP()
  ON_COMMAND(ID_PLAY, OnPlay)
  ON_COMMAND(ID_PAUSE, OnPause)
  ON_COMMAND(ID_STOP_PLAYBACK, OnStopPlayback)
END_MESSAGE_MAP()

CViewStatic::CViewStatic() = default;

CViewStatic::~CViewStatic() {
  if (m_dwRotCookie != 0)
    RevokeGraphFromRot(&m_dwRotCookie);
  DeleteLocalCopy();
}

bool CViewStatic::PlayVideo(LPCSTR lpszAddress) {
  SetMedia(lpszAddress, "", "");
  return PlayCurrentMedia();
}

bool CViewStatic::PlayFlash(LPCSTR lpszAddress) {
  SetMedia("", lpszAddress, "");
  return PlayCurrentMedia();
}

bool CViewStatic::PlaySound(LPCSTR lpszAddress) {
  SetMedia("", "", lpszAddress);
  return PlayCurrentMedia();
}

void CViewStatic::SetMedia(LPCSTR lpszVideo, LPCSTR lpszFlash, LPCSTR lpszSound) {
  // The caller's texts may be our own, emptied below.
  CString strVideo(lpszVideo), strFlash(lpszFlash), strSound(lpszSound);
  m_strVideoUrl = strVideo;
  m_strFlashUrl = strFlash;
  m_strSoundUrl = strSound;
  m_strPicturePath.Empty();
  m_nOpenAttempts = 0;
  ++m_nMediaRequest;
}

const CString& CViewStatic::CurrentAddress() const {
  if (!m_strVideoUrl.IsEmpty())
    return m_strVideoUrl;
  if (!m_strFlashUrl.IsEmpty())
    return m_strFlashUrl;
  if (!m_strSoundUrl.IsEmpty())
    return m_strSoundUrl;
  return m_strPicturePath;
}

bool CViewStatic::PlayCurrentMedia() {
  CString strAddress = CurrentAddress();
  const unsigned nRequest = m_nMediaRequest;
  // The check and the fetch pump messages: the panel may have moved on, or closed, meanwhile.
  if (!CheckReachable(strAddress) || nRequest != m_nMediaRequest || m_hWnd == NULL)
    return false;
  // The old media's graph may hold its copy open until it closes.
  Stop();
  Close();
  DeleteLocalCopy();
  m_spStreamSource.Release();
  // A stream is offered to the stream source first; only what that refuses is fetched whole.
  CComPtr<IBaseFilter> spStream;
  if (NeedsLocalCopy(strAddress)) {
    spStream = OpenStreamSource(strAddress);
    if (nRequest != m_nMediaRequest || m_hWnd == NULL)
      return false;
  }
  if (spStream != NULL) {
    m_spStreamSource = spStream;
  } else if (NeedsLocalCopy(strAddress)) {
    const CString strCopy = FetchLocalCopy(strAddress);
    // A newer call took the pane while this fetch ran (and may be playing a copy of its own):
    // this copy is of no use.
    if (nRequest != m_nMediaRequest || m_hWnd == NULL) {
      if (!strCopy.IsEmpty())
        ::DeleteFileA(strCopy);
      return false;
    }
    if (!strCopy.IsEmpty()) {
      m_strLocalCopy = strCopy;
      strAddress = strCopy;
    }
  }
  m_nOpenAttempts = 0;
  while (m_nOpenAttempts < kOpenRounds) {
    ++m_nOpenAttempts;
    Stop();
    Close();
    if (Open(strAddress))
      break;
  }
  Run();
  return true;
}

MediaEngine CViewStatic::EngineOf(const CString& strAddress) {
  CMediaFormats formats;
  formats.SyncWithProfile(false);
  return formats.EngineForPath(strAddress);
}

// Wine's filter graph opens no web address, so a web address of the filter graph plays from a
// copy in the temporary folder; the engine graphs and the QuickTime control open addresses
// themselves.
bool CViewStatic::NeedsLocalCopy(const CString& strAddress) {
  return IsWebAddress(strAddress) && EngineOf(strAddress) == MediaEngineDirectShow;
}

// The copy's path, "" when the fetch failed (the address is then tried as it is); the caller
// decides whether the copy is still wanted. The copy keeps the extension of the address's path.
CString CViewStatic::FetchLocalCopy(const CString& strAddress) {
  const CString strPath = ReserveTempFile(ExtensionOfWebAddress(strAddress));
  if (strPath.IsEmpty())
    return CString();
  const bool bFetched = WhilePumping([strAddress, strPath] {
    CHttpGet get(MediaAgent, kMediaCopyCap);
    get.LimitRedirects(CServiceSettings().MediaRedirectHosts());
    return get.Open(strAddress) == S_OK && get.GetStatus() == 200 && get.SaveBody(strPath) == S_OK;
  });
  if (bFetched)
    return strPath;
  ::DeleteFileA(strPath);
  return CString();
}

CComPtr<IBaseFilter> CViewStatic::OpenStreamSource(const CString& strAddress) {
  const OwnFilterRow* pRow = FindConstructibleOwnFilter(CLSID_IcySource);
  if (pRow == NULL)
    return NULL;
  IBaseFilter* pLoaded = NULL;
  // The source connects and reads the server's answer: never on this thread.
  WhilePumping([pRow, strAddress, &pLoaded] {
    CComPtr<IBaseFilter> spSource = pRow->pConstruct();
    CComQIPtr<IFileSourceFilter> spLoad(spSource);
    if (spLoad == NULL || FAILED(spLoad->Load(CStringW(strAddress), NULL)))
      return false;
    pLoaded = spSource.Detach();
    return true;
  });
  CComPtr<IBaseFilter> spLoaded;
  spLoaded.Attach(pLoaded);
  return spLoaded;
}

// A copy that a filter still holds open is deleted at a later try.
void CViewStatic::DeleteLocalCopy() {
  if (!m_strLocalCopy.IsEmpty())
    m_undeletedCopies.push_back(std::string(m_strLocalCopy));
  m_strLocalCopy.Empty();
  std::vector<std::string> held;
  for (const std::string& path : m_undeletedCopies)
    if (!::DeleteFileA(path.c_str()) && ::GetLastError() != ERROR_FILE_NOT_FOUND)
      held.push_back(path);
  m_undeletedCopies.swap(held);
}

bool CViewStatic::IsReachable(const CString& strAddress) {
  if (!IsWebAddress(strAddress))
    return ::GetFileAttributesA(strAddress) != INVALID_FILE_ATTRIBUTES;
  // One answer of the server is enough.
  CHttpGet get(MediaAgent, 0);
  get.LimitRedirects(CServiceSettings().MediaRedirectHosts());
  get.CapTimeouts(kReachTimeouts);
  return get.Open(strAddress) == S_OK;
}

bool CViewStatic::CheckReachable(const CString& strAddress) {
  if (!IsWebAddress(strAddress))
    return IsReachable(strAddress);
  const std::string key(strAddress);
  auto found = m_unreachable.find(key);
  if (found != m_unreachable.end() && ::GetTickCount() - found->second < kUnreachableMemoryMs)
    return false;
  const bool bReachable = WhilePumping([strAddress] { return IsReachable(strAddress); });
  if (bReachable)
    m_unreachable.erase(key);
  else
    m_unreachable[key] = ::GetTickCount();
  return bReachable;
}

bool CViewStatic::Open(const CString& strAddress) {
  Close();
  m_nOpenState = kOpening;
  m_strOpenError.Empty();
  try {
    RefuseIfAborted();
    BuildGraph(strAddress);
    RefuseIfAborted();
    RegisterGraphInRot(m_spGraph, &m_dwRotCookie);
    RefuseIfAborted();
    RenderFile(strAddress);
    RefuseIfAborted();
    LONG nWidth = 1, nHeight = 1;
    if (!m_bQuickTime)
      ReadVideoSize(m_spBasicVideo, nWidth, nHeight);
    m_nVideoWidth = nWidth;
    m_nVideoHeight = nHeight;
    UpdateVideoSize();
    m_nOpenState = kOpen;
  } catch (const CString& strError) {
    m_strOpenError = strError;
  }
  if (m_strOpenError.IsEmpty())
    Redraw();
  return m_strOpenError.IsEmpty();
}

void CViewStatic::RefuseIfAborted() const {
  if (m_bAbortRequested)
    Refuse("Aborted");
}

void CViewStatic::BuildGraph(const CString& strAddress) {
  m_spGraph.Release();
  m_bEngineGraph = m_bRealMedia = m_bShockwave = m_bQuickTime = false;
  const MediaEngine engine = EngineOf(strAddress);
  if (engine == MediaEngineQuickTime)
    BuildQuickTime();
  else if (engine != MediaEngineDirectShow)
    BuildEngineGraph(engine);
  m_bEngineGraph = m_spGraph != NULL;
  if (!m_bEngineGraph &&
      FAILED(::CoCreateInstance(CLSID_FilterGraph, NULL, CLSCTX_ALL, IID_IGraphBuilder,
                                reinterpret_cast<void**>(&m_spGraph.p))))
    Refuse("Failed to create the filter graph object");
  QueryPlaybackInterfaces();
}

void CViewStatic::BuildEngineGraph(MediaEngine engine) {
  if (engine == MediaEngineRealMedia) {
    BuildRealMediaGraph();
    return;
  }
  HRESULT hr = E_FAIL;
  CComPtr<IGraphBuilder> spGraph(new (std::nothrow) DSObjects::CShockwaveGraph(m_hWnd, &hr));
  if (spGraph == NULL)
    Refuse("Out of memory");
  if (FAILED(hr))
    Refuse("Can't create shockwave control");
  m_spGraph = spGraph;
  m_bShockwave = true;
}

void CViewStatic::BuildRealMediaGraph() {
  HRESULT hr = E_FAIL;
  CComPtr<IUnknown> spEngine(
      static_cast<IGraphBuilder*>(new (std::nothrow) DSObjects::CRealMediaGraph(m_hWnd, true, ApplicationPlayerSettings(), &hr)));
  if (spEngine == NULL)
    Refuse("Out of memory");
  spEngine->QueryInterface(IID_ISubPicAllocatorPresenter, reinterpret_cast<void**>(&m_spPresenter.p));
  CComPtr<IGraphBuilder> spGraph;
  if (FAILED(hr) || FAILED(spEngine->QueryInterface(IID_IGraphBuilder, reinterpret_cast<void**>(&spGraph.p))))
    Refuse("RealMedia files require RealPlayer/RealOne to be installed");
  m_spGraph = spGraph;
  m_bRealMedia = true;
}

void CViewStatic::BuildQuickTime() {
  if (m_qtControl.GetSafeHwnd() != NULL) {
    m_qtControl.ShowWindow(SW_SHOW);
  } else {
    CRect rc;
    GetClientRect(&rc);
    // Without the control the open would go on to a window that is not there.
    if (!m_qtControl.Create("QT View", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN,
                            CRect(1, 1, rc.Width() - 2, rc.Height() - 2), this, kQuickTimeControlId))
      Refuse("QuickTime is not installed");
  }
  m_qtControl.ResetView();
  m_bQuickTime = true;
}

void CViewStatic::QueryPlaybackInterfaces() {
  bool bAll = QueryInto(m_spGraph, IID_IMediaControl, m_spMediaControl);
  bAll = QueryInto(m_spGraph, IID_IMediaEventEx, m_spMediaEvent) && bAll;
  bAll = QueryInto(m_spGraph, IID_IMediaSeeking, m_spMediaSeeking) && bAll;
  bAll = QueryInto(m_spGraph, IID_IVideoWindow, m_spVideoWindow) && bAll;
  bAll = QueryInto(m_spGraph, IID_IBasicVideo, m_spBasicVideo) && bAll;
  QueryInto(m_spGraph, IID_IVideoFrameStep, m_spFrameStep);
  if (!bAll)
    Refuse("Failed to query the needed interfaces for playback");
}

void CViewStatic::RenderFile(const CString& strAddress) {
  if (m_bQuickTime) {
    const BOOL bOpened = IsWebAddress(strAddress) ? m_qtControl.OpenUrl(strAddress) : m_qtControl.OpenFile(strAddress);
    if (!bOpened)
      Refuse("Failed to render the file");
    return;
  }
  CString strPath(strAddress);
  strPath.Trim();
  // Wine's VMRs draw nothing inside a child window, while the GDI renderer does: one waiting in
  // the graph is where the builder's first choice, the filters already there, connects the video.
  CComPtr<IBaseFilter> spRenderer;
  if (!m_bEngineGraph &&
      SUCCEEDED(::CoCreateInstance(CLSID_VideoRenderer, NULL, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                   reinterpret_cast<void**>(&spRenderer.p))) &&
      FAILED(m_spGraph->AddFilter(spRenderer, L"Video Renderer")))
    spRenderer.Release();
  HRESULT hr;
  {
    CGraphBuilderFile builder(m_spGraph, m_hWnd, ApplicationPlayerSettings());
    // A stream source loaded off this thread is used once; a later round chooses afresh.
    hr = m_spStreamSource != NULL ? builder.RenderFilterOutputs(m_spStreamSource) : builder.RenderMediaFile(strPath);
    m_spStreamSource.Release();
    if (SUCCEEDED(hr) && !m_bEngineGraph)
      builder.QueryKeptObjects(IID_ISubPicAllocatorPresenter, reinterpret_cast<void**>(&m_spPresenter.p));
  }
  int nConnected = 0;
  if (spRenderer != NULL && CountFilterPins(spRenderer, NULL, NULL, &nConnected) >= 0 && nConnected == 0)
    m_spGraph->RemoveFilter(spRenderer);
  if (FAILED(hr))
    Refuse(RenderFailureText(hr));
  if (!QueryInto(m_spGraph, IID_IAMOpenProgress, m_spOpenProgress))
    FindFilter(m_spGraph, [this](IBaseFilter* pFilter) {
      return QueryInto(pFilter, IID_IAMOpenProgress, m_spOpenProgress);
    });
  ReadKeyFrames();
}

void CViewStatic::ReadKeyFrames() {
  m_keyFrames.RemoveAll();
  CComPtr<IKeyFrameInfo> spKeyFrames;
  FindFilter(m_spGraph, [&spKeyFrames](IBaseFilter* pFilter) {
    return QueryInto(pFilter, IID_IKeyFrameInfo, spKeyFrames);
  });
  UINT nCount = 0;
  if (spKeyFrames == NULL || spKeyFrames->CountKeyFrames(&nCount) != S_OK || nCount == 0)
    return;
  m_keyFrames.SetSize(static_cast<int>(nCount));
  UINT nFilled = nCount;
  if (FAILED(spKeyFrames->FillKeyFrameTimes(&TIME_FORMAT_MEDIA_TIME, m_keyFrames.GetData(), &nFilled)) ||
      nFilled != nCount)
    m_keyFrames.RemoveAll();
}

void CViewStatic::UpdateVideoSize() {
  m_bNoVideo = true;
  CRect rc;
  GetClientRect(&rc);
  if (m_bQuickTime) {
    Layout(rc.Width(), rc.Height());
    return;
  }
  LONG nWidth = 0, nHeight = 0;
  if (m_spPresenter != NULL) {
    SIZE size = m_spPresenter->QueryVideoSize(true);
    m_nVideoWidth = size.cx;
    m_nVideoHeight = size.cy;
    m_bNoVideo = size.cx < 1 || size.cy < 1;
  } else {
    if (ReadVideoSize(m_spBasicVideo, nWidth, nHeight) && nWidth > 0 && nHeight > 0)
      m_bNoVideo = false;
    if (m_bNoVideo)
      FindFilter(m_spGraph, [&](IBaseFilter* pFilter) {
        CComPtr<IVideoWindow> spWindow;
        LONG bVisible = 0;
        if (!QueryInto(pFilter, IID_IVideoWindow, spWindow) || FAILED(spWindow->get_Visible(&bVisible)))
          return false;
        if (ReadVideoSize(m_spBasicVideo, nWidth, nHeight) && nWidth > 0 && nHeight > 0)
          m_bNoVideo = false;
        return true;
      });
  }
  if (m_bShockwave) {
    m_bNoVideo = false;
    ReadVideoSize(m_spBasicVideo, nWidth, nHeight);
  }
  if (m_spPresenter == NULL) {
    // The pane's own painting must not cover the video window.
    ModifyStyle(0, WS_CLIPCHILDREN);
    m_spVideoWindow->put_Owner(reinterpret_cast<OAHWND>(m_hWnd));
    m_spVideoWindow->put_WindowStyle(kVideoWindowStyle);
    m_spVideoWindow->put_MessageDrain(reinterpret_cast<OAHWND>(m_hWnd));
    ReadVideoSize(m_spBasicVideo, nWidth, nHeight);
    m_nVideoWidth = nWidth;
    m_nVideoHeight = nHeight;
  }
  Layout(rc.Width(), rc.Height());
}

void CViewStatic::Layout(int cx, int cy) {
  if (m_spPresenter == NULL && m_spVideoWindow == NULL && m_qtControl.GetSafeHwnd() == NULL)
    return;
  {
    CClientDC dc(this);
    dc.FillSolidRect(0, 0, cx, cy, RGB(0, 0, 0));
  }
  int w = cx, h = cy;
  if (m_nVideoWidth != 0 && m_nVideoHeight != 0) {
    w = m_nVideoWidth;
    h = m_nVideoHeight;
    if (cx < w) {
      h = static_cast<int>(static_cast<double>(cx) / w * h);
      w = cx;
    }
    if (cy < h) {
      w = static_cast<int>(static_cast<double>(cy) / h * w);
      h = cy;
    }
  }
  const int nInset = m_bQuickTime ? 4 : 2;
  w -= nInset;
  h -= nInset;
  int x = (cx - w) / 2, y = (cy - h) / 2;
  if (x < 0)
    x = 1;
  if (y < 0)
    y = 1;
  if (m_bQuickTime) {
    m_qtControl.SetBounds(2, 2, cx - 4, cy - 4);
  } else if (m_spPresenter != NULL) {
    m_spPresenter->SetVideoPlacement(CRect(0, 0, w, h), CRect(x, y, x + w, y + h));
    m_spVideoWindow->SetWindowPosition(x, y, w, h);
  } else {
    m_spBasicVideo->SetDefaultSourcePosition();
    m_spBasicVideo->SetDestinationPosition(0, 0, w, h);
    m_spVideoWindow->SetWindowPosition(x, y, w, h);
  }
  m_rcVideo = CRect(x, y, x + w, y + h);
}

void CViewStatic::Run() {
  if (m_bQuickTime) {
    m_qtControl.Play();
  } else {
    if (m_spMediaControl == NULL || FAILED(m_spMediaControl->Run()))
      return;
  }
  m_nPlayState = kPlaying;
  Redraw();
}

void CViewStatic::Pause() {
  if (m_bQuickTime) {
    m_qtControl.TogglePause();
  } else {
    if (m_spMediaControl == NULL || FAILED(m_spMediaControl->Pause()))
      return;
  }
  m_nPlayState = kPaused;
  Redraw();
}

void CViewStatic::Stop() {
  if (m_bQuickTime) {
    m_qtControl.StopMovie();
    m_qtControl.ShowWindow(SW_HIDE);
  } else if (m_spMediaControl != NULL) {
    m_spMediaControl->Stop();
    RewindNetworkSource();
  }
  m_nPlayState = kStopped;
  Redraw();
}

// A network source goes on from where it stopped: loading its address again makes the next Run
// start at the beginning.
void CViewStatic::RewindNetworkSource() {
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

void CViewStatic::Close() {
  m_nOpenState = kClosing;
  Stop();
  if (m_bQuickTime)
    m_qtControl.CloseMovie();
  ReleaseGraph();
  m_nOpenState = kClosed;
  m_bQuickTime = false;
}

void CViewStatic::ReleaseGraph() {
  m_keyFrames.RemoveAll();
  RevokeGraphFromRot(&m_dwRotCookie);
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
  m_bEngineGraph = m_bRealMedia = m_bShockwave = false;
  m_nVideoWidth = m_nVideoHeight = 0;
}

void CViewStatic::StopAndClose() {
  if (m_bQuickTime) {
    Stop();
    ::Sleep(10);
    m_qtControl.CloseMovie();
    ::Sleep(10);
    m_qtControl.DestroyWindow();
    m_bQuickTime = false;
  }
  Stop();
  Close();
}

bool CViewStatic::ShowPicture(LPCSTR lpszPath) {
  if (!m_picture.LoadFromFile(lpszPath))
    return false;
  CString strPath(lpszPath);  // the caller's text may be our own path, emptied below
  Stop();
  Close();
  DeleteLocalCopy();
  SetMedia("", "", "");
  m_strPicturePath = strPath;
  Redraw();
  return true;
}

void CViewStatic::Clear() {
  Stop();
  Close();
  DeleteLocalCopy();
  SetMedia("", "", "");
  Redraw();
}

// RedrawWindow without a window would repaint the whole desktop.
void CViewStatic::Redraw() {
  if (m_hWnd != NULL)
    RedrawWindow();
}

void CViewStatic::OnDestroy() {
  StopAndClose();
  CStatic::OnDestroy();
}

void CViewStatic::OnSize(UINT nType, int cx, int cy) {
  CStatic::OnSize(nType, cx, cy);
  Layout(cx, cy);
  // The idle text is centred and the picture box follows the pane's size, so a resize (the
  // panel's normal and enlarged modes) repaints it all.
  Invalidate(FALSE);
}

void CViewStatic::OnRButtonUp(UINT nFlags, CPoint point) {
  (void)nFlags;
  (void)point;
  if (!m_strVideoUrl.IsEmpty() || !m_strSoundUrl.IsEmpty()) {
    CMenuEx menu;
    if (menu.LoadMenu(IDR_PLAYER_MENU)) {
      menu.MakeOwnerDraw();
      CMenu* pPopup = menu.GetSubMenu(0);
      CPoint cursor;
      ::GetCursorPos(&cursor);
      if (pPopup != NULL)
        pPopup->TrackPopupMenu(TPM_RIGHTBUTTON, cursor.x, cursor.y, this);
    }
  }
  Default();
}

void CViewStatic::OnPlay() {
  if (m_nPlayState == kStopped) {
    Stop();
    Run();
  } else if (m_nPlayState == kPaused) {
    Run();
  }
}

void CViewStatic::OnPause() {
  if (m_nPlayState == kPlaying)
    Pause();
  else if (m_nPlayState == kPaused)
    Run();
}

void CViewStatic::OnStopPlayback() {
  if (m_nPlayState != kStopped)
    Stop();
}

void CViewStatic::OnPaint() {
  CPaintDC dc(this);
  CRect rc;
  GetClientRect(&rc);
  CMemDC memDC;
  if (rc.IsRectEmpty() || !memDC.Create(&dc, rc.Width(), rc.Height()))
    return;
  // A link that did not open shows the idle text, never a black box.
  const bool bOpen = m_nOpenState == kOpen;
  if (bOpen && (!m_strVideoUrl.IsEmpty() || !m_strFlashUrl.IsEmpty()))
    DrawVideoFrame(memDC, rc);
  else if (bOpen && !m_strSoundUrl.IsEmpty())
    DrawSoundMode(memDC, rc);
  else if (!m_strPicturePath.IsEmpty())
    DrawPicture(memDC, rc);
  else
    DrawIdle(memDC, rc);
  dc.BitBlt(0, 0, rc.Width(), rc.Height(), &memDC, 0, 0, SRCCOPY);
}

// The video itself is drawn by its window, which the pane clips out.
void CViewStatic::DrawVideoFrame(CDC& dc, const CRect& rc) {
  dc.FillSolidRect(&rc, RGB(0, 0, 0));
  if (m_nVideoWidth / 4 == m_nVideoHeight / 3 && rc.Width() >= kBandMinWidth) {
    dc.FillSolidRect(0, 0, kLeftBandWidth, rc.Height(), RGB(0, 0, 0));
    dc.FillSolidRect(kRightBandLeft, 0, rc.Width() - kRightBandLeft, rc.Height(), RGB(0, 0, 0));
  }
  dc.Draw3dRect(&rc, kVideoFrameLight, kVideoFrameDark);
}

namespace {

// The pane's label at x (or centred with nOffsetX when x is negative), vertically centred.
void DrawLabel(CDC& dc, const CRect& rc, LPCSTR lpszText, int x, int nOffsetX) {
  dc.FillSolidRect(&rc, kIdleBackground);
  CFont font;
  int nSize = rc.Width() >= kLargeTextMinWidth ? kLargeTextSize : kSmallTextSize;
  if (CreatePointFontByName(&font, kTextFace, nSize, FW_NORMAL, DEFAULT_CHARSET)) {
    CSize extent;
    {
      CScopedSelect selectFont(dc, font);
      extent = dc.GetTextExtent(lpszText, static_cast<int>(std::strlen(lpszText)));
    }
    if (x < 0)
      x = (rc.Width() - extent.cx) / 2 + nOffsetX;
    int y = (rc.Height() - extent.cy) / 2 + 1;
    CPicture text;
    text.DrawTextToDC(dc, x, y, lpszText, kTextColor, font, kTextFactor, kTextOpacity);
  }
  dc.Draw3dRect(&rc, kFrameColor, kFrameColor);
}

}  // namespace

void CViewStatic::DrawSoundMode(CDC& dc, const CRect& rc) {
  DrawLabel(dc, rc, kSoundText, 5, 0);
}

void CViewStatic::DrawIdle(CDC& dc, const CRect& rc) {
  DrawLabel(dc, rc, kIdleText, -1, 3);
}

void CViewStatic::DrawPicture(CDC& dc, const CRect& rc) {
  int nWidth = rc.Width(), nHeight = rc.Height();
  dc.FillSolidRect(&rc, RGB(0, 0, 0));
  CSize box = PictureBox(nWidth, nHeight, m_picture.GetWidth(), m_picture.GetHeight());
  CPicture scratch;
  // A very thin picture leaves a box without width or height: nothing to draw.
  if (box.cx > 0 && box.cy > 0 && scratch.Create(nWidth, nHeight)) {
    scratch.DrawScaled(box.cx, box.cy, m_picture, 0, 0);
    scratch.Blit(dc, (nWidth - box.cx) / 2, (nHeight - box.cy) / 2, box.cx, box.cy, 0, 0);
  }
  dc.Draw3dRect(&rc, kFrameColor, kFrameColor);
}
