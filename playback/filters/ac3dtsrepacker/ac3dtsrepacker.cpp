/*
 * Converts AC-3 or DTS audio in either direction between the WAVE form and the DVD forms, without
 * decoding it. The type checks and GetMediaType settle the direction from the input type; Receive
 * then chooses the route for a sample. Ordinary samples go through the base class to Transform,
 * one in and one out, while a WAVE sample too long for one PES packet goes to DeliverPieces, which
 * sends several output samples itself. Both routes wrap through PackWaveAudio, so the header
 * layout and size limits are applied there.
 */
#include "playback/filters/ac3dtsrepacker/ac3dtsrepacker.h"
#include "playback/filters/ac3dtsrepacker/dvdaudiounpack.h"

#include <algorithm>
#include <cstring>

#include "comsupport/comptr.h"
#include "dshowbase/dshowutil.h"
#include "playback/filters/support/ac3dtstypes.h"
#include "playback/filters/support/fourcc.h"
#include "playback/filters/support/mediatypebuilders.h"

namespace {

const long kMinOutputBuffer = 1 << 20;
// What one PES packet's 16-bit length can hold after the header bytes it counts.
const int kMaxPesPayload = 65535 - 15;

bool IsWrappedType(const AM_MEDIA_TYPE& mt) {
  return mt.majortype == MEDIATYPE_DVD_ENCRYPTED_PACK || mt.majortype == MEDIATYPE_MPEG2_PES;
}

// 1 + the offset of the first sync word, 1 when there is none.
WORD FirstAccessUnit(const BYTE* p, size_t cb, bool bDts) {
  static const BYTE kAc3[] = {0x0B, 0x77};
  static const BYTE kDts[] = {0x7F, 0xFE, 0x80, 0x01};
  const BYTE* pSync = bDts ? kDts : kAc3;
  const size_t cbSync = bDts ? sizeof(kDts) : sizeof(kAc3);
  // std::search returns the end when the sync word is missing, which the next line maps to offset
  // 0.
  const BYTE* pFound = std::search(p, p + cb, pSync, pSync + cbSync);
  const size_t offset = pFound == p + cb ? 0 : static_cast<size_t>(pFound - p);
  // Clamped so that the result fits 16 bits: offset 100 gives 101, and 65534 or more gives 65535.
  return static_cast<WORD>(std::min<size_t>(offset, 0xFFFE) + 1);
}

}  // namespace

// Returns the bytes written, headers included, or 0 when the piece does not fit the buffer or one
// PES packet; the checks come before the first write. An empty piece without headers would also
// give 0, so callers keep empty input away.
size_t PackWaveAudio(const BYTE* pPiece, size_t cbPiece, const AM_MEDIA_TYPE& mtOut, BYTE* pOut, size_t cbOut) {
  const bool bPack = mtOut.majortype == MEDIATYPE_DVD_ENCRYPTED_PACK;
  const bool bPes = bPack || mtOut.majortype == MEDIATYPE_MPEG2_PES;
  const size_t cbHeaders = (bPack ? kPackHeaderSize : 0) + (bPes ? kPesHeaderSize : 0);
  if (cbPiece + cbHeaders > cbOut || (bPes && cbPiece > static_cast<size_t>(kMaxPesPayload))) return 0;
  BYTE* p = pOut;
  if (bPack) {
    WritePackHeader(p);
    p += kPackHeaderSize;
  }
  if (bPes) {
    const bool bDts = mtOut.subtype == MEDIASUBTYPE_DTS;
    WritePesHeader(p, static_cast<int>(cbPiece), bDts ? kDtsSubstreamId : kAc3SubstreamId,
                   FirstAccessUnit(pPiece, cbPiece, bDts));
    p += kPesHeaderSize;
  }
  std::memcpy(p, pPiece, cbPiece);
  return cbHeaders + cbPiece;
}

CAviAc3DtsConverterFilter::CAviAc3DtsConverterFilter(LPUNKNOWN pUnk, HRESULT* phr)
    : CTransformFilter(TEXT("CAviAc3DtsConverterFilter"), pUnk, CLSID_AviAc3DtsConverter) {
  if (phr != nullptr) *phr = S_OK;
}

