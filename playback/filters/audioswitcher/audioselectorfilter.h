// CAudioSelectorFilter: the audio switcher. It passes the selected audio input to a DirectSound
// renderer, on the way mixing the input's channels onto speakers through the speaker matrix,
// halving rates above 44.1 kHz down to it and shifting every time stamp by a fixed amount.
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "playback/filters/support/audioselectorsettings.h"
#include "playback/filters/audioswitcher/channelresampler.h"
#include "playback/filters/streamselector/selectorfilter.h"

class CAudioSelectorFilter : public CSelectorFilter, public IAudioSelectorSettings {
public:
  CAudioSelectorFilter(LPUNKNOWN pUnk, HRESULT* phr);

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  HRESULT IsInputTypeAccepted(const CMediaType* pmt) override;
  HRESULT TransformSample(IMediaSample* pIn, IMediaSample* pOut) override;
  CMediaType BuildOutputType(const CMediaType& mtIn) override;
  void OnOutputTypeChanged(const CMediaType& mtIn, const CMediaType& mtOut) override;

  STDMETHODIMP GetInputChannelMask(DWORD* pMask) override;
  STDMETHODIMP GetSpeakerMatrix(bool* pOn, DWORD matrix[kSpeakerMatrixSize][kSpeakerMatrixSize]) override;
  STDMETHODIMP SetSpeakerMatrix(bool bOn, const DWORD matrix[kSpeakerMatrixSize][kSpeakerMatrixSize]) override;
  STDMETHODIMP_(int) GetInputChannelCount() override;
  STDMETHODIMP_(bool) GetDownsampling() override;
  STDMETHODIMP SetDownsampling(bool bOn) override;
  STDMETHODIMP_(REFERENCE_TIME) GetTimeShift() override;
  STDMETHODIMP SetTimeShift(REFERENCE_TIME rtShift) override;

private:
  // A speaker bit and the mask of the input channels mixed into it.
  typedef std::pair<DWORD, DWORD> SpeakerEntry;

  void StampTimes(IMediaSample* pIn, IMediaSample* pOut, int nFrames, int nInputRate);
  void MixChannels(const BYTE* pIn, BYTE* pOut, int nFrames, const WAVEFORMATEX& in, bool bFloat);
  HRESULT Downsample(BYTE* pOut, int nFrames, int& nOutFrames, int nChannels, int nBytesPerSample);

  std::vector<SpeakerEntry> m_speakerLists[kSpeakerMatrixSize];
  bool m_bMatrixOn = false;
  DWORD m_matrix[kSpeakerMatrixSize][kSpeakerMatrixSize] = {};
  bool m_bDownsampling = false;
  REFERENCE_TIME m_rtTimeShift = 0;
  std::vector<std::unique_ptr<CChannelResampler>> m_resamplers;
  std::vector<BYTE> m_scratch;  // one channel's samples while they are downsampled, kept between samples
  REFERENCE_TIME m_rtNextStart = 0;
  REFERENCE_TIME m_rtNextStop = 1;
  CCritSec m_csSettings;  // the settings above, between the application and the streaming thread
};
