/*
 * Decodes RealAudio block by block inside a transform filter. Checking an input type before
 * connection loads the library for its fourcc, parses the stream header and opens a codec
 * instance; StartStreaming then sizes the block buffer from that header. Receive gathers packets
 * until a block is full, DecodeBlock puts its data in order, and DecodeFrame turns each coded
 * frame into one PCM sample. Times start at the block's sync point and advance in m_rtBlockStart
 * by the length of the decoded PCM. An instance has to be closed before its library is freed,
 * because closing calls into that library.
 */
#include "playback/filters/realcodecs/radecoder.h"

#include <ks.h>
#include <ksmedia.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include "comsupport/comptr.h"
#include "dshowbase/dshowutil.h"
#include "playback/filters/realcodecs/codecfolders.h"
#include "playback/filters/support/bytereader.h"
#include "playback/filters/support/fourcc.h"
#include "playback/filters/support/mediatypebuilders.h"

namespace {

const DWORD kRaCodecs[] = {MakeFourCC("14_4"), MakeFourCC("28_8"), MakeFourCC("ATRC"),
                           MakeFourCC("COOK"), MakeFourCC("DNET"), MakeFourCC("SIPR")};
const WORD kQuality = 100;
const long kOutputBuffers = 8;
const REFERENCE_TIME kUnitsPerSecond = 10000000;
// A real block holds a few dozen frames of at most a few KB; the buffer holds two blocks.
const UINT64 kMaxBlockBytes = 4 * 1024 * 1024;

// The SIPR codec's nibble-block pairs, swapped to undo its interleaving.
const BYTE kSiprSwaps[38][2] = {
    {0, 63},  {1, 22},  {2, 44},  {3, 90},  {5, 81},  {7, 31},  {8, 86},  {9, 58},  {10, 36}, {12, 68},
    {13, 39}, {14, 73}, {15, 53}, {16, 69}, {17, 57}, {19, 88}, {20, 34}, {21, 71}, {24, 46}, {25, 94},
    {26, 54}, {28, 75}, {29, 50}, {32, 70}, {33, 92}, {35, 74}, {38, 85}, {40, 56}, {42, 87}, {43, 65},
    {45, 59}, {48, 79}, {49, 93}, {51, 89}, {55, 95}, {61, 76}, {67, 83}, {77, 80}};

bool IsRaSubtype(const GUID& subtype, DWORD* pFourcc = nullptr) {
  DWORD fourcc = 0;
  if (!IsFourCCGuid(subtype, &fourcc)) return false;
  if (std::find(std::begin(kRaCodecs), std::end(kRaCodecs), fourcc) == std::end(kRaCodecs)) return false;
  if (pFourcc) *pFourcc = fourcc;
  return true;
}

bool IsRaInput(const CMediaType& mt, DWORD* pFourcc = nullptr) {
  return mt.majortype == MEDIATYPE_Audio && IsRaSubtype(mt.subtype, pFourcc);
}

// The input's wave format, when the block holds one.
const WAVEFORMATEX* WaveFormatOf(const CMediaType& mt) {
  if (mt.formattype != FORMAT_WaveFormatEx || mt.FormatLength() < sizeof(WAVEFORMATEX)) return nullptr;
  return reinterpret_cast<const WAVEFORMATEX*>(mt.Format());
}

// The mask for 4 channels, 0x33, is front left and right plus back left and right; 5 adds the
// front centre and 6 the low-frequency speaker. A result of 0 also tells GetMediaType to offer the
// plain format alone.
DWORD SpeakerMaskOf(WORD channels) {
  switch (channels) {
    case 3: return 0x7;
    case 4: return 0x33;
    case 5: return 0x37;
    case 6: return 0x3F;
    default: return 0;
  }
}

// Nibble i is the low half of byte i / 2 when i is even, the high half when odd.
BYTE NibbleAt(const BYTE* p, size_t i) { return i & 1 ? p[i >> 1] >> 4 : p[i >> 1] & 0x0F; }
// The other half of the byte is kept. The value must be 0 to 15, since for an even index a larger
// one would spill into the high half.
void SetNibble(BYTE* p, size_t i, BYTE value) {
  p[i >> 1] = i & 1 ? static_cast<BYTE>((p[i >> 1] & 0x0F) | (value << 4))
                    : static_cast<BYTE>((p[i >> 1] & 0xF0) | value);
}

}  // namespace

