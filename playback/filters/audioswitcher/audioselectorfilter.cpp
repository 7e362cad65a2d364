/*
 * Mixes, downsamples and re-times the audio samples of the selected input. BuildOutputType turns
 * the matrix row for the input's channel count into a speaker list and an output format;
 * OnOutputTypeChanged then makes one resampler per output channel; TransformSample relies on both
 * for every sample, stamping times first, then mixing or copying at the input rate, then
 * downsampling inside the output buffer. The speaker lists, resamplers, scratch buffer and running
 * times are shared between these steps under m_csSettings. The settings methods change the same
 * state, pausing the graph first where the format or the mix depends on it.
 */
#include "playback/filters/audioswitcher/audioselectorfilter.h"

#include <algorithm>
#include <cstring>
#include <climits>
#include <new>

#include "dshowbase/dshowdecls.h"

namespace {

// Also the bound on every index into m_speakerLists and m_matrix, whose rows are the channel count
// less one.
const int kMaxChannels = kSpeakerMatrixSize;
const DWORD kDownsampledRate = 44100;
const WORD kTagAc3Spdif = 0x92;
// REFERENCE_TIME counts units of 100 ns.
const REFERENCE_TIME kUnitsPerSecond = 10000000;

// The result points into the format block of mt, so it lives only as long as mt does and is lost
// when its format is replaced. A block shorter than WAVEFORMATEX gives null, which callers take as
// "not wave audio".
const WAVEFORMATEX* WaveFormatOf(const CMediaType& mt) {
  if (*mt.FormatType() != FORMAT_WaveFormatEx || mt.Format() == nullptr || mt.FormatLength() < sizeof(WAVEFORMATEX))
    return nullptr;
  return reinterpret_cast<const WAVEFORMATEX*>(mt.Format());
}

// Null unless the block is long enough to hold the extensible form it claims.
const WAVEFORMATEXTENSIBLE* ExtensibleOf(const CMediaType& mt) {
  const WAVEFORMATEX* pwfe = WaveFormatOf(mt);
  if (pwfe == nullptr || pwfe->wFormatTag != WAVE_FORMAT_EXTENSIBLE || mt.FormatLength() < sizeof(WAVEFORMATEXTENSIBLE))
    return nullptr;
  return reinterpret_cast<const WAVEFORMATEXTENSIBLE*>(pwfe);
}

// True for the plain tag and for the extensible form with the PCM subformat. An extensible block
// that is too short counts as neither integer nor float.
bool IsIntegerPcm(const CMediaType& mt) {
  const WAVEFORMATEX* pwfe = WaveFormatOf(mt);
  if (pwfe == nullptr) return false;
  if (pwfe->wFormatTag == WAVE_FORMAT_PCM) return true;
  const WAVEFORMATEXTENSIBLE* pwfx = ExtensibleOf(mt);
  return pwfx != nullptr && pwfx->SubFormat == KSDATAFORMAT_SUBTYPE_PCM;
}

// Tells 32-bit float from 32-bit integer samples, which have the same size and would otherwise be
// mixed by the wrong arithmetic.
bool IsFloat(const CMediaType& mt) {
  const WAVEFORMATEX* pwfe = WaveFormatOf(mt);
  if (pwfe == nullptr) return false;
  if (pwfe->wFormatTag == WAVE_FORMAT_IEEE_FLOAT) return true;
  const WAVEFORMATEXTENSIBLE* pwfx = ExtensibleOf(mt);
  return pwfx != nullptr && pwfx->SubFormat == KSDATAFORMAT_SUBTYPE_IEEE_FLOAT;
}

// The input channels of a mask, in order, below the channel count.
std::vector<int> ChannelsOfMask(DWORD mask, int nChannels) {
  std::vector<int> channels;
  for (int c = 0; c < nChannels; ++c)
    if (mask & (1u << c)) channels.push_back(c);
  return channels;
}

// Little-endian bytes to a signed value: the shift up puts bit 23 in the sign bit and the shift
// back spreads it. The bytes FF FF FF become 0x00FFFFFF, then 0xFFFFFF00, then -1.
int Load24(const BYTE* p) { return static_cast<int>(static_cast<unsigned>(p[0]) | p[1] << 8 | p[2] << 16) << 8 >> 8; }
void Store24(BYTE* p, int v) {
  p[0] = static_cast<BYTE>(v);
  p[1] = static_cast<BYTE>(v >> 8);
  p[2] = static_cast<BYTE>(v >> 16);
}

// One output channel: the chosen input channels summed, frame by frame, saturated to the format.
template <class Sum, class Load, class Store>
void MixInto(const BYTE* pIn, BYTE* pOut, int nFrames, int nInStride, int nOutStride, int nSample,
             const std::vector<int>& channels, Load load, Store store) {
  // Sum must be wide enough for all the channels together, because saturation happens only in
  // store, after the last one is added. An empty channel list stores 0.
  for (int j = 0; j < nFrames; ++j) {
    const BYTE* pFrame = pIn + static_cast<size_t>(j) * nInStride;
    Sum sum = 0;
    for (int c : channels) sum += load(pFrame + c * nSample);
    store(pOut + static_cast<size_t>(j) * nOutStride, sum);
  }
}

// One channel of interleaved frames into a run of its samples, and back: the sample size is the
// routine's own, so that each copy is a move of its width rather than a call.
template <int nSample>
void GatherChannel(const BYTE* pChannel, int nFrames, int nStride, BYTE* pRun) {
  // Frames lie nStride bytes apart in the source and nSample bytes apart in the run, which is the
  // mono layout CChannelResampler reads.
  for (int j = 0; j < nFrames; ++j) std::memcpy(pRun + j * nSample, pChannel + static_cast<size_t>(j) * nStride, nSample);
}
template <int nSample>
void ScatterChannel(const BYTE* pRun, int nFrames, int nStride, BYTE* pChannel) {
  for (int j = 0; j < nFrames; ++j) std::memcpy(pChannel + static_cast<size_t>(j) * nStride, pRun + j * nSample, nSample);
}

}  // namespace

