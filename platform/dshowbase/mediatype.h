// CMediaType: an AM_MEDIA_TYPE that owns its format block, with the base classes' helpers for
// media types handed across COM (task memory).
#pragma once

#include "dshowbase/dshowdecls.h"

class CMediaType : public AM_MEDIA_TYPE {
public:
  CMediaType();
  explicit CMediaType(const GUID* majorType);
  CMediaType(const AM_MEDIA_TYPE& type, HRESULT* phr = nullptr);
  CMediaType(const CMediaType& type, HRESULT* phr = nullptr);
  ~CMediaType();

  CMediaType& operator=(const AM_MEDIA_TYPE& type);
  CMediaType& operator=(const CMediaType& type);
  // Same major type, subtype, format type and format bytes.
  bool operator==(const CMediaType& other) const;
  bool operator!=(const CMediaType& other) const { return !(*this == other); }
  HRESULT Set(const AM_MEDIA_TYPE& type);
  BOOL IsValid() const { return majortype != GUID_NULL; }

  const GUID* Type() const { return &majortype; }
  void SetType(const GUID* type) { majortype = *type; }
  const GUID* Subtype() const { return &subtype; }
  void SetSubtype(const GUID* type) { subtype = *type; }
  const GUID* FormatType() const { return &formattype; }
  void SetFormatType(const GUID* type) { formattype = *type; }
  BOOL IsFixedSize() const { return bFixedSizeSamples; }
  BOOL IsTemporalCompressed() const { return bTemporalCompression; }
  ULONG GetSampleSize() const { return bFixedSizeSamples ? lSampleSize : 0; }
  void SetSampleSize(ULONG size);  // 0 makes the samples variable in size
  void SetVariableSize() { bFixedSizeSamples = FALSE; }
  void SetTemporalCompression(BOOL compressed) { bTemporalCompression = compressed; }

  BYTE* Format() const { return pbFormat; }
  ULONG FormatLength() const { return cbFormat; }
  // Replaces the format block with a copy of the given bytes.
  BOOL SetFormat(const BYTE* format, ULONG length);
  // Makes the format block the given size, keeping what fits; null when out of memory.
  BYTE* ReallocFormatBuffer(ULONG length);
  // A zeroed format block of the given size; null when out of memory.
  BYTE* AllocFormatBuffer(ULONG length);
  void ResetFormatBuffer();
  // True when the other type matches this one where this one is specific (GUID_NULL matches all).
  BOOL MatchesPartial(const CMediaType* partial) const;
  BOOL IsPartiallySpecified() const;
};

// Frees the format block and the held interface of a type, leaving the structure itself.
void FreeMediaType(AM_MEDIA_TYPE& type);
// Frees a type that came from CreateMediaType (an enumerator's or a pin's answer).
void DeleteMediaType(AM_MEDIA_TYPE* type);
// A copy in task memory, as IEnumMediaTypes::Next and IPin::ConnectionMediaType hand out.
AM_MEDIA_TYPE* CreateMediaType(const AM_MEDIA_TYPE* source);
HRESULT CopyMediaType(AM_MEDIA_TYPE* target, const AM_MEDIA_TYPE* source);
