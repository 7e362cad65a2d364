// The RealVideo codec library's stand-in (see rvcodecstandin.h). Never installed: the tests copy
// it under a codec's file name into folders that they name in their own registry view.
#include "standins/rvcodecstandin.h"

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// One taught reply: g_answers keys it by the exact bytes of a coded frame, and Transform copies it
// out.
struct Answer {
  std::string picture;  // exactly one I420 picture of the size below
  ULONG width, height;
};

RVStandInRecord g_record;
std::map<std::string, Answer> g_answers;
// Transform's frames joined end to end without separators; g_frameLengths holds the lengths needed
// to split them again.
std::string g_input;
std::vector<ULONG> g_frameLengths;
ULONG g_unknownFlags = 0, g_unknownWidth = 0, g_unknownHeight = 0;
HRESULT g_initResult = S_OK, g_customMessageResult = S_OK;
HMODULE g_hModule = NULL;
int g_instance;  // what the codec's instance points at

// Writes the path this library was loaded from into the record, so that a caller can tell which
// copy of it is in use.
void NoteModule() { ::GetModuleFileNameA(g_hModule, g_record.modulePath, MAX_PATH); }

// Counts a wrong instance rather than failing the call, so the mistake shows in the record while
// the caller carries on.
void NoteInstance(void* pInstance) {
  if (pInstance != &g_instance) ++g_record.wrongInstances;
}

// One luma byte per pixel plus two chroma planes of half the width and height. For 64 x 48 that is
// 3072 + 2 * 32 * 24 = 4608 bytes. Odd sizes round down in the chroma planes: 5 x 3 gives 15 + 2 *
// 2 * 1 = 19.
size_t I420Size(ULONG width, ULONG height) {
  return size_t(width) * height + 2 * size_t(width / 2) * (height / 2);
}

}  // namespace

extern "C" {

BOOL WINAPI DllMain(HINSTANCE hInstance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    g_hModule = hInstance;
    NoteModule();
  }
  return TRUE;
}

__declspec(dllexport) HRESULT WINAPI RV20toYUV420Init(RvInitParams* pParams, void** ppInstance) {
  ++g_record.inits;
  // Copied before the result is decided, so a refused Init leaves its parameters in the record
  // too.
  g_record.init = *pParams;
  *ppInstance = SUCCEEDED(g_initResult) ? &g_instance : nullptr;
  return g_initResult;
}

// The instance is a static variable, so there is nothing to release and the call is only counted.
__declspec(dllexport) HRESULT WINAPI RV20toYUV420Free(void* pInstance) {
  ++g_record.frees;
  NoteInstance(pInstance);
  return S_OK;
}

__declspec(dllexport) HRESULT WINAPI RV20toYUV420HiveMessage(ULONG* pMessage, void* pInstance) {
  ++g_record.hiveMessages;
  NoteInstance(pInstance);
  g_record.hive[0] = pMessage[0];
  g_record.hive[1] = pMessage[1];
  return S_OK;
}

__declspec(dllexport) HRESULT WINAPI RV40toYUV420CustomMessage(RvCustomMessage* pMessage, void* pInstance) {
  ++g_record.customMessages;
  NoteInstance(pInstance);
  g_record.messageId = pMessage->id;
  g_record.messageCount = pMessage->count;
  // Cleared first, so a shorter message or one without a table leaves none of the previous
  // message's values behind.
  memset(g_record.messageSizes, 0, sizeof(g_record.messageSizes));
  // Compared before doubling, so that a hostile count cannot wrap.
  const ULONG values = pMessage->count < kRvStandInMaxSizeValues / 2 ? pMessage->count * 2 : kRvStandInMaxSizeValues;
  // A count of 3 copies 6 values; from 4 upwards the copy stops at 8, while messageCount keeps the
  // count as given.
  if (pMessage->pSizes) memcpy(g_record.messageSizes, pMessage->pSizes, values * sizeof(ULONG));
  return g_customMessageResult;
}