CAudioSelectorFilter::CAudioSelectorFilter(LPUNKNOWN pUnk, HRESULT* phr)
    : CSelectorFilter(TEXT("CAudioSelectorFilter"), pUnk, phr, CLSID_AudioSwitcher) {}

STDMETHODIMP CAudioSelectorFilter::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (ppv == NULL) return E_POINTER;
  if (riid == IID_IAudioSelectorSettings) return GetInterface(static_cast<IAudioSelectorSettings*>(this), ppv);
  return CSelectorFilter::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CAudioSelectorFilter::IsInputTypeAccepted(const CMediaType* pmt) {
  if (pmt == nullptr) return E_POINTER;
  const WAVEFORMATEX* pwfe = WaveFormatOf(*pmt);
  if (*pmt->Type() != MEDIATYPE_Audio || pwfe == nullptr) return VFW_E_TYPE_NOT_ACCEPTED;
  // A plain format has no channel mask, so more than two channels must come in the extensible
  // form; this case has an error code of its own.
  if (pwfe->nChannels > 2 && pwfe->wFormatTag != WAVE_FORMAT_EXTENSIBLE) return VFW_E_INVALIDMEDIATYPE;
  // The matrix has a row per channel count up to 18; a rate of 0 has no frames to time.
  if (pwfe->nChannels == 0 || pwfe->nChannels > kMaxChannels || pwfe->nSamplesPerSec == 0)
    return VFW_E_TYPE_NOT_ACCEPTED;
  const WORD bits = pwfe->wBitsPerSample;
  // Whole bytes only, one to four: TransformSample and MixChannels work with wBitsPerSample / 8 as
  // the sample size.
  if (bits != 8 && bits != 16 && bits != 24 && bits != 32) return VFW_E_TYPE_NOT_ACCEPTED;
  switch (pwfe->wFormatTag) {
    case WAVE_FORMAT_PCM:
    case WAVE_FORMAT_IEEE_FLOAT:
    case kTagAc3Spdif:
      return S_OK;
    case WAVE_FORMAT_EXTENSIBLE:
      // The subformat is not looked at here. One that is neither PCM nor float is accepted, and
      // TransformSample hands its samples to the base class.
      return ExtensibleOf(*pmt) != nullptr ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    default:
      return VFW_E_TYPE_NOT_ACCEPTED;
  }
}

