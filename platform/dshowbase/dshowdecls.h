// The DirectShow headers of the layer in one place, with the declarations mingw-w64's headers
// lack (its import libraries hold some of the GUIDs; the rest are defined in dshowdecls.cpp).
#pragma once

#include <windows.h>
#include <objbase.h>
#include <ddraw.h>  // before ksmedia.h, which otherwise redefines DDPIXELFORMAT
#include <mmreg.h>
#include <strmif.h>
#include <control.h>
#include <uuids.h>
#include <amvideo.h>
#include <dvdmedia.h>
#include <evcode.h>
#include <vfwmsgs.h>
#include <qnetwork.h>  // IAMMediaContent; its IID is in no library

// --- Interfaces ---

DEFINE_GUID(IID_IAMFilterData, 0x97f7c4d4, 0x547b, 0x4a5f, 0x83, 0x32, 0x53, 0x64, 0x30, 0xad, 0x2e, 0x4d);
MIDL_INTERFACE("97F7C4D4-547B-4A5F-8332-536430AD2E4D")
IAMFilterData : public IUnknown {
  // Both answer memory from CoTaskMemAlloc that the caller frees.
  virtual HRESULT STDMETHODCALLTYPE ParseFilterData(BYTE* rgbFilterData, ULONG cb, BYTE** prgbRegFilter2) = 0;
  virtual HRESULT STDMETHODCALLTYPE CreateFilterData(REGFILTER2* prf2, BYTE** prgbFilterData, ULONG* pcb) = 0;
};
__CRT_UUID_DECL(IAMFilterData, 0x97f7c4d4, 0x547b, 0x4a5f, 0x83, 0x32, 0x53, 0x64, 0x30, 0xad, 0x2e, 0x4d)

// The headers name these interfaces without a uuid, which CComQIPtr needs.
__CRT_UUID_DECL(IAMStreamSelect, 0xc1960960, 0x17f5, 0x11d1, 0xab, 0xe1, 0x00, 0xa0, 0xc9, 0x05, 0xf3, 0x75)
__CRT_UUID_DECL(IMediaPosition, 0x56a868b2, 0x0ad4, 0x11ce, 0xb0, 0x3a, 0x00, 0x20, 0xaf, 0x0b, 0xa7, 0x70)

typedef enum _AM_ASPECT_RATIO_MODE {
  AM_ARMODE_STRETCHED,
  AM_ARMODE_LETTER_BOX,
  AM_ARMODE_CROP,
  AM_ARMODE_STRETCHED_AS_PRIMARY
} AM_ASPECT_RATIO_MODE;

// IID_IMixerPinConfig itself is in libstrmiids.
MIDL_INTERFACE("593CDDE1-0759-11D1-9E69-00C04FD7C15B")
IMixerPinConfig : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE SetRelativePosition(DWORD left, DWORD top, DWORD right, DWORD bottom) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetRelativePosition(DWORD* left, DWORD* top, DWORD* right, DWORD* bottom) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetZOrder(DWORD zOrder) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetZOrder(DWORD* zOrder) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetColorKey(COLORKEY* colorKey) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetColorKey(COLORKEY* colorKey, DWORD* color) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetBlendingParameter(DWORD blendingParameter) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetBlendingParameter(DWORD* blendingParameter) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetAspectRatioMode(AM_ASPECT_RATIO_MODE mode) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetAspectRatioMode(AM_ASPECT_RATIO_MODE* mode) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetStreamTransparent(BOOL streamTransparent) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetStreamTransparent(BOOL* streamTransparent) = 0;
};
__CRT_UUID_DECL(IMixerPinConfig, 0x593cdde1, 0x0759, 0x11d1, 0x9e, 0x69, 0x00, 0xc0, 0x4f, 0xd7, 0xc1, 0x5b)

// --- GUIDs that libstrmiids holds but no header declares ---

EXTERN_C const GUID MEDIASUBTYPE_I420;
EXTERN_C const CLSID CLSID_NullRenderer;

// --- DVD sub-picture, AC-3 and rate-change property sets (AM_KSPROPSETID_* are in uuids.h) ---

typedef enum {
  AM_PROPERTY_DVDSUBPIC_PALETTE = 0,
  AM_PROPERTY_DVDSUBPIC_HLI = 1,
  AM_PROPERTY_DVDSUBPIC_COMPOSIT_ON = 2
} AM_PROPERTY_DVDSUBPIC;

typedef struct _AM_DVD_YUV {
  UCHAR Reserved;
  UCHAR Y;
  UCHAR U;
  UCHAR V;
} AM_DVD_YUV, *PAM_DVD_YUV;

typedef struct _AM_PROPERTY_SPPAL {
  AM_DVD_YUV sppal[16];
} AM_PROPERTY_SPPAL, *PAM_PROPERTY_SPPAL;

typedef struct _AM_COLCON {
  UCHAR emph1col : 4;
  UCHAR emph2col : 4;
  UCHAR backcol : 4;
  UCHAR patcol : 4;
  UCHAR emph1con : 4;
  UCHAR emph2con : 4;
  UCHAR backcon : 4;
  UCHAR patcon : 4;
} AM_COLCON, *PAM_COLCON;

typedef struct _AM_PROPERTY_SPHLI {
  USHORT HLISS;
  USHORT Reserved;
  ULONG StartPTM;
  ULONG EndPTM;
  USHORT StartX;
  USHORT StartY;
  USHORT StopX;
  USHORT StopY;
  AM_COLCON ColCon;
} AM_PROPERTY_SPHLI, *PAM_PROPERTY_SPHLI;

typedef ULONG AM_PROPERTY_COMPOSIT_ON, *PAM_PROPERTY_COMPOSIT_ON;

typedef enum {
  AM_PROPERTY_AC3_ERROR_CONCEALMENT = 1,
  AM_PROPERTY_AC3_ALTERNATE_AUDIO = 2,
  AM_PROPERTY_AC3_DOWNMIX = 3,
  AM_PROPERTY_AC3_BIT_STREAM_MODE = 4,
  AM_PROPERTY_AC3_DIALOGUE_LEVEL = 5,
  AM_PROPERTY_AC3_LANGUAGE_CODE = 6,
  AM_PROPERTY_AC3_ROOM_TYPE = 7
} AM_PROPERTY_AC3;

typedef enum {
  AM_RATE_SimpleRateChange = 1,
  AM_RATE_ExactRateChange = 2,
  AM_RATE_MaxFullDataRate = 3,
  AM_RATE_Step = 4
} AM_PROPERTY_TS_RATE_CHANGE;

typedef struct {
  REFERENCE_TIME StartTime;  // stream time at which the rate applies
  LONG Rate;                 // 10000 is normal speed
} AM_SimpleRateChange;

// --- Wave formats ---

#pragma pack(push, 1)
typedef struct tagDOLBYAC3WAVEFORMAT {
  WAVEFORMATEX wfx;
  BYTE bBigEndian;
  BYTE bsid;
  BYTE lfeon;
  BYTE copyrightb;
  BYTE nAuxBitsCode;
} DOLBYAC3WAVEFORMAT;
#pragma pack(pop)
