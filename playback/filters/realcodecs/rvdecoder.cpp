/*
 * Turns RealVideo samples into output frames through an external codec library, with fixed-point
 * resampling helpers for pictures coded smaller than they are shown. CheckInputType loads the
 * library for the stream's FourCC and opens a trial instance; StartStreaming opens a fresh one and
 * sizes two picture buffers. Receive then checks each sample's slice table and decodes into
 * m_frame, and DeliverPicture resizes through m_scratch and writes the negotiated format. Times go
 * to the codec as absolute milliseconds, so NewSegment must set the segment start before its
 * samples arrive. It takes the receive lock because it shares the codec instance and timing state
 * with Receive.
 */
#include "playback/filters/realcodecs/rvdecoder.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <new>
#include <string>

#include "comsupport/comptr.h"
#include "dshowbase/dshowutil.h"
#include "playback/filters/pixelconvert/pixelconvert.h"
#include "playback/filters/pixelconvert/videoframewriter.h"
#include "playback/filters/realcodecs/codecfolders.h"
#include "playback/filters/support/bytereader.h"
#include "playback/filters/support/fourcc.h"
#include "playback/filters/support/mediatypebuilders.h"

namespace {

const ULONG kHiveMessage[2] = {20, 0};
// No RealVideo stream is larger; a header that says more is not taken at its word.
const int kMaxDimension = 4096;
const LONG kLateness = 5000000;  // 0.5 s
// Reference time counts 100 ns units, so 10000 of them make the millisecond the codec works in.
const REFERENCE_TIME kUnitsPerMs = 10000;

// pCodec is written only when the subtype is accepted.
bool IsRvSubtype(const GUID& subtype, DWORD* pCodec = nullptr) {
  DWORD codec = 0;
  if (!IsFourCCGuid(subtype, &codec) || (codec != kRv20 && codec != kRv30 && codec != kRv40)) return false;
  if (pCodec) *pCodec = codec;
  return true;
}

bool IsRvInput(const CMediaType& mt, DWORD* pCodec = nullptr) {
  return mt.majortype == MEDIATYPE_Video && IsRvSubtype(mt.subtype, pCodec);
}

// The length is tested as well as the type, so DisplaySizeOf may read the whole structure once
// this has returned true.
bool IsVideoInfo2(const CMediaType& mt) {
  return mt.formattype == FORMAT_VideoInfo2 && mt.FormatLength() >= sizeof(VIDEOINFOHEADER2);
}

// The display size of a FORMAT_VideoInfo2 input: its picture aspect ratio.
void DisplaySizeOf(const CMediaType& mt, int& width, int& height) {
  const VIDEOINFOHEADER2* vih2 = reinterpret_cast<const VIDEOINFOHEADER2*>(mt.Format());
  // A DWORD above INT_MAX could turn negative in the cast. Clamped, it stays large and fails
  // CheckInputType's upper limit.
  width = static_cast<int>(std::min<DWORD>(vih2->dwPictAspectRatioX, INT_MAX));
  height = static_cast<int>(std::min<DWORD>(vih2->dwPictAspectRatioY, INT_MAX));
}

// Bytes of a picture buffer for pictures up to width x height, whatever their parity.
size_t PictureBytes(int width, int height) {
  // Chroma is rounded up here, while Yuv420Picture rounds it down, so the result covers both
  // layouts: 5 x 3 gives 15 + 2 * 3 * 2 = 27 bytes, of which the picture's planes use 19.
  return size_t(width) * height + 2 * size_t((width + 1) / 2) * ((height + 1) / 2);
}

// f runs from 0 to 0xFFFF and the weights add up to 0xFFFF, not 0x10000. The rounding term makes
// up for it: two inputs of 255 give (65535 * 255 + 32767) >> 16 = 255, and f = 0 returns left
// exactly.
BYTE Blend(BYTE left, BYTE right, uint32_t f) {
  return static_cast<BYTE>(((0xFFFF - f) * left + f * right + 0x7FFF) >> 16);
}

// Calls blend(k, i, f) for each of the first m - 1 of m outputs resampled from n inputs (left
// input i, right weight f in 16.16), then last(m - 1).
template <class Blend, class Last>
void ForEachResamplePosition(int n, int m, Blend blend, Last last) {
  if (m > 1) {
    // The product fits 32 bits while n is below 65536. For n = 2 and m = 4 the step is 32768:
    // outputs 0 to 2 fall at 0, 0.5 and 1, and last() supplies output 3. Rounding the step down
    // keeps i below n.
    const uint32_t step = uint32_t(n) * 65536u / uint32_t(m);
    uint32_t p = 0;
    for (int k = 0; k < m - 1; ++k, p += step) blend(k, int(p >> 16), p & 0xFFFF);
  }
  last(m - 1);
}

// Resamples the columns of a plane of rows bytes wide, n rows to m, a row at a time.
void ResampleRows(const BYTE* in, int n, BYTE* out, int m, int bytes) {
  if (n == m) {
    memcpy(out, in, size_t(bytes) * n);
    return;
  }
  // A whole output row shares one pair of input rows and one weight, so the inner loop walks
  // memory in order instead of column by column.
  ForEachResamplePosition(
      n, m,
      [&](int k, int i, uint32_t f) {
        const BYTE* top = in + size_t(i) * bytes;
        // Enlarging can land past the last input row: with n = 2 and m = 8, output 6 falls at 1.5,
        // and row 2 does not exist. The clamp blends row 1 with itself.
        const BYTE* bottom = in + size_t(std::min(i + 1, n - 1)) * bytes;
        BYTE* row = out + size_t(k) * bytes;
        for (int x = 0; x < bytes; ++x) row[x] = Blend(top[x], bottom[x], f);
      },
      [&](int k) { memcpy(out + size_t(k) * bytes, in + size_t(n - 1) * bytes, bytes); });
}

struct Plane {
  BYTE* data;
  int width, height;
};

// Chroma sizes round down, as in U() and V(); rounding up here would make the U plane run into V
// for odd sizes.
void PlanesOf(const Yuv420Picture& picture, Plane (&planes)[3]) {
  planes[0] = {picture.data, picture.width, picture.height};
  planes[1] = {picture.U(), picture.width / 2, picture.height / 2};
  planes[2] = {picture.V(), picture.width / 2, picture.height / 2};
}

}  // namespace

