// The base of the engine graphs: a COM object that answers the interfaces of a filter graph
// manager for media that an engine of its own plays (RealMedia, Flash), so that the media pane
// drives it like a real graph. Every method answers a default (mostly E_NOTIMPL) that a subclass
// overrides; events queue here and are announced to a notify window.
#pragma once

#include <dshow.h>

#include "classlib/collections.h"
#include "dshowbase/unknown.h"
#include "playback/enginegraph/graphengine.h"

namespace DSObjects {

// Each inherited interface brings its own IUnknown, so a cast of this class to IUnknown is
// ambiguous and has to go through one named interface. Events travel one way: a subclass calls
// QueueEvent, the notify window receives a bare message, and its owner then calls GetEvent and
// hands the parameters to FreeEventParams. SetNotifyWindow therefore has to come before the first
// event that matters. The inline E_NOTIMPL defaults leave out parameters untouched, so a caller
// must look at the HRESULT before it reads a result.
class CBaseGraph : public CUnknown,
                   public IGraphBuilder,
                   public IMediaControl,
                   public IMediaEventEx,
                   public IMediaSeeking,
                   public IVideoWindow,
                   public IBasicVideo,
                   public IBasicAudio,
                   public IAMOpenProgress,
                   public IGraphEngine {
public:
  CBaseGraph();
  ~CBaseGraph() override;

  // DECLARE_IUNKNOWN supplies the one QueryInterface, AddRef and Release that serve the whole set
  // of bases, and forwards them to the owning unknown, which keeps aggregation working. A subclass
  // that adds an interface has to answer it in NonDelegatingQueryInterface, or clients cannot
  // reach it.
  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  // IDispatch, for the five dispatch interfaces at once.
  STDMETHODIMP GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  // The five dispatch bases share these four signatures, so one override fills the slot in each of
  // them. Late-bound callers get nowhere unless a subclass overrides this; the graph is meant to
  // be driven through the vtables.
  STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return E_NOTIMPL;
  }

