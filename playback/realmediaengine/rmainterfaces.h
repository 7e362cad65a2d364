// The installed RealPlayer engine's COM-style interfaces, declared from what the RealMedia graph
// and its sites call: the engine and its player, their sinks and hooks, sites and site users,
// property values and buffers. Only the calls the program makes are declared; the IIDs are the
// engine's.
#pragma once

#include <windows.h>
#include <objbase.h>

#include "playback/presenters/videosurfaces.h"

// The engine's answer to a call in the wrong state.
const HRESULT RMA_E_UNEXPECTED = static_cast<HRESULT>(0x80040009);

struct PNxPoint {
  LONG x, y;
};

struct PNxSize {
  LONG cx, cy;
};

// The engine's description of a native window; windowless sites have none.
struct PNxWindow {
  void* window;
  ULONG x, y, width, height;
  PNxRect clipRect;
};

// What a site hands its user: an event code, the window (none for windowless sites), two
// parameters, the user's result and whether it handled the event.
struct PNxEvent {
  ULONG event;
  void* window;
  void* param1;
  void* param2;
  ULONG result;
  BOOL handled;
};

// A site's call to its user to draw; param1 is the site's IRMAVideoSurface.
const ULONG RMA_SURFACE_UPDATE = 0x2001;

// The audio format that the engine announces to its hooks.
struct RMAAudioFormat {
  USHORT uChannels;
  USHORT uBitsPerSample;
  ULONG ulSamplesPerSec;
  USHORT uMaxBlockSize;
};

struct IRMABuffer;

struct RMAAudioData {
  IRMABuffer* pData;
  ULONG ulAudioTime;
};

// {00000000-0901-11D1-8B06-00A024406D59}
extern const IID IID_IRMACommonClassFactory;
// {00000700-0901-11D1-8B06-00A024406D59}
extern const IID IID_IRMAAudioPlayer;
// {00000705-0901-11D1-8B06-00A024406D59}
extern const IID IID_IRMAAudioHook;
// {0000070D-0901-11D1-8B06-00A024406D59}
extern const IID IID_IRMAAudioSetting;
// {00000800-0901-11D1-8B06-00A024406D59}
extern const IID IID_IRMAErrorMessages;
// {00000801-0901-11D1-8B06-00A024406D59}
extern const IID IID_IRMAErrorSink;
// {00000802-0901-11D1-8B06-00A024406D59}
extern const IID IID_IRMAErrorSinkControl;
// {00000B00-0901-11D1-8B06-00A024406D59}
extern const IID IID_IRMAClientAdviseSink;
// {00000D01-0901-11D1-8B06-00A024406D59}
extern const IID IID_IRMASiteWindowed;
// {00000D02-0901-11D1-8B06-00A024406D59}
extern const IID IID_IRMASiteWindowless;
// {00000D03-0901-11D1-8B06-00A024406D59}
extern const IID IID_IRMASite;
// {00000D07-0901-11D1-8B06-00A024406D59}
extern const IID IID_IRMASiteSupplier;
// {00000D08-0901-11D1-8B06-00A024406D59}
extern const IID IID_IRMASiteManager;
// {00000D0A-0901-11D1-8B06-00A024406D59}
extern const IID IID_IRMASite2;
// {00000D0F-0901-11D1-8B06-00A024406D59}
extern const IID IID_IRMAPassiveSiteWatcher;
// {00001302-0901-11D1-8B06-00A024406D59}
extern const IID IID_IRMAValues;
// {00001A00-0901-11D1-8B06-00A024406D59}
extern const IID IID_IRMAAuthenticationManager;

// A block of bytes the engine hands over; its size bounds every read of it.
struct IRMABuffer : public IUnknown {
  virtual STDMETHODIMP Set(const UCHAR* pData, ULONG ulLength) = 0;
  virtual STDMETHODIMP SetSize(ULONG ulLength) = 0;
  virtual STDMETHODIMP_(UCHAR*) GetBuffer() = 0;
  virtual STDMETHODIMP_(ULONG) GetSize() = 0;
};

// Named properties: numbers and strings (strings held in buffers).
struct IRMAValues : public IUnknown {
  virtual STDMETHODIMP SetPropertyULONG32(const char* pName, ULONG ulValue) = 0;
  virtual STDMETHODIMP GetPropertyULONG32(const char* pName, ULONG& ulValue) = 0;
  virtual STDMETHODIMP SetPropertyCString(const char* pName, IRMABuffer* pValue) = 0;
  // The buffer comes with a reference for the caller.
  virtual STDMETHODIMP GetPropertyCString(const char* pName, IRMABuffer*& pValue) = 0;
};
__CRT_UUID_DECL(IRMAValues, 0x00001302, 0x0901, 0x11d1, 0x8b, 0x06, 0x00, 0xa0, 0x24, 0x40, 0x6d, 0x59)

