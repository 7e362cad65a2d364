/*
 * Recognises AC-3 and DTS media types in their DVD and WAVE packagings, builds the DVD types a pin
 * can offer, and writes the headers that wrap audio for the pack and PES forms. The type checks
 * all reduce to two helpers, one per packaging, and keep no state. For a pack, the pack header
 * goes first, the PES header directly behind it, and then the payload, which the caller places
 * itself.
 */
#include "playback/filters/support/ac3dtstypes.h"

#include <cstddef>
#include <cstring>

#include "playback/filters/support/fourcc.h"

namespace {

bool IsDvdAudioMajorType(const GUID& major) {
  return major == MEDIATYPE_Audio || major == MEDIATYPE_MPEG2_PES || major == MEDIATYPE_DVD_ENCRYPTED_PACK;
}

// Subtype and format tag must both match. The null and size tests come before the cast because &&
// stops at the first failure. A block of 16 bytes, ending just before cbSize, is enough, so a
// match does not prove that cbSize can be read.
bool IsWaveMediaType(const AM_MEDIA_TYPE& mt, WORD wFormatTag) {
  return mt.majortype == MEDIATYPE_Audio && mt.subtype == FourCCGuid(wFormatTag) &&
         mt.formattype == FORMAT_WaveFormatEx && mt.pbFormat != nullptr && mt.cbFormat >= offsetof(WAVEFORMATEX, cbSize) &&
         reinterpret_cast<const WAVEFORMATEX*>(mt.pbFormat)->wFormatTag == wFormatTag;
}

}  // namespace

// The format block is not looked at, so the forms with FORMAT_None match too.
bool IsAc3MediaType(const AM_MEDIA_TYPE& mt) {
  return IsDvdAudioMajorType(mt.majortype) && mt.subtype == MEDIASUBTYPE_DOLBY_AC3;
}

bool IsDtsMediaType(const AM_MEDIA_TYPE& mt) {
  return IsDvdAudioMajorType(mt.majortype) && mt.subtype == MEDIASUBTYPE_DTS;
}

bool IsWaveAc3MediaType(const AM_MEDIA_TYPE& mt) { return IsWaveMediaType(mt, WAVE_FORMAT_AC3); }

bool IsWaveDtsMediaType(const AM_MEDIA_TYPE& mt) { return IsWaveMediaType(mt, WAVE_FORMAT_DTS_AUDIO); }

bool IsDvdAc3DtsMediaType(const AM_MEDIA_TYPE& mt) { return IsAc3MediaType(mt) || IsDtsMediaType(mt); }

bool IsWaveAc3DtsMediaType(const AM_MEDIA_TYPE& mt) { return IsWaveAc3MediaType(mt) || IsWaveDtsMediaType(mt); }

bool SetDvdAudioForm(CMediaType& mt, int iPosition, const GUID& subtype) {
  static const GUID* const kMajorTypes[kDvdAudioFormCount] = {
      &MEDIATYPE_Audio, &MEDIATYPE_MPEG2_PES, &MEDIATYPE_MPEG2_PES, &MEDIATYPE_DVD_ENCRYPTED_PACK,
      &MEDIATYPE_DVD_ENCRYPTED_PACK};
  mt = CMediaType(kMajorTypes[iPosition]);
  mt.SetSubtype(&subtype);
  // Positions 1 (PES) and 3 (pack) are the forms without a block; 0, 2 and 4 return true and still
  // need one from the caller. iPosition is not range-checked before it indexes the table.
  if (iPosition != 1 && iPosition != 3) return true;
  mt.SetFormatType(&FORMAT_None);
  return false;
}

void WritePackHeader(BYTE* p) {
  static const BYTE header[kPackHeaderSize] = {0x00, 0x00, 0x01, 0xBA, 0x44, 0x00, 0x04,
                                               0x00, 0x04, 0x01, 0x01, 0x89, 0xC3, 0xF8};
  std::memcpy(p, header, sizeof(header));
}

void WritePesHeader(BYTE* p, int cbPayload, BYTE substreamId, WORD wFirstAccessUnit) {
  // The length field counts what follows it: the 21 header bytes less the 6 of start code and
  // length, plus the payload. A full pack's payload of 2013 gives 2028, stored as 0x07 0xEC, and
  // 14 + 6 + 2028 = 2048. A sum above 65535 would lose its high bits in the two bytes.
  const int cbPacket = cbPayload + 15;
  const BYTE header[kPesHeaderSize] = {0x00, 0x00, 0x01, 0xBD, static_cast<BYTE>(cbPacket >> 8),
                                       static_cast<BYTE>(cbPacket), 0x81, 0x80, 0x08, 0x21, 0x00, 0x01, 0x00,
                                       0x01, 0xFF, 0xFF, 0xFF, substreamId, 0x01,
                                       static_cast<BYTE>(wFirstAccessUnit >> 8), static_cast<BYTE>(wFirstAccessUnit)};
  std::memcpy(p, header, sizeof(header));
}
