#include "playback/filters/audioswitcher/channelresampler.h"

#include <algorithm>
#include <cmath>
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

template <int (*Load)(const BYTE*, int), void (*Store)(BYTE*, int, int)>
void Point(const BYTE* pHistory, int nIndex, BYTE* pOut, int nOut) {
  Store(pOut, nOut, Load(pHistory, nIndex));
}

template <int (*Load)(const BYTE*, int), void (*Store)(BYTE*, int, int), int (*Saturate)(LONGLONG)>
void Filter(const BYTE* pHistory, int nIndex, const int* pPhase, int nTaps, BYTE* pOut, int nOut) {
  LONGLONG sum = 0;
  for (int tap = 0; tap < nTaps; ++tap) sum += static_cast<LONGLONG>(Load(pHistory, nIndex + tap)) * pPhase[tap];
  Store(pOut, nOut, Saturate(sum));
}

}  // namespace

CChannelResampler::CChannelResampler(int nOutputRate, int nInputRate, int nBytesPerSample, bool bFiltered) {
  if (nOutputRate <= 0 || nInputRate <= 0) return;
  const ULONGLONG step = (static_cast<ULONGLONG>(nInputRate) * kOne + nOutputRate / 2) / nOutputRate;
  if (step == 0 || step > kMaxStep) return;
  m_step = static_cast<DWORD>(step);
  m_nBytesPerSample = nBytesPerSample;
  if (nBytesPerSample == 1) {
    m_pPoint = &Point<Load8, Store8>;
    m_pFilter = &Filter<Load8, Store8, Saturate8>;
  } else if (nBytesPerSample == 2) {
    m_pPoint = &Point<Load16, Store16>;
    m_pFilter = &Filter<Load16, Store16, Saturate16>;
  } else {
    return;
  }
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
    m_pPoint = nullptr;
    m_pFilter = nullptr;
    return;
  }
  if (!m_coefficients.empty()) {
    BuildCoefficients();
    if (m_nBytesPerSample == 1) std::memset(m_history.data(), 0x80, m_nTaps);
    m_nHeld = m_nTaps / 2;
  }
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
    for (int j = 0; j < outputs; ++j, m_position += m_step) {
      const int index = static_cast<int>(m_position >> 19);
      if (m_coefficients.empty())
        m_pPoint(m_history.data(), index, pOut, nWritten + j);
      else
        m_pFilter(m_history.data(), index, &m_coefficients[((m_position >> 11) % kPhases) * m_nTaps], m_nTaps, pOut,
                  nWritten + j);
    }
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
