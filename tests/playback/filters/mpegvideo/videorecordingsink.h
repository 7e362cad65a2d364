// A sink for decoded video (or, given another major type, any one kind of sample): takes one
// output subtype (video as a VIDEOINFOHEADER2 type), records each
// picture's bytes, times and the bitmap header it arrived under, and takes a new type while
// connected (a decoder's size change).
#pragma once

#include "dshowbase/amevent.h"
#include "dshowbase/basefilter.h"
#include "dshowbase/dshowutil.h"
#include "dshowbase/inputpin.h"
#include "dshowbase/memallocator.h"

#include <memory>
#include <vector>

struct RecordedPicture {
  std::vector<uint8_t> bytes;
  REFERENCE_TIME start = 0, stop = 0;
  BITMAPINFOHEADER header = {};
};

// An allocator whose every sample carries a type, as a renderer's asks for a format change.
class CTypeCarryingAllocator : public CMemAllocator {
public:
  CTypeCarryingAllocator(const CMediaType& carried, HRESULT* phr)
      : CMemAllocator("type-carrying allocator", nullptr, phr), m_carried(carried) {}
  STDMETHODIMP GetBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* end, DWORD flags) override {
    HRESULT hr = CMemAllocator::GetBuffer(sample, start, end, flags);
    if (SUCCEEDED(hr)) (*sample)->SetMediaType(&m_carried);
    return hr;
  }

private:
  CMediaType m_carried;
};

class CVideoRecordingSink : public CBaseFilter {
public:
  class CPin : public CBaseInputPin {
  public:
    CPin(CVideoRecordingSink* sink, HRESULT* phr)
        : CBaseInputPin("video sink pin", sink, &sink->m_csFilter, phr, L"In"), m_pSink(sink) {}
    HRESULT CheckMediaType(const CMediaType* type) override {
      return *type->Type() == m_pSink->m_major && *type->Subtype() == m_pSink->m_subtype &&
                     (m_pSink->m_major != MEDIATYPE_Video || *type->FormatType() == FORMAT_VideoInfo2)
                 ? S_OK
                 : VFW_E_TYPE_NOT_ACCEPTED;
    }
    STDMETHODIMP ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type) override {
      if (!IsConnected() || connector != GetConnected()) return CBaseInputPin::ReceiveConnection(connector, type);
      CMediaType changed(*type);
      if (CheckMediaType(&changed) != S_OK) return VFW_E_TYPE_NOT_ACCEPTED;
      ++m_pSink->reconnections;
      return SetMediaType(&changed);
    }
    STDMETHODIMP GetAllocator(IMemAllocator** allocator) override {
      if (!m_pSink->m_carried || !allocator) return CBaseInputPin::GetAllocator(allocator);
      CAutoLock lock(m_pLock);
      if (!m_pAllocator) {
        HRESULT hr = S_OK;
        m_pAllocator = new CTypeCarryingAllocator(*m_pSink->m_carried, &hr);
        m_pAllocator->AddRef();
      }
      *allocator = m_pAllocator;
      m_pAllocator->AddRef();
      return S_OK;
    }
    STDMETHODIMP Receive(IMediaSample* sample) override {
      HRESULT hr = CBaseInputPin::Receive(sample);
      if (hr != S_OK) return hr;
      // Like a renderer: a sample that comes while paused is held until Run or Stop.
      if (m_pSink->holdWhilePaused && m_pSink->m_State == State_Paused) m_pSink->m_released.Wait(30000);
      RecordedPicture picture;
      BYTE* data = nullptr;
      sample->GetPointer(&data);
      if (m_pSink->keepBytes) picture.bytes.assign(data, data + sample->GetActualDataLength());
      sample->GetTime(&picture.start, &picture.stop);
      CopyVideoBitmapHeader(&CurrentMediaType(), &picture.header);
      CAutoLock lock(&m_pSink->m_csRecord);
      m_pSink->m_pictures.push_back(std::move(picture));
      return S_OK;
    }
    STDMETHODIMP EndOfStream() override {
      m_pSink->m_ended.Set();
      return S_OK;
    }

  private:
    CVideoRecordingSink* m_pSink;
  };

  explicit CVideoRecordingSink(const GUID& subtype, const GUID& major = MEDIATYPE_Video)
      : CBaseFilter("video recording sink", nullptr, &m_csFilter, GUID_NULL), m_major(major), m_subtype(subtype),
        m_pin(this, &m_hr) {}
  int GetPinCount() override { return 1; }
  STDMETHODIMP Run(REFERENCE_TIME start) override {
    m_released.Set();
    return CBaseFilter::Run(start);
  }
  STDMETHODIMP Pause() override {
    m_released.Reset();
    return CBaseFilter::Pause();
  }
  STDMETHODIMP Stop() override {
    m_released.Set();
    return CBaseFilter::Stop();
  }
  CBasePin* GetPin(int n) override { return n == 0 ? &m_pin : nullptr; }

  bool WaitEnd(DWORD timeout = 30000) { return m_ended.Wait(timeout) != FALSE; }
  std::vector<RecordedPicture> Pictures() {
    CAutoLock lock(&m_csRecord);
    return m_pictures;
  }
  // Every sample the decoder gets from this sink's allocator carries this type.
  void CarryTypeOnSamples(const CMediaType& type) { m_carried.reset(new CMediaType(type)); }
  int reconnections = 0;
  bool holdWhilePaused = false;
  bool keepBytes = true;  // false records the times and headers only (long runs)

private:
  CCritSec m_csFilter, m_csRecord;
  GUID m_major, m_subtype;
  HRESULT m_hr = S_OK;
  CPin m_pin;
  std::vector<RecordedPicture> m_pictures;
  std::unique_ptr<CMediaType> m_carried;
  CAMEvent m_ended{TRUE};
  CAMEvent m_released{TRUE};
};