bool ReadRvStreamHeader(const CMediaType& mt, RvStreamHeader& h) {
  size_t offset = 0;
  if (mt.formattype == FORMAT_VideoInfo)
    offset = sizeof(VIDEOINFOHEADER);
  else if (mt.formattype == FORMAT_VideoInfo2)
    offset = sizeof(VIDEOINFOHEADER2);
  else
    return false;
  // The length is compared before the subtraction below, which would wrap to a huge size for a
  // short block.
  if (mt.Format() == nullptr || mt.FormatLength() < offset) return false;
  return ReadRvStreamHeader(mt.Format() + offset, mt.FormatLength() - offset, h);
}

void ResampleLine(const BYTE* in, ptrdiff_t inStep, int n, BYTE* out, ptrdiff_t outStep, int m) {
  if (n == m) {
    // Samples may lie apart, as in a column, so the copy goes by steps rather than by memcpy.
    for (int k = 0; k < m; ++k) out[k * outStep] = in[k * inStep];
    return;
  }
  ForEachResamplePosition(
      n, m,
      [&](int k, int i, uint32_t f) { out[k * outStep] = Blend(in[i * inStep], in[std::min(i + 1, n - 1) * inStep], f); },
      [&](int k) { out[k * outStep] = in[(n - 1) * inStep]; });
}

// Both pictures must have the same height: rows are counted on the source and written one for one.
void ResizeWidth(const Yuv420Picture& from, const Yuv420Picture& to) {
  Plane in[3], out[3];
  PlanesOf(from, in);
  PlanesOf(to, out);
  for (int plane = 0; plane < 3; ++plane) {
    for (int row = 0; row < in[plane].height; ++row) {
      ResampleLine(in[plane].data + size_t(row) * in[plane].width, 1, in[plane].width,
                   out[plane].data + size_t(row) * out[plane].width, 1, out[plane].width);
    }
  }
}