// Even input rows fill the first (h + 1) / 2 places of each group of h sub-packets, odd rows the
// rest. With h = 5, rows 0 to 4 go to places 0, 3, 1, 4, 2, so sub-packet j = 1 of row 3 lands at
// 4 + 5 = 9. The buffers must not overlap, g must not be 0, and f must be a multiple of g or the
// tail of each row is left out.
void DeinterleaveSubPackets(const BYTE* pIn, BYTE* pOut, size_t h, size_t f, size_t g) {
  const size_t perRow = f / g;
  for (size_t i = 0; i < h; ++i) {
    for (size_t j = 0; j < perRow; ++j) {
      const size_t position = (h + 1) / 2 * (i & 1) + (i >> 1) + j * h;
      memcpy(pOut + position * g, pIn + (i * perRow + j) * g, g);
    }
  }
}

// The block is treated as 96 groups of n nibbles, and whole groups trade places. For 480 bytes n
// is 10, so the pair {0, 63} swaps nibbles 0 to 9 with 630 to 639. No group occurs in two pairs,
// so the order of the swaps does not matter. Bytes beyond a multiple of 48 stay untouched.
void DeinterleaveSipr(BYTE* pBlock, size_t cbBlock) {
  const size_t n = cbBlock / 48;
  for (const auto& pair : kSiprSwaps) {
    for (size_t k = 0; k < n; ++k) {
      const size_t a = pair[0] * n + k, b = pair[1] * n + k;
      const BYTE nibbleA = NibbleAt(pBlock, a);
      SetNibble(pBlock, a, NibbleAt(pBlock, b));
      SetNibble(pBlock, b, nibbleA);
    }
  }
}

CRaDecoderFilter::CRaDecoderFilter(LPUNKNOWN pUnk, HRESULT* phr)
    : CTransformFilter(TEXT("CRaDecoderFilter"), pUnk, CLSID_RealAudioDecoder) {
  if (phr) *phr = S_OK;
}

// The body runs before the members are destroyed, so m_library is still loaded when the codec is
// called.
CRaDecoderFilter::~CRaDecoderFilter() { CloseCodec(); }

bool CRaDecoderFilter::LoadCodecLibrary(DWORD fourcc) {
  // The old instance is closed through the old table, so this comes before the table is cleared
  // and the library freed.
  CloseCodec();
  m_codec = RaCodecEntryPoints();
  m_library.Free();
  // The fourcc's bytes in memory spell the file name: COOK gives COOK.dll, then COOK3260.dll. The
  // second name is tried after the first has failed in every folder and bare.
  const std::string code = std::string(reinterpret_cast<const char*>(&fourcc), 4);
  if (!LoadRealCodecLibrary({code + ".dll", code + "3260.dll"}, m_library)) return false;
  if (!LoadRaCodecEntryPoints(m_library, m_codec)) {
    m_library.Free();
    return false;
  }
  m_codecFolder = FolderOfLibrary(m_library);
  // The codec hears of its folder here, before OpenCodec creates an instance.
  if (m_codec.pfnSetDllAccessPath) m_codec.pfnSetDllAccessPath(("DT_Codecs=" + m_codecFolder).c_str());
  return true;
}

HRESULT CRaDecoderFilter::CheckInputType(const CMediaType* pmtIn) {
  DWORD fourcc = 0;
  if (!IsRaInput(*pmtIn, &fourcc)) return VFW_E_TYPE_NOT_ACCEPTED;
  // Once connected, the subtype alone decides: going on would reload the library and close the
  // instance in use.
  if (m_pInput->IsConnected()) return S_OK;
  // Without rate, size and channels there is no byte rate to stamp the output by.
  const WAVEFORMATEX* pwfe = WaveFormatOf(*pmtIn);
  if (!pwfe || pwfe->nChannels == 0 || pwfe->wBitsPerSample < 8 || pwfe->nSamplesPerSec == 0)
    return VFW_E_TYPE_NOT_ACCEPTED;
  if (!LoadCodecLibrary(fourcc)) return VFW_E_TYPE_NOT_ACCEPTED;
  m_fourcc = fourcc;
  const HRESULT hr = OpenCodec(*pmtIn);
  return FAILED(hr) ? VFW_E_TYPE_NOT_ACCEPTED : S_OK;
}

