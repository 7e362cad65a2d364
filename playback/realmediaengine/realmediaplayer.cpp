/*
 * Loads the installed engine, creates its player and registers this object for errors, progress,
 * sites and audio. The callbacks store position, state and buffering for the graph to read, or
 * queue graph events. Sites come from the derived class through CreateSite and DestroySite, and
 * the map holds a reference to each until GiveUpSite. Init must succeed before the engine player
 * is used, and Deinit undoes it in an order that keeps the library loaded until the engine's
 * objects are released.
 */
#include "playback/realmediaengine/realmediaplayer.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "classlib/registrykey.h"
#include "playback/realmediaengine/realmediagraph.h"

namespace DSObjects {

namespace {

const char kPreferencesKey[] = "Software\\RealNetworks\\Preferences";
const char kEngineFolderKey[] = "Software\\RealNetworks\\Preferences\\DT_Common";
const char kEngineLibrary[] = "pnen3260.dll";
const size_t kMaxRegistryText = MAX_PATH;  // characters of a folder or a key name
const size_t kMaxErrorText = 4096;         // bytes of an engine error text
const char kDefaultErrorText[] = "RealMedia error";
// The sink is registered for the whole range, and ErrorOccurred then drops severities 5 and 6.
const UCHAR kLowestSeverity = 0, kHighestSeverity = 6, kFirstIgnoredSeverity = 5;
const ULONG kAudioSetting = 300;

// The default value of a key of HKEY_CLASSES_ROOT; false when there is none or when it is longer
// than the limit (a cut folder would name another folder).
bool ReadDefaultValue(const std::string& subkey, std::string& value) {
  return CRegistryKey(HKEY_CLASSES_ROOT, subkey.c_str(), KEY_QUERY_VALUE).ReadText(NULL, value, kMaxRegistryText + 1) &&
         !value.empty() && value.size() <= kMaxRegistryText;
}


// The "name=folder|" list of every preference key that has a default value.
std::string AccessPathList() {
  std::string list;
  const CRegistryKey preferences(HKEY_CLASSES_ROOT, kPreferencesKey, KEY_ENUMERATE_SUB_KEYS);
  if (!preferences) return list;
  char name[kMaxRegistryText + 1];
  for (DWORD index = 0;; ++index) {
    // Reset on every round, since RegEnumKeyExA overwrites it with the length of the name it
    // returned.
    DWORD cch = sizeof(name);
    const LONG result = ::RegEnumKeyExA(preferences, index, name, &cch, NULL, NULL, NULL, NULL);
    if (result == ERROR_MORE_DATA) continue;  // a name too long for any preference
    if (result != ERROR_SUCCESS) break;
    std::string value;
    // A key without a usable default value is left out of the list.
    if (ReadDefaultValue(std::string(kPreferencesKey) + "\\" + name, value))
      list += std::string(name) + "=" + value + "|";
  }
  return list;
}

// The request's "playto" becomes the site's "channel"; without one, its "name" becomes the site's
// "LayoutGroup".
void CopyLayoutProperty(IRMAValues* pRequest, IRMAValues* pSite) {
  IRMABuffer* pValue = NULL;
  if (SUCCEEDED(pRequest->GetPropertyCString("playto", pValue)) && pValue) {
    pSite->SetPropertyCString("channel", pValue);
  } else if (SUCCEEDED(pRequest->GetPropertyCString("name", pValue)) && pValue) {
    pSite->SetPropertyCString("LayoutGroup", pValue);
  }
  // The second property is asked for only when the first gave no value, so one Release settles
  // whichever buffer was obtained.
  if (pValue) pValue->Release();
}

}  // namespace

CRealMediaPlayer::CRealMediaPlayer(HWND hWndParent, CRealMediaGraph* pRMG)
    : CUnknown(TEXT("CRealMediaPlayer"), NULL), m_hWndParent(hWndParent), m_pRMG(pRMG) {
  m_CreatedSites.InitHashTable(17);
}

CRealMediaPlayer::~CRealMediaPlayer() {
  // The derived part is already gone here and DestroySite is pure, so the map must be empty by
  // now. Derived destructors call Deinit first, which leaves this call no site to destroy.
  Deinit();
}

STDMETHODIMP CRealMediaPlayer::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (ppv == NULL) return E_POINTER;
  // Each cast selects the base whose methods the caller will use; IUnknown is reachable through
  // several bases, so the choice must be explicit.
  if (riid == IID_IRMAErrorSink) return GetInterface(static_cast<IRMAErrorSink*>(this), ppv);
  if (riid == IID_IRMAClientAdviseSink) return GetInterface(static_cast<IRMAClientAdviseSink*>(this), ppv);
  if (riid == IID_IRMAAuthenticationManager) return GetInterface(static_cast<IRMAAuthenticationManager*>(this), ppv);
  if (riid == IID_IRMASiteSupplier) return GetInterface(static_cast<IRMASiteSupplier*>(this), ppv);
  if (riid == IID_IRMAPassiveSiteWatcher) return GetInterface(static_cast<IRMAPassiveSiteWatcher*>(this), ppv);
  if (riid == IID_IRMAAudioHook) return GetInterface(static_cast<IRMAAudioHook*>(this), ppv);
  return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

// --- loading and unloading ---

bool CRealMediaPlayer::Init() {
  if (!LoadEngineLibrary()) return false;
  // The paths are set before the engine is created, so it already knows its folders when it
  // starts.
  SetAccessPaths();
  if (CreateEnginePlayer()) return true;
  // CreateEnginePlayer can fail halfway with the engine already open; Deinit releases whatever was
  // obtained.
  Deinit();
  return false;
}

bool CRealMediaPlayer::FindEngineLibrary(std::string& path) {
  std::string folder;
  if (!ReadDefaultValue(kEngineFolderKey, folder)) return false;
  // No separator is added, so the stored folder must end in one: "C:\Real\" gives
  // "C:\Real\pnen3260.dll".
  path = folder + kEngineLibrary;
  return path.size() <= kMaxRegistryText && ::GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool CRealMediaPlayer::LoadEngineLibrary() {
  std::string path;
  if (!FindEngineLibrary(path)) return false;
  if (!m_realMediaCore.Load(path.c_str())) return false;
  if (m_realMediaCore.Export("CreateEngine", &m_fpCreateEngine) &&
      m_realMediaCore.Export("CloseEngine", &m_fpCloseEngine) &&
      m_realMediaCore.Export("SetDLLAccessPath", &m_fpSetDLLAccessPath))
    return true;
  Deinit();
  return false;
}

void CRealMediaPlayer::SetAccessPaths() {
  // A list "a=X|b=Y|" is handed over as a=X, NUL, b=Y, NUL and the final NUL. With no entries the
  // engine is not called.
  std::string list = AccessPathList();
  if (list.empty()) return;
  // Entries end in NUL, and the string's own terminator closes the list with an empty one.
  for (char& c : list)
    if (c == '|') c = '\0';
  m_fpSetDLLAccessPath(list.c_str());
}

bool CRealMediaPlayer::CreateEnginePlayer() {
  IRMAClientEngine* pEngine = NULL;
  if (m_fpCreateEngine(&pEngine) != 0 || !pEngine) return false;
  // Attach takes over the reference CreateEngine returned without adding another; the player is
  // handled the same way.
  m_pEngine.Attach(pEngine);
  IRMAPlayer* pPlayer = NULL;
  if (FAILED(m_pEngine->CreatePlayer(pPlayer)) || !pPlayer) return false;
  m_pPlayer.Attach(pPlayer);
  // The site manager, class factory and audio player are required. The hook, volume, audio setting
  // and error sink further down are optional, and their absence does not fail Init.
  if (FAILED(m_pPlayer->QueryInterface(IID_IRMASiteManager, reinterpret_cast<void**>(&m_pSiteManager))) ||
      FAILED(m_pPlayer->QueryInterface(IID_IRMACommonClassFactory,
                                       reinterpret_cast<void**>(&m_pCommonClassFactory))) ||
      FAILED(m_pPlayer->QueryInterface(IID_IRMAAudioPlayer, reinterpret_cast<void**>(&m_pAudioPlayer))))
    return false;
  // The outcome is remembered so that Deinit removes only what was really added; the two sink
  // flags serve the same purpose.
  m_bHooked = SUCCEEDED(m_pAudioPlayer->AddPostMixHook(static_cast<IRMAAudioHook*>(this), FALSE, FALSE));
  m_pVolume.Attach(m_pAudioPlayer->GetAudioVolume());
  CComQIPtr<IRMAAudioSetting> pSetting(m_pAudioPlayer.p);
  if (pSetting) pSetting->SetSetting(kAudioSetting);
  CComQIPtr<IRMAErrorSinkControl> pErrorControl(m_pPlayer.p);
  if (pErrorControl)
    m_bErrorSinkAdded =
        SUCCEEDED(pErrorControl->AddErrorSink(static_cast<IRMAErrorSink*>(this), kLowestSeverity, kHighestSeverity));
  m_bAdviseSinkAdded = SUCCEEDED(m_pPlayer->AddAdviseSink(static_cast<IRMAClientAdviseSink*>(this)));
  // Through this context the engine queries the object for its other interfaces, such as the site
  // supplier, so it is set once everything else is ready.
  return m_bAdviseSinkAdded && SUCCEEDED(m_pPlayer->SetClientContext(GetOwner()));
}

void CRealMediaPlayer::Deinit() {
  if (m_pPlayer) {
    // Playback stops while the sinks are still registered, so an OnStop raised by it still arrives
    // here.
    m_pPlayer->Stop();
    CComQIPtr<IRMAErrorSinkControl> pErrorControl(m_pPlayer.p);
    if (m_bErrorSinkAdded && pErrorControl) pErrorControl->RemoveErrorSink(static_cast<IRMAErrorSink*>(this));
    if (m_bAdviseSinkAdded) m_pPlayer->RemoveAdviseSink(static_cast<IRMAClientAdviseSink*>(this));
    m_bErrorSinkAdded = m_bAdviseSinkAdded = false;
    m_pVolume.Release();
    if (m_pAudioPlayer && m_bHooked) m_pAudioPlayer->RemovePostMixHook(static_cast<IRMAAudioHook*>(this));
    m_bHooked = false;
    m_pAudioPlayer.Release();
    // The player pointer is still held at this point because ClosePlayer needs it; its reference
    // is dropped only after the sites are gone.
    if (m_pEngine) m_pEngine->ClosePlayer(m_pPlayer);
  }
  // Sites the engine did not give up hold engine objects: they go before the library does.
  for (POSITION pos = m_CreatedSites.GetStartPosition(); pos != NULL;) {
    UINT id = 0;
    IRMASite* pSite = NULL;
    // GetNextAssoc moves pos on before the site is given up, and GiveUpSite leaves the map alone,
    // so the walk stays valid until RemoveAll.
    m_CreatedSites.GetNextAssoc(pos, id, pSite);
    GiveUpSite(pSite);
  }
  m_CreatedSites.RemoveAll();
  m_pTheSite2.Release();
  m_pTheSite.Release();
  // Kept until after the loop, because GiveUpSite uses it to take each site out of the manager.
  m_pSiteManager.Release();
  m_pCommonClassFactory.Release();
  m_pPlayer.Release();
  // m_pEngine is set only after all three exports were found, so the function pointer is valid
  // whenever the engine exists.
  if (m_pEngine) m_fpCloseEngine(m_pEngine);
  m_pEngine.Release();
  // Freed after the releases above, since those run code inside the library. With every pointer
  // now null, a second Deinit finds nothing to close.
  m_realMediaCore.Free();
  m_fpCreateEngine = NULL;
  m_fpCloseEngine = NULL;
  m_fpSetDLLAccessPath = NULL;
}

void CRealMediaPlayer::QueueEvent(LONG lEventCode, LONG_PTR lParam1, LONG_PTR lParam2) {
  if (m_pRMG) m_pRMG->QueueEvent(lEventCode, lParam1, lParam2);
}

// --- IRMAErrorSink ---

char* CRealMediaPlayer::ErrorText(ULONG ulRMACode) {
  std::string text;
  CComQIPtr<IRMAErrorMessages> pMessages(m_pPlayer.p);
  if (pMessages) {
    CComPtr<IRMABuffer> pBuffer;
    pBuffer.Attach(pMessages->GetErrorText(ulRMACode));  // freed with this scope
    const char* pBytes = pBuffer ? reinterpret_cast<const char*>(pBuffer->GetBuffer()) : NULL;
    // The scan is bounded by the buffer's size and by 4096 bytes, so a text without a terminator
    // is not read past its end.
    if (pBytes) text.assign(pBytes, strnlen(pBytes, std::min<size_t>(pBuffer->GetSize(), kMaxErrorText)));
  }
  if (text.empty()) text = kDefaultErrorText;
  // The extra byte holds the terminator. If the allocation fails the result is null, and
  // ErrorOccurred queues no event.
  auto* pBlock = static_cast<char*>(::CoTaskMemAlloc(text.size() + 1));
  if (pBlock) std::memcpy(pBlock, text.c_str(), text.size() + 1);
  return pBlock;
}

STDMETHODIMP CRealMediaPlayer::ErrorOccurred(UCHAR unSeverity, ULONG ulRMACode, ULONG, const char*, const char*) {
  if (unSeverity >= kFirstIgnoredSeverity) return S_OK;
  // The block travels as the event's parameter and is not freed here; whoever consumes the event
  // frees it with CoTaskMemFree.
  if (char* pText = ErrorText(ulRMACode)) QueueEvent(EC_ENGINE_ERROR_TEXT, reinterpret_cast<LONG_PTR>(pText));
  return S_OK;
}

// --- IRMAClientAdviseSink ---

STDMETHODIMP CRealMediaPlayer::OnPosLength(ULONG ulPosition, ULONG ulLength) {
  // A position of 1500 ms is stored as 15,000,000 units; position and length are refreshed
  // together.
  m_nCurrent = FromMilliseconds(ulPosition);
  m_nDuration = FromMilliseconds(ulLength);
  return S_OK;
}

STDMETHODIMP CRealMediaPlayer::OnStatisticsChanged() {
  QueueEvent(EC_LENGTH_CHANGED);
  return S_OK;
}

STDMETHODIMP CRealMediaPlayer::OnPreSeek(ULONG, ULONG ulNewTime) {
  // The target is stored before the seek is done, so Position already shows the new time;
  // OnPostSeek then confirms it.
  m_nCurrent = FromMilliseconds(ulNewTime);
  return S_OK;
}

STDMETHODIMP CRealMediaPlayer::OnPostSeek(ULONG, ULONG ulNewTime) {
  m_nCurrent = FromMilliseconds(ulNewTime);
  return S_OK;
}

STDMETHODIMP CRealMediaPlayer::OnStop() {
  m_nCurrent = 0;
  m_State = kStopped;
  // When a file ends by itself the user state is still kRunning and EC_COMPLETE is queued; after
  // the graph's Stop it is kStopped and nothing is sent.
  if (m_UserState != kStopped) QueueEvent(EC_COMPLETE);
  return S_OK;
}

STDMETHODIMP CRealMediaPlayer::OnPause(ULONG) {
  m_State = kPaused;
  return S_OK;
}

STDMETHODIMP CRealMediaPlayer::OnBegin(ULONG) {
  m_State = kRunning;
  return S_OK;
}

STDMETHODIMP CRealMediaPlayer::OnBuffering(ULONG, USHORT unPercentComplete) {
  m_unPercentComplete = unPercentComplete;
  return S_OK;
}

// --- IRMASiteSupplier ---

STDMETHODIMP CRealMediaPlayer::SitesNeeded(ULONG ulRequestID, IRMAValues* pProps) {
  if (!pProps) return E_INVALIDARG;
  // One site exists at a time: a further request is refused until GiveUpSite has cleared these
  // members. Without a parent window there is nowhere to put a site.
  if (m_pTheSite || m_pTheSite2 || !m_hWndParent) return RMA_E_UNEXPECTED;
  CComPtr<IRMASite> pSite;
  if (!CreateSite(&pSite) || !pSite) return E_FAIL;
  CComQIPtr<IRMASite2> pSite2(pSite.p);
  CComQIPtr<IRMAValues> pSiteProps(pSite.p);
  if (!pSite2 || !pSiteProps) return E_NOINTERFACE;
  // Copied before AddSite, so the site manager can already match the site by its channel or layout
  // group.
  CopyLayoutProperty(pProps, pSiteProps);
  // Watching starts before the site is added, so a size reported during AddSite is not missed.
  pSite2->AddPassiveSiteWatcher(static_cast<IRMAPassiveSiteWatcher*>(this));
  const HRESULT hr = m_pSiteManager->AddSite(pSite);
  if (FAILED(hr)) {
    pSite2->RemovePassiveSiteWatcher(static_cast<IRMAPassiveSiteWatcher*>(this));
    DestroySite(pSite);
    return hr;
  }
  m_pTheSite = pSite;
  m_pTheSite2 = pSite2;
  // Detach moves the local reference into the map, which holds plain pointers; GiveUpSite releases
  // it. The two members hold references of their own.
  m_CreatedSites[ulRequestID] = pSite.Detach();
  return S_OK;
}

STDMETHODIMP CRealMediaPlayer::SitesNotNeeded(ULONG ulRequestID) {
  IRMASite* pSite = NULL;
  if (!m_CreatedSites.Lookup(ulRequestID, pSite)) return E_INVALIDARG;
  // The entry goes first, so the map never keeps a pointer to a released site.
  m_CreatedSites.RemoveKey(ulRequestID);
  GiveUpSite(pSite);
  return S_OK;
}

void CRealMediaPlayer::GiveUpSite(IRMASite* pSite) {
  if (m_pSiteManager) m_pSiteManager->RemoveSite(pSite);
  CComQIPtr<IRMASite2> pSite2(pSite);
  if (pSite2) pSite2->RemovePassiveSiteWatcher(static_cast<IRMAPassiveSiteWatcher*>(this));
  // Only the current site clears these members, which lets SitesNeeded accept a new request.
  if (m_pTheSite == pSite) {
    m_pTheSite.Release();
    m_pTheSite2.Release();
  }
  DestroySite(pSite);
  // Drops the map's reference last, since the steps above still use the pointer.
  pSite->Release();
}

STDMETHODIMP CRealMediaPlayer::EndChangeLayout() {
  // Width goes into the low 16 bits and height into the high 16 bits: 320 by 240 is sent as
  // 0x00F00140.
  QueueEvent(EC_VIDEO_SIZE_CHANGED, MAKELPARAM(m_VideoSize.cx, m_VideoSize.cy));
  return S_OK;
}

// --- IRMAPassiveSiteWatcher ---

STDMETHODIMP CRealMediaPlayer::SizeChanged(PNxSize* pSize) {
  if (!pSize) return E_POINTER;
  // The first size with both sides nonzero is kept, so later resizing of the site does not change
  // the reported video size. While either side is 0, the next report replaces both.
  if (m_VideoSize.cx == 0 || m_VideoSize.cy == 0) m_VideoSize = CSize(pSize->cx, pSize->cy);
  return S_OK;
}

// --- IRMAAudioHook ---

STDMETHODIMP CRealMediaPlayer::OnInit(RMAAudioFormat* pFormat) {
  if (!pFormat) return E_POINTER;
  // Passes on only the channel count of the format; the hook leaves the samples alone, as OnBuffer
  // answers E_NOTIMPL.
  QueueEvent(EC_ENGINE_AUDIO_CHANNELS, pFormat->uChannels);
  return S_OK;
}

}  // namespace DSObjects
