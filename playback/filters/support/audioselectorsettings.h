// IAudioSelectorSettings: the audio switcher's speaker matrix, down-sampling switch and time
// shift. Row n - 1 of the matrix serves an input of n channels; column s is the speaker of bit
// 1 << s of the channel mask; an entry is the mask of the input channels mixed into that speaker.
#pragma once

#include <windows.h>
#include <strmif.h>

const int kSpeakerMatrixSize = 18;
typedef DWORD SpeakerMatrix[kSpeakerMatrixSize][kSpeakerMatrixSize];

#include "playback/filters/support/filterguids.h"

struct IAudioSelectorSettings : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetInputChannelMask(DWORD* pMask) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetSpeakerMatrix(bool* pOn, DWORD matrix[kSpeakerMatrixSize][kSpeakerMatrixSize]) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetSpeakerMatrix(bool bOn,
                                                     const DWORD matrix[kSpeakerMatrixSize][kSpeakerMatrixSize]) = 0;
  virtual int STDMETHODCALLTYPE GetInputChannelCount() = 0;
  virtual bool STDMETHODCALLTYPE GetDownsampling() = 0;
  virtual HRESULT STDMETHODCALLTYPE SetDownsampling(bool bOn) = 0;
  virtual REFERENCE_TIME STDMETHODCALLTYPE GetTimeShift() = 0;
  virtual HRESULT STDMETHODCALLTYPE SetTimeShift(REFERENCE_TIME rtShift) = 0;
};
__CRT_UUID_DECL(IAudioSelectorSettings, 0xcedb2890, 0x53ae, 0x4231, 0x91, 0xa3, 0xb0, 0xaa, 0xfc, 0xd1, 0xdb, 0xde)
