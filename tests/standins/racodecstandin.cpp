// The RealAudio codec library's stand-in (see racodecstandin.h). Never installed: the tests copy
// it under a codec's file name into folders that they name in their own registry view.
#include "standins/racodecstandin.h"

#include <cstring>
#include <map>
#include <string>

#include "playback/filters/realcodecs/racodec.h"

namespace {

RAStandInRecord g_record;
// Keyed by the frame's bytes. std::string serves as a byte container here, so zeros inside a frame
// count like any other byte.
std::map<std::string, std::string> g_answers;
std::string g_input;
ULONG g_cbUnknownClaimed = 0;
HMODULE g_hModule = NULL;
// Only its address matters: it gives callers an instance that is not null, and the exports below
// ignore the one they are handed.
int g_instance;  // what the codec's instance points at

// A null text is stored as an empty one, and a text that is too long is cut to cbTo - 1 characters
// plus the zero.
void CopyText(char* pTo, size_t cbTo, const char* pFrom) {
  strncpy(pTo, pFrom ? pFrom : "", cbTo - 1);
  pTo[cbTo - 1] = 0;
}

void NoteModule() { ::GetModuleFileNameA(g_hModule, g_record.modulePath, MAX_PATH); }

}  // namespace

extern "C" {

BOOL WINAPI DllMain(HINSTANCE hInstance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    g_hModule = hInstance;
    // Noted on loading, so that a test can tell which copy of the library was loaded even if no
    // codec was opened.
    NoteModule();
  }
  return TRUE;
}

__declspec(dllexport) HRESULT WINAPI RAOpenCodec(void** ppInstance) {
  ++g_record.opens;
  *ppInstance = &g_instance;
  return S_OK;
}

__declspec(dllexport) HRESULT WINAPI RAOpenCodec2(void** ppInstance, const char* pszFolder) {
  ++g_record.opens2;
  CopyText(g_record.openFolder, sizeof(g_record.openFolder), pszFolder);
  *ppInstance = &g_instance;
  return S_OK;
}

__declspec(dllexport) HRESULT WINAPI RAInitDecoder(void*, RaInitParams* p) {
  ++g_record.inits;
  g_record.samplesPerSec = p->samplesPerSec;
  g_record.bitsPerSample = p->bitsPerSample;
  g_record.channels = p->channels;
  g_record.quality = p->quality;
  g_record.subPacketSize = p->subPacketSize;
  g_record.codedFrameSize = p->codedFrameSize;
  g_record.extraDataLength = p->extraDataLength;
  // At most 64 bytes are kept, while extraDataLength above keeps the full length: 100 bytes given
  // are recorded as 100, with the first 64 stored.
  memcpy(g_record.extraData, p->pExtraData, p->extraDataLength < 64 ? p->extraDataLength : 64);
  return S_OK;
}

__declspec(dllexport) HRESULT WINAPI RASetFlavor(void*, WORD flavour) {
  ++g_record.flavours;
  g_record.flavour = flavour;
  return S_OK;
}

__declspec(dllexport) void* WINAPI RAGetFlavorProperty(void*, WORD, WORD, WORD* pcb) {
  if (pcb) *pcb = 0;
  return nullptr;
}

__declspec(dllexport) HRESULT WINAPI RADecode(void*, BYTE* pIn, ULONG cbIn, BYTE* pOut, ULONG* pcbOut, ULONG) {
  ++g_record.decodes;
  g_record.lastInputLength = cbIn;
  // *pcbOut carries the room offered on the way in and the length produced on the way out, so it
  // must be read before it is overwritten.
  g_record.lastOfferedOutput = *pcbOut;
  const std::string frame(reinterpret_cast<const char*>(pIn), cbIn);
  g_input += frame;
  const auto found = g_answers.find(frame);
  if (found == g_answers.end()) {
    ++g_record.unknownFrames;
    if (g_cbUnknownClaimed == 0) return E_FAIL;
    // Writes no more than was offered but reports the whole claim. With 100 bytes offered and 150
    // claimed, 100 zeros are written and 150 is returned.
    memset(pOut, 0, g_cbUnknownClaimed < *pcbOut ? g_cbUnknownClaimed : *pcbOut);
    *pcbOut = g_cbUnknownClaimed;
    return S_OK;
  }
  // An answer that does not fit fails with nothing written. The frame still counts as decoded and
  // known, and its bytes are in g_input.
  if (found->second.size() > *pcbOut) return E_FAIL;
  memcpy(pOut, found->second.data(), found->second.size());
  *pcbOut = static_cast<ULONG>(found->second.size());
  return S_OK;
}

// Every frame is answered at once in RADecode, so there is never anything held back to flush.
__declspec(dllexport) HRESULT WINAPI RAFlush(void*, BYTE*, ULONG* pcbOut) {
  *pcbOut = 0;
  return S_OK;
}

__declspec(dllexport) HRESULT WINAPI RAFreeDecoder(void*) {
  ++g_record.frees;
  return S_OK;
}

__declspec(dllexport) HRESULT WINAPI RACloseCodec(void*) {
  ++g_record.closes;
  return S_OK;
}

__declspec(dllexport) void WINAPI RASetDLLAccessPath(const char* pszPaths) {
  CopyText(g_record.accessPath, sizeof(g_record.accessPath), pszPaths);
}

__declspec(dllexport) RAStandInRecord* __cdecl StandInRaRecord() { return &g_record; }

__declspec(dllexport) void __cdecl StandInRaClear() {
  g_record = RAStandInRecord();
  // The reset wiped the module path too, and DllMain will not run again to note it.
  NoteModule();
  g_answers.clear();
  g_input.clear();
  g_cbUnknownClaimed = 0;
}

__declspec(dllexport) void __cdecl StandInRaAddAnswer(const BYTE* pFrame, ULONG cbFrame, const BYTE* pPcm,
                                                      ULONG cbPcm) {
  // A second answer for the same bytes replaces the first.
  g_answers[std::string(reinterpret_cast<const char*>(pFrame), cbFrame)] =
      std::string(reinterpret_cast<const char*>(pPcm), cbPcm);
}

__declspec(dllexport) void __cdecl StandInRaSetUnknown(ULONG cbClaimed) { g_cbUnknownClaimed = cbClaimed; }

// The pointer goes into g_input itself and holds only until the next decode or clear.
__declspec(dllexport) const BYTE* __cdecl StandInRaInput(ULONG* pcb) {
  *pcb = static_cast<ULONG>(g_input.size());
  return reinterpret_cast<const BYTE*>(g_input.data());
}

}  // extern "C"