// Does nothing without an instance, so it can be called repeatedly. The table must still be the
// one the instance was opened with.
void CRaDecoderFilter::CloseCodec() {
  if (m_pInstance == nullptr) return;
  m_codec.pfnFreeDecoder(m_pInstance);
  m_codec.pfnCloseCodec(m_pInstance);
  m_pInstance = nullptr;
}

HRESULT CRaDecoderFilter::OpenCodec(const CMediaType& mtIn) {
  CloseCodec();
  RaStreamHeader header;
  if (!ReadRaStreamHeader(mtIn.Format(), mtIn.FormatLength(), header)) return VFW_E_TYPE_NOT_ACCEPTED;
  const bool bSubPackets = m_fourcc == MakeFourCC("COOK") || m_fourcc == MakeFourCC("ATRC");
  // The product is taken in 64 bits, as a 16-bit height times a 32-bit frame size can wrap in 32.
  // Refusing zero here also keeps DecodeBlock's loop advancing, and the remainder test keeps
  // DeinterleaveSubPackets from losing row ends.
  if (header.subPacketHeight == 0 || header.codedFrameSize == 0 ||
      static_cast<UINT64>(header.subPacketHeight) * header.codedFrameSize > kMaxBlockBytes ||
      (bSubPackets && header.subPacketSize != 0 && header.codedFrameSize % header.subPacketSize != 0)) {
    return VFW_E_TYPE_NOT_ACCEPTED;
  }
  HRESULT hr = m_codec.pfnOpenCodec2 ? m_codec.pfnOpenCodec2(&m_pInstance, m_codecFolder.c_str())
                                     : m_codec.pfnOpenCodec(&m_pInstance);
  if (FAILED(hr)) {
    // A null instance keeps CloseCodec from freeing something that was not opened.
    m_pInstance = nullptr;
    return hr;
  }
  // CheckInputType has already made sure that the block holds a wave format.
  const WAVEFORMATEX* pwfe = WaveFormatOf(mtIn);
  RaInitParams params = {pwfe->nSamplesPerSec, pwfe->wBitsPerSample, pwfe->nChannels, kQuality,
                         header.subPacketSize, header.codedFrameSize,
                         static_cast<ULONG>(header.extraData.size()), header.extraData.data()};
  hr = m_codec.pfnInitDecoder(m_pInstance, &params);
  if (FAILED(hr)) return hr;
  // The move passes on the buffer of the extra data itself, so the address given to the codec in
  // params stays valid.
  m_header = std::move(header);
  return m_codec.pfnSetFlavor(m_pInstance, m_header.flavour);
}

HRESULT CRaDecoderFilter::CheckTransform(const CMediaType* pmtIn, const CMediaType* pmtOut) {
  return IsRaInput(*pmtIn) && pmtOut->majortype == MEDIATYPE_Audio && pmtOut->subtype == MEDIASUBTYPE_PCM
             ? S_OK
             : VFW_E_TYPE_NOT_ACCEPTED;
}

// With 3 to 6 channels, position 0 is the extensible format with a speaker mask and position 1 the
// plain one. Other channel counts have the plain format at position 0 and nothing after it.
HRESULT CRaDecoderFilter::GetMediaType(int iPosition, CMediaType* pmt) {
  if (m_pInput == nullptr || !m_pInput->IsConnected()) return E_UNEXPECTED;
  if (iPosition < 0) return E_INVALIDARG;
  const CMediaType& mtIn = m_pInput->CurrentMediaType();
  const WAVEFORMATEX* pIn = WaveFormatOf(mtIn);
  if (!pIn) return E_UNEXPECTED;
  const bool bExtensible = SpeakerMaskOf(pIn->nChannels) != 0;
  if (iPosition > (bExtensible ? 1 : 0)) return VFW_S_NO_MORE_ITEMS;
  *pmt = mtIn;
  pmt->SetSubtype(&MEDIASUBTYPE_PCM);
  // Six channels of 16 bits give 12 bytes per sample frame, and at 44100 Hz 529200 bytes per
  // second, the rate DecodeFrame later divides by.
  const WORD blockAlign = static_cast<WORD>(pIn->nChannels * pIn->wBitsPerSample / 8);
  WAVEFORMATEX* pwfe = SetWaveFormat(*pmt, WAVE_FORMAT_PCM, pIn->nChannels, pIn->nSamplesPerSec,
                                     blockAlign * pIn->nSamplesPerSec, blockAlign, pIn->wBitsPerSample);
  if (!pwfe) return E_OUTOFMEMORY;
  if (bExtensible && iPosition == 0) {
    WAVEFORMATEXTENSIBLE wfex = {};
    wfex.Format = *pwfe;
    wfex.Format.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
    wfex.Format.cbSize = sizeof(WAVEFORMATEXTENSIBLE) - sizeof(WAVEFORMATEX);
    wfex.Samples.wValidBitsPerSample = pIn->wBitsPerSample;
    wfex.dwChannelMask = SpeakerMaskOf(pIn->nChannels);
    wfex.SubFormat = KSDATAFORMAT_SUBTYPE_PCM;
    if (!pmt->SetFormat(reinterpret_cast<const BYTE*>(&wfex), sizeof(wfex))) return E_OUTOFMEMORY;
  }
  return S_OK;
}