// Both pictures must have the same width, since the source's row length serves as the pitch of
// both.
void ResizeHeight(const Yuv420Picture& from, const Yuv420Picture& to) {
  Plane in[3], out[3];
  PlanesOf(from, in);
  PlanesOf(to, out);
  for (int plane = 0; plane < 3; ++plane)
    ResampleRows(in[plane].data, in[plane].height, out[plane].data, out[plane].height, in[plane].width);
}

CRvDecoderFilter::CRvDecoderFilter(LPUNKNOWN pUnk, HRESULT* phr)
    : CTransformFilter(TEXT("CRvDecoderFilter"), pUnk, CLSID_RealVideoDecoder) {
  if (phr) *phr = S_OK;
}

// The body runs before the members are destroyed, so the library is still loaded when the instance
// is freed through it.
CRvDecoderFilter::~CRvDecoderFilter() { CloseCodec(); }

bool CRvDecoderFilter::LoadCodecLibrary(DWORD codec) {
  // The instance goes first, because pfnFree lives in the library released below. The entry points
  // are cleared too, so none is left pointing into an unloaded module.
  CloseCodec();
  m_codec = RvCodecEntryPoints();
  m_library.Free();
  // The FourCC's bytes lie in memory in reading order, so byte 2 of RV30 is '3' and the longer
  // name becomes drv33260.dll.
  const char version = reinterpret_cast<const char*>(&codec)[2];
  const std::string shortName = codec == kRv20 ? "drv2.dll" : "drvc.dll";
  if (!LoadRealCodecLibrary({shortName, std::string("drv") + version + "3260.dll"}, m_library)) return false;
  if (LoadRvCodecEntryPoints(m_library, m_codec)) return true;
  m_library.Free();
  return false;
}

