// The media types of AC-3 and DTS audio in their two packagings: the DVD form (bare, as
// private-stream-1 PES packets, or inside MPEG-2 packs: the subtypes MEDIASUBTYPE_DOLBY_AC3 and
// MEDIASUBTYPE_DTS) and the WAVE form of AVI files (format tags 0x2000 and 0x2001); and how the
// DVD form wraps a piece of audio.
#pragma once

#include "dshowbase/mediatype.h"

const WORD WAVE_FORMAT_AC3 = 0x2000;
const WORD WAVE_FORMAT_DTS_AUDIO = 0x2001;
const BYTE kAc3SubstreamId = 0x80;
const BYTE kDtsSubstreamId = 0x88;

// Audio, PES or DVD pack major type with the DVD subtype.
bool IsAc3MediaType(const AM_MEDIA_TYPE& mt);
bool IsDtsMediaType(const AM_MEDIA_TYPE& mt);
// Audio with the WAVE subtype, a WAVEFORMATEX block and the format tag.
bool IsWaveAc3MediaType(const AM_MEDIA_TYPE& mt);
bool IsWaveDtsMediaType(const AM_MEDIA_TYPE& mt);
// Either of the two audio kinds.
bool IsDvdAc3DtsMediaType(const AM_MEDIA_TYPE& mt);
bool IsWaveAc3DtsMediaType(const AM_MEDIA_TYPE& mt);

// The DVD forms in the order the filters offer them: bare audio, then PES packets and then packs,
// each of these first without a format block and then with one.
const int kDvdAudioFormCount = 5;
// A fresh type of form iPosition (0 to kDvdAudioFormCount - 1) with the subtype; false when the
// form carries no format block (its format type is then FORMAT_None), true when the caller adds one.
bool SetDvdAudioForm(CMediaType& mt, int iPosition, const GUID& subtype);

// The MPEG-2 pack header in front of a PES packet: SCR 0, 10.08 Mbit/s, no stuffing.
const int kPackHeaderSize = 14;
// The private-stream-1 PES header with PTS 0, the substream id, one frame and its pointer.
const int kPesHeaderSize = 21;
// The payload of a piece that fills one 2048-byte pack with both headers.
const int kPackPayloadSize = 2048 - kPackHeaderSize - kPesHeaderSize;

void WritePackHeader(BYTE* p);
// cbPayload must be at most 65535 - 15. wFirstAccessUnit is the 1-based offset of the payload's
// first frame, 1 when it holds none.
void WritePesHeader(BYTE* p, int cbPayload, BYTE substreamId, WORD wFirstAccessUnit);