CMediaType CAudioSelectorFilter::BuildOutputType(const CMediaType& mtIn) {
  CMediaType mt(mtIn);
  const WAVEFORMATEX* pIn = WaveFormatOf(mtIn);
  // With no selected input, no output or the 0x92 tag, the type is returned just as it came,
  // sample size included.
  if (SelectedInput() == nullptr || Output() == nullptr || pIn == nullptr || pIn->wFormatTag == kTagAc3Spdif)
    return mt;
  CAutoLock lock(&m_csSettings);
  const int n = pIn->nChannels;
  if (m_bMatrixOn && n >= 1 && n <= kMaxChannels) {
    // The list is kept as a member because MixChannels later walks it to place the samples; it has
    // to describe the same speakers as the format built from it here.
    std::vector<SpeakerEntry>& list = m_speakerLists[n - 1];
    list.clear();
    // Matrix bits for channels the input does not have are ignored. For stereo the mask is 3, so a
    // speaker fed only by channel 2 or higher gets no place in the output.
    const DWORD inputMask = (1u << n) - 1;
    // Speakers are taken from the lowest bit up, the order in which an extensible format
    // interleaves the channels of its mask, so list position and output channel agree.
    for (int s = 0; s < kSpeakerMatrixSize; ++s)
      if (m_matrix[n - 1][s] & inputMask) list.emplace_back(1u << s, m_matrix[n - 1][s]);
    // When no speaker is fed, the format stays that of the input, and TransformSample sends
    // cleared samples.
    if (!list.empty()) {
      WAVEFORMATEXTENSIBLE wfx = {};
      wfx.Format = *pIn;
      wfx.Format.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
      wfx.Format.cbSize = sizeof(WAVEFORMATEXTENSIBLE) - sizeof(WAVEFORMATEX);
      wfx.Samples.wValidBitsPerSample = pIn->wBitsPerSample;
      const WAVEFORMATEXTENSIBLE* pInX = ExtensibleOf(mtIn);
      wfx.SubFormat = pIn->wFormatTag == WAVE_FORMAT_IEEE_FLOAT ? KSDATAFORMAT_SUBTYPE_IEEE_FLOAT
                      : pInX != nullptr                         ? pInX->SubFormat
                                                                : KSDATAFORMAT_SUBTYPE_PCM;
      for (const SpeakerEntry& entry : list) wfx.dwChannelMask |= entry.first;
      wfx.Format.nChannels = static_cast<WORD>(list.size());
      // Derived from the new channel count: 16 bits on 6 speakers give 12 bytes a frame, and the
      // byte rate follows from that.
      wfx.Format.nBlockAlign = static_cast<WORD>(pIn->wBitsPerSample * wfx.Format.nChannels / 8);
      wfx.Format.nAvgBytesPerSec = wfx.Format.nBlockAlign * wfx.Format.nSamplesPerSec;
      mt.SetFormat(reinterpret_cast<const BYTE*>(&wfx), sizeof(wfx));
    }
  }
  // Fetched only now, since SetFormat may have replaced the block. pIn is unaffected, as it points
  // into mtIn.
  WAVEFORMATEX* pOut = reinterpret_cast<WAVEFORMATEX*>(mt.Format());
  // The resampler takes samples of one or two bytes only, so wider ones keep their rate.
  if (m_bDownsampling && pOut->nSamplesPerSec > kDownsampledRate && pOut->wBitsPerSample <= 16) {
    pOut->nSamplesPerSec = kDownsampledRate;
    pOut->nAvgBytesPerSec = pOut->nBlockAlign * kDownsampledRate;
  }
  // The largest input sample's frames, on however many speakers they are spread, are the most an
  // output sample holds (they are mixed at the input rate, then downsampled in place). A sample's
  // times say nothing of its size: a long one would otherwise ask for buffers of gigabytes.
  ULONGLONG size = mtIn.GetSampleSize();
  // Scaled by frame size, rounding up: 4096 bytes of 4-byte frames spread to 12-byte frames need
  // 12288. With fewer output channels the size is not reduced.
  if (pIn->nBlockAlign > 0 && pOut->nBlockAlign > pIn->nBlockAlign)
    size = (size * pOut->nBlockAlign + pIn->nBlockAlign - 1) / pIn->nBlockAlign;
  const ULONGLONG align = std::max<WORD>(pOut->nBlockAlign, 1);
  // Rounded up to whole output frames, then held at the largest multiple of the frame size that
  // fits in 31 bits, because buffer sizes are signed longs.
  size = std::min<ULONGLONG>((size + align - 1) / align * align, 0x7FFFFFFF / align * align);
  mt.SetSampleSize(static_cast<ULONG>(size));
  return mt;
}

