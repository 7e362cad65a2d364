// A test-only stand-in for the installed RealPlayer engine library: the three exports, an engine
// that makes players, and a player that opens any address as the synthetic clip of
// rmenginestandin.h, asks its client for a site, draws the clip's frames into it as a renderer
// does, and reports to the client's sinks. Built under the engine's file name beside the tests
// that load it; never beside the program.
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "comsupport/comptr.h"
#include "playback/realmediaengine/rmainterfaces.h"
#include "standins/rmenginestandin.h"

namespace {

// The one record that all objects below write to. Tests read it through StandInRecord, also after
// the player is gone.
RMStandInRecord g_record;

// Reference counting and QueryInterface by a table of the object's faces.
class CStandInObject {
public:
  // Virtual, because ReleaseObject deletes through this base and the derived destructors keep the
  // live counts and free windows and timers.
  virtual ~CStandInObject() = default;
  // Plain arithmetic, not interlocked: the objects have to be used from a single thread.
  ULONG AddRefObject() { return ++m_cRef; }
  ULONG ReleaseObject() {
    // Kept in a local, since the member may not be read once the object has deleted itself.
    const ULONG n = --m_cRef;
    if (n == 0) delete this;
    return n;
  }

protected:
  // A new object already belongs to its creator. That is why the code below takes new objects with
  // Attach: a plain assignment would add a second reference that nobody releases.
  ULONG m_cRef = 1;
};

// A class with several interfaces inherits AddRef and Release from each of them. This one pair
// overrides them all, so every face shares a single count.
#define STANDIN_IUNKNOWN                                            \
  STDMETHODIMP_(ULONG) AddRef() override { return AddRefObject(); } \
  STDMETHODIMP_(ULONG) Release() override { return ReleaseObject(); }

// Takes one entry for the pointer out of a list; false when it is not there.
template <class T>
bool EraseOne(std::vector<CComPtr<T>>& list, T* p) {
  // Compares the pointers as they were added. If the same one was added twice, only the first
  // entry goes, and its reference with it.
  auto it = std::find_if(list.begin(), list.end(), [p](const CComPtr<T>& q) { return q.p == p; });
  if (it == list.end()) return false;
  list.erase(it);
  return true;
}

// The pointer is stored as void*, so callers must first cast to the interface that was asked for;
// the cast picks the right face of an object that has several.
template <class T>
HRESULT Hand(T* p, void** ppv) {
  *ppv = p;
  p->AddRef();
  return S_OK;
}

class CBuffer : public CStandInObject, public IRMABuffer {
public:
  // The terminating zero is part of the content: "main-video" makes a buffer of 11 bytes, and an
  // empty text one of 1 byte.
  explicit CBuffer(const char* text, bool bErrorText = false) : m_bytes(text, text + std::strlen(text) + 1) {
    // Only error texts are counted, so a test can see whether the client released each text it was
    // given.
    if ((m_bErrorText = bErrorText)) ++g_record.liveErrorTexts;
  }
  ~CBuffer() override {
    if (m_bErrorText) --g_record.liveErrorTexts;
  }
  STANDIN_IUNKNOWN
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IUnknown) return Hand(static_cast<IRMABuffer*>(this), ppv);
    *ppv = NULL;
    return E_NOINTERFACE;
  }
  STDMETHODIMP Set(const UCHAR* pData, ULONG ulLength) override {
    m_bytes.assign(pData, pData + ulLength);
    return S_OK;
  }
  STDMETHODIMP SetSize(ULONG ulLength) override {
    m_bytes.resize(ulLength);
    return S_OK;
  }
  // The pointer goes into the vector and is stale after the next Set or SetSize.
  STDMETHODIMP_(UCHAR*) GetBuffer() override { return m_bytes.data(); }
  STDMETHODIMP_(ULONG) GetSize() override { return static_cast<ULONG>(m_bytes.size()); }

private:
  std::vector<UCHAR> m_bytes;
  bool m_bErrorText = false;
};