struct IRMACommonClassFactory : public IUnknown {
  virtual STDMETHODIMP CreateInstance(REFCLSID clsid, void** ppObject) = 0;
};
__CRT_UUID_DECL(IRMACommonClassFactory, 0x00000000, 0x0901, 0x11d1, 0x8b, 0x06, 0x00, 0xa0, 0x24, 0x40, 0x6d, 0x59)

struct IRMAErrorSink : public IUnknown {
  virtual STDMETHODIMP ErrorOccurred(UCHAR unSeverity, ULONG ulRMACode, ULONG ulUserCode, const char* pUserString,
                                     const char* pMoreInfoURL) = 0;
};
__CRT_UUID_DECL(IRMAErrorSink, 0x00000801, 0x0901, 0x11d1, 0x8b, 0x06, 0x00, 0xa0, 0x24, 0x40, 0x6d, 0x59)

struct IRMAErrorSinkControl : public IUnknown {
  virtual STDMETHODIMP AddErrorSink(IRMAErrorSink* pSink, UCHAR unLowSeverity, UCHAR unHighSeverity) = 0;
  virtual STDMETHODIMP RemoveErrorSink(IRMAErrorSink* pSink) = 0;
};
__CRT_UUID_DECL(IRMAErrorSinkControl, 0x00000802, 0x0901, 0x11d1, 0x8b, 0x06, 0x00, 0xa0, 0x24, 0x40, 0x6d, 0x59)

struct IRMAErrorMessages : public IUnknown {
  // The text of an error code, with a reference for the caller; null when the engine has none.
  virtual STDMETHODIMP_(IRMABuffer*) GetErrorText(ULONG ulRMACode) = 0;
};
__CRT_UUID_DECL(IRMAErrorMessages, 0x00000800, 0x0901, 0x11d1, 0x8b, 0x06, 0x00, 0xa0, 0x24, 0x40, 0x6d, 0x59)

// Times in milliseconds.
struct IRMAClientAdviseSink : public IUnknown {
  virtual STDMETHODIMP OnPosLength(ULONG ulPosition, ULONG ulLength) = 0;
  virtual STDMETHODIMP OnPresentationOpened() = 0;
  virtual STDMETHODIMP OnPresentationClosed() = 0;
  virtual STDMETHODIMP OnStatisticsChanged() = 0;
  virtual STDMETHODIMP OnPreSeek(ULONG ulOldTime, ULONG ulNewTime) = 0;
  virtual STDMETHODIMP OnPostSeek(ULONG ulOldTime, ULONG ulNewTime) = 0;
  virtual STDMETHODIMP OnStop() = 0;
  virtual STDMETHODIMP OnPause(ULONG ulTime) = 0;
  virtual STDMETHODIMP OnBegin(ULONG ulTime) = 0;
  virtual STDMETHODIMP OnBuffering(ULONG ulFlags, USHORT unPercentComplete) = 0;
  virtual STDMETHODIMP OnContacting(const char* pHostName) = 0;
};
__CRT_UUID_DECL(IRMAClientAdviseSink, 0x00000B00, 0x0901, 0x11d1, 0x8b, 0x06, 0x00, 0xa0, 0x24, 0x40, 0x6d, 0x59)

struct IRMAAuthenticationManager : public IUnknown {
  virtual STDMETHODIMP HandleAuthenticationRequest(IUnknown* pResponse) = 0;
};
__CRT_UUID_DECL(IRMAAuthenticationManager, 0x00001A00, 0x0901, 0x11d1, 0x8b, 0x06, 0x00, 0xa0, 0x24, 0x40, 0x6d,
                0x59)

struct IRMAAudioHook : public IUnknown {
  virtual STDMETHODIMP OnInit(RMAAudioFormat* pFormat) = 0;
  virtual STDMETHODIMP OnBuffer(RMAAudioData* pAudioInData, RMAAudioData* pAudioOutData) = 0;
};
__CRT_UUID_DECL(IRMAAudioHook, 0x00000705, 0x0901, 0x11d1, 0x8b, 0x06, 0x00, 0xa0, 0x24, 0x40, 0x6d, 0x59)

// The engine's volume in percent.
struct IRMAVolume : public IUnknown {
  virtual STDMETHODIMP SetVolume(USHORT uVolume) = 0;
  virtual STDMETHODIMP_(USHORT) GetVolume() = 0;
};

