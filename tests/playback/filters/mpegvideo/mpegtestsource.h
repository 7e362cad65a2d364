// A push source of MPEG video for the decoder's tests: an elementary stream cut into one sample
// per picture, with or without display times, bare or in PES packets, under an MPEG1VIDEOINFO or
// MPEG2VIDEOINFO type built from the stream's own sequence header.
#pragma once

#include "dshowbase/amevent.h"
#include "dshowbase/source.h"
#include "playback/filters/mpegvideo/mpegvideodecoder.h"
#include "playback/filters/support/mediatypebuilders.h"

#include <cstring>
#include <vector>

struct PushedSample {
  std::vector<uint8_t> bytes;
  bool timed = false;
  REFERENCE_TIME start = 0;
  bool discontinuity = false;
  bool typeChange = false;  // carries the stream's type again, as a changed type
};

inline bool IsStartCode(const std::vector<uint8_t>& es, size_t at, uint8_t code) {
  return at + 4 <= es.size() && es[at] == 0 && es[at + 1] == 0 && es[at + 2] == 1 && es[at + 3] == code;
}

// One sample per picture: each begins at its picture's start code (the first at the stream's
// start), so the headers before a picture end the sample before it. The time of each is its
// picture's display time, from its GOP's first picture and its temporal reference.
inline std::vector<PushedSample> SplitIntoPictures(const std::vector<uint8_t>& es, REFERENCE_TIME period,
                                                   bool timed) {
  std::vector<size_t> starts;
  std::vector<REFERENCE_TIME> times;
  long long gopBase = 0;
  for (size_t at = 0; at + 6 <= es.size(); ++at) {
    if (IsStartCode(es, at, 0xB8)) gopBase = (long long)starts.size();
    if (!IsStartCode(es, at, 0x00)) continue;
    starts.push_back(at);
    times.push_back((gopBase + (es[at + 4] << 2 | es[at + 5] >> 6)) * period);
  }
  std::vector<PushedSample> samples(starts.size());
  for (size_t i = 0; i < starts.size(); ++i) {
    size_t from = i == 0 ? 0 : starts[i], to = i + 1 < starts.size() ? starts[i + 1] : es.size();
    samples[i].bytes.assign(es.begin() + from, es.begin() + to);
    samples[i].timed = timed;
    samples[i].start = times[i];
  }
  return samples;
}

// An MPEG-2 PES packet around a sample, with its time as the PTS when it has one.
inline std::vector<uint8_t> InPesPacket(const PushedSample& sample) {
  std::vector<uint8_t> packet = {0, 0, 1, 0xE0, 0, 0, 0x81, uint8_t(sample.timed ? 0x80 : 0), uint8_t(sample.timed ? 5 : 0)};
  if (sample.timed) {
    const unsigned long long pts = (unsigned long long)sample.start * 9 / 1000;
    packet.push_back(uint8_t(0x21 | ((pts >> 29) & 0x0E)));
    packet.push_back(uint8_t(pts >> 22));
    packet.push_back(uint8_t(0x01 | ((pts >> 14) & 0xFE)));
    packet.push_back(uint8_t(pts >> 7));
    packet.push_back(uint8_t(0x01 | ((pts << 1) & 0xFE)));
  }
  packet.insert(packet.end(), sample.bytes.begin(), sample.bytes.end());
  return packet;
}

// The sequence header at the stream's start with its extension, and the picture size it gives.
struct SequenceHeader {
  std::vector<uint8_t> bytes;
  int width = 0, height = 0;
};

inline SequenceHeader ReadSequenceHeader(const std::vector<uint8_t>& es) {
  SequenceHeader header;
  if (!IsStartCode(es, 0, 0xB3) || es.size() < 12) return header;
  header.width = es[4] << 4 | es[5] >> 4;
  header.height = (es[5] & 15) << 8 | es[6];
  size_t end = 4;
  while (end + 4 <= es.size() && !IsStartCode(es, end, 0xB8) && !IsStartCode(es, end, 0x00)) ++end;
  header.bytes.assign(es.begin(), es.begin() + end);
  return header;
}