// The old resamplers go only once no transform uses them.
void CAudioSelectorFilter::OnOutputTypeChanged(const CMediaType& mtIn, const CMediaType& mtOut) {
  const WAVEFORMATEX* pIn = WaveFormatOf(mtIn);
  const WAVEFORMATEX* pOut = WaveFormatOf(mtOut);
  std::vector<std::unique_ptr<CChannelResampler>> resamplers;
  // Each channel needs its own resampler, because one carries its history and position from sample
  // to sample. A failed allocation leaves a null entry, which Downsample checks for.
  for (int c = 0; pIn != nullptr && pOut != nullptr && c < pOut->nChannels; ++c)
    resamplers.emplace_back(new (std::nothrow) CChannelResampler(static_cast<int>(pOut->nSamplesPerSec),
                                                                 static_cast<int>(pIn->nSamplesPerSec),
                                                                 pOut->wBitsPerSample / 8, true));
  // TransformSample holds this lock throughout, so the swap waits for it. The old set, now in the
  // local vector, is destroyed after the lock is released.
  CAutoLock lock(&m_csSettings);
  m_resamplers.swap(resamplers);
}

// A sample with times of its own resets the running times; one without continues from where the
// last left off. The caller must have ruled out a rate of 0.
void CAudioSelectorFilter::StampTimes(IMediaSample* pIn, IMediaSample* pOut, int nFrames, int nInputRate) {
  REFERENCE_TIME tStart = 0, tStop = 0;
  if (SUCCEEDED(pIn->GetTime(&tStart, &tStop))) {
    m_rtNextStart = tStart + m_rtTimeShift;
    m_rtNextStop = tStop + m_rtTimeShift;
  }
  REFERENCE_TIME tOutStart = m_rtNextStart, tOutStop = m_rtNextStop;
  pOut->SetTime(&tOutStart, &tOutStop);
  // Counted in input frames, before any downsampling: 4800 frames at 48000 advance both times by
  // 1000000 units, a tenth of a second.
  const REFERENCE_TIME advance = static_cast<REFERENCE_TIME>(nFrames) * kUnitsPerSecond / nInputRate;
  m_rtNextStart += advance;
  m_rtNextStop += advance;
}