  // IFilterGraph
  STDMETHODIMP AddFilter(IBaseFilter*, LPCWSTR) override { return E_NOTIMPL; }
  STDMETHODIMP RemoveFilter(IBaseFilter*) override { return E_NOTIMPL; }
  STDMETHODIMP EnumFilters(IEnumFilters**) override { return E_NOTIMPL; }
  STDMETHODIMP FindFilterByName(LPCWSTR, IBaseFilter**) override { return E_NOTIMPL; }
  STDMETHODIMP ConnectDirect(IPin*, IPin*, const AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
  STDMETHODIMP Reconnect(IPin*) override { return E_NOTIMPL; }
  STDMETHODIMP Disconnect(IPin*) override { return E_NOTIMPL; }
  STDMETHODIMP SetDefaultSyncSource() override { return E_NOTIMPL; }

  // IGraphBuilder
  STDMETHODIMP Connect(IPin*, IPin*) override { return E_NOTIMPL; }
  STDMETHODIMP Render(IPin*) override { return E_NOTIMPL; }
  // This two-argument overload belongs to IGraphBuilder; RenderFile(BSTR) below belongs to
  // IMediaControl. Overriding one leaves the other at E_NOTIMPL and, by C++ name lookup, hides it
  // for calls made through the subclass type.
  STDMETHODIMP RenderFile(LPCWSTR, LPCWSTR) override { return E_NOTIMPL; }
  // Adding a source is opening the file: this graph's own RenderFile; no filter is handed out.
  STDMETHODIMP AddSourceFilter(LPCWSTR lpcwstrFileName, LPCWSTR lpcwstrFilterName, IBaseFilter** ppFilter) override;
  STDMETHODIMP SetLogFile(DWORD_PTR) override { return E_NOTIMPL; }
  STDMETHODIMP Abort() override { return E_NOTIMPL; }
  STDMETHODIMP ShouldOperationContinue() override { return E_NOTIMPL; }

  // IMediaControl
  STDMETHODIMP Run() override { return E_NOTIMPL; }
  STDMETHODIMP Pause() override { return E_NOTIMPL; }
  // StopWhenReady ends up here, so a subclass that overrides Stop gets both.
  STDMETHODIMP Stop() override { return E_NOTIMPL; }
  STDMETHODIMP GetState(LONG, OAFilterState*) override { return E_NOTIMPL; }
  STDMETHODIMP RenderFile(BSTR) override { return E_NOTIMPL; }
  // IMediaControl's overload, separate from the AddSourceFilter above: it does not reach
  // RenderFile and opens nothing unless overridden.
  STDMETHODIMP AddSourceFilter(BSTR, IDispatch**) override { return E_NOTIMPL; }
  STDMETHODIMP get_FilterCollection(IDispatch**) override { return E_NOTIMPL; }
  STDMETHODIMP get_RegFilterCollection(IDispatch**) override { return E_NOTIMPL; }
  // This graph's own Stop.
  STDMETHODIMP StopWhenReady() override;

  // IMediaEvent, IMediaEventEx
  STDMETHODIMP GetEventHandle(OAEVENT*) override { return E_NOTIMPL; }
  // The oldest queued event; E_FAIL when there is none. Never waits.
  STDMETHODIMP GetEvent(LONG* plEventCode, LONG_PTR* plParam1, LONG_PTR* plParam2, LONG msTimeout) override;
  // Returns at once whatever the timeout, so a caller cannot use it to block until playback ends;
  // it has to watch for the notify message and read the queue.
  STDMETHODIMP WaitForCompletion(LONG, LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP CancelDefaultHandling(LONG) override { return E_NOTIMPL; }
  STDMETHODIMP RestoreDefaultHandling(LONG) override { return E_NOTIMPL; }
  // Frees the text of EC_ENGINE_ERROR_TEXT; nothing else owns memory.
  STDMETHODIMP FreeEventParams(LONG lEventCode, LONG_PTR lParam1, LONG_PTR lParam2) override;
  // E_FAIL, and no window set, when hwnd is not a window.
  STDMETHODIMP SetNotifyWindow(OAHWND hwnd, LONG lMsg, LONG_PTR lInstanceData) override;
  STDMETHODIMP SetNotifyFlags(LONG) override { return E_NOTIMPL; }
  STDMETHODIMP GetNotifyFlags(LONG*) override { return E_NOTIMPL; }

  // IMediaSeeking: absolute seeking, position and duration, in media time only.
  STDMETHODIMP GetCapabilities(DWORD* pCapabilities) override;
  STDMETHODIMP CheckCapabilities(DWORD* pCapabilities) override;
  // A yes-or-no question: IMediaSeeking uses S_FALSE for no, which passes SUCCEEDED, so compare
  // the answer with S_OK.
  STDMETHODIMP IsFormatSupported(const GUID* pFormat) override;
  STDMETHODIMP QueryPreferredFormat(GUID* pFormat) override;
  STDMETHODIMP GetTimeFormat(GUID* pFormat) override;
  STDMETHODIMP IsUsingTimeFormat(const GUID* pFormat) override;
  STDMETHODIMP SetTimeFormat(const GUID* pFormat) override;
  // Media time counts units of 100 ns, so one minute is 600,000,000. Duration, current position
  // and absolute seeking are what this class advertises, so a subclass has to override this
  // method, GetCurrentPosition and SetPositions to back that up.
  STDMETHODIMP GetDuration(LONGLONG*) override { return E_NOTIMPL; }
  STDMETHODIMP GetStopPosition(LONGLONG*) override { return E_NOTIMPL; }
  STDMETHODIMP GetCurrentPosition(LONGLONG*) override { return E_NOTIMPL; }
  STDMETHODIMP ConvertTimeFormat(LONGLONG*, const GUID*, LONGLONG, const GUID*) override { return E_NOTIMPL; }
  STDMETHODIMP SetPositions(LONGLONG*, DWORD, LONGLONG*, DWORD) override { return E_NOTIMPL; }
  // Not built from GetCurrentPosition and GetStopPosition: a subclass that overrides those must
  // override this too if its callers use it.
  STDMETHODIMP GetPositions(LONGLONG*, LONGLONG*) override { return E_NOTIMPL; }
  STDMETHODIMP GetAvailable(LONGLONG*, LONGLONG*) override { return E_NOTIMPL; }
  STDMETHODIMP SetRate(double) override { return E_NOTIMPL; }
  STDMETHODIMP GetRate(double*) override { return E_NOTIMPL; }
  STDMETHODIMP GetPreroll(LONGLONG*) override { return E_NOTIMPL; }

  // IVideoWindow
  STDMETHODIMP put_Caption(BSTR) override { return E_NOTIMPL; }
  STDMETHODIMP get_Caption(BSTR*) override { return E_NOTIMPL; }
  STDMETHODIMP put_WindowStyle(LONG) override { return E_NOTIMPL; }
  STDMETHODIMP get_WindowStyle(LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP put_WindowStyleEx(LONG) override { return E_NOTIMPL; }
  STDMETHODIMP get_WindowStyleEx(LONG*) override { return E_NOTIMPL; }
  // Yes-or-no properties of this interface travel as a LONG holding OATRUE (-1) or OAFALSE (0), so
  // an override should test for non-zero rather than compare with TRUE (1).
  STDMETHODIMP put_AutoShow(LONG) override { return E_NOTIMPL; }
  STDMETHODIMP get_AutoShow(LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP put_WindowState(LONG) override { return E_NOTIMPL; }
  STDMETHODIMP get_WindowState(LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP put_BackgroundPalette(LONG) override { return E_NOTIMPL; }
  STDMETHODIMP get_BackgroundPalette(LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP put_Visible(LONG) override { return E_NOTIMPL; }
  STDMETHODIMP get_Visible(LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP put_Left(LONG) override { return E_NOTIMPL; }
  STDMETHODIMP get_Left(LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP put_Width(LONG) override { return E_NOTIMPL; }
  STDMETHODIMP get_Width(LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP put_Top(LONG) override { return E_NOTIMPL; }
  STDMETHODIMP get_Top(LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP put_Height(LONG) override { return E_NOTIMPL; }
  STDMETHODIMP get_Height(LONG*) override { return E_NOTIMPL; }
  // The window handle arrives as an integer type, OAHWND, and has to be cast back to HWND before
  // use.
  STDMETHODIMP put_Owner(OAHWND) override { return E_NOTIMPL; }
  STDMETHODIMP get_Owner(OAHWND*) override { return E_NOTIMPL; }
  STDMETHODIMP put_MessageDrain(OAHWND) override { return E_NOTIMPL; }
  STDMETHODIMP get_MessageDrain(OAHWND*) override { return E_NOTIMPL; }
  STDMETHODIMP get_BorderColor(LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP put_BorderColor(LONG) override { return E_NOTIMPL; }
  STDMETHODIMP get_FullScreenMode(LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP put_FullScreenMode(LONG) override { return E_NOTIMPL; }
  STDMETHODIMP SetWindowForeground(LONG) override { return E_NOTIMPL; }
  STDMETHODIMP NotifyOwnerMessage(OAHWND, LONG, LONG_PTR, LONG_PTR) override { return E_NOTIMPL; }
  // The arguments are left, top, width and height, not a right and bottom edge: 10, 20, 320, 240
  // reaches to x 330 and y 260. The put_Left to put_Height properties are separate defaults, so
  // overriding this one leaves them unimplemented.
  STDMETHODIMP SetWindowPosition(LONG, LONG, LONG, LONG) override { return E_NOTIMPL; }
  STDMETHODIMP GetWindowPosition(LONG*, LONG*, LONG*, LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP GetMinIdealImageSize(LONG*, LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP GetMaxIdealImageSize(LONG*, LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP GetRestorePosition(LONG*, LONG*, LONG*, LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP HideCursor(LONG) override { return E_NOTIMPL; }
  STDMETHODIMP IsCursorHidden(LONG*) override { return E_NOTIMPL; }

  // IBasicVideo
  STDMETHODIMP get_AvgTimePerFrame(REFTIME*) override { return E_NOTIMPL; }
  STDMETHODIMP get_BitRate(LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP get_BitErrorRate(LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP get_VideoWidth(LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP get_VideoHeight(LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP put_SourceLeft(LONG) override { return E_NOTIMPL; }
  STDMETHODIMP get_SourceLeft(LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP put_SourceWidth(LONG) override { return E_NOTIMPL; }
  STDMETHODIMP get_SourceWidth(LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP put_SourceTop(LONG) override { return E_NOTIMPL; }
  STDMETHODIMP get_SourceTop(LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP put_SourceHeight(LONG) override { return E_NOTIMPL; }
  STDMETHODIMP get_SourceHeight(LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP put_DestinationLeft(LONG) override { return E_NOTIMPL; }
  STDMETHODIMP get_DestinationLeft(LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP put_DestinationWidth(LONG) override { return E_NOTIMPL; }
  STDMETHODIMP get_DestinationWidth(LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP put_DestinationTop(LONG) override { return E_NOTIMPL; }
  STDMETHODIMP get_DestinationTop(LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP put_DestinationHeight(LONG) override { return E_NOTIMPL; }
  STDMETHODIMP get_DestinationHeight(LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP SetSourcePosition(LONG, LONG, LONG, LONG) override { return E_NOTIMPL; }
  STDMETHODIMP GetSourcePosition(LONG*, LONG*, LONG*, LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP SetDefaultSourcePosition() override { return E_NOTIMPL; }
  STDMETHODIMP SetDestinationPosition(LONG, LONG, LONG, LONG) override { return E_NOTIMPL; }
  STDMETHODIMP GetDestinationPosition(LONG*, LONG*, LONG*, LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP SetDefaultDestinationPosition() override { return E_NOTIMPL; }
  // Independent of get_VideoWidth and get_VideoHeight: a subclass that knows its picture size has
  // to override whichever of the three its callers use.
  STDMETHODIMP GetVideoSize(LONG*, LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP GetVideoPaletteEntries(LONG, LONG, LONG*, LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP GetCurrentImage(LONG*, LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP IsUsingDefaultSource() override { return E_NOTIMPL; }
  STDMETHODIMP IsUsingDefaultDestination() override { return E_NOTIMPL; }

  // IBasicAudio
  STDMETHODIMP put_Volume(LONG) override { return E_NOTIMPL; }
  // DirectShow volume is in hundredths of a decibel, from -10000 for silence to 0 for full volume,
  // so -600 means 6 dB down. An engine with a linear scale needs a conversion in both put_Volume
  // and get_Volume.
  STDMETHODIMP get_Volume(LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP put_Balance(LONG) override { return E_NOTIMPL; }
  STDMETHODIMP get_Balance(LONG*) override { return E_NOTIMPL; }

  // IAMOpenProgress
  STDMETHODIMP QueryProgress(LONGLONG*, LONGLONG*) override { return E_NOTIMPL; }
  STDMETHODIMP AbortOperation() override { return E_NOTIMPL; }

  // IGraphEngine
  MediaEngine STDMETHODCALLTYPE QueryEngineKind() override { return MediaEngineDirectShow; }

protected:
  // Appends the event and posts the notify message (wParam 0, lParam the instance value). With no
  // notify window the event is dropped and its parameters freed, so an error text cannot leak.
  void QueueEvent(LONG lEventCode, LONG_PTR lParam1, LONG_PTR lParam2);
  // Takes every queued event off and frees its parameters.
  void FlushEvents();

private:
  // NULL means nobody listens, and QueueEvent then drops events rather than storing them for a
  // later window.
  HWND m_hNotifyWindow = NULL;
  UINT m_nNotifyMessage = 0;
  // Goes back as lParam of each notify message, so that a receiver can tell which graph or session
  // the message belongs to. The event itself is not in the message and has to be fetched with
  // GetEvent.
  LONG_PTR m_lNotifyInstance = 0;
  // While an event sits here the queue owns its parameters. An entry removed without going to a
  // GetEvent caller has to pass through FreeEventParams: the text pointer of an
  // EC_ENGINE_ERROR_TEXT event is a plain number to the list, and clearing the list would not free
  // it.
  CList<GMSG> m_events{10};
};

}  // namespace DSObjects
