// The entry points of an installed RealAudio codec library, found by name in one place; nothing
// else calls the library.
#pragma once

#include <windows.h>

#include "classlib/loadedlibrary.h"

// What the decoder tells the codec when it starts it; the fields follow one another without gaps.
#pragma pack(push, 1)
struct RaInitParams {
  ULONG samplesPerSec;
  WORD bitsPerSample;
  WORD channels;
  WORD quality;  // always 100
  ULONG subPacketSize;
  ULONG codedFrameSize;
  ULONG extraDataLength;
  const BYTE* pExtraData;
};
#pragma pack(pop)

typedef HRESULT(WINAPI* FPRACLOSECODEC)(void* pInstance);
typedef HRESULT(WINAPI* FPRADECODE)(void* pInstance, BYTE* pIn, ULONG cbIn, BYTE* pOut, ULONG* pcbOut, ULONG user);
typedef HRESULT(WINAPI* FPRAFLUSH)(void* pInstance, BYTE* pOut, ULONG* pcbOut);
typedef HRESULT(WINAPI* FPRAFREEDECODER)(void* pInstance);
typedef void*(WINAPI* FPRAGETFLAVORPROPERTY)(void* pInstance, WORD flavour, WORD property, WORD* pcb);
typedef HRESULT(WINAPI* FPRAINITDECODER)(void* pInstance, RaInitParams* pParams);
typedef HRESULT(WINAPI* FPRAOPENCODEC)(void** ppInstance);
typedef HRESULT(WINAPI* FPRAOPENCODEC2)(void** ppInstance, const char* pszCodecFolder);
typedef HRESULT(WINAPI* FPRASETFLAVOR)(void* pInstance, WORD flavour);
typedef void(WINAPI* FPRASETDLLACCESSPATH)(const char* pszPaths);

struct RaCodecEntryPoints {
  FPRACLOSECODEC pfnCloseCodec = nullptr;
  FPRADECODE pfnDecode = nullptr;
  FPRAFLUSH pfnFlush = nullptr;
  FPRAFREEDECODER pfnFreeDecoder = nullptr;
  FPRAGETFLAVORPROPERTY pfnGetFlavorProperty = nullptr;
  FPRAINITDECODER pfnInitDecoder = nullptr;
  FPRAOPENCODEC pfnOpenCodec = nullptr;
  FPRAOPENCODEC2 pfnOpenCodec2 = nullptr;
  FPRASETFLAVOR pfnSetFlavor = nullptr;
  FPRASETDLLACCESSPATH pfnSetDllAccessPath = nullptr;
};

// Fills the table from the library; false (the table cleared) when a required entry point is
// missing: all but flush and the access path, and one of the two opens.
bool LoadRaCodecEntryPoints(const CLoadedLibrary& library, RaCodecEntryPoints& entries);
