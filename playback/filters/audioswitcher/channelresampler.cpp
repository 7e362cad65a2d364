#include "playback/filters/audioswitcher/channelresampler.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

const int kPhases = 256;

int Load8(const BYTE* p, int i) { return p[i]; }
int Load16(const BYTE* p, int i) { return reinterpret_cast<const short*>(p)[i]; }
void Store8(BYTE* p, int i, int v) { p[i] = static_cast<BYTE>(v); }
void Store16(BYTE* p, int i, int v) { reinterpret_cast<short*>(p)[i] = static_cast<short>(v); }

// A filtered sum in 2.14 back to a sample. The thresholds cut the sum before rounding; the
// rounding itself can still reach one past the top, which is held at the top too.
int Saturate8(LONGLONG sum) {
  if (sum < 0) return 0;
  if (sum >= 0x400000) return 255;
  return std::min(255, static_cast<int>((sum + 8192) >> 14));
}
int Saturate16(LONGLONG sum) {
  if (sum < -0x20000000LL) return -32768;
  if (sum >= 0x20000000LL) return 32767;
  return std::min(32767, static_cast<int>((sum + 8192) >> 14));
}

// A run of outputs, the first at `position` (13.19, never negative) in the history and each `step`
// after it; the routine is chosen per run, so that the loop over its outputs is the format's own.
template <int (*Load)(const BYTE*, int), void (*Store)(BYTE*, int, int)>
void PointRun(const BYTE* pHistory, LONGLONG position, DWORD step, const int*, int, BYTE* pOut, int nOut, int count) {
  for (int j = 0; j < count; ++j, position += step) Store(pOut, nOut + j, Load(pHistory, static_cast<int>(position >> 19)));
}

// Sum is int where no phase's sum of magnitudes times the largest sample can pass 31 bits, which
// the exact 64-bit sum would have given the same.
template <int (*Load)(const BYTE*, int), void (*Store)(BYTE*, int, int), int (*Saturate)(LONGLONG), class Sum>
void FilterRun(const BYTE* pHistory, LONGLONG position, DWORD step, const int* pCoefficients, int nTaps, BYTE* pOut,
               int nOut, int count) {
  for (int j = 0; j < count; ++j, position += step) {
    const int index = static_cast<int>(position >> 19);
    const int* pPhase = pCoefficients + (static_cast<int>(position >> 11) & (kPhases - 1)) * nTaps;
    Sum sum = 0;
    for (int tap = 0; tap < nTaps; ++tap) sum += static_cast<Sum>(Load(pHistory, index + tap)) * pPhase[tap];
    Store(pOut, nOut + j, Saturate(sum));
  }
}

}  // namespace

CChannelResampler::CChannelResampler(int nOutputRate, int nInputRate, int nBytesPerSample, bool bFiltered) {
  if (nOutputRate <= 0 || nInputRate <= 0) return;
  const ULONGLONG step = (static_cast<ULONGLONG>(nInputRate) * kOne + nOutputRate / 2) / nOutputRate;
  if (step == 0 || step > kMaxStep) return;
  m_step = static_cast<DWORD>(step);
  m_nBytesPerSample = nBytesPerSample;
  if (nBytesPerSample != 1 && nBytesPerSample != 2) return;
  if (bFiltered && m_step > kOne) {
    const int taps = static_cast<int>((m_step + 0x7FFFF) >> 17) & ~3;
    try {
      m_coefficients.assign(static_cast<size_t>(kPhases) * taps, 0);
      m_nTaps = taps;
    } catch (const std::bad_alloc&) {
      m_coefficients.clear();
    }
  }
  try {
    m_history.assign(static_cast<size_t>(kHistorySamples + m_nTaps) * m_nBytesPerSample, 0);
  } catch (const std::bad_alloc&) {
    return;
  }
  if (!m_coefficients.empty()) {
    BuildCoefficients();
    if (m_nBytesPerSample == 1) std::memset(m_history.data(), 0x80, m_nTaps);
    m_nHeld = m_nTaps / 2;
  }
  m_pRun = ChooseRun();
}