HRESULT CRaDecoderFilter::DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProperties) {
  if (m_pInput == nullptr || !m_pInput->IsConnected()) return E_UNEXPECTED;
  const WAVEFORMATEX* pwfe = WaveFormatOf(m_pOutput->CurrentMediaType());
  if (!pwfe) return E_UNEXPECTED;
  // Each buffer holds one second of PCM: 2 channels of 16 bits at 44100 Hz ask for 176400 bytes.
  return AskForBuffers(pAlloc, pProperties, kOutputBuffers,
                       static_cast<long>(pwfe->nChannels * pwfe->wBitsPerSample * pwfe->nSamplesPerSec / 8));
}

size_t CRaDecoderFilter::BlockBytes() const {
  return static_cast<size_t>(m_header.subPacketHeight) * m_header.codedFrameSize;
}

HRESULT CRaDecoderFilter::StartStreaming() {
  try {
    // Packets are collected from offset 0 and may run past the first block, since Receive limits
    // them by the whole buffer. For COOK and ATRC the second half is then overwritten with the
    // reordered data.
    m_block.assign(2 * BlockBytes(), 0);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  m_cbCollected = 0;
  m_bOverflowed = false;
  m_rtBlockStart = 0;
  return S_OK;
}

HRESULT CRaDecoderFilter::StopStreaming() {
  // Swapping with an empty vector gives the memory back, which clear() would not promise.
  std::vector<BYTE>().swap(m_block);
  m_cbCollected = 0;
  return S_OK;
}

HRESULT CRaDecoderFilter::NewSegment(REFERENCE_TIME rtStart, REFERENCE_TIME rtStop, double dRate) {
  {
    // The lock keeps the reset from falling in the middle of a Receive and is released before the
    // base class passes the segment on.
    CAutoLock lock(&m_csReceive);
    m_cbCollected = 0;
    m_bOverflowed = false;
    m_rtBlockStart = 0;
  }
  return CTransformFilter::NewSegment(rtStart, rtStop, dRate);
}

HRESULT CRaDecoderFilter::Receive(IMediaSample* pSample) {
  if (m_pInput->SampleProps()->dwStreamId != AM_STREAM_MEDIA) return m_pOutput->Deliver(pSample);
  BYTE* pData = nullptr;
  HRESULT hr = pSample->GetPointer(&pData);
  if (FAILED(hr)) return hr;
  const long cbData = pSample->GetActualDataLength();
  if (cbData <= 0) return S_OK;
  // A sync point opens a new block: whatever was collected of an unfinished one is discarded, and
  // this packet's start time becomes the time of the first frame.
  if (pSample->IsSyncPoint() == S_OK) {
    m_cbCollected = 0;
    m_bOverflowed = false;
    REFERENCE_TIME rtStop = 0;
    if (FAILED(pSample->GetTime(&m_rtBlockStart, &rtStop))) m_rtBlockStart = 0;
    m_bDiscontinuity = pSample->IsDiscontinuity() == S_OK;
  }
  // Bytes that would run past the block buffer are dropped, and so is the rest of the block.
  if (m_bOverflowed || m_cbCollected + static_cast<size_t>(cbData) > m_block.size()) {
    m_bOverflowed = true;
    return S_OK;
  }
  memcpy(m_block.data() + m_cbCollected, pData, static_cast<size_t>(cbData));
  m_cbCollected += static_cast<size_t>(cbData);
  // Every complete block is decoded, whether or not its last packet is a sync point: DNET marks
  // every packet so.
  if (m_cbCollected < BlockBytes()) return S_OK;
  hr = DecodeBlock();
  m_cbCollected = 0;
  return hr;
}

// COOK and ATRC are reordered into the second half of the buffer, SIPR is swapped in place, and
// the other codecs' frames are read as collected.
HRESULT CRaDecoderFilter::DecodeBlock() {
  const size_t m = BlockBytes(), f = m_header.codedFrameSize, g = m_header.subPacketSize;
  BYTE* pFrames = m_block.data();
  if ((m_fourcc == MakeFourCC("COOK") || m_fourcc == MakeFourCC("ATRC")) && g != 0) {
    DeinterleaveSubPackets(m_block.data(), m_block.data() + m, m_header.subPacketHeight, f, g);
    pFrames = m_block.data() + m;
  } else if (m_fourcc == MakeFourCC("SIPR")) {
    DeinterleaveSipr(m_block.data(), m);
  }
  for (size_t offset = 0; offset + f <= m; offset += f) {
    const HRESULT hr = DecodeFrame(pFrames + offset);
    // S_FALSE from downstream ends the block as well, not just a failure.
    if (hr != S_OK) return hr;
  }
  return S_OK;
}

HRESULT CRaDecoderFilter::DecodeFrame(BYTE* pFrame) {
  IMediaSample* pOutRaw = nullptr;
  HRESULT hr = m_pOutput->GetDeliveryBuffer(&pOutRaw, nullptr, nullptr, 0);
  if (FAILED(hr)) return hr;
  CComPtr<IMediaSample> pOut;
  // The pointer takes over the reference from GetDeliveryBuffer, so the sample is released on
  // every return below.
  pOut.Attach(pOutRaw);
  m_pOutput->TakeMediaTypeOf(pOut);
  BYTE* pOutData = nullptr;
  hr = pOut->GetPointer(&pOutData);
  if (FAILED(hr)) return hr;
  const ULONG cbBuffer = static_cast<ULONG>(std::max<long>(pOut->GetSize(), 0));
  // The codec receives the capacity in cbOut and returns the decoded length in it.
  ULONG cbOut = cbBuffer;
  hr = m_codec.pfnDecode(m_pInstance, pFrame, m_header.codedFrameSize, pOutData, &cbOut, static_cast<ULONG>(-1));
  // A frame the codec cannot decode, or says it decoded into more than it was given, is skipped.
  if (FAILED(hr) || cbOut > cbBuffer) return S_OK;
  const WAVEFORMATEX* pwfe = WaveFormatOf(m_pOutput->CurrentMediaType());
  // 17640 bytes at 176400 bytes per second give 1000000 units of 100 ns, a tenth of a second.
  const REFERENCE_TIME rtDuration = pwfe && pwfe->nAvgBytesPerSec
                                        ? static_cast<REFERENCE_TIME>(cbOut) * kUnitsPerSecond / pwfe->nAvgBytesPerSec
                                        : 0;
  // A block stamped near the end of the time range stops there rather than wrapping into the past.
  REFERENCE_TIME rtStart = m_rtBlockStart;
  REFERENCE_TIME rtStop = rtStart > MAXLONGLONG - rtDuration ? MAXLONGLONG : rtStart + rtDuration;
  // The next frame starts where this one stops. A skipped frame has returned before this point and
  // so takes up no time.
  m_rtBlockStart = rtStop;
  pOut->SetTime(&rtStart, &rtStop);
  pOut->SetMediaTime(nullptr, nullptr);
  // The exchange clears the flag, so just the first sample stamped after a break carries it.
  pOut->SetDiscontinuity(std::exchange(m_bDiscontinuity, false) ? TRUE : FALSE);
  pOut->SetSyncPoint(TRUE);
  pOut->SetActualDataLength(static_cast<long>(cbOut));
  // A frame that starts before time 0 is decoded and moves the clock on, but is not delivered.
  return rtStart < 0 ? S_OK : m_pOutput->Deliver(pOut);
}
