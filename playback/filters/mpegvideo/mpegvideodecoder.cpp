/*
 * Decodes MPEG video samples and delivers the pictures downstream, with captions going out on a
 * pin of their own. Receive strips the system headers and hands the rest to Decode, which runs the
 * parser; each picture it gives back is stamped by the clock, pointed at by PreparePlanes and
 * converted into an output buffer by DeliverPicture. The decoder, the planes and the current
 * picture's times and flags are shared by the streaming calls and RedrawLastPicture, which use
 * them under m_decoderLock. StartStreaming has to create the decoder before any sample is decoded.
 */
#include "playback/filters/mpegvideo/mpegvideodecoder.h"

#include "dshowbase/dshowutil.h"
#include "playback/filters/pixelconvert/videoframewriter.h"
#include "playback/filters/pixelconvert/pixelconvert.h"
#include "playback/filters/support/filterguids.h"

#include <cstring>
#include <iterator>
#include <cwchar>
#include <new>

namespace {

const REFERENCE_TIME kNoTime = REFERENCE_TIME(0x8000000000000000ULL);
// Leaves room for 2044 bytes of user data after the four-byte start code, when the allocator
// grants just this size.
const int kCaptionBufferSize = 2048;

struct InputType {
  const GUID* major;
  const GUID* subtype;
};
const InputType kInputTypes[] = {
    {&MEDIATYPE_DVD_ENCRYPTED_PACK, &MEDIASUBTYPE_MPEG2_VIDEO}, {&MEDIATYPE_MPEG2_PACK, &MEDIASUBTYPE_MPEG2_VIDEO},
    {&MEDIATYPE_MPEG2_PES, &MEDIASUBTYPE_MPEG2_VIDEO},          {&MEDIATYPE_Video, &MEDIASUBTYPE_MPEG2_VIDEO},
    {&MEDIATYPE_Video, &MEDIASUBTYPE_MPEG1Packet},              {&MEDIATYPE_Video, &MEDIASUBTYPE_MPEG1Payload},
};

// The input's picture height, from its MPEG format block; 0 for any other format.
LONG InputPictureHeight(const CMediaType& in) {
  BITMAPINFOHEADER header;
  if (*in.FormatType() != FORMAT_MPEGVideo && *in.FormatType() != FORMAT_MPEG2Video) return 0;
  return CopyVideoBitmapHeader(&in, &header) ? header.biHeight : 0;
}

// The sequence header an MPEG format block carries, checked against the block's length.
std::vector<uint8_t> SequenceHeaderOf(const CMediaType& in) {
  const BYTE* format = in.Format();
  ULONG length = in.FormatLength();
  size_t offset, count;
  // The length is held against the offset of the header bytes, not the size of the structure,
  // because its trailing array is declared with an element that a block without a sequence header
  // need not contain.
  if (*in.FormatType() == FORMAT_MPEGVideo && length >= offsetof(MPEG1VIDEOINFO, bSequenceHeader)) {
    offset = offsetof(MPEG1VIDEOINFO, bSequenceHeader);
    count = reinterpret_cast<const MPEG1VIDEOINFO*>(format)->cbSequenceHeader;
  } else if (*in.FormatType() == FORMAT_MPEG2Video && length >= offsetof(MPEG2VIDEOINFO, dwSequenceHeader)) {
    offset = offsetof(MPEG2VIDEOINFO, dwSequenceHeader);
    count = reinterpret_cast<const MPEG2VIDEOINFO*>(format)->cbSequenceHeader;
  } else {
    return {};
  }
  // The branches above made sure that length is at least offset, so the subtraction cannot wrap,
  // whereas offset + count could on a 32-bit build.
  if (count > length - offset) return {};
  return std::vector<uint8_t>(format + offset, format + offset + count);
}

// The cast checks nothing: the caller must already know that the block is a whole
// VIDEOINFOHEADER2, as ReconnectOutput does before it copies the type.
VIDEOINFOHEADER2* OutputFormat(CMediaType* type) { return reinterpret_cast<VIDEOINFOHEADER2*>(type->Format()); }

// Two halves of each picture at once when the process may run on more than one processor.
int ProcessorsToDecodeOn() {
  DWORD_PTR process = 0, system = 0;
  if (!::GetProcessAffinityMask(::GetCurrentProcess(), &process, &system)) return 1;
  // Clearing the lowest set bit leaves something only when the mask has two or more: 0110 becomes
  // 0100 and gives 2, while 0100 becomes 0 and gives 1.
  return (process & (process - 1)) != 0 ? 2 : 1;
}

}  // namespace

// --- Output pins ---

CMpegVideoOutputPin::CMpegVideoOutputPin(CMpegVideoDecoderFilter* filter, HRESULT* phr)
    : CTransformOutputPin("MPEG video output pin", filter, phr, L"Output"), m_pDecoder(filter) {}