CChannelResampler::RunRoutine CChannelResampler::ChooseRun() const {
  const bool bEight = m_nBytesPerSample == 1;
  if (m_coefficients.empty()) return bEight ? &PointRun<Load8, Store8> : &PointRun<Load16, Store16>;
  LONGLONG largestMagnitude = 0;
  for (int phase = 0; phase < kPhases; ++phase) {
    LONGLONG magnitude = 0;
    for (int tap = 0; tap < m_nTaps; ++tap) magnitude += std::abs(m_coefficients[phase * m_nTaps + tap]);
    largestMagnitude = std::max(largestMagnitude, magnitude);
  }
  const LONGLONG largestSample = bEight ? 255 : 32768;
  if (largestMagnitude * largestSample <= 0x7FFFFFFF)
    return bEight ? &FilterRun<Load8, Store8, Saturate8, int> : &FilterRun<Load16, Store16, Saturate16, int>;
  return bEight ? &FilterRun<Load8, Store8, Saturate8, LONGLONG> : &FilterRun<Load16, Store16, Saturate16, LONGLONG>;
}

// A triangle of half-width step / 1.0 input samples, sampled at 1/256-sample phases; every phase
// then sums to about 1.0 so that a steady level stays where it was.
void CChannelResampler::BuildCoefficients() {
  const int t = m_nTaps;
  const double scale = 8589934592.0 / m_step;  // 2^33 / step
  auto store = [&](int k, int c) { m_coefficients[(k % kPhases) * t + (t - 1 - k / kPhases)] = c; };
  for (int i = 0; i < t * 128; ++i) {
    const double x = static_cast<double>(i) * 2048.0 / m_step;
    const int c = x < 1.0 ? static_cast<int>(std::floor(scale * (1.0 - x) + 0.5)) : 0;
    store(t * 128 - i, c);
    store(t * 128 + i, c);
  }
  for (int phase = 0; phase < kPhases; ++phase) {
    int* pPhase = &m_coefficients[phase * t];
    int sum = 0;
    for (int tap = 0; tap < t; ++tap) sum += pPhase[tap];
    const int correction = (16384 - sum) / t;  // rounded toward zero
    for (int tap = 0; tap < t; ++tap) pPhase[tap] += correction;
  }
}

int CChannelResampler::Resample(const BYTE* pIn, int nIn, BYTE* pOut, int nOut) {
  if (!IsUsable() || pIn == nullptr || pOut == nullptr) return 0;
  const int f = m_nBytesPerSample;
  int nWritten = 0;
  int nConsumed = 0;
  while (nWritten < nOut) {
    const int nWanted = nOut - nWritten;
    const LONGLONG needed = (((nWanted - 1) * static_cast<LONGLONG>(m_step) + m_position) >> 19) + m_nTaps - m_nHeld;
    const int k = static_cast<int>(std::min<LONGLONG>({needed, kHistorySamples - m_nHeld, nIn - nConsumed}));
    if (k <= 0) break;
    std::memmove(&m_history[static_cast<size_t>(m_nHeld) * f], pIn + static_cast<size_t>(nConsumed) * f,
                 static_cast<size_t>(k) * f);
    nConsumed += k;
    // Outputs whose taps all lie in the history; none when it holds fewer than the taps.
    const LONGLONG room = static_cast<LONGLONG>(k + m_nHeld - m_nTaps) * kOne - m_position + 0x7FFFF;
    const int outputs = room < 0 ? 0 : static_cast<int>(std::min<LONGLONG>(room / m_step + 1, nWanted));
    m_pRun(m_history.data(), m_position, m_step, m_coefficients.data(), m_nTaps, pOut, nWritten, outputs);
    m_position += static_cast<LONGLONG>(outputs) * m_step;
    nWritten += outputs;
    m_position -= static_cast<LONGLONG>(k + m_nHeld) << 19;
    const int keep = static_cast<int>(-(m_position >> 19));
    if (keep > 0) {
      const int total = k + m_nHeld;
      std::memmove(m_history.data(), &m_history[static_cast<size_t>(total - keep) * f], static_cast<size_t>(keep) * f);
      m_position += static_cast<LONGLONG>(keep) << 19;
      m_nHeld = keep;
    } else {
      m_nHeld = 0;
    }
  }
  return nWritten;
}
