// The program's own interfaces of its splitters: key-frame times for the media pane, and a
// chapter interface whose answers report no chapters.
#pragma once

#include <windows.h>
#include <strmif.h>

#include "playback/filters/support/filterguids.h"

MIDL_INTERFACE("01A5BBD3-FE71-487C-A2EC-F585918A8724")
IKeyFrameInfo : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE CountKeyFrames(UINT* pnKFs) = 0;
  // Fills up to *pnKFs times in the given format (media time or frames); *pnKFs becomes the number filled.
  virtual HRESULT STDMETHODCALLTYPE FillKeyFrameTimes(const GUID* pFormat, REFERENCE_TIME* pKFs, UINT* pnKFs) = 0;
};
__CRT_UUID_DECL(IKeyFrameInfo, 0x01a5bbd3, 0xfe71, 0x487c, 0xa2, 0xec, 0xf5, 0x85, 0x91, 0x8a, 0x87, 0x24)

MIDL_INTERFACE("8E128709-3DC8-4E49-B632-380FCF496B6D")
IChapterInfo : public IUnknown {
  virtual UINT STDMETHODCALLTYPE GetChapterCount(UINT chapterId) = 0;
  virtual UINT STDMETHODCALLTYPE GetChapterId(UINT parentChapterId, UINT index) = 0;
  virtual UINT STDMETHODCALLTYPE GetChapterCurrentId() = 0;
  virtual HRESULT STDMETHODCALLTYPE GetChapterInfo(UINT chapterId, void* pElement) = 0;
  virtual BSTR STDMETHODCALLTYPE GetChapterStringInfo(UINT chapterId, const char* language, const char* country) = 0;
};
__CRT_UUID_DECL(IChapterInfo, 0x8e128709, 0x3dc8, 0x4e49, 0xb6, 0x32, 0x38, 0x0f, 0xcf, 0x49, 0x6b, 0x6d)