struct IRMAAudioPlayer : public IUnknown {
  virtual STDMETHODIMP AddPostMixHook(IRMAAudioHook* pHook, BOOL bDisableWrite, BOOL bFinal) = 0;
  virtual STDMETHODIMP RemovePostMixHook(IRMAAudioHook* pHook) = 0;
  // With a reference for the caller; null without one.
  virtual STDMETHODIMP_(IRMAVolume*) GetAudioVolume() = 0;
};
__CRT_UUID_DECL(IRMAAudioPlayer, 0x00000700, 0x0901, 0x11d1, 0x8b, 0x06, 0x00, 0xa0, 0x24, 0x40, 0x6d, 0x59)

// The audio player's one tuning value; its meaning is the engine's.
struct IRMAAudioSetting : public IUnknown {
  virtual STDMETHODIMP SetSetting(ULONG ulValue) = 0;
};
__CRT_UUID_DECL(IRMAAudioSetting, 0x0000070D, 0x0901, 0x11d1, 0x8b, 0x06, 0x00, 0xa0, 0x24, 0x40, 0x6d, 0x59)

struct IRMASite;
struct IRMASiteUser;
struct IRMASiteWatcher;
struct IRMAPassiveSiteWatcher;

struct IRMASite : public IUnknown {
  virtual STDMETHODIMP AttachUser(IRMASiteUser* pUser) = 0;
  virtual STDMETHODIMP DetachUser() = 0;
  virtual STDMETHODIMP GetUser(IRMASiteUser*& pUser) = 0;
  virtual STDMETHODIMP CreateChild(IRMASite*& pChildSite) = 0;
  virtual STDMETHODIMP DestroyChild(IRMASite* pChildSite) = 0;
  virtual STDMETHODIMP AttachWatcher(IRMASiteWatcher* pWatcher) = 0;
  virtual STDMETHODIMP DetachWatcher() = 0;
  virtual STDMETHODIMP SetPosition(PNxPoint position) = 0;
  virtual STDMETHODIMP GetPosition(PNxPoint& position) = 0;
  virtual STDMETHODIMP SetSize(PNxSize size) = 0;
  virtual STDMETHODIMP GetSize(PNxSize& size) = 0;
  virtual STDMETHODIMP DamageRect(PNxRect rect) = 0;
  virtual STDMETHODIMP DamageRegion(HRGN region) = 0;
  virtual STDMETHODIMP ForceRedraw() = 0;
};
__CRT_UUID_DECL(IRMASite, 0x00000D03, 0x0901, 0x11d1, 0x8b, 0x06, 0x00, 0xa0, 0x24, 0x40, 0x6d, 0x59)

struct IRMASite2 : public IUnknown {
  virtual STDMETHODIMP UpdateSiteWindow(PNxWindow* pWindow) = 0;
  virtual STDMETHODIMP ShowSite(BOOL bShow) = 0;
  virtual STDMETHODIMP_(BOOL) IsSiteVisible() = 0;
  virtual STDMETHODIMP SetZOrder(LONG lZOrder) = 0;
  virtual STDMETHODIMP GetZOrder(LONG& lZOrder) = 0;
  virtual STDMETHODIMP MoveSiteToTop() = 0;
  virtual STDMETHODIMP GetVideoSurface(IRMAVideoSurface*& pSurface) = 0;
  virtual STDMETHODIMP_(ULONG) GetNumberOfChildSites() = 0;
  virtual STDMETHODIMP AddPassiveSiteWatcher(IRMAPassiveSiteWatcher* pWatcher) = 0;
  virtual STDMETHODIMP RemovePassiveSiteWatcher(IRMAPassiveSiteWatcher* pWatcher) = 0;
  virtual STDMETHODIMP SetCursor(HCURSOR hCursor, HCURSOR& hOldCursor) = 0;
};
__CRT_UUID_DECL(IRMASite2, 0x00000D0A, 0x0901, 0x11d1, 0x8b, 0x06, 0x00, 0xa0, 0x24, 0x40, 0x6d, 0x59)

struct IRMASiteWindowless : public IUnknown {
  virtual STDMETHODIMP EventOccurred(PNxEvent* pEvent) = 0;
  virtual STDMETHODIMP_(PNxWindow*) GetParentWindow() = 0;
};
__CRT_UUID_DECL(IRMASiteWindowless, 0x00000D02, 0x0901, 0x11d1, 0x8b, 0x06, 0x00, 0xa0, 0x24, 0x40, 0x6d, 0x59)

