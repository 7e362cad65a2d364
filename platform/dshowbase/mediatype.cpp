/*
 * Manages the two resources an AM_MEDIA_TYPE can hold, a task-memory format block and an interface
 * reference. CopyMediaType duplicates the block and adds a reference, and FreeMediaType gives both
 * back; the class and the heap helpers are built on this pair. cbFormat decides whether a block is
 * owned: when it is non-zero, pbFormat is freed with CoTaskMemFree.
 */
#include "dshowbase/mediatype.h"

#include <cassert>
#include <cstring>

namespace {
void InitEmpty(AM_MEDIA_TYPE& type) {
  std::memset(&type, 0, sizeof type);
  type.bFixedSizeSamples = TRUE;
  type.lSampleSize = 1;
}
}  // namespace

CMediaType::CMediaType() : AM_MEDIA_TYPE() { InitEmpty(*this); }

CMediaType::CMediaType(const GUID* majorType) : CMediaType() { majortype = *majorType; }

// The delegated constructor makes the object empty first, as CopyMediaType overwrites without
// freeing. A failure reaches the caller only through phr, which stays untouched on success.
CMediaType::CMediaType(const AM_MEDIA_TYPE& type, HRESULT* phr) : CMediaType() {
  HRESULT hr = CopyMediaType(this, &type);
  if (FAILED(hr) && phr) *phr = hr;
}

CMediaType::CMediaType(const CMediaType& type, HRESULT* phr)
    : CMediaType(static_cast<const AM_MEDIA_TYPE&>(type), phr) {}

CMediaType::~CMediaType() { FreeMediaType(*this); }

CMediaType& CMediaType::operator=(const AM_MEDIA_TYPE& type) {
  Set(type);
  return *this;
}

CMediaType& CMediaType::operator=(const CMediaType& type) {
  Set(type);
  return *this;
}

HRESULT CMediaType::Set(const AM_MEDIA_TYPE& type) {
  // Assigning to itself would free the block about to be copied.
  if (&type == this) return S_OK;
  FreeMediaType(*this);
  HRESULT hr = CopyMediaType(this, &type);
  return FAILED(hr) ? E_OUTOFMEMORY : S_OK;
}

bool CMediaType::operator==(const CMediaType& other) const {
  return majortype == other.majortype && subtype == other.subtype &&
         formattype == other.formattype && cbFormat == other.cbFormat &&
         (cbFormat == 0 || std::memcmp(pbFormat, other.pbFormat, cbFormat) == 0);
}

void CMediaType::SetSampleSize(ULONG size) {
  if (size == 0) {
    SetVariableSize();
    return;
  }
  bFixedSizeSamples = TRUE;
  lSampleSize = size;
}

// format must lie outside the current block, which is zeroed or freed before the copy. On FALSE
// the old block is still in place.
BOOL CMediaType::SetFormat(const BYTE* format, ULONG length) {
  if (length && !AllocFormatBuffer(length)) return FALSE;
  if (!length) ResetFormatBuffer();
  if (length) std::memcpy(pbFormat, format, length);
  return TRUE;
}

BYTE* CMediaType::AllocFormatBuffer(ULONG length) {
  assert(length);
  BYTE* buffer = ReallocFormatBuffer(length);
  if (buffer) std::memset(buffer, 0, length);
  return buffer;
}

BYTE* CMediaType::ReallocFormatBuffer(ULONG length) {
  assert(length);
  // An equal length returns the block with its old bytes, which AllocFormatBuffer then clears.
  // After growth from 40 to 88 bytes the first 40 are kept and the other 48 are not initialised.
  if (cbFormat == length) return pbFormat;
  BYTE* buffer = static_cast<BYTE*>(::CoTaskMemAlloc(length));
  if (!buffer) return nullptr;
  if (cbFormat) {
    std::memcpy(buffer, pbFormat, cbFormat < length ? cbFormat : length);
    ::CoTaskMemFree(pbFormat);
  }
  pbFormat = buffer;
  cbFormat = length;
  return buffer;
}

void CMediaType::ResetFormatBuffer() {
  if (cbFormat) ::CoTaskMemFree(pbFormat);
  cbFormat = 0;
  pbFormat = nullptr;
}

// Only partial's GUID_NULL fields are wildcards; a GUID_NULL in this type fails against a specific
// one. The format bytes count only when partial names a format type.
BOOL CMediaType::MatchesPartial(const CMediaType* partial) const {
  if (partial->majortype != GUID_NULL && majortype != partial->majortype) return FALSE;
  if (partial->subtype != GUID_NULL && subtype != partial->subtype) return FALSE;
  if (partial->formattype != GUID_NULL) {
    if (formattype != partial->formattype || cbFormat != partial->cbFormat) return FALSE;
    if (cbFormat && std::memcmp(pbFormat, partial->pbFormat, cbFormat) != 0) return FALSE;
  }
  return TRUE;
}

// A missing subtype does not count.
BOOL CMediaType::IsPartiallySpecified() const {
  return majortype == GUID_NULL || formattype == GUID_NULL;
}

void FreeMediaType(AM_MEDIA_TYPE& type) {
  if (type.cbFormat) ::CoTaskMemFree(type.pbFormat);
  type.cbFormat = 0;
  type.pbFormat = nullptr;
  if (type.pUnk) {
    type.pUnk->Release();
    type.pUnk = nullptr;
  }
}

void DeleteMediaType(AM_MEDIA_TYPE* type) {
  if (!type) return;
  FreeMediaType(*type);
  ::CoTaskMemFree(type);
}

AM_MEDIA_TYPE* CreateMediaType(const AM_MEDIA_TYPE* source) {
  auto* type = static_cast<AM_MEDIA_TYPE*>(::CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
  if (!type) return nullptr;
  if (FAILED(CopyMediaType(type, source))) {
    ::CoTaskMemFree(type);
    return nullptr;
  }
  return type;
}

// target must own nothing on entry: its old pointers are overwritten, not freed.
HRESULT CopyMediaType(AM_MEDIA_TYPE* target, const AM_MEDIA_TYPE* source) {
  assert(target != source);
  *target = *source;
  if (source->cbFormat) {
    // A block that claims a size must have the bytes: a peer's type is outside input.
    if (!source->pbFormat) {
      // The shallow copy borrowed source's pointers; they are cleared so that a later
      // FreeMediaType does not release what target never acquired.
      target->cbFormat = 0;
      target->pbFormat = nullptr;
      target->pUnk = nullptr;
      return E_POINTER;
    }
    target->pbFormat = static_cast<BYTE*>(::CoTaskMemAlloc(source->cbFormat));
    if (!target->pbFormat) {
      target->cbFormat = 0;
      target->pUnk = nullptr;
      return E_OUTOFMEMORY;
    }
    std::memcpy(target->pbFormat, source->pbFormat, source->cbFormat);
  } else {
    target->pbFormat = nullptr;
  }
  // Comes last, since only a successful copy takes a reference.
  if (target->pUnk) target->pUnk->AddRef();
  return S_OK;
}