HRESULT CMpegVideoOutputPin::CheckMediaType(const CMediaType* type) {
  HRESULT hr = m_pDecoder->CheckOutputFormat(type);
  return FAILED(hr) ? hr : CTransformOutputPin::CheckMediaType(type);
}

HRESULT CMpegVideoOutputPin::ResizeBuffers(long bytes) {
  if (!m_pAllocator) return VFW_E_NO_ALLOCATOR;
  ALLOCATOR_PROPERTIES props, actual;
  // An allocator refuses new properties while it is committed, so this comes first. The properties
  // are then read back and only the buffer size is changed, which keeps the agreed count,
  // alignment and prefix.
  HRESULT hr = m_pAllocator->Decommit();
  if (SUCCEEDED(hr)) hr = m_pAllocator->GetProperties(&props);
  if (FAILED(hr)) return hr;
  props.cbBuffer = bytes;
  hr = m_pAllocator->SetProperties(&props, &actual);
  if (FAILED(hr)) return hr;
  // SetProperties may succeed and still grant less than was asked, and a picture would not fit in
  // that.
  if (actual.cbBuffer < bytes) return E_FAIL;
  return m_pAllocator->Commit();
}

CLine21OutputPin::CLine21OutputPin(CMpegVideoDecoderFilter* filter, CCritSec* lock, HRESULT* phr)
    : CBaseOutputPin("Line-21 output pin", filter, lock, phr, L"~CC") {}

HRESULT CLine21OutputPin::CheckMediaType(const CMediaType* type) {
  return *type->Type() == MEDIATYPE_AUXLine21Data && *type->Subtype() == MEDIASUBTYPE_Line21_GOPPacket
             ? S_OK
             : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CLine21OutputPin::GetMediaType(int position, CMediaType* type) {
  if (position < 0) return E_INVALIDARG;
  if (position > 0) return VFW_S_NO_MORE_ITEMS;
  type->SetType(&MEDIATYPE_AUXLine21Data);
  type->SetSubtype(&MEDIASUBTYPE_Line21_GOPPacket);
  type->SetFormatType(&FORMAT_None);
  return S_OK;
}

HRESULT CLine21OutputPin::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
  return AskForOneBuffer(allocator, request, kCaptionBufferSize);
}

HRESULT CLine21OutputPin::DeliverCaptions(const uint8_t* userData, size_t length) {
  static const uint8_t kCaptionTag[4] = {0x43, 0x43, 0x01, 0xF8};
  static const uint8_t kUserDataCode[4] = {0x00, 0x00, 0x01, 0xB2};
  // A packet of four bytes or fewer has no captions after the tag. Other user data, an unconnected
  // pin and a missing buffer all count as success, since a lost caption is no reason to stop the
  // video.
  if (length <= 4 || std::memcmp(userData, kCaptionTag, 4) != 0 || !IsConnected()) return S_OK;
  IMediaSample* sample = nullptr;
  if (FAILED(GetDeliveryBuffer(&sample, nullptr, nullptr, 0))) return S_OK;
  BYTE* buffer = nullptr;
  HRESULT hr = S_OK;
  // User data longer than a caption buffer holds is dropped whole rather than cut.
  if (SUCCEEDED(sample->GetPointer(&buffer)) && length + 4 <= size_t(sample->GetSize())) {
    // libmpeg2 gives the user data without its start code, which the packet type needs in front:
    // 96 bytes of user data make a sample of 100.
    std::memcpy(buffer, kUserDataCode, 4);
    std::memcpy(buffer + 4, userData, length);
    sample->SetActualDataLength(long(length + 4));
    hr = Deliver(sample);
  }
  sample->Release();
  return hr;
}

// --- The filter ---

CMpegVideoDecoderFilter::CMpegVideoDecoderFilter(LPUNKNOWN outer, HRESULT* phr)
    : CTransformFilter("MPEG video decoder", outer, CLSID_MpegVideoDecoder) {
  HRESULT hr = S_OK;
  // Each pin is created only when the one before it exists, so a null m_pCaptionPin stands for a
  // failed allocation at any step. The constructors share hr, which is tested once at the end.
  m_pInput = new (std::nothrow) CTransformInputPin("MPEG video input pin", this, &hr, L"Video");
  if (m_pInput) m_pOutput = new (std::nothrow) CMpegVideoOutputPin(this, &hr);
  if (m_pOutput) m_pSubPicturePin = new (std::nothrow) CDvdSubPictureInputPin(this, &m_csFilter, &hr);
  if (m_pSubPicturePin) m_pCaptionPin = new (std::nothrow) CLine21OutputPin(this, &m_csFilter, &hr);
  if (!m_pCaptionPin || FAILED(hr)) {
    // The pointers are cleared after the deletes because the destructor still runs on a filter
    // that failed to construct its pins and would delete them again.
    delete m_pCaptionPin;
    delete m_pSubPicturePin;
    m_pSubPicturePin = nullptr;
    delete m_pOutput;
    delete m_pInput;
    m_pCaptionPin = nullptr;
    m_pOutput = nullptr;
    m_pInput = nullptr;
    if (phr) *phr = E_OUTOFMEMORY;
  }
}