// A site that draws into a native window of its own, made inside a parent window.
struct IRMASiteWindowed : public IUnknown {
  virtual STDMETHODIMP Create(HWND hParentWindow, ULONG ulStyle) = 0;
  virtual STDMETHODIMP Destroy() = 0;
  virtual STDMETHODIMP_(HWND) GetWindow() = 0;
};
__CRT_UUID_DECL(IRMASiteWindowed, 0x00000D01, 0x0901, 0x11d1, 0x8b, 0x06, 0x00, 0xa0, 0x24, 0x40, 0x6d, 0x59)

// What draws into a site: the engine's renderers.
struct IRMASiteUser : public IUnknown {
  virtual STDMETHODIMP AttachSite(IRMASite* pSite) = 0;
  virtual STDMETHODIMP DetachSite() = 0;
  virtual STDMETHODIMP HandleEvent(PNxEvent* pEvent) = 0;
  virtual STDMETHODIMP_(BOOL) NeedsWindowedSites() = 0;
};

// May refuse a move or a resize before it happens.
struct IRMASiteWatcher : public IUnknown {
  virtual STDMETHODIMP AttachSite(IRMASite* pSite) = 0;
  virtual STDMETHODIMP DetachSite() = 0;
  virtual STDMETHODIMP ChangingPosition(PNxPoint posOld, PNxPoint& posNew) = 0;
  virtual STDMETHODIMP ChangingSize(PNxSize sizeOld, PNxSize& sizeNew) = 0;
};

// Told after a move or a resize.
struct IRMAPassiveSiteWatcher : public IUnknown {
  virtual STDMETHODIMP PositionChanged(PNxPoint* pPos) = 0;
  virtual STDMETHODIMP SizeChanged(PNxSize* pSize) = 0;
};
__CRT_UUID_DECL(IRMAPassiveSiteWatcher, 0x00000D0F, 0x0901, 0x11d1, 0x8b, 0x06, 0x00, 0xa0, 0x24, 0x40, 0x6d, 0x59)

struct IRMASiteSupplier : public IUnknown {
  virtual STDMETHODIMP SitesNeeded(ULONG ulRequestID, IRMAValues* pSiteProps) = 0;
  virtual STDMETHODIMP SitesNotNeeded(ULONG ulRequestID) = 0;
  virtual STDMETHODIMP BeginChangeLayout() = 0;
  virtual STDMETHODIMP EndChangeLayout() = 0;
};
__CRT_UUID_DECL(IRMASiteSupplier, 0x00000D07, 0x0901, 0x11d1, 0x8b, 0x06, 0x00, 0xa0, 0x24, 0x40, 0x6d, 0x59)

struct IRMASiteManager : public IUnknown {
  virtual STDMETHODIMP AddSite(IRMASite* pSite) = 0;
  virtual STDMETHODIMP RemoveSite(IRMASite* pSite) = 0;
};
__CRT_UUID_DECL(IRMASiteManager, 0x00000D08, 0x0901, 0x11d1, 0x8b, 0x06, 0x00, 0xa0, 0x24, 0x40, 0x6d, 0x59)

// The engine's player of one presentation; times in milliseconds. Its other faces (audio player,
// site manager, class factory, error messages, error-sink control) are asked of it by IID.
struct IRMAPlayer : public IUnknown {
  virtual STDMETHODIMP OpenURL(const char* pURL) = 0;
  virtual STDMETHODIMP Begin() = 0;
  virtual STDMETHODIMP Stop() = 0;
  virtual STDMETHODIMP Pause() = 0;
  virtual STDMETHODIMP Seek(ULONG ulTime) = 0;
  virtual STDMETHODIMP AddAdviseSink(IRMAClientAdviseSink* pSink) = 0;
  virtual STDMETHODIMP RemoveAdviseSink(IRMAClientAdviseSink* pSink) = 0;
  virtual STDMETHODIMP SetClientContext(IUnknown* pContext) = 0;
};

struct IRMAClientEngine : public IUnknown {
  // The player comes with a reference for the caller.
  virtual STDMETHODIMP CreatePlayer(IRMAPlayer*& pPlayer) = 0;
  virtual STDMETHODIMP ClosePlayer(IRMAPlayer* pPlayer) = 0;
};

// The engine library's three exports.
typedef HRESULT(STDMETHODCALLTYPE* FPRMCREATEENGINE)(IRMAClientEngine** ppEngine);
typedef HRESULT(STDMETHODCALLTYPE* FPRMCLOSEENGINE)(IRMAClientEngine* pEngine);
// A list of NUL-terminated "name=folder" entries that ends in an empty one.
typedef HRESULT(STDMETHODCALLTYPE* FPRMSETDLLACCESSPATH)(const char* pDllPaths);