// The input type: MPEG-1 payload under MPEG1VIDEOINFO, or MPEG-2 video under MPEG2VIDEOINFO.
inline CMediaType MpegInputType(const SequenceHeader& seq, bool mpeg2, REFERENCE_TIME period) {
  CMediaType type(&MEDIATYPE_Video);
  type.SetSubtype(mpeg2 ? &MEDIASUBTYPE_MPEG2_VIDEO : &MEDIASUBTYPE_MPEG1Payload);
  BITMAPINFOHEADER bitmap = {};
  bitmap.biSize = sizeof(bitmap);
  bitmap.biWidth = seq.width;
  bitmap.biHeight = seq.height;
  if (mpeg2) {
    VIDEOINFOHEADER2 vih = {};
    vih.AvgTimePerFrame = period;
    vih.bmiHeader = bitmap;
    vih.dwPictAspectRatioX = 4;
    vih.dwPictAspectRatioY = 3;
    SetMpeg2VideoFormat(type, vih, seq.bytes.data(), DWORD(seq.bytes.size()));
  } else {
    VIDEOINFOHEADER vih = {};
    vih.AvgTimePerFrame = period;
    vih.bmiHeader = bitmap;
    SetMpeg1VideoFormat(type, vih, seq.bytes.data(), DWORD(seq.bytes.size()));
  }
  return type;
}

// Delivers the samples it was given, then ends its stream.
class CMpegTestStream : public CSourceStream {
public:
  CMpegTestStream(CSource* source, const CMediaType& type, std::vector<PushedSample> samples, HRESULT* phr)
      : CSourceStream("MPEG test stream", phr, source, L"Out"), m_type(type), m_samples(std::move(samples)) {}

  HRESULT GetMediaType(CMediaType* type) override {
    *type = m_type;
    return S_OK;
  }
  HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override {
    size_t largest = 1;
    for (const PushedSample& s : m_samples) largest = std::max(largest, s.bytes.size());
    request->cBuffers = 2;
    request->cbBuffer = long(largest);
    ALLOCATOR_PROPERTIES actual;
    return allocator->SetProperties(request, &actual);
  }
  HRESULT OnThreadCreate() override {
    m_next = 0;
    return S_OK;
  }
  // The first sample waits until the gate opens (a test's chance to prepare the other inputs).
  void CloseGate() { m_gate.Reset(); }
  void OpenGate() { m_gate.Set(); }

  HRESULT FillBuffer(IMediaSample* sample) override {
    if (m_next >= m_samples.size()) return S_FALSE;
    if (m_next == 0) m_gate.Wait(30000);
    const PushedSample& s = m_samples[m_next++];
    BYTE* data = nullptr;
    if (FAILED(sample->GetPointer(&data))) return E_FAIL;
    std::memcpy(data, s.bytes.data(), s.bytes.size());
    sample->SetActualDataLength(long(s.bytes.size()));
    REFERENCE_TIME start = s.start, stop = s.start + 1;
    sample->SetTime(s.timed ? &start : nullptr, s.timed ? &stop : nullptr);
    sample->SetDiscontinuity(s.discontinuity);
    sample->SetMediaType(s.typeChange ? &m_type : nullptr);
    sample->SetSyncPoint(FALSE);
    return S_OK;
  }

private:
  CMediaType m_type;
  std::vector<PushedSample> m_samples;
  size_t m_next = 0;
  CAMEvent m_gate{TRUE};
};

class CMpegTestSource : public CSource {
public:
  CMpegTestSource(const CMediaType& type, std::vector<PushedSample> samples)
      : CSource("MPEG test source", nullptr, CLSID_NULL) {
    HRESULT hr = S_OK;
    m_stream = new CMpegTestStream(this, type, std::move(samples), &hr);  // the source owns its streams
    m_stream->OpenGate();
  }
  CMpegTestStream* Stream() { return m_stream; }

private:
  CMpegTestStream* m_stream;
};