class CValues : public CStandInObject, public IRMAValues {
public:
  STANDIN_IUNKNOWN
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IUnknown || riid == IID_IRMAValues) return Hand(static_cast<IRMAValues*>(this), ppv);
    *ppv = NULL;
    return E_NOINTERFACE;
  }
  STDMETHODIMP SetPropertyULONG32(const char* pName, ULONG ulValue) override {
    m_numbers[pName] = ulValue;
    return S_OK;
  }
  STDMETHODIMP GetPropertyULONG32(const char* pName, ULONG& ulValue) override {
    auto it = m_numbers.find(pName);
    // An unknown name fails and leaves the caller's value untouched.
    if (it == m_numbers.end()) return E_FAIL;
    ulValue = it->second;
    return S_OK;
  }
  STDMETHODIMP SetPropertyCString(const char* pName, IRMABuffer* pValue) override {
    // The map takes its own reference, so the caller may release the buffer afterwards.
    m_strings[pName] = pValue;
    if (std::strcmp(pName, "channel") == 0) {
      // Copies the "channel" property into the record, cut to the room there. The zero is written
      // separately, because a buffer need not end in one.
      const ULONG n = std::min<ULONG>(pValue->GetSize(), sizeof(g_record.siteChannel) - 1);
      std::memcpy(g_record.siteChannel, pValue->GetBuffer(), n);
      g_record.siteChannel[n] = '\0';
    }
    return S_OK;
  }
  STDMETHODIMP GetPropertyCString(const char* pName, IRMABuffer*& pValue) override {
    auto it = m_strings.find(pName);
    if (it == m_strings.end()) return E_FAIL;
    pValue = it->second;
    // The caller gets a reference of its own and has to release it.
    pValue->AddRef();
    return S_OK;
  }

private:
  std::map<std::string, ULONG> m_numbers;
  std::map<std::string, CComPtr<IRMABuffer>> m_strings;
};

class CVolume : public CStandInObject, public IRMAVolume {
public:
  STANDIN_IUNKNOWN
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IUnknown) return Hand(static_cast<IRMAVolume*>(this), ppv);
    *ppv = NULL;
    return E_NOINTERFACE;
  }
  STDMETHODIMP SetVolume(USHORT uVolume) override {
    // The level lives in the record and not in the object, so every CVolume that GetAudioVolume
    // hands out reads and sets the same one.
    g_record.volume = uVolume;
    return S_OK;
  }
  STDMETHODIMP_(USHORT) GetVolume() override { return g_record.volume; }
};