CMpegVideoDecoderFilter::~CMpegVideoDecoderFilter() {
  delete m_pCaptionPin;
  delete m_pSubPicturePin;
}

// The indexes 0 to 3 have to agree with the count of 4 that GetPinCount returns.
CBasePin* CMpegVideoDecoderFilter::GetPin(int n) {
  if (n == 0) return m_pInput;
  if (n == 1) return m_pOutput;
  if (n == 2) return m_pSubPicturePin;
  if (n == 3) return m_pCaptionPin;
  return nullptr;
}

STDMETHODIMP CMpegVideoDecoderFilter::FindPin(LPCWSTR id, IPin** pin) {
  if (!id || !pin) return E_POINTER;
  CBasePin* found = nullptr;
  if (std::wcscmp(id, L"SubPicture") == 0) found = m_pSubPicturePin;
  else if (std::wcscmp(id, L"~CC") == 0) found = m_pCaptionPin;
  if (!found) return CTransformFilter::FindPin(id, pin);
  *pin = found;
  // The caller receives a reference of its own and releases it, as COM requires of a returned
  // interface.
  found->AddRef();
  return S_OK;
}

HRESULT CMpegVideoDecoderFilter::CheckInputType(const CMediaType* in) {
  // Major type and subtype must match within one row; MPEG-1 payloads, for example, are taken as
  // MEDIATYPE_Video but not as a pack or PES stream.
  for (const InputType& row : kInputTypes)
    if (*in->Type() == *row.major && *in->Subtype() == *row.subtype) return S_OK;
  return VFW_E_TYPE_NOT_ACCEPTED;
}