HRESULT CAviAc3DtsConverterFilter::CheckInputType(const CMediaType* pmtIn) {
  // A DVD type must bring a WAVEFORMATEX because GetMediaType copies the sample rate and byte rate
  // from it.
  return (IsDvdAc3DtsMediaType(*pmtIn) && pmtIn->formattype == FORMAT_WaveFormatEx) || IsWaveAc3DtsMediaType(*pmtIn)
             ? S_OK
             : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CAviAc3DtsConverterFilter::CheckTransform(const CMediaType* pmtIn, const CMediaType* pmtOut) {
  // Each accepted pair stays within one codec: AC-3 is not turned into DTS or the reverse.
  const bool bOk = (IsWaveAc3MediaType(*pmtIn) && IsAc3MediaType(*pmtOut)) ||
                   (IsAc3MediaType(*pmtIn) && IsWaveAc3MediaType(*pmtOut)) ||
                   (IsWaveDtsMediaType(*pmtIn) && IsDtsMediaType(*pmtOut)) ||
                   (IsDtsMediaType(*pmtIn) && IsWaveDtsMediaType(*pmtOut));
  return bOk ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CAviAc3DtsConverterFilter::GetMediaType(int iPosition, CMediaType* pmt) {
  if (m_pInput == nullptr || !m_pInput->IsConnected()) return E_UNEXPECTED;
  const CMediaType& mtIn = m_pInput->CurrentMediaType();
  if (IsDvdAc3DtsMediaType(mtIn)) {
    if (iPosition < 0) return E_INVALIDARG;
    if (iPosition > 0) return VFW_S_NO_MORE_ITEMS;
    const WORD wTag = mtIn.subtype == MEDIASUBTYPE_DOLBY_AC3 ? WAVE_FORMAT_AC3 : WAVE_FORMAT_DTS_AUDIO;
    const WAVEFORMATEX* pwfIn = reinterpret_cast<const WAVEFORMATEX*>(mtIn.pbFormat);
    // The fields read below end before cbSize, so a 16-byte format without that member is enough.
    if (mtIn.cbFormat < offsetof(WAVEFORMATEX, cbSize)) return E_UNEXPECTED;
    *pmt = CMediaType(&MEDIATYPE_Audio);
    const GUID subtype = FourCCGuid(wTag);
    pmt->SetSubtype(&subtype);
    return SetWaveFormat(*pmt, wTag, 2, pwfIn->nSamplesPerSec, pwfIn->nAvgBytesPerSec, 1, pwfIn->wBitsPerSample)
               ? S_OK
               : E_OUTOFMEMORY;
  }
  if (!IsWaveAc3DtsMediaType(mtIn)) return VFW_S_NO_MORE_ITEMS;
  if (iPosition < 0) return E_INVALIDARG;
  if (iPosition >= kDvdAudioFormCount) return VFW_S_NO_MORE_ITEMS;
  const bool bAc3 = IsWaveAc3MediaType(mtIn);
  if (!SetDvdAudioForm(*pmt, iPosition, bAc3 ? MEDIASUBTYPE_DOLBY_AC3 : MEDIASUBTYPE_DTS)) return S_OK;
  // AC-3 as a DOLBYAC3WAVEFORMAT: big-endian, with four zero bytes after the flag.
  BYTE format[sizeof(WAVEFORMATEX) + 5] = {};
  WAVEFORMATEX wfx = {};
  wfx.wFormatTag = bAc3 ? WAVE_FORMAT_AC3 : WAVE_FORMAT_PCM;
  wfx.nChannels = 6;
  wfx.nSamplesPerSec = 48000;
  wfx.cbSize = bAc3 ? 5 : 0;
  std::memcpy(format, &wfx, sizeof(wfx));
  format[sizeof(WAVEFORMATEX)] = 1;
  // AC-3 passes 18 + 5 = 23 bytes. DTS passes the plain 18, which leaves out the flag byte set
  // above.
  return SetWaveFormat(*pmt, format, bAc3 ? sizeof(format) : sizeof(WAVEFORMATEX)) ? S_OK : E_OUTOFMEMORY;
}

HRESULT CAviAc3DtsConverterFilter::DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProperties) {
  if (m_pInput == nullptr || !m_pInput->IsConnected()) return E_UNEXPECTED;
  CComPtr<IMemAllocator> pInputAllocator;
  ALLOCATOR_PROPERTIES input = {};
  if (FAILED(m_pInput->GetAllocator(&pInputAllocator)) || FAILED(pInputAllocator->GetProperties(&input)))
    return E_UNEXPECTED;
  // 1,048,576 bytes is the floor for a buffer; an input allocator with larger buffers raises it.
  return AskForBuffers(pAlloc, pProperties, 2, std::max(input.cbBuffer, kMinOutputBuffer));
}

bool CAviAc3DtsConverterFilter::NeedsCutting(long cbInput) const {
  // The limit is 65535 - 15 = 65520: a sample of that size still goes through Transform whole, one
  // of 65521 is cut. Bare output has no PES packet length to overflow and is not cut.
  return IsWaveAc3DtsMediaType(m_pInput->CurrentMediaType()) && IsWrappedType(m_pOutput->CurrentMediaType()) &&
         cbInput > kMaxPesPayload;
}

HRESULT CAviAc3DtsConverterFilter::Receive(IMediaSample* pSample) {
  // Cut pieces go out in samples of their own: the base's one output sample would be held while
  // they wait for buffers, and a skipped-sample answer would report a quality change. An empty
  // sample carries nothing to skip: it is no quality change and the next packet follows on.
  if (m_pInput->SampleProps()->dwStreamId == AM_STREAM_MEDIA) {
    if (pSample->GetActualDataLength() <= 0) return S_OK;
    if (NeedsCutting(pSample->GetActualDataLength())) return DeliverPieces(pSample);
  }
  return CTransformFilter::Receive(pSample);
}

HRESULT CAviAc3DtsConverterFilter::DeliverPieces(IMediaSample* pIn) {
  BYTE* pData = nullptr;
  HRESULT hr = pIn->GetPointer(&pData);
  if (FAILED(hr)) return hr;
  const long cbInput = pIn->GetActualDataLength();
  REFERENCE_TIME rtStart = 0, rtStop = 0;
  const bool bTimed = SUCCEEDED(pIn->GetTime(&rtStart, &rtStop));
  for (long offset = 0; offset < cbInput;) {
    const long cbPiece = std::min<long>(cbInput - offset, kPackPayloadSize);
    IMediaSample* pOutRaw = nullptr;
    hr = InitializeOutputSample(pIn, &pOutRaw);
    if (FAILED(hr)) return hr;
    CComPtr<IMediaSample> pOut;
    // Attach takes over the reference that InitializeOutputSample returned, without adding
    // another, so the sample is released at the end of the pass and on each early return.
    pOut.Attach(pOutRaw);
    // The first piece keeps the input's start and its share of the length; the others are
    // continuations without times or marks.
    if (offset == 0 && bTimed) {
      // Multiplying before dividing keeps the fraction: a piece with a tenth of the bytes gets a
      // tenth of the time.
      REFERENCE_TIME rtPieceStop = rtStart + (rtStop - rtStart) * cbPiece / cbInput;
      pOut->SetTime(&rtStart, &rtPieceStop);
    } else {
      // InitializeOutputSample copies the input's times and discontinuity flag, so they must be
      // cleared or each later piece would claim them anew.
      pOut->SetTime(nullptr, nullptr);
      pOut->SetDiscontinuity(FALSE);
    }
    BYTE* pOutData = nullptr;
    hr = pOut->GetPointer(&pOutData);
    if (FAILED(hr)) return hr;
    const size_t cbWritten =
        PackWaveAudio(pData + offset, cbPiece, m_pOutput->CurrentMediaType(), pOutData, pOut->GetSize());
    if (cbWritten == 0) return E_FAIL;
    pOut->SetActualDataLength(static_cast<long>(cbWritten));
    hr = m_pOutput->Deliver(pOut);
    // S_FALSE counts too: downstream uses it to refuse further data, so the remaining pieces are
    // dropped and the answer goes back upstream.
    if (hr != S_OK) return hr;
    offset += cbPiece;
  }
  return S_OK;
}

HRESULT CAviAc3DtsConverterFilter::Transform(IMediaSample* pIn, IMediaSample* pOut) {
  BYTE* pData = nullptr;
  HRESULT hr = pIn->GetPointer(&pData);
  if (FAILED(hr)) return hr;
  const long cbInput = pIn->GetActualDataLength();
  // S_FALSE tells CTransformFilter to deliver nothing; Receive has already dealt with empty media
  // samples, so this is a second guard.
  if (cbInput <= 0) return S_FALSE;
  BYTE* pOutData = nullptr;
  hr = pOut->GetPointer(&pOutData);
  if (FAILED(hr)) return hr;
  const size_t cbOut = static_cast<size_t>(std::max<long>(pOut->GetSize(), 0));
  const CMediaType& mtIn = m_pInput->CurrentMediaType();
  const CMediaType& mtOut = m_pOutput->CurrentMediaType();
  size_t cbWritten = 0;
  if (IsDvdAc3DtsMediaType(mtIn) && IsWaveAc3DtsMediaType(mtOut)) {
    cbWritten = UnpackDvdAudio(pData, cbInput, pOutData, cbOut);
    // A count above the buffer size means that the output did not fit. Zero is accepted on this
    // side and gives an empty sample, whereas packing uses 0 for failure.
    if (cbWritten > cbOut) return E_FAIL;
  } else if (IsWaveAc3DtsMediaType(mtIn) && IsDvdAc3DtsMediaType(mtOut)) {
    cbWritten = PackWaveAudio(pData, cbInput, mtOut, pOutData, cbOut);
    if (cbWritten == 0) return E_FAIL;
  } else {
    return E_FAIL;
  }
  pOut->SetActualDataLength(static_cast<long>(cbWritten));
  return S_OK;
}