// The windowed site: a plain child window of the given style, with properties.
class CWindowedSite : public CStandInObject, public IRMASite, public IRMASite2, public IRMASiteWindowed {
public:
  CWindowedSite() { m_pValues.Attach(new CValues); }
  STANDIN_IUNKNOWN
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    // IUnknown is answered by the IRMASite face each time, which gives the site one identity to
    // compare.
    if (riid == IID_IUnknown || riid == IID_IRMASite) return Hand(static_cast<IRMASite*>(this), ppv);
    if (riid == IID_IRMASite2) return Hand(static_cast<IRMASite2*>(this), ppv);
    if (riid == IID_IRMASiteWindowed) return Hand(static_cast<IRMASiteWindowed*>(this), ppv);
    // Any other id goes to the property set, which is how a client reaches IRMAValues from a site.
    // What it gets is a face of the values object, counted there and not on the site.
    return m_pValues->QueryInterface(riid, ppv);
  }
  STDMETHODIMP UpdateSiteWindow(PNxWindow*) override { return S_OK; }
  STDMETHODIMP ShowSite(BOOL) override { return S_OK; }
  STDMETHODIMP_(BOOL) IsSiteVisible() override { return TRUE; }
  STDMETHODIMP SetZOrder(LONG) override { return E_NOTIMPL; }
  STDMETHODIMP GetZOrder(LONG&) override { return E_NOTIMPL; }
  STDMETHODIMP MoveSiteToTop() override { return E_NOTIMPL; }
  STDMETHODIMP GetVideoSurface(IRMAVideoSurface*&) override { return E_NOTIMPL; }
  STDMETHODIMP_(ULONG) GetNumberOfChildSites() override { return 0; }
  STDMETHODIMP AddPassiveSiteWatcher(IRMAPassiveSiteWatcher* pWatcher) override {
    m_watchers.push_back(pWatcher);
    return S_OK;
  }
  STDMETHODIMP RemovePassiveSiteWatcher(IRMAPassiveSiteWatcher* pWatcher) override {
    return EraseOne(m_watchers, pWatcher) ? S_OK : E_FAIL;
  }
  STDMETHODIMP SetCursor(HCURSOR, HCURSOR&) override { return E_NOTIMPL; }
  // A site dropped without a Destroy still takes its window along.
  ~CWindowedSite() override { Destroy(); }
  STDMETHODIMP Create(HWND hParentWindow, ULONG ulStyle) override {
    // Created at zero size; the window gets its extent when SetSize is called.
    m_hWnd = ::CreateWindowExA(0, "STATIC", "", ulStyle, 0, 0, 0, 0, hParentWindow, NULL, NULL, NULL);
    return m_hWnd ? S_OK : E_FAIL;
  }
  STDMETHODIMP Destroy() override {
    if (m_hWnd) ::DestroyWindow(m_hWnd);
    // Cleared so that a second Destroy, such as the one from the destructor, does nothing.
    m_hWnd = NULL;
    return S_OK;
  }
  STDMETHODIMP_(HWND) GetWindow() override { return m_hWnd; }
  STDMETHODIMP AttachUser(IRMASiteUser*) override { return E_NOTIMPL; }
  STDMETHODIMP DetachUser() override { return E_NOTIMPL; }
  STDMETHODIMP GetUser(IRMASiteUser*&) override { return E_NOTIMPL; }
  STDMETHODIMP CreateChild(IRMASite*&) override { return E_NOTIMPL; }
  STDMETHODIMP DestroyChild(IRMASite*) override { return E_NOTIMPL; }
  STDMETHODIMP AttachWatcher(IRMASiteWatcher*) override { return E_NOTIMPL; }
  STDMETHODIMP DetachWatcher() override { return E_NOTIMPL; }
  STDMETHODIMP SetPosition(PNxPoint) override { return E_NOTIMPL; }
  STDMETHODIMP GetPosition(PNxPoint&) override { return E_NOTIMPL; }
  STDMETHODIMP SetSize(PNxSize size) override {
    ::SetWindowPos(m_hWnd, NULL, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    return S_OK;
  }
  STDMETHODIMP GetSize(PNxSize&) override { return E_NOTIMPL; }
  STDMETHODIMP DamageRect(PNxRect) override { return E_NOTIMPL; }
  STDMETHODIMP DamageRegion(HRGN) override { return E_NOTIMPL; }
  STDMETHODIMP ForceRedraw() override { return E_NOTIMPL; }

private:
  HWND m_hWnd = NULL;
  CComPtr<IRMAValues> m_pValues;
  std::vector<CComPtr<IRMAPassiveSiteWatcher>> m_watchers;
};

// The clip's renderer: draws the frame of the present time when its site asks.
class CRenderer : public CStandInObject, public IRMASiteUser {
public:
  STANDIN_IUNKNOWN
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IUnknown) return Hand(static_cast<IRMASiteUser*>(this), ppv);
    *ppv = NULL;
    return E_NOINTERFACE;
  }
  STDMETHODIMP AttachSite(IRMASite* pSite) override {
    // Holds a reference on the site until DetachSite.
    m_pSite = pSite;
    return S_OK;
  }
  STDMETHODIMP DetachSite() override {
    m_pSite.Release();
    return S_OK;
  }
  STDMETHODIMP HandleEvent(PNxEvent* pEvent) override {
    // Only an update that brings a surface is drawn. Other events succeed too, but leave the
    // handled flag alone, so the site can tell them apart.
    if (pEvent->event != RMA_SURFACE_UPDATE || !pEvent->param1) return S_OK;
    auto* pSurface = static_cast<IRMAVideoSurface*>(pEvent->param1);
    // One colour, rows bottom-up as compression 0 stores them.
    RMABitmapInfoHeader bih = {};
    bih.biSize = sizeof(bih);
    bih.biWidth = kStandInFrameWidth;
    bih.biHeight = kStandInFrameHeight;
    bih.biPlanes = 1;
    bih.biBitCount = 32;
    // The colour is derived from the frame's time, so a test can tell from the pixels which moment
    // was drawn.
    std::vector<uint32_t> bits(kStandInFrameWidth * kStandInFrameHeight, StandInFrameColour(m_ms));
    PNxRect rect = {0, 0, kStandInFrameWidth, kStandInFrameHeight};
    // Source and target are the same rectangle, so no scaling is asked of the surface.
    PNxRect source = rect;
    // The result goes into the record for the test to check; the event itself counts as handled
    // either way.
    g_record.lastBltResult = pSurface->Blt(reinterpret_cast<UCHAR*>(bits.data()), &bih, rect, source);
    ++g_record.framesDrawn;
    g_record.lastFrameMs = m_ms;
    pEvent->handled = TRUE;
    return S_OK;
  }
  STDMETHODIMP_(BOOL) NeedsWindowedSites() override { return FALSE; }

  void Show(ULONG ms) {
    // The time is stored before the site is asked to redraw, because the redraw comes back through
    // HandleEvent, which paints m_ms. Without a site the time is still kept.
    m_ms = ms;
    if (!m_pSite) return;
    m_pSite->DamageRect(PNxRect{0, 0, kStandInFrameWidth, kStandInFrameHeight});
    m_pSite->ForceRedraw();
  }
  IRMASite* Site() const { return m_pSite; }