// Expects m_csSettings held and room in pOut for nFrames frames of as many channels as the list
// has speakers. Each pass fills one speaker's channel over all frames.
void CAudioSelectorFilter::MixChannels(const BYTE* pIn, BYTE* pOut, int nFrames, const WAVEFORMATEX& in,
                                       bool bFloat) {
  const std::vector<SpeakerEntry>& list = m_speakerLists[in.nChannels - 1];
  const int f = in.wBitsPerSample / 8;
  const int nInStride = f * in.nChannels;
  const int nOutStride = f * static_cast<int>(list.size());
  for (size_t i = 0; i < list.size(); ++i) {
    const std::vector<int> channels = ChannelsOfMask(list[i].second, in.nChannels);
    BYTE* pChannel = pOut + i * f;
    if (f == 1) {
      MixInto<int>(pIn, pChannel, nFrames, nInStride, nOutStride, f, channels, [](const BYTE* p) { return int(*p); },
                   [](BYTE* p, int s) { *p = static_cast<BYTE>(std::min(s, 255)); });
    } else if (f == 2) {
      // An int is enough: 18 channels of -32768 add up to -589824. A sum such as 30000 + 10000 is
      // stored as 32767 rather than wrapping to a negative value.
      MixInto<int>(pIn, pChannel, nFrames, nInStride, nOutStride, f, channels,
                   [](const BYTE* p) { return int(*reinterpret_cast<const short*>(p)); },
                   [](BYTE* p, int s) { *reinterpret_cast<short*>(p) = static_cast<short>(std::clamp(s, -32768, 32767)); });
    } else if (f == 3) {
      MixInto<LONGLONG>(pIn, pChannel, nFrames, nInStride, nOutStride, f, channels,
                        [](const BYTE* p) { return LONGLONG(Load24(p)); },
                        [](BYTE* p, LONGLONG s) { Store24(p, static_cast<int>(std::clamp(s, -8388608LL, 8388607LL))); });
    } else if (bFloat) {
      // Summed in double and held to full scale, so 0.75 + 0.5 comes out as 1.0.
      MixInto<double>(pIn, pChannel, nFrames, nInStride, nOutStride, f, channels,
                      [](const BYTE* p) { float v; std::memcpy(&v, p, 4); return double(v); },
                      [](BYTE* p, double s) { const float v = static_cast<float>(std::clamp(s, -1.0, 1.0)); std::memcpy(p, &v, 4); });
    } else {
      // Two full-scale 32-bit samples already overflow an int, hence the 64-bit sum.
      MixInto<LONGLONG>(pIn, pChannel, nFrames, nInStride, nOutStride, f, channels,
                        [](const BYTE* p) { int v; std::memcpy(&v, p, 4); return LONGLONG(v); },
                        [](BYTE* p, LONGLONG s) {
                          const int v = static_cast<int>(std::clamp<LONGLONG>(s, INT_MIN, INT_MAX));
                          std::memcpy(p, &v, 4);
                        });
    }
  }
}

// Works in place, one channel at a time: gathered into the scratch run, resampled there, scattered
// back. nOutFrames comes in as the most frames to write and goes out as the number written. The
// caller allows only f of 1 or 2.
HRESULT CAudioSelectorFilter::Downsample(BYTE* pOut, int nFrames, int& nOutFrames, int nChannels, int f) {
  try {
    if (m_scratch.size() < static_cast<size_t>(nFrames) * f) m_scratch.resize(static_cast<size_t>(nFrames) * f);
  } catch (const std::bad_alloc&) {
    return S_OK;  // the frames stay at the input rate
  }
  const int nStride = nChannels * f;
  int nWritten = nOutFrames;
  for (int c = 0; c < nChannels; ++c) {
    if (c >= static_cast<int>(m_resamplers.size()) || !m_resamplers[c] || !m_resamplers[c]->IsUsable()) return S_FALSE;
    BYTE* pChannel = pOut + c * f;
    if (f == 2)
      GatherChannel<2>(pChannel, nFrames, nStride, m_scratch.data());
    else
      GatherChannel<1>(pChannel, nFrames, nStride, m_scratch.data());
    // The same buffer serves as input and output, which Resample permits.
    const int n = m_resamplers[c]->Resample(m_scratch.data(), nFrames, m_scratch.data(), nOutFrames);
    if (f == 2)
      ScatterChannel<2>(m_scratch.data(), n, nStride, pChannel);
    else
      ScatterChannel<1>(m_scratch.data(), n, nStride, pChannel);
    // Channels are interleaved, so only frames that every channel has filled can count.
    nWritten = std::min(nWritten, n);
  }
  nOutFrames = nWritten;
  return S_OK;
}