#ifndef RVCODEC_STANDIN_WITHOUT_TRANSFORM
__declspec(dllexport) HRESULT WINAPI RV40toYUV420Transform(const BYTE* pIn, BYTE* pOut, RvTransformIn* pInParams,
                                                           RvTransformOut* pOutParams, void* pInstance) {
  ++g_record.transforms;
  NoteInstance(pInstance);
  g_record.dataLength = pInParams->dataLength;
  g_record.sliceCountMinusOne = pInParams->sliceCountMinusOne;
  g_record.timeMs = pInParams->timeMs;
  memset(g_record.slices, 0, sizeof(g_record.slices));
  // The field is one less than the number of slices: 0 means one entry and 63 means 64. The
  // comparison comes before the addition because 0xFFFFFFFF + 1 would wrap to 0.
  const ULONG slices = pInParams->sliceCountMinusOne < kRvStandInMaxSlices ? pInParams->sliceCountMinusOne + 1
                                                                           : kRvStandInMaxSlices;
  if (pInParams->pSlices) memcpy(g_record.slices, pInParams->pSlices, slices * sizeof(RvSlice));
  // Built with an explicit length, so zero bytes inside the frame count in the lookup.
  const std::string frame(reinterpret_cast<const char*>(pIn), pInParams->dataLength);
  g_input += frame;
  g_frameLengths.push_back(pInParams->dataLength);
  pOutParams->timeMs = pInParams->timeMs;
  const auto found = g_answers.find(frame);
  // An unknown frame still returns S_OK and leaves pOut untouched; unknownFrames is what gives it
  // away.
  if (found == g_answers.end()) {
    ++g_record.unknownFrames;
    pOutParams->flags = g_unknownFlags;
    pOutParams->width = g_unknownWidth;
    pOutParams->height = g_unknownHeight;
    return S_OK;
  }
  // Nothing here tells how large pOut is: the caller must provide room for the whole picture at
  // the answer's size.
  memcpy(pOut, found->second.picture.data(), found->second.picture.size());
  pOutParams->flags = kRvFrameReady;
  pOutParams->width = found->second.width;
  pOutParams->height = found->second.height;
  return S_OK;
}
#endif

// Points at the live record, not a snapshot: later calls change it and StandInRvClear resets it in
// place.
__declspec(dllexport) RVStandInRecord* __cdecl StandInRvRecord() { return &g_record; }

__declspec(dllexport) void __cdecl StandInRvClear() {
  g_record = RVStandInRecord();
  // The reset above also wiped the module path, which is otherwise noted only when the library
  // loads.
  NoteModule();
  g_answers.clear();
  g_input.clear();
  g_frameLengths.clear();
  g_unknownFlags = g_unknownWidth = g_unknownHeight = 0;
  g_initResult = g_customMessageResult = S_OK;
}

__declspec(dllexport) void __cdecl StandInRvAddAnswer(const BYTE* pFrame, ULONG cbFrame, const BYTE* pPicture,
                                                      ULONG cbPicture, ULONG width, ULONG height) {
  Answer answer = {std::string(reinterpret_cast<const char*>(pPicture), cbPicture), width, height};
  // A short picture is padded with zero bytes and a long one cut, so that Transform's copy always
  // matches the stated size.
  answer.picture.resize(I420Size(width, height));
  // Teaching the same frame bytes again replaces the earlier answer.
  g_answers[std::string(reinterpret_cast<const char*>(pFrame), cbFrame)] = answer;
}

__declspec(dllexport) void __cdecl StandInRvSetUnknown(ULONG flags, ULONG width, ULONG height) {
  g_unknownFlags = flags;
  g_unknownWidth = width;
  g_unknownHeight = height;
}

__declspec(dllexport) void __cdecl StandInRvSetInitResult(HRESULT hr) { g_initResult = hr; }

__declspec(dllexport) void __cdecl StandInRvSetCustomMessageResult(HRESULT hr) { g_customMessageResult = hr; }

// The pointer holds only until the next Transform or StandInRvClear, either of which may move or
// empty the buffer.
__declspec(dllexport) const BYTE* __cdecl StandInRvInput(ULONG* pcb) {
  *pcb = static_cast<ULONG>(g_input.size());
  return reinterpret_cast<const BYTE*>(g_input.data());
}

__declspec(dllexport) const ULONG* __cdecl StandInRvFrameLengths(ULONG* pCount) {
  *pCount = static_cast<ULONG>(g_frameLengths.size());
  return g_frameLengths.data();
}

}  // extern "C"