private:
  CComPtr<IRMASite> m_pSite;
  ULONG m_ms = 0;
};

class CPlayer;
CPlayer* g_pPlayer = NULL;  // the newest player, for the test's exports and the clip's timer

class CPlayer : public CStandInObject,
                public IRMAPlayer,
                public IRMAErrorMessages,
                public IRMAErrorSinkControl,
                public IRMASiteManager,
                public IRMACommonClassFactory,
                public IRMAAudioPlayer,
                public IRMAAudioSetting {
public:
  CPlayer() {
    ++g_record.livePlayers;
    // A bare pointer without a reference: it must not keep the player alive, since livePlayers is
    // there to show whether the client released it.
    g_pPlayer = this;
  }
  ~CPlayer() override {
    // The timer is not tied to the object's life and would go on ticking.
    StopClock();
    --g_record.livePlayers;
    // Cleared only if no newer player has taken the place.
    if (g_pPlayer == this) g_pPlayer = NULL;
  }

  STANDIN_IUNKNOWN
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IUnknown) return Hand(static_cast<IRMAPlayer*>(this), ppv);
    if (riid == IID_IRMAErrorMessages) return Hand(static_cast<IRMAErrorMessages*>(this), ppv);
    if (riid == IID_IRMAErrorSinkControl) return Hand(static_cast<IRMAErrorSinkControl*>(this), ppv);
    if (riid == IID_IRMASiteManager) return Hand(static_cast<IRMASiteManager*>(this), ppv);
    if (riid == IID_IRMACommonClassFactory) return Hand(static_cast<IRMACommonClassFactory*>(this), ppv);
    if (riid == IID_IRMAAudioPlayer) return Hand(static_cast<IRMAAudioPlayer*>(this), ppv);
    if (riid == IID_IRMAAudioSetting) return Hand(static_cast<IRMAAudioSetting*>(this), ppv);
    *ppv = NULL;
    return E_NOINTERFACE;
  }

  // IRMAPlayer
  STDMETHODIMP OpenURL(const char* pURL) override {
    strncpy(g_record.lastUrl, pURL, sizeof(g_record.lastUrl) - 1);
    // The sites come from the client, so opening fails unless SetClientContext was called with an
    // object that also supplies sites.
    CComQIPtr<IRMASiteSupplier> pSupplier(m_pContext.p);
    if (!pSupplier) return E_FAIL;
    CComPtr<IRMAValues> pRequest;
    pRequest.Attach(new CValues);
    CComPtr<IRMABuffer> pPlayTo;
    pPlayTo.Attach(new CBuffer("main-video"));
    pRequest->SetPropertyCString("playto", pPlayTo);
    // During this call the client is expected to make a site and pass it to AddSite; the check of
    // m_sites below relies on that.
    const HRESULT hr = pSupplier->SitesNeeded(kStandInSitesRequest, pRequest);
    if (FAILED(hr)) return hr;
    if (m_sites.empty()) return E_FAIL;
    // From here Close owes the client a SitesNotNeeded. The failures above return before this and
    // leave nothing to give back.
    m_bSitesGiven = true;
    m_pRenderer.Attach(new CRenderer);
    // Only the first site is drawn into. It has its renderer and its size before EndChangeLayout
    // tells the client that the layout is complete.
    m_sites.front()->AttachUser(m_pRenderer);
    m_sites.front()->SetSize(PNxSize{kStandInFrameWidth, kStandInFrameHeight});
    pSupplier->EndChangeLayout();
    // The format is announced here and nowhere else, so a hook added after the open gets no
    // OnInit.
    for (auto& pHook : m_hooks) {
      RMAAudioFormat format = {kStandInAudioChannels, 16, 44100, 4096};
      pHook->OnInit(&format);
    }
    m_ms = 0;
    ForEachSink([&](IRMAClientAdviseSink* p) {
      p->OnPresentationOpened();
      p->OnPosLength(0, kStandInClipMs);
    });
    return S_OK;
  }
  STDMETHODIMP Begin() override {
    // No renderer means that no address has been opened successfully.
    if (!m_pRenderer) return E_FAIL;
    // Reports the present time, which after a Pause is where the clip stood. The first frame is
    // drawn by the first tick, not here.
    ForEachSink([&](IRMAClientAdviseSink* p) { p->OnBegin(m_ms); });
    StartClock();
    return S_OK;
  }
  STDMETHODIMP Stop() override {
    StopClock();
    // Back to the start, where Pause keeps the time for the next Begin.
    m_ms = 0;
    ForEachSink([&](IRMAClientAdviseSink* p) { p->OnStop(); });
    return S_OK;
  }
  STDMETHODIMP Pause() override {
    StopClock();
    ForEachSink([&](IRMAClientAdviseSink* p) { p->OnPause(m_ms); });
    return S_OK;
  }
  STDMETHODIMP Seek(ULONG ulTime) override {
    // The end itself is out of range: the last valid time is kStandInClipMs - 1.
    if (ulTime >= kStandInClipMs) return E_INVALIDARG;
    const ULONG old = m_ms;
    g_record.lastSeekMs = ulTime;
    // The sinks hear of the seek before the new frame is drawn and again after it, both times with
    // the old and the new time, so the old one is saved first. The clock is neither started nor
    // stopped.
    ForEachSink([&](IRMAClientAdviseSink* p) { p->OnPreSeek(old, ulTime); });
    m_ms = ulTime;
    if (m_pRenderer) m_pRenderer->Show(m_ms);
    ForEachSink([&](IRMAClientAdviseSink* p) { p->OnPostSeek(old, ulTime); });
    return S_OK;
  }
  STDMETHODIMP AddAdviseSink(IRMAClientAdviseSink* pSink) override {
    m_sinks.push_back(pSink);
    // Counts entries rather than sinks: one added twice needs two removals to bring the count
    // back.
    ++g_record.adviseSinks;
    return S_OK;
  }
  STDMETHODIMP RemoveAdviseSink(IRMAClientAdviseSink* pSink) override {
    if (!EraseOne(m_sinks, pSink)) return E_FAIL;
    --g_record.adviseSinks;
    return S_OK;
  }
  STDMETHODIMP SetClientContext(IUnknown* pContext) override {
    m_pContext = pContext;
    g_record.clientContextSet = TRUE;
    return S_OK;
  }

  // IRMAErrorMessages
  STDMETHODIMP_(IRMABuffer*) GetErrorText(ULONG ulRMACode) override {
    // The new buffer's first reference passes to the caller. The two known codes give a text and
    // an empty text, and any other code gives NULL, so a client can be tested with all three
    // answers.
    if (ulRMACode == kStandInErrorWithText) return new CBuffer(kStandInErrorText, true);
    if (ulRMACode == kStandInErrorEmptyText) return new CBuffer("", true);
    return NULL;
  }

  // IRMAErrorSinkControl
  STDMETHODIMP AddErrorSink(IRMAErrorSink* pSink, UCHAR unLow, UCHAR unHigh) override {
    // There is room for one sink, so a second replaces the first. The severity range is recorded
    // for the test but not applied when an error is raised.
    m_pErrorSink = pSink;
    g_record.errorSinkAdded = TRUE;
    g_record.errorSinkLow = unLow;
    g_record.errorSinkHigh = unHigh;
    return S_OK;
  }
  STDMETHODIMP RemoveErrorSink(IRMAErrorSink* pSink) override {
    if (m_pErrorSink != pSink) return E_FAIL;
    m_pErrorSink.Release();
    g_record.errorSinkAdded = FALSE;
    return S_OK;
  }

  // IRMASiteManager
  STDMETHODIMP AddSite(IRMASite* pSite) override {
    m_sites.push_back(pSite);
    // Goes down only in RemoveSite, not when Close empties the list.
    ++g_record.sitesAdded;
    return S_OK;
  }
  STDMETHODIMP RemoveSite(IRMASite* pSite) override {
    if (!EraseOne(m_sites, pSite)) return E_FAIL;
    --g_record.sitesAdded;
    return S_OK;
  }

  // IRMACommonClassFactory
  STDMETHODIMP CreateInstance(REFCLSID clsid, void** ppObject) override {
    *ppObject = NULL;
    if (clsid == IID_IRMAValues) *ppObject = static_cast<IRMAValues*>(new CValues);
    // The object comes back as its IRMASite face although the windowed id was asked for, so the
    // caller must query for IRMASiteWindowed. The first reference belongs to the caller.
    if (clsid == IID_IRMASiteWindowed) *ppObject = static_cast<IRMASite*>(new CWindowedSite);
    return *ppObject ? S_OK : E_NOINTERFACE;
  }

  // IRMAAudioPlayer
  STDMETHODIMP AddPostMixHook(IRMAAudioHook* pHook, BOOL, BOOL) override {
    m_hooks.push_back(pHook);
    g_record.postMixHooked = TRUE;
    return S_OK;
  }
  STDMETHODIMP RemovePostMixHook(IRMAAudioHook* pHook) override {
    if (!EraseOne(m_hooks, pHook)) return E_FAIL;
    g_record.postMixHooked = FALSE;
    return S_OK;
  }
  // A new object on each call, owned by the caller.
  STDMETHODIMP_(IRMAVolume*) GetAudioVolume() override { return new CVolume; }

  // IRMAAudioSetting
  STDMETHODIMP SetSetting(ULONG ulValue) override {
    g_record.audioSetting = ulValue;
    return S_OK;
  }

  // What the engine does when its client closes the player: it gives the sites back.
  void Close() {
    // The clock stops first, so that no tick draws into a site being taken apart. pSupplier holds
    // its own reference on the context, which keeps the client's object alive to the end even
    // though m_pContext is released.
    StopClock();
    CComQIPtr<IRMASiteSupplier> pSupplier(m_pContext.p);
    if (m_pRenderer && m_pRenderer->Site()) m_pRenderer->Site()->DetachUser();
    // Sent while the sites are still listed, so the client can answer with RemoveSite as usual.
    if (pSupplier && m_bSitesGiven) pSupplier->SitesNotNeeded(kStandInSitesRequest);
    m_bSitesGiven = false;
    m_pRenderer.Release();
    // Dropping the lists breaks reference cycles between client and player. The counts of sinks
    // and sites in the record are left alone, so whatever the client did not remove still shows
    // there.
    m_sites.clear();
    m_hooks.clear();
    m_sinks.clear();
    m_pErrorSink.Release();
    m_pContext.Release();
    g_record.clientContextSet = FALSE;
  }

  // Returned without a reference of its own.
  IUnknown* Context() const { return m_pContext; }
  void RaiseError(UCHAR severity, ULONG code) {
    if (m_pErrorSink) m_pErrorSink->ErrorOccurred(severity, code, 0, "", "");
  }
  void Buffering(USHORT percent) {
    ForEachSink([&](IRMAClientAdviseSink* p) { p->OnBuffering(0, percent); });
  }
  void Statistics() {
    ForEachSink([&](IRMAClientAdviseSink* p) { p->OnStatisticsChanged(); });
  }