// Accepting a type also proves that a codec can be loaded and opened for it, so a missing or
// unwilling codec shows up at connection rather than at start.
HRESULT CRvDecoderFilter::CheckInputType(const CMediaType* pmtIn) {
  DWORD codec = 0;
  if (!IsRvInput(*pmtIn, &codec)) return VFW_E_TYPE_NOT_ACCEPTED;
  BITMAPINFOHEADER bih = {};
  // The height may be negative for a top-down bitmap, so its magnitude is checked; zero is refused
  // in both dimensions.
  if (!CopyVideoBitmapHeader(pmtIn, &bih) || bih.biWidth <= 0 || bih.biWidth > kMaxDimension ||
      std::abs(bih.biHeight) > kMaxDimension || bih.biHeight == 0)
    return VFW_E_TYPE_NOT_ACCEPTED;
  // The display size is never smaller than the coded one: the decoder only enlarges.
  if (pmtIn->formattype == FORMAT_VideoInfo2) {
    if (!IsVideoInfo2(*pmtIn)) return VFW_E_TYPE_NOT_ACCEPTED;
    int displayWidth = 0, displayHeight = 0;
    DisplaySizeOf(*pmtIn, displayWidth, displayHeight);
    // Coded 640 x 480 shown at 720 x 480 passes; shown at 640 x 360 it is refused.
    if (displayWidth < bih.biWidth || displayHeight < std::abs(bih.biHeight) || displayWidth > kMaxDimension ||
        displayHeight > kMaxDimension)
      return VFW_E_TYPE_NOT_ACCEPTED;
  }
  // On a connected pin only the type is checked. Loading again would close the instance that
  // Receive may be using.
  if (m_pInput->IsConnected()) return S_OK;
  if (!LoadCodecLibrary(codec)) return VFW_E_TYPE_NOT_ACCEPTED;
  return SUCCEEDED(OpenCodec(*pmtIn)) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

void CRvDecoderFilter::CloseCodec() {
  // Safe to repeat: a null instance means there is nothing to free, and Receive and NewSegment
  // read it the same way.
  if (m_pInstance == nullptr) return;
  m_codec.pfnFree(m_pInstance);
  m_pInstance = nullptr;
}

HRESULT CRvDecoderFilter::OpenCodec(const CMediaType& mtIn) {
  CloseCodec();
  RvStreamHeader header;
  if (!ReadRvStreamHeader(mtIn, header)) return VFW_E_TYPE_NOT_ACCEPTED;
  RvInitParams params = {11, header.width, header.height, 0, 0, header.firstTypeValue, 1, header.secondTypeValue};
  HRESULT hr = m_codec.pfnInit(&params, &m_pInstance);
  if (FAILED(hr)) {
    // Whatever a failed init left in the pointer must not reach pfnFree.
    m_pInstance = nullptr;
    return hr;
  }
  if (!header.bSizesMessage) return hr;
  RvCustomMessage message = {kRvSizesMessage, header.sizeCount, header.sizes};
  // If the message fails, the instance stays set; the next CloseCodec frees it.
  return m_codec.pfnCustomMessage(&message, m_pInstance);
}

HRESULT CRvDecoderFilter::CheckTransform(const CMediaType* pmtIn, const CMediaType* pmtOut) {
  // Once the output is connected, a new type may change the width or flip the sign of the height,
  // but not the number of rows: 480 to -480 passes, 480 to 576 does not.
  BITMAPINFOHEADER proposed = {}, current = {};
  if (m_pOutput->IsConnected() && CopyVideoBitmapHeader(pmtOut, &proposed) &&
      CopyVideoBitmapHeader(&m_pOutput->CurrentMediaType(), &current) &&
      std::abs(proposed.biHeight) != std::abs(current.biHeight))
    return VFW_E_TYPE_NOT_ACCEPTED;
  return IsRvInput(*pmtIn) && pmtOut->majortype == MEDIATYPE_Video && IsVideoOutputSubtype(pmtOut->subtype)
             ? S_OK
             : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CRvDecoderFilter::GetMediaType(int iPosition, CMediaType* pmt) {
  if (m_pInput == nullptr || !m_pInput->IsConnected()) return E_UNEXPECTED;
  if (iPosition < 0) return E_INVALIDARG;
  const CMediaType& mtIn = m_pInput->CurrentMediaType();
  const bool bVideoInfo2 = IsVideoInfo2(mtIn);
  const int rows = static_cast<int>(std::size(kVideoOutputTypes));
  // A FORMAT_VideoInfo2 input offers each table row twice, first as FORMAT_VideoInfo2 and then as
  // FORMAT_VideoInfo: position 5 is row 2 as FORMAT_VideoInfo.
  if (iPosition >= (bVideoInfo2 ? 2 * rows : rows)) return VFW_S_NO_MORE_ITEMS;
  BITMAPINFOHEADER inHeader = {};
  if (!CopyVideoBitmapHeader(&mtIn, &inHeader)) return E_UNEXPECTED;
  const VideoOutputType& row = kVideoOutputTypes[bVideoInfo2 ? iPosition / 2 : iPosition];
  const bool bAsVideoInfo2 = bVideoInfo2 && iPosition % 2 == 0;
  BITMAPINFOHEADER bih = {};
  bih.biSize = sizeof(BITMAPINFOHEADER);
  bih.biWidth = inHeader.biWidth;
  bih.biHeight = inHeader.biHeight;
  bih.biPlanes = row.planes;
  bih.biBitCount = row.bitCount;
  bih.biCompression = row.compression;
  int displayWidth = 0, displayHeight = 0;
  if (bVideoInfo2) DisplaySizeOf(mtIn, displayWidth, displayHeight);
  // A FORMAT_VideoInfo output has no aspect ratio of its own: it takes the display size.
  if (bVideoInfo2 && !bAsVideoInfo2) {
    bih.biWidth = displayWidth;
    bih.biHeight = displayHeight;
  }
  // Computed only now, since the size may just have been replaced by the display size.
  bih.biSizeImage = static_cast<DWORD>(OutputFrameSize(bih));
  *pmt = CMediaType();
  pmt->SetType(&MEDIATYPE_Video);
  pmt->SetSubtype(row.subtype);
  const BYTE* pBitmap = reinterpret_cast<const BYTE*>(&bih);
  if (bAsVideoInfo2) {
    VIDEOINFOHEADER2* vih2 = SetVideoInfo2Format(*pmt, pBitmap, sizeof(bih), 0);
    if (!vih2) return E_OUTOFMEMORY;
    vih2->dwPictAspectRatioX = static_cast<DWORD>(displayWidth);
    vih2->dwPictAspectRatioY = static_cast<DWORD>(displayHeight);
  } else if (!SetVideoInfoFormat(*pmt, pBitmap, sizeof(bih), 0)) {
    return E_OUTOFMEMORY;
  }
  FixUpVideoMediaType(pmt);
  return S_OK;
}

HRESULT CRvDecoderFilter::DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProperties) {
  if (m_pInput == nullptr || !m_pInput->IsConnected()) return E_UNEXPECTED;
  BITMAPINFOHEADER header = {};
  if (!CopyVideoBitmapHeader(&m_pOutput->CurrentMediaType(), &header)) return E_UNEXPECTED;
  const long size = static_cast<long>(OutputFrameSize(header));
  return size == 0 ? E_UNEXPECTED : AskForOneBuffer(pAlloc, pProperties, size);
}

// Gives the size of the picture to write, which can be smaller than the output bitmap. Input coded
// 640 x 480 with aspect 720 x 540 yields 720 x 540 for a FORMAT_VideoInfo output, even if that
// output's biWidth is larger.
bool CRvDecoderFilter::OutputSize(int& width, int& height) const {
  BITMAPINFOHEADER header = {};
  if (!CopyVideoBitmapHeader(&m_pOutput->CurrentMediaType(), &header)) return false;
  width = header.biWidth;
  height = std::abs(header.biHeight);
  const CMediaType& mtIn = m_pInput->CurrentMediaType();
  if (IsVideoInfo2(mtIn) && m_pOutput->CurrentMediaType().formattype == FORMAT_VideoInfo)
    DisplaySizeOf(mtIn, width, height);
  return width > 0 && height > 0;
}

HRESULT CRvDecoderFilter::StartStreaming() {
  if (FAILED(OpenCodec(m_pInput->CurrentMediaType()))) return E_FAIL;
  // The buffers hold the largest picture of the header, the coded size, the output and the sizes
  // the codec was told; for RealVideo 4, whose frames code their own sizes, the largest taken.
  RvStreamHeader header;
  BITMAPINFOHEADER coded = {};
  int outWidth = 0, outHeight = 0;
  if (!ReadRvStreamHeader(m_pInput->CurrentMediaType(), header) ||
      !CopyVideoBitmapHeader(&m_pInput->CurrentMediaType(), &coded) || !OutputSize(outWidth, outHeight))
    return E_FAIL;
  ULONG maxWidth = std::max<ULONG>(coded.biWidth, outWidth), maxHeight = std::max<ULONG>(std::abs(coded.biHeight), outHeight);
  // The first pair is the header's own size and sizeCount is at least 1, so the loop covers the
  // header's picture too.
  for (ULONG i = 0; i < header.sizeCount; ++i) {
    maxWidth = std::max(maxWidth, header.sizes[2 * i]);
    maxHeight = std::max(maxHeight, header.sizes[2 * i + 1]);
  }
  // Checked before the RealVideo 4 override, which would otherwise hide an oversized header.
  if (maxWidth > ULONG(kMaxDimension) || maxHeight > ULONG(kMaxDimension)) return E_FAIL;
  if (header.codec == kRv40) maxWidth = maxHeight = ULONG(kMaxDimension);
  m_maxWidth = int(maxWidth);
  m_maxHeight = int(maxHeight);
  const size_t cbLuma = size_t(m_maxWidth) * m_maxHeight, cbPicture = PictureBytes(m_maxWidth, m_maxHeight);
  try {
    // Chroma 128 is neutral; with luma set to 0 below, a picture of the maximum size starts out
    // black.
    m_frame.assign(cbPicture, 128);
    m_scratch.assign(cbPicture, 128);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  std::fill_n(m_frame.begin(), cbLuma, 0);
  std::fill_n(m_scratch.begin(), cbLuma, 0);
  return S_OK;
}

HRESULT CRvDecoderFilter::StopStreaming() {
  // Swapping with an empty vector gives the memory back, which clear() need not do. An empty
  // m_frame also makes Receive drop samples.
  std::vector<BYTE>().swap(m_frame);
  std::vector<BYTE>().swap(m_scratch);
  CloseCodec();
  return S_OK;
}

HRESULT CRvDecoderFilter::AlterQuality(Quality quality) {
  // Between the two limits the flag keeps its value: 0.6 s late sets it, 0.3 s leaves it set, and
  // 0 clears it.
  if (quality.Late <= 0)
    m_bLate = false;
  else if (quality.Late > kLateness)
    m_bLate = true;
  return E_NOTIMPL;
}

HRESULT CRvDecoderFilter::NewSegment(REFERENCE_TIME rtStart, REFERENCE_TIME rtStop, double dRate) {
  {
    // Keeps Receive out of the codec while it gets the message and the timing state changes; the
    // lock is released before the base class is called.
    CAutoLock lock(&m_csReceive);
    m_bLate = false;
    m_lastTimeMs = 0xFFFFFFFF;
    if (m_pInstance) {
      // The codec gets a copy, so nothing it writes there can alter the constant.
      ULONG message[2] = {kHiveMessage[0], kHiveMessage[1]};
      m_codec.pfnHiveMessage(message, m_pInstance);
    }
    m_rtSegmentStart = rtStart;
  }
  return CTransformFilter::NewSegment(rtStart, rtStop, dRate);
}

HRESULT CRvDecoderFilter::Receive(IMediaSample* pSample) {
  if (m_pInput->SampleProps()->dwStreamId != AM_STREAM_MEDIA) return m_pOutput->Deliver(pSample);
  BYTE* pData = nullptr;
  HRESULT hr = pSample->GetPointer(&pData);
  if (FAILED(hr)) return hr;
  const long cbSample = pSample->GetActualDataLength();
  // Samples that cannot be decoded are dropped with S_OK, so the stream goes on.
  if (cbSample <= 0 || m_pInstance == nullptr || m_frame.empty()) return S_OK;
  // The slice table comes from the file: a sample too short for it, or a slice that starts outside
  // the frame, never reaches the codec.
  const size_t slices = size_t(pData[0]) + 1, cbTable = 1 + 8 * slices;
  // Byte 0 holds the slice count less one, then come 8 bytes per slice, then the frame. A first
  // byte of 2 means 3 slices and a 25-byte table, so a sample of 1025 bytes carries a 1000-byte
  // frame.
  if (size_t(cbSample) <= cbTable) return S_OK;
  const size_t cbFrame = size_t(cbSample) - cbTable;
  for (size_t i = 0; i < slices; ++i) {
    if (LoadLe<DWORD>(pData + 1 + 8 * i + 4) >= cbFrame) return S_OK;
  }
  REFERENCE_TIME rtStart = 0, rtStop = 0;
  if (FAILED(pSample->GetTime(&rtStart, &rtStop))) rtStart = 0;
  // Sample times are relative to the segment: 40 ms into a segment starting at 2 s reaches the
  // codec as 2040.
  const REFERENCE_TIME rtAbsolute = rtStart + m_rtSegmentStart;
  const ULONG timeMs = static_cast<ULONG>(rtAbsolute / kUnitsPerMs);
  // Far behind, a frame 1 ms after the last is one the renderer would drop anyway.
  if (m_bLate && timeMs == m_lastTimeMs + 1) {
    // Recording the skipped time lets a run be skipped: after 1000, both 1001 and 1002 match while
    // the filter is late.
    m_lastTimeMs = timeMs;
    return S_OK;
  }
  RvTransformIn in = {static_cast<ULONG>(cbFrame), 0, static_cast<ULONG>(slices - 1),
                      reinterpret_cast<const RvSlice*>(pData + 1), 0, timeMs};
  RvTransformOut out = {};
  hr = m_codec.pfnTransform(pData + cbTable, m_frame.data(), &in, &out, m_pInstance);
  m_lastTimeMs = timeMs;
  // Preroll frames and those before time zero are still decoded, because later frames may be
  // predicted from them; they are just not shown. A codec error costs only this picture.
  if (FAILED(hr) || pSample->IsPreroll() == S_OK || rtAbsolute < 0 || !(out.flags & kRvFrameReady)) return S_OK;
  return DeliverPicture(pSample, out);
}

// Returns a view into m_frame or m_scratch, valid until the next decode or resize. The caller must
// have checked both sizes against m_maxWidth and m_maxHeight.
Yuv420Picture CRvDecoderFilter::SizedPicture(const RvTransformOut& decoded, int width, int height) {
  const Yuv420Picture frame = {m_frame.data(), int(decoded.width), int(decoded.height)};
  if (frame.width == width && frame.height == height) return frame;
  if (frame.width == width) {
    const Yuv420Picture taller = {m_scratch.data(), width, height};
    ResizeHeight(frame, taller);
    return taller;
  }
  // When both dimensions change, the buffers swap roles: 320 x 240 in m_frame becomes 640 x 240 in
  // m_scratch, then 640 x 480 back in m_frame, whose old content is no longer needed.
  const Yuv420Picture wider = {m_scratch.data(), width, frame.height};
  ResizeWidth(frame, wider);
  if (frame.height == height) return wider;
  const Yuv420Picture both = {m_frame.data(), width, height};
  ResizeHeight(wider, both);
  return both;
}

HRESULT CRvDecoderFilter::DeliverPicture(IMediaSample* pIn, const RvTransformOut& decoded) {
  // A picture the codec says is larger than the buffers could hold is not read.
  if (decoded.width == 0 || decoded.height == 0 || decoded.width > ULONG(m_maxWidth) ||
      decoded.height > ULONG(m_maxHeight))
    return S_OK;
  IMediaSample* pOutRaw = nullptr;
  HRESULT hr = m_pOutput->GetDeliveryBuffer(&pOutRaw, nullptr, nullptr, 0);
  if (FAILED(hr)) return hr;
  CComPtr<IMediaSample> pOut;
  // Attach takes over the reference without adding one, so each return below releases the buffer.
  pOut.Attach(pOutRaw);
  // Must precede OutputSize and the header copy, which read the pin's current type.
  m_pOutput->TakeMediaTypeOf(pOut);
  // Uses the time the codec reports, not the input sample's, and makes it segment-relative again:
  // 2040 ms in a segment starting at 2 s becomes 400000 units. The stop time is a nominal one unit
  // later.
  REFERENCE_TIME rtStart = REFERENCE_TIME(decoded.timeMs) * kUnitsPerMs - m_rtSegmentStart, rtStop = rtStart + 1;
  pOut->SetTime(&rtStart, &rtStop);
  pOut->SetMediaTime(nullptr, nullptr);
  pOut->SetDiscontinuity(pIn->IsDiscontinuity() == S_OK ? TRUE : FALSE);
  pOut->SetSyncPoint(pIn->IsSyncPoint() == S_OK ? TRUE : FALSE);

  int width = 0, height = 0;
  BITMAPINFOHEADER header = {};
  BYTE* pBuffer = nullptr;
  if (!OutputSize(width, height) || width > m_maxWidth || height > m_maxHeight ||
      !CopyVideoBitmapHeader(&m_pOutput->CurrentMediaType(), &header) || FAILED(pOut->GetPointer(&pBuffer)))
    return S_OK;
  const uint64_t cbPicture = OutputFrameSize(header);
  // These checks come before anything is written: the frame must fit the buffer, whose signed size
  // is raised to at least 0 before the unsigned comparison, and the picture must fit the bitmap.
  if (cbPicture == 0 || cbPicture > uint64_t(std::max<long>(pOut->GetSize(), 0)) || width > header.biWidth ||
      height > std::abs(header.biHeight))
    return S_OK;
  const Yuv420Picture picture = SizedPicture(decoded, width, height);
  // A depth of 16 bits alone does not tell 565 from 555, so the subtype decides.
  const bool rgb565 = m_pOutput->CurrentMediaType().subtype == MEDIASUBTYPE_RGB565;
  WriteOutputFrame({picture.data, picture.U(), picture.V()}, width, height, width, header, rgb565, pBuffer,
                   size_t(cbPicture));
  pOut->SetActualDataLength(static_cast<long>(cbPicture));
  return m_pOutput->Deliver(pOut);
}
