// The engines that play media, the interface that tells which one an engine graph wraps, and the
// events that engine graphs queue beside the DirectShow ones.
#pragma once

#include <windows.h>
#include <objbase.h>

// Stored in the media-format table and answered by IGraphEngine::QueryEngineKind.
// A fixed underlying type: the media-format table stores whatever number a profile value gives.
enum MediaEngine : int {
  MediaEngineDirectShow = 0,  // a filter graph built by the graph builder
  MediaEngineRealMedia = 1,   // DSObjects::CRealMediaGraph
  MediaEngineQuickTime = 2,   // the QuickTime control the media pane hosts; no graph object
  MediaEngineShockwave = 3,   // DSObjects::CShockwaveGraph
};

// {B110CDE5-6331-4118-8AAF-A870D6F7E2E4}
extern const IID IID_IGraphEngine;

// The Filter Graph Manager does not answer it: a graph that answers a non-zero kind is an engine
// graph.
struct IGraphEngine : public IUnknown {
  // The MediaEngine value itself, not an HRESULT.
  virtual MediaEngine STDMETHODCALLTYPE QueryEngineKind() = 0;
};
__CRT_UUID_DECL(IGraphEngine, 0xb110cde5, 0x6331, 0x4118, 0x8a, 0xaf, 0xa8, 0x70, 0xd6, 0xf7, 0xe2, 0xe4)

// One queued event, as IMediaEvent::GetEvent hands it out.
struct GMSG {
  long m_lEventCode;
  LONG_PTR m_lParam1;
  LONG_PTR m_lParam2;
};

// Engine event codes, after the DirectShow ones (EC_COMPLETE, EC_VIDEO_SIZE_CHANGED,
// EC_LENGTH_CHANGED) that the engine graphs also queue.
const long EC_ENGINE_AUDIO_CHANNELS = 0x8001;  // param1: number of audio channels
const long EC_ENGINE_ERROR_TEXT = 0x8002;      // param1: CoTaskMemAlloc'ed text, freed by FreeEventParams