private:
  template <class Call>
  void ForEachSink(Call call) {
    // The copy also holds references, so a sink that is removed during the round stays valid until
    // the round is over, and still gets its call.
    const std::vector<CComPtr<IRMAClientAdviseSink>> sinks = m_sinks;  // a sink may remove itself
    for (const auto& p : sinks) call(p);
  }

  // The timer has no window, so ticks arrive only while the thread that started it dispatches
  // messages; a test has to pump them. The callback carries no object, hence the way through
  // g_pPlayer.
  static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
    if (g_pPlayer) g_pPlayer->NextFrame();
  }
  void StartClock() {
    // Starting twice keeps the one timer. Each tick moves the clip on by kStandInFrameMs whatever
    // time has really passed.
    if (!m_timer) m_timer = ::SetTimer(NULL, 0, 20, Tick);
  }
  void StopClock() {
    if (m_timer) ::KillTimer(NULL, m_timer);
    m_timer = 0;
  }
  void NextFrame() {
    // Draws before it advances, so the first tick after an open shows the frame at 0.
    if (m_pRenderer) m_pRenderer->Show(m_ms);
    m_ms += kStandInFrameMs;
    if (m_ms >= kStandInClipMs) {
      // Stopped and reset before the sinks are told, so that a sink may call Begin from OnStop:
      // the clip then starts over with a new timer. Sinks never see a position equal to the clip's
      // length.
      StopClock();
      m_ms = 0;
      ForEachSink([&](IRMAClientAdviseSink* p) { p->OnStop(); });
      return;
    }
    ForEachSink([&](IRMAClientAdviseSink* p) { p->OnPosLength(m_ms, kStandInClipMs); });
  }

  CComPtr<IUnknown> m_pContext;
  CComPtr<IRMAErrorSink> m_pErrorSink;
  CComPtr<CRenderer> m_pRenderer;
  std::vector<CComPtr<IRMAClientAdviseSink>> m_sinks;
  std::vector<CComPtr<IRMAAudioHook>> m_hooks;
  std::vector<CComPtr<IRMASite>> m_sites;
  bool m_bSitesGiven = false;
  UINT_PTR m_timer = 0;
  ULONG m_ms = 0;
};

