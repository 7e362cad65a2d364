// A splitter of the base over a script of packets instead of a file: each track one output pin,
// each packet's payload its index in the script over and over, so that a test sees which packet
// came. The source form (no input pin); its pins are there from the start.
#pragma once

#include <atomic>
#include <memory>
#include <new>
#include <vector>

#include "classlib/files.h"
#include "playback/filters/splitterbase/basesplitter.h"

// A major type no system filter takes: the pins go to the test's own sinks.
const GUID kScriptedMajor = {0x6b2c3d4e, 0x1111, 0x4f60, {0x91, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x01}};

struct ScriptedPacket {
  DWORD track;
  REFERENCE_TIME start, stop;
  size_t size;
};

// `tracks` tracks of `count` packets each, 40 ms apart, in time order.
inline std::vector<ScriptedPacket> EvenScript(DWORD tracks, int count, size_t size = 64) {
  std::vector<ScriptedPacket> script;
  for (int i = 0; i < count; ++i) {
    for (DWORD t = 0; t < tracks; ++t) script.push_back({t, i * 400000LL, (i + 1) * 400000LL, size});
  }
  return script;
}

template <class Pin = CBaseSplitterOutputPin>
class CScriptedSplitter : public CBaseSplitterFilter {
public:
  explicit CScriptedSplitter(std::vector<ScriptedPacket> script, long bufferSize = 4096)
      : CBaseSplitterFilter(TEXT("scripted splitter"), nullptr, &m_hr, CLSID_NULL), m_script(std::move(script)) {
    DeleteInputPin();
    DWORD tracks = 0;
    for (const ScriptedPacket& p : m_script) {
      tracks = std::max(tracks, p.track + 1);
      m_duration = std::max(m_duration, p.stop);
    }
    CMediaType mt;
    mt.majortype = kScriptedMajor;
    mt.SetSampleSize(bufferSize);
    for (DWORD t = 0; t < tracks; ++t) {
      AddOutputPin(t, std::make_unique<Pin>(std::vector<CMediaType>{mt}, t ? L"Second" : L"First", this, this, &m_hr));
    }
    m_rtNewStop = m_rtStop = m_duration;
  }

  HRESULT CreateStreamPins(IAsyncReader*) override { return VFW_E_ALREADY_CONNECTED; }
  STDMETHODIMP GetDuration(LONGLONG* pDuration) override {
    if (!pDuration) return E_POINTER;
    *pDuration = m_duration;
    return S_OK;
  }
  IPin* Output(DWORD track) { return GetOutputPinOfTrack(track); }
  Pin* PinOf(DWORD track) { return static_cast<Pin*>(GetOutputPinOfTrack(track)); }

  // Packets handed to the base since the filter was made.
  std::atomic<int> emitted{0};
  // The demultiplexer throws, as a class-library file read does, before this packet of the script.
  std::atomic<size_t> throwAt{static_cast<size_t>(-1)};
  // The demultiplexer runs out of memory, as a packet of a hostile size would, at this packet.
  std::atomic<size_t> outOfMemoryAt{static_cast<size_t>(-1)};

protected:
  bool PrepareDemux() override { return true; }
  void SeekDemux(REFERENCE_TIME rt) override {
    m_next = 0;
    while (m_next < m_script.size() && m_script[m_next].start < rt) ++m_next;
  }
  HRESULT RunDemux() override {
    DWORD pending;
    for (; m_next < m_script.size() && !CheckRequest(&pending); ++m_next) {
      if (m_next == throwAt) CFileException::ThrowOsError(ERROR_READ_FAULT);
      if (m_next == outOfMemoryAt) throw std::bad_alloc();
      const ScriptedPacket& s = m_script[m_next];
      auto p = std::make_unique<Packet>();
      p->TrackNumber = s.track;
      p->rtStart = s.start;
      p->rtStop = s.stop;
      p->bSyncPoint = TRUE;
      p->pData.resize(s.size);
      for (size_t i = 0; i < s.size; ++i) p->pData[i] = static_cast<BYTE>(m_next >> (8 * (i % 4)));
      ++emitted;
      if (FAILED(EmitPacket(std::move(p)))) break;
    }
    return S_OK;
  }

private:
  HRESULT m_hr = S_OK;
  std::vector<ScriptedPacket> m_script;
  size_t m_next = 0;
  REFERENCE_TIME m_duration = 0;
};

// The script index that a packet's payload carries.
inline size_t ScriptIndexOf(const std::string& payload) {
  size_t index = 0;
  for (size_t i = 0; i < 4 && i < payload.size(); ++i) index |= static_cast<size_t>(static_cast<BYTE>(payload[i])) << (8 * i);
  return index;
}