// The input type plays no part: whatever was decoded is 4:2:0 planes by the time it is written, so
// each listed output subtype can be made from each input.
HRESULT CMpegVideoDecoderFilter::CheckTransform(const CMediaType*, const CMediaType* out) {
  return *out->Type() == MEDIATYPE_Video && IsVideoOutputSubtype(*out->Subtype()) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CMpegVideoDecoderFilter::CheckOutputFormat(const CMediaType* out) {
  BITMAPINFOHEADER header;
  if (*out->FormatType() != FORMAT_VideoInfo2 || !CopyVideoBitmapHeader(out, &header)) return VFW_E_TYPE_NOT_ACCEPTED;
  LONG height = InputPictureHeight(m_pInput->CurrentMediaType());
  // The sign of the output height only tells top-down from bottom-up, so both pass. The width is
  // not compared, because a renderer may ask for rows wider than the picture.
  return std::abs(header.biHeight) == height ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

bool CMpegVideoDecoderFilter::InputAspectRatio(DWORD* x, DWORD* y) const {
  const CMediaType& in = m_pInput->CurrentMediaType();
  BITMAPINFOHEADER header;
  // On failure x and y are left as they were, so a caller can fill in defaults first, as
  // ReconnectOutput does with the agreed ratio.
  if (!CopyVideoBitmapHeader(&in, &header)) return false;
  *x = *y = 0;
  // The physical width is pels divided by pels per metre, so the ratio w/X : h/Y is
  // cross-multiplied to stay in integers. A 352x240 picture with X = 2000 and Y = 2200 gives
  // 774400:480000, about 1.61.
  if (*in.FormatType() == FORMAT_MPEGVideo) {
    *x = DWORD(header.biYPelsPerMeter) * DWORD(header.biWidth);
    *y = DWORD(header.biXPelsPerMeter) * DWORD(std::abs(header.biHeight));
  } else if (*in.FormatType() == FORMAT_MPEG2Video) {
    const MPEG2VIDEOINFO* info = reinterpret_cast<const MPEG2VIDEOINFO*>(in.Format());
    *x = info->hdr.dwPictAspectRatioX;
    *y = info->hdr.dwPictAspectRatioY;
  }
  // An unknown ratio (an MPEG-1 input without pel sizes) is the picture's own.
  if (*x == 0 || *y == 0) {
    *x = DWORD(header.biWidth);
    *y = DWORD(std::abs(header.biHeight));
  }
  return true;
}

HRESULT CMpegVideoDecoderFilter::GetMediaType(int position, CMediaType* type) {
  if (!m_pInput->IsConnected()) return E_UNEXPECTED;
  if (position < 0) return E_INVALIDARG;
  if (position >= int(std::size(kVideoOutputTypes))) return VFW_S_NO_MORE_ITEMS;
  // The position is an index into the table, so the table's order is the order in which the types
  // are offered.
  const VideoOutputType& row = kVideoOutputTypes[position];
  const CMediaType& in = m_pInput->CurrentMediaType();
  BITMAPINFOHEADER inHeader;
  if (!CopyVideoBitmapHeader(&in, &inHeader)) return E_UNEXPECTED;
  type->SetType(&MEDIATYPE_Video);
  type->SetSubtype(row.subtype);
  type->SetFormatType(&FORMAT_VideoInfo2);
  VIDEOINFOHEADER2* vih = reinterpret_cast<VIDEOINFOHEADER2*>(type->AllocFormatBuffer(sizeof(VIDEOINFOHEADER2)));
  if (!vih) return E_OUTOFMEMORY;
  // The rates lead both VIDEOINFOHEADER and VIDEOINFOHEADER2, which the MPEG blocks begin with.
  if (in.FormatLength() >= sizeof(VIDEOINFOHEADER)) {
    const VIDEOINFOHEADER* inInfo = reinterpret_cast<const VIDEOINFOHEADER*>(in.Format());
    vih->dwBitRate = inInfo->dwBitRate;
    vih->dwBitErrorRate = inInfo->dwBitErrorRate;
    vih->AvgTimePerFrame = inInfo->AvgTimePerFrame;
  }
  BITMAPINFOHEADER& header = vih->bmiHeader;
  header.biSize = sizeof(BITMAPINFOHEADER);
  header.biWidth = inHeader.biWidth;
  header.biHeight = inHeader.biHeight;
  header.biPlanes = row.planes;
  header.biBitCount = row.bitCount;
  header.biCompression = row.compression;
  // OutputFrameSize works from the header, so the sides, bit count and compression have to be set
  // before this.
  header.biSizeImage = DWORD(OutputFrameSize(header));
  InputAspectRatio(&vih->dwPictAspectRatioX, &vih->dwPictAspectRatioY);
  FixUpVideoMediaType(type);
  return S_OK;
}

HRESULT CMpegVideoDecoderFilter::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
  if (!m_pInput->IsConnected()) return E_UNEXPECTED;
  BITMAPINFOHEADER header;
  if (!CopyVideoBitmapHeader(&m_pOutput->CurrentMediaType(), &header)) return E_UNEXPECTED;
  // The size follows the type agreed on the output pin, not the input's, since a renderer may have
  // chosen wider rows.
  const long size = long(OutputFrameSize(header));
  if (size == 0) return E_UNEXPECTED;
  return AskForOneBuffer(allocator, request, size);
}

HRESULT CMpegVideoDecoderFilter::StartStreaming() {
  std::lock_guard<std::recursive_mutex> lock(m_decoderLock);
  // A decoder is created for each run, so nothing parsed before a stop carries over. When that
  // fails m_decoder stays null and streaming does not start.
  m_decoder = CHalvedMpeg2Decoder::Create(ProcessorsToDecodeOn());
  if (!m_decoder) return E_OUTOFMEMORY;
  m_clock.Restart();
  ResetDecoder(true);
  return S_OK;
}

HRESULT CMpegVideoDecoderFilter::StopStreaming() {
  std::lock_guard<std::recursive_mutex> lock(m_decoderLock);
  // With m_decoder null, Receive drops its media samples, EndOfStream feeds nothing and
  // RedrawLastPicture returns at once.
  m_decoder.reset();
  return S_OK;
}

// A reset forgets every picture libmpeg2 holds (none of them is delivered later) and the range it
// was reading, and starts again from the input type's sequence header, or from the next picture
// of the sequence already seen when the type carries none; the clock starts again with the
// stream's times.
void CMpegVideoDecoderFilter::ResetDecoder(bool forgetSequence) {
  if (!m_decoder) return;
  if (forgetSequence) m_sequenceSeen = false;
  // The reset comes before m_sequenceHeader is replaced, because the decoder may still be reading
  // from the old bytes. The header is a member for the same reason: Buffer is given pointers, and
  // the bytes must last until a later Parse has consumed them.
  m_decoder->Reset(!m_sequenceSeen);
  m_sequenceHeader = SequenceHeaderOf(m_pInput->CurrentMediaType());
  if (!m_sequenceHeader.empty()) m_decoder->Buffer(m_sequenceHeader.data(), m_sequenceHeader.data() + m_sequenceHeader.size());
  m_waitingForIFrame = true;
  m_clock.Restart();
}

MpegPesHeaders CMpegVideoDecoderFilter::InputPesHeaders() const {
  const GUID& subtype = *m_pInput->CurrentMediaType().Subtype();
  if (subtype == MEDIASUBTYPE_MPEG1Packet) return MpegPesHeaders::Mpeg1Packet;
  // This subtype also arrives as a plain elementary stream. That does no harm, as a PES header is
  // skipped only where its own start code is found, and video start codes lie below that range.
  if (subtype == MEDIASUBTYPE_MPEG2_VIDEO) return MpegPesHeaders::Mpeg2;
  return MpegPesHeaders::None;
}

HRESULT CMpegVideoDecoderFilter::Receive(IMediaSample* sample) {
  std::lock_guard<std::recursive_mutex> lock(m_decoderLock);
  const AM_SAMPLE2_PROPERTIES* props = m_pInput->SampleProps();
  // Data of other streams is not video and goes downstream untouched, without reaching the parser.
  if (props->dwStreamId != AM_STREAM_MEDIA) return m_pOutput->Deliver(sample);
  if ((props->dwSampleFlags & AM_SAMPLE_TYPECHANGED) && props->pMediaType) {
    // The new type has to be in place before the reset, which reads the sequence header from it,
    // and before InputPesHeaders, which reads its subtype. The old sequence is forgotten because
    // it belongs to the old type.
    m_pInput->SetMediaType(static_cast<CMediaType*>(props->pMediaType));
    ResetDecoder(true);
  }
  BYTE* data = nullptr;
  HRESULT hr = sample->GetPointer(&data);
  if (FAILED(hr)) return hr;
  const long length = sample->GetActualDataLength();
  if (length <= 0 || !m_decoder) return S_OK;
  if (sample->IsDiscontinuity() == S_OK) ResetDecoder();
  const size_t skipped = SkipMpegSystemHeaders(data, size_t(length), InputPesHeaders());
  if (skipped == size_t(length)) return S_OK;
  REFERENCE_TIME start = 0, stop = 0;
  // A sample with a start but no stop time still counts as timed, since only the start is passed
  // on.
  const bool timed = SUCCEEDED(sample->GetTime(&start, &stop));
  return Decode(data + skipped, size_t(length) - skipped, timed, start);
}

HRESULT CMpegVideoDecoderFilter::Decode(const uint8_t* data, size_t length, bool timed, REFERENCE_TIME time) {
  CHalvedMpeg2Decoder* decoder = m_decoder.get();
  const mpeg2_info_t* info = decoder->Info();
  bool fed = false;
  for (;;) {
    switch (decoder->Parse()) {
      case STATE_BUFFER:
        // The first STATE_BUFFER comes when everything buffered earlier is used up, such as the
        // sequence header that ResetDecoder fed, and the new range goes in then. The second means
        // that this range is used up too, so the caller may have its memory back.
        if (fed || length == 0) return S_OK;
        // The tag goes to the first picture that starts in this range.
        if (timed) {
          // The times sit in a ring of 64 slots, and the tag is the slot plus one because 0 means
          // no tag. With m_nextTag at 64 the slot is 0 again and the tag 1. The counter's own wrap
          // does no harm, 2^32 being a multiple of 64. A slot is overwritten after 64 more timed
          // ranges, so a picture must come out before that.
          const uint32_t slot = m_nextTag++ % m_sampleTimes.size();
          m_sampleTimes[slot] = time;
          decoder->TagPicture(slot + 1);
        }
        decoder->Buffer(data, data + length);
        fed = true;
        break;
      case STATE_SEQUENCE:
      case STATE_SEQUENCE_MODIFIED:
        if (SequenceTooLarge()) {  // refused before libmpeg2 or we allocate for it
          ResetDecoder(true);
          return S_OK;
        }
        m_sequenceSeen = true;
        // This also puts the clock back from film's period to the header's, so telecined film is
        // measured again after each sequence header reported here.
        m_clock.SetSequencePeriod(info->sequence->frame_period);
        break;
      case STATE_GOP:
        if (info->user_data && info->user_data_len > 0) m_pCaptionPin->DeliverCaptions(info->user_data, info->user_data_len);
        break;
      case STATE_SLICE:
      case STATE_END:
      case STATE_INVALID_END:
        // There may be nothing to show yet: a decoded reference picture is held back until the B
        // pictures that precede it in display order are out.
        if (info->display_fbuf && info->display_picture) {
          HRESULT hr = DeliverDisplayPicture();
          if (FAILED(hr)) {
            // libmpeg2 still points into this range, which is the upstream's again once we return.
            ResetDecoder();
            return hr;
          }
        }
        break;
      default:
        break;
    }
  }
}

bool CMpegVideoDecoderFilter::SequenceTooLarge() const {
  const mpeg2_sequence_t* seq = m_decoder->Info()->sequence;
  // The coded sides are compared, because the planes are allocated from them and they are at least
  // as large as the visible picture.
  return seq->width > unsigned(kMaxVideoFrameSide) || seq->height > unsigned(kMaxVideoFrameSide);
}

HRESULT CMpegVideoDecoderFilter::DeliverDisplayPicture() {
  const mpeg2_info_t* info = m_decoder->Info();
  const mpeg2_picture_t* picture = info->display_picture;
  // The tag is used as an index, so its range is checked as well as the flag.
  const bool tagged = (picture->flags & PIC_FLAG_TAGS) && picture->tag >= 1 && picture->tag <= m_sampleTimes.size();
  // The clock is stamped before it is known whether the picture will be shown, so that a skipped
  // one still moves the time on by a period.
  m_clock.Stamp(tagged, tagged ? m_sampleTimes[picture->tag - 1] : 0, &m_start, &m_stop);
  m_pictureFlags = picture->flags;
  HRESULT hr = PreparePlanes();
  // S_FALSE ends here too, but Decode tests for failure only, so an unsupported picture is passed
  // over and the stream goes on.
  if (hr != S_OK) return hr;
  return DeliverPicture(0);
}

// Points at the display picture, and keeps it when a highlight may show it again.
// S_FALSE for a picture this filter does not show (chroma other than 4:2:0).
HRESULT CMpegVideoDecoderFilter::PreparePlanes() {
  const mpeg2_info_t* info = m_decoder->Info();
  const mpeg2_sequence_t* seq = info->sequence;
  // A 720x576 picture needs chroma of 360x288; 4:2:2 has 360x576 and is refused.
  if (seq->chroma_width * 2 != seq->width || seq->chroma_height * 2 != seq->height) return S_FALSE;
  // The planes are kept from picture to picture and replaced only when the coded size changes.
  // FreePlanes sets that size to 0, so a failed allocation is tried again with the next picture.
  if (int(seq->width) != m_codedWidth || int(seq->height) != m_codedHeight) {
    FreePlanes();
    const size_t sizes[3] = {size_t(seq->width) * seq->height, size_t(seq->chroma_width) * seq->chroma_height,
                             size_t(seq->chroma_width) * seq->chroma_height};
    for (int i = 0; i < 3; ++i) {
      m_planes[i].reset(static_cast<BYTE*>(_aligned_malloc(sizes[i], 16)));
      m_overlay[i].reset(static_cast<BYTE*>(_aligned_malloc(sizes[i], 16)));
      if (!m_planes[i] || !m_overlay[i]) {
        FreePlanes();
        return E_OUTOFMEMORY;
      }
    }
    // The sizes are recorded only after all six planes exist, so a nonzero coded size means that
    // the planes can be written.
    m_codedWidth = int(seq->width);
    m_codedHeight = int(seq->height);
    m_chromaWidth = int(seq->chroma_width);
    m_chromaHeight = int(seq->chroma_height);
  }
  // The coded size is the row stride and plane extent, the picture size is what is shown: 1080
  // lines are coded as 1088, for example.
  m_pictureWidth = int(seq->picture_width);
  m_pictureHeight = int(seq->picture_height);
  uint8_t* const* source = info->display_fbuf->buf;
  // Written straight from libmpeg2's buffer, which stays as it is until the next parse (an
  // interlaced picture blended on its way out); only a picture that a highlight may have to show
  // again later is kept as a copy of our own.
  m_lastPictureKept = m_pSubPicturePin->IsConnected();
  m_sourceInterlaced = !(m_pictureFlags & PIC_FLAG_PROGRESSIVE_FRAME);
  m_source = {source[0], source[1], source[2]};
  if (m_lastPictureKept) KeepSourcePicture();
  return S_OK;
}

// Copies (or, for an interlaced picture, field-blends) the picture being delivered into our planes.
void CMpegVideoDecoderFilter::KeepSourcePicture() {
  if (m_sourceInterlaced) {
    // Odd sides round up, so that the last column or line keeps its chroma: a width of 5 has 3
    // chroma samples.
    const int chromaWidth = (m_pictureWidth + 1) / 2, chromaHeight = (m_pictureHeight + 1) / 2;
    BlendFieldsOfPlane(m_planes[0].get(), m_source.y, m_pictureWidth, m_pictureHeight, m_codedWidth);
    BlendFieldsOfPlane(m_planes[1].get(), m_source.u, chromaWidth, chromaHeight, m_chromaWidth);
    BlendFieldsOfPlane(m_planes[2].get(), m_source.v, chromaWidth, chromaHeight, m_chromaWidth);
  } else {
    std::memcpy(m_planes[0].get(), m_source.y, size_t(m_codedWidth) * m_codedHeight);
    std::memcpy(m_planes[1].get(), m_source.u, size_t(m_chromaWidth) * m_chromaHeight);
    std::memcpy(m_planes[2].get(), m_source.v, size_t(m_chromaWidth) * m_chromaHeight);
  }
  // From here the picture outlives the next parse, and the cleared flag keeps it from being
  // blended a second time.
  m_source = {m_planes[0].get(), m_planes[1].get(), m_planes[2].get()};
  m_sourceInterlaced = false;
}

// Nothing may point at the planes once they go: neither the picture being delivered nor the one a
// highlight would show again.
void CMpegVideoDecoderFilter::FreePlanes() {
  for (int i = 0; i < 3; ++i) {
    m_planes[i].reset();
    m_overlay[i].reset();
  }
  m_codedWidth = m_codedHeight = 0;
  m_source = {};
  m_sourceInterlaced = false;
  m_lastPictureKept = false;
}

HRESULT CMpegVideoDecoderFilter::DeliverPicture(DWORD bufferFlags) {
  if ((m_pictureFlags & PIC_MASK_CODING_TYPE) == PIC_FLAG_CODING_TYPE_I) m_waitingForIFrame = false;
  // A time below zero lies before the start of the segment. Such a picture is decoded for the sake
  // of later ones but not shown, and S_OK keeps the decoding going.
  if (m_start < 0 || m_waitingForIFrame) return S_OK;
  // This may decommit and resize the allocator, so it has to be done before a buffer is taken from
  // it.
  HRESULT hr = ReconnectOutput(m_pictureWidth, m_pictureHeight);
  if (FAILED(hr)) return hr;
  IMediaSample* out = nullptr;
  // The flags decide whether a full renderer is waited for: decoding passes 0 and waits, a redraw
  // passes AM_GBF_NOWAIT and gives up.
  hr = m_pOutput->GetDeliveryBuffer(&out, nullptr, nullptr, bufferFlags);
  if (FAILED(hr)) return hr;
  // The renderer may attach a new type to the buffer it hands out. It is taken over before the
  // header is read below, so that the picture is written in the layout this very buffer expects.
  m_pOutput->TakeMediaTypeOf(out);
  out->SetTime(&m_start, &m_stop);
  out->SetMediaTime(nullptr, nullptr);
  out->SetSyncPoint(TRUE);
  BITMAPINFOHEADER header = {};
  BYTE* buffer = nullptr;
  bool written = false;
  if (CopyVideoBitmapHeader(&m_pOutput->CurrentMediaType(), &header) && SUCCEEDED(out->GetPointer(&buffer))) {
    const bool overlaid = m_pSubPicturePin->HasSubPicture(m_start);
    if (overlaid && m_sourceInterlaced) KeepSourcePicture();  // drawn on blended planes
    YuvPlanes planes = m_source;
    if (overlaid) {
      // The sub-picture is drawn on a copy, so the kept picture stays unmarked and a later redraw
      // can put a different highlight on it.
      std::memcpy(m_overlay[0].get(), m_source.y, size_t(m_codedWidth) * m_codedHeight);
      std::memcpy(m_overlay[1].get(), m_source.u, size_t(m_chromaWidth) * m_chromaHeight);
      std::memcpy(m_overlay[2].get(), m_source.v, size_t(m_chromaWidth) * m_chromaHeight);
      m_pSubPicturePin->RenderSubPicture(
          m_start, {m_overlay[0].get(), m_overlay[1].get(), m_overlay[2].get(), m_codedWidth, m_codedHeight});
      planes = {m_overlay[0].get(), m_overlay[1].get(), m_overlay[2].get()};
    }
    const size_t size = size_t(out->GetSize());
    if (m_sourceInterlaced)
      written = WriteFieldBlendedOutputFrame(planes, m_pictureWidth, m_pictureHeight, m_codedWidth, header, buffer, size);
    if (!written) {
      // RGB is converted from blended planes of our own.
      if (m_sourceInterlaced) {
        KeepSourcePicture();
        planes = m_source;
      }
      // Sixteen bits a pixel may be 565 or 555, so the answer is taken from the subtype.
      const bool rgb565 = *m_pOutput->CurrentMediaType().Subtype() == MEDIASUBTYPE_RGB565;
      written = WriteOutputFrame(planes, m_pictureWidth, m_pictureHeight, m_codedWidth, header, rgb565, buffer, size);
    }
    out->SetActualDataLength(long(OutputFrameSize(header)));
  }
  // A buffer or a type (one the renderer attached) that the picture does not fit: what the
  // buffer held before is no picture to show, and the stream cannot go on.
  if (!written) {
    out->Release();
    NotifyEvent(EC_ERRORABORT, E_FAIL, 0);
    return E_FAIL;
  }
  hr = m_pOutput->Deliver(out);
  out->Release();
  // Success codes other than S_OK are folded into S_OK, so only a failure from downstream makes
  // Decode stop.
  return FAILED(hr) ? hr : S_OK;
}

HRESULT CMpegVideoDecoderFilter::ReconnectOutput(int width, int height) {
  // Read in place: a picture of the size and aspect already agreed needs no copy of the type.
  const CMediaType& current = m_pOutput->CurrentMediaType();
  // The format block is read through a cast below, so its kind and length are checked first.
  if (*current.FormatType() != FORMAT_VideoInfo2 || current.FormatLength() < sizeof(VIDEOINFOHEADER2)) return E_UNEXPECTED;
  const VIDEOINFOHEADER2* agreed = reinterpret_cast<const VIDEOINFOHEADER2*>(current.Format());
  DWORD aspectX = agreed->dwPictAspectRatioX, aspectY = agreed->dwPictAspectRatioY;
  // For MPEG-2 the ratio is taken again from the current input type, which may have changed since
  // the output was agreed. Other inputs keep the agreed one.
  if (*m_pInput->CurrentMediaType().FormatType() == FORMAT_MPEG2Video) InputAspectRatio(&aspectX, &aspectY);
  // A wider agreed row still holds the picture, but the height must be equal: with 768x576 agreed,
  // 720x576 passes and 720x480 goes on to a new type.
  if (agreed->bmiHeader.biWidth >= width && std::abs(agreed->bmiHeader.biHeight) == height &&
      aspectX == agreed->dwPictAspectRatioX && aspectY == agreed->dwPictAspectRatioY)
    return S_OK;
  CMediaType type(current);
  VIDEOINFOHEADER2* vih = OutputFormat(&type);
  BITMAPINFOHEADER& header = vih->bmiHeader;
  header.biWidth = width;
  // The agreed row order, top-down or bottom-up, is kept.
  header.biHeight = header.biHeight < 0 ? -height : height;
  const uint64_t size = OutputFrameSize(header);
  if (size == 0) return E_FAIL;
  header.biSizeImage = DWORD(size);
  vih->dwPictAspectRatioX = aspectX;
  vih->dwPictAspectRatioY = aspectY;
  HRESULT hr = static_cast<CMpegVideoOutputPin*>(m_pOutput)->ResizeBuffers(long(size));
  if (FAILED(hr)) return hr;
  // ReceiveConnection on a connected pin proposes the new type without breaking the connection.
  // Our own pin takes the type only after the renderer has accepted it, so a refusal leaves the
  // agreed type in place.
  hr = m_pOutput->GetConnected()->ReceiveConnection(m_pOutput, &type);
  if (FAILED(hr)) return hr;
  // The event wants the width in the low word and the height in the high one: 720x576 is 576 *
  // 65536 + 720.
  NotifyEvent(EC_VIDEO_SIZE_CHANGED, MAKELPARAM(width, height), 0);
  m_pOutput->SetMediaType(&type);
  return hr;
}

void CMpegVideoDecoderFilter::RedrawLastPicture() {
  {
    // A paused renderer holds what it is given until Run or Stop, and the caller (the UI thread,
    // as a rule) must not wait for that.
    CAutoLock state(&m_csFilter);
    if (m_State != State_Running) return;
  }
  // The filter lock is already released here, so this method never holds both. When another thread
  // is decoding, the redraw is given up instead of waiting.
  std::unique_lock<std::recursive_mutex> lock(m_decoderLock, std::try_to_lock);
  if (!lock || !m_decoder || !m_lastPictureKept || !m_pOutput->IsConnected()) return;
  // The last picture goes out with the start, stop and flags it had; the clock is not stamped, so
  // the times of later pictures do not shift. A failure is ignored, as there may just be no free
  // buffer.
  DeliverPicture(AM_GBF_NOWAIT);
}

HRESULT CMpegVideoDecoderFilter::EndOfStream() {
  // The lock is held to the end, so the last pictures and both end-of-stream calls go out in
  // order, with no redraw from another thread between them.
  std::lock_guard<std::recursive_mutex> lock(m_decoderLock);
  // libmpeg2 holds the last picture (two, with B pictures) until it sees what follows: the
  // sequence end code gives them back before the stream ends downstream.
  if (m_decoder) Decode(kMpegSequenceEndCode, sizeof(kMpegSequenceEndCode), false, 0);
  m_pCaptionPin->DeliverEndOfStream();
  return CTransformFilter::EndOfStream();
}

HRESULT CMpegVideoDecoderFilter::BeginFlush() {
  // m_decoderLock is not taken here: Receive may hold it while it waits downstream, and the flush
  // is what ends that wait.
  m_pCaptionPin->DeliverBeginFlush();
  return CTransformFilter::BeginFlush();
}

HRESULT CMpegVideoDecoderFilter::EndFlush() {
  // The decoder is not reset by this code; that happens in Receive, when a sample marked as a
  // discontinuity arrives.
  m_pCaptionPin->DeliverEndFlush();
  return CTransformFilter::EndFlush();
}

HRESULT CMpegVideoDecoderFilter::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
  // Waiting for the lock lets a sample being decoded finish first, so its pictures and captions go
  // out before the new segment is announced.
  std::lock_guard<std::recursive_mutex> lock(m_decoderLock);
  m_pCaptionPin->DeliverNewSegment(start, stop, rate);
  return CTransformFilter::NewSegment(start, stop, rate);
}