class CEngine : public CStandInObject, public IRMAClientEngine {
public:
  STANDIN_IUNKNOWN
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IUnknown) return Hand(static_cast<IRMAClientEngine*>(this), ppv);
    *ppv = NULL;
    return E_NOINTERFACE;
  }
  STDMETHODIMP CreatePlayer(IRMAPlayer*& pPlayer) override {
    // The first reference is the caller's. ClosePlayer does not take it back, so the client still
    // has to release the player.
    pPlayer = new CPlayer;
    return S_OK;
  }
  STDMETHODIMP ClosePlayer(IRMAPlayer* pPlayer) override {
    // The cast holds only for players that CreatePlayer made.
    static_cast<CPlayer*>(pPlayer)->Close();
    return S_OK;
  }
};

}  // namespace

extern "C" {

__declspec(dllexport) HRESULT STDMETHODCALLTYPE CreateEngine(IRMAClientEngine** ppEngine) {
  *ppEngine = new CEngine;
  return S_OK;
}

__declspec(dllexport) HRESULT STDMETHODCALLTYPE CloseEngine(IRMAClientEngine* pEngine) {
  // Only checks the pointer; the reference from CreateEngine stays with the caller.
  return pEngine ? S_OK : E_POINTER;
}

__declspec(dllexport) HRESULT STDMETHODCALLTYPE SetDLLAccessPath(const char* pDllPaths) {
  // Up to the empty entry that ends the list.
  ULONG n = 0;
  // Stops at a zero that follows another zero or opens the list. For "ab\0cd\0\0" that is n = 6,
  // and 7 bytes are copied with both closing zeros; an empty list gives n = 0 and 1 byte. A list
  // longer than the record is cut to the record's size.
  while (n + 1 < sizeof(g_record.accessPaths) && !(pDllPaths[n] == '\0' && (n == 0 || pDllPaths[n - 1] == '\0')))
    ++n;
  std::memcpy(g_record.accessPaths, pDllPaths, n + 1);
  g_record.accessPathsBytes = n + 1;
  return S_OK;
}

__declspec(dllexport) RMStandInRecord* __cdecl StandInRecord() {
  return &g_record;
}

__declspec(dllexport) void __cdecl StandInClear() {
  // Also zeroes the counts of live players, error texts and sinks, so it belongs where none of
  // these is left: a later release would count below zero.
  g_record = RMStandInRecord{};
}

// A borrowed pointer, or NULL without a player or after Close.
__declspec(dllexport) IUnknown* __cdecl StandInClientContext() {
  return g_pPlayer ? g_pPlayer->Context() : NULL;
}

__declspec(dllexport) void __cdecl StandInRaiseError(UCHAR severity, ULONG code) {
  // Reaches the newest player only, and does nothing when there is none.
  if (g_pPlayer) g_pPlayer->RaiseError(severity, code);
}

__declspec(dllexport) void __cdecl StandInBuffering(USHORT percent) {
  if (g_pPlayer) g_pPlayer->Buffering(percent);
}

__declspec(dllexport) void __cdecl StandInStatistics() {
  if (g_pPlayer) g_pPlayer->Statistics();
}

}  // extern "C"
