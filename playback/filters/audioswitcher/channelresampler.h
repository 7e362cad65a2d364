// CChannelResampler: one mono channel of 8-bit unsigned or 16-bit signed samples taken from one
// rate to another, in fixed point (13.19 positions, 2.14 coefficients). Going down it filters with
// a triangle as wide as the step, so that what lies above the new rate is damped.
#pragma once

#include <windows.h>

#include <vector>

class CChannelResampler {
public:
  static const int kHistorySamples = 512;
  static const DWORD kOne = 0x80000;  // 1.0 in 13.19
  // Steps beyond this (a rate cut more than 64 times) are refused: their filter would not fit the
  // history.
  static const DWORD kMaxStep = 64 * kOne;

  CChannelResampler(int nOutputRate, int nInputRate, int nBytesPerSample, bool bFiltered);
  CChannelResampler(const CChannelResampler&) = delete;
  CChannelResampler& operator=(const CChannelResampler&) = delete;

  // False for a sample size other than 1 or 2 bytes and for rates it cannot take; such a
  // resampler writes nothing.
  bool IsUsable() const { return m_pRun != nullptr; }
  DWORD Step() const { return m_step; }
  int Taps() const { return m_nTaps; }
  const std::vector<int>& Coefficients() const { return m_coefficients; }

  // Reads up to nIn samples, writes at most nOut; answers how many were written. pIn and pOut may
  // be the same buffer.
  int Resample(const BYTE* pIn, int nIn, BYTE* pOut, int nOut);

private:
  // Writes count outputs from nOut on, the first at position in the history, each step further.
  typedef void (*RunRoutine)(const BYTE* pHistory, LONGLONG position, DWORD step, const int* pCoefficients, int nTaps,
                             BYTE* pOut, int nOut, int count);

  void BuildCoefficients();
  RunRoutine ChooseRun() const;

  RunRoutine m_pRun = nullptr;
  DWORD m_step = 0;
  LONGLONG m_position = 0;  // 13.19; signed while a block is being taken off
  int m_nHeld = 0;
  std::vector<int> m_coefficients;  // 256 phases x taps, empty without a filter
  int m_nTaps = 1;
  std::vector<BYTE> m_history;
  int m_nBytesPerSample = 0;
};