HRESULT CAudioSelectorFilter::TransformSample(IMediaSample* pIn, IMediaSample* pOut) {
  CSelectorInputPin* pSelected = SelectedInput();
  if (pSelected == nullptr || pIn == nullptr || pOut == nullptr) return S_FALSE;
  // Copies, so that the format pointers taken from them stay valid through the transform.
  const CMediaType mtIn(pSelected->CurrentMediaType());
  const CMediaType mtOut(Output()->CurrentMediaType());
  const WAVEFORMATEX* pwfIn = WaveFormatOf(mtIn);
  const WAVEFORMATEX* pwfOut = WaveFormatOf(mtOut);
  if (pwfIn == nullptr || pwfOut == nullptr || pwfIn->nChannels == 0 || pwfIn->nChannels > kMaxChannels ||
      pwfIn->nSamplesPerSec == 0 || pwfOut->nChannels == 0)
    return S_FALSE;
  // Held to the end, so that the matrix, speaker lists and resamplers cannot change halfway
  // through a sample.
  CAutoLock lock(&m_csSettings);
  const int f = std::max(pwfIn->wBitsPerSample / 8, 1);
  const int nInChannels = pwfIn->nChannels;
  // Whole frames only; trailing bytes are dropped. 4098 bytes of 16-bit stereo make 1024 frames.
  int n = pIn->GetActualDataLength() / (f * nInChannels);
  // Done before anything below can give up, so the running times advance even for a sample that is
  // not delivered.
  StampTimes(pIn, pOut, n, static_cast<int>(pwfIn->nSamplesPerSec));

  const bool bFloat = IsFloat(mtIn);
  if (!IsIntegerPcm(mtIn) && !bFloat) return CSelectorFilter::TransformSample(pIn, pOut);
  BYTE* pSource = nullptr;
  BYTE* pTarget = nullptr;
  HRESULT hr = pIn->GetPointer(&pSource);
  if (SUCCEEDED(hr)) hr = pOut->GetPointer(&pTarget);
  if (FAILED(hr)) return hr;
  if (pSource == nullptr || pTarget == nullptr) return S_FALSE;
  const int nOutChannels = pwfOut->nChannels;
  // Nothing is written past the output buffer, however the channels were spread.
  n = std::min<long>(n, pOut->GetSize() / (nOutChannels * f));
  // Frames after the rate change, in 64 bits since the product can pass 31: 480 frames from 48000
  // to 44100 become 441. At equal rates m is n.
  int m = static_cast<int>(static_cast<LONGLONG>(n) * pwfOut->nSamplesPerSec / pwfIn->nSamplesPerSec);
  if (n < 1 || m < 1) return S_FALSE;
  // With the matrix on and an empty speaker list nothing else writes to the buffer, and old
  // contents would be played.
  std::memset(pTarget, 0, pOut->GetSize());

  if (m_bMatrixOn) {
    if (!m_speakerLists[nInChannels - 1].empty()) {
      // MixChannels takes its output stride from the list, while the buffer was measured by the
      // connected type. If the two disagree, it would write outside its frames.
      if (static_cast<int>(m_speakerLists[nInChannels - 1].size()) != nOutChannels) return S_FALSE;
      MixChannels(pSource, pTarget, n, *pwfIn, bFloat);
    }
  } else {
    if (nOutChannels != nInChannels) return S_FALSE;
    std::memcpy(pTarget, pSource, static_cast<size_t>(n) * nInChannels * f);
  }
  // The output type must already carry the lower rate; the setting alone is not enough, since the
  // renderer plays at the agreed rate.
  if (m_bDownsampling && pwfIn->nSamplesPerSec > kDownsampledRate && pwfOut->nSamplesPerSec == kDownsampledRate &&
      pwfIn->wBitsPerSample <= 16 && IsIntegerPcm(mtIn)) {
    hr = Downsample(pTarget, n, m, nOutChannels, f);
    if (hr != S_OK) return hr;
  }
  pOut->SetActualDataLength(nOutChannels * m * f);
  return S_OK;
}

// Plain formats carry no mask and answer 0 with S_OK, so 0 means "not stated" rather than failure.
STDMETHODIMP CAudioSelectorFilter::GetInputChannelMask(DWORD* pMask) {
  if (pMask == nullptr) return E_POINTER;
  *pMask = 0;
  CSelectorInputPin* pSelected = SelectedInput();
  if (pSelected == nullptr || !pSelected->IsConnected()) return E_UNEXPECTED;
  const WAVEFORMATEXTENSIBLE* pwfx = ExtensibleOf(pSelected->CurrentMediaType());
  if (pwfx != nullptr) *pMask = pwfx->dwChannelMask;
  return S_OK;
}

STDMETHODIMP CAudioSelectorFilter::GetSpeakerMatrix(bool* pOn, DWORD matrix[kSpeakerMatrixSize][kSpeakerMatrixSize]) {
  // Either pointer may be null. One lock covers both, so the switch and the matrix belong
  // together.
  CAutoLock lock(&m_csSettings);
  if (pOn != nullptr) *pOn = m_bMatrixOn;
  if (matrix != nullptr) std::memcpy(matrix, m_matrix, sizeof(m_matrix));
  return S_OK;
}

STDMETHODIMP CAudioSelectorFilter::SetSpeakerMatrix(bool bOn,
                                                    const DWORD matrix[kSpeakerMatrixSize][kSpeakerMatrixSize]) {
  if (matrix == nullptr) return E_POINTER;
  {
    CAutoLock lock(&m_csSettings);
    // While the graph runs, an unchanged matrix returns here and spares an interruption of
    // playback. When stopped, it is applied again regardless.
    if (!IsStopped() && bOn == m_bMatrixOn && std::memcmp(matrix, m_matrix, sizeof(m_matrix)) == 0) return S_OK;
  }
  const GraphPause pause = PauseGraph();
  CSelectorInputPin* pSelected = SelectedInput();
  // The matrix changes while no input is selected, and the former one is selected again
  // afterwards.
  SelectInput(nullptr);
  {
    // The lock covers only the copy. Holding it while the graph pauses could leave the streaming
    // thread stuck waiting for it in TransformSample.
    CAutoLock lock(&m_csSettings);
    m_bMatrixOn = bOn;
    std::memcpy(m_matrix, matrix, sizeof(m_matrix));
  }
  SelectInput(pSelected);
  ResumeGraph(pause);
  return S_OK;
}

STDMETHODIMP_(int) CAudioSelectorFilter::GetInputChannelCount() {
  CSelectorInputPin* pSelected = SelectedInput();
  const WAVEFORMATEX* pwfe = pSelected != nullptr ? WaveFormatOf(pSelected->CurrentMediaType()) : nullptr;
  return pwfe != nullptr ? pwfe->nChannels : 0;
}

STDMETHODIMP_(bool) CAudioSelectorFilter::GetDownsampling() {
  CAutoLock lock(&m_csSettings);
  return m_bDownsampling;
}

STDMETHODIMP CAudioSelectorFilter::SetDownsampling(bool bOn) {
  {
    CAutoLock lock(&m_csSettings);
    if (bOn == m_bDownsampling) return S_OK;
  }
  const GraphPause pause = PauseGraph();
  {
    CAutoLock lock(&m_csSettings);
    m_bDownsampling = bOn;
  }
  ResumeGraph(pause);
  return S_OK;
}

STDMETHODIMP_(REFERENCE_TIME) CAudioSelectorFilter::GetTimeShift() {
  CAutoLock lock(&m_csSettings);
  return m_rtTimeShift;
}

STDMETHODIMP CAudioSelectorFilter::SetTimeShift(REFERENCE_TIME rtShift) {
  // Needs no pause, as no format depends on it. It applies from the next sample that has times;
  // samples without them continue from times already shifted by the old value.
  CAutoLock lock(&m_csSettings);
  m_rtTimeShift = rtShift;
  return S_OK;
}
