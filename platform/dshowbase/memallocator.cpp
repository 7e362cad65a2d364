/*
 * Lends out fixed-size media buffers and takes them back for reuse. Commit has the derived class
 * build the samples, GetBuffer moves one off the free list or sleeps until one returns, and a
 * sample's last Release sends it through ReleaseBuffer back to the list. m_cs guards the lists and
 * the commit state, while a sample's own fields have no lock. Properties can be set only while
 * decommitted with all samples back, and a Decommit with samples still out leaves the freeing to
 * the last return.
 */
#include "dshowbase/memallocator.h"

#include "dshowbase/mediatype.h"

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstring>
#include <new>

namespace {
// A power of two has a single bit set: 16 & 15 is 0, while 12 & 11 is 8. The sign test is needed
// because 0 would pass the mask.
bool IsPowerOfTwo(LONG value) { return value > 0 && (value & (value - 1)) == 0; }
// Media times are not among the AM_SAMPLE_* flags: kept in a bit of our own above them.
constexpr DWORD kMediaTimeValid = 0x80000000;
}  // namespace

CMediaSample::CMediaSample(LPCTSTR, CBaseAllocator* allocator, HRESULT*, LPBYTE buffer, LONG length)
    : m_pBuffer(buffer), m_cbBuffer(length), m_pAllocator(allocator) {}

CMediaSample::~CMediaSample() { DeleteMediaType(m_pMediaType); }

STDMETHODIMP CMediaSample::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IMediaSample || riid == IID_IMediaSample2 || riid == IID_IUnknown)
    return GetInterface(static_cast<IMediaSample2*>(this), ppv);
  *ppv = nullptr;
  return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CMediaSample::AddRef() { return static_cast<ULONG>(::InterlockedIncrement(&m_cRef)); }

STDMETHODIMP_(ULONG) CMediaSample::Release() {
  LONG count = ::InterlockedDecrement(&m_cRef);
  if (count == 0) {
    // Done before the hand-back: once ReleaseBuffer lists the sample, another thread may take it
    // and set properties of its own.
    ResetProperties();
    m_pAllocator->ReleaseBuffer(this);  // may delete this sample: touch nothing after it
  }
  return static_cast<ULONG>(count);
}

// The times and the data length keep their old values. With the flags cleared, GetTime and
// GetMediaTime report no times, and GetBuffer zeroes the length.
void CMediaSample::ResetProperties() {
  m_dwFlags = 0;
  m_dwTypeSpecificFlags = 0;
  m_dwStreamId = AM_STREAM_MEDIA;
  DeleteMediaType(m_pMediaType);
  m_pMediaType = nullptr;
}

void CMediaSample::SetFlag(DWORD flag, BOOL on) {
  if (on) m_dwFlags |= flag;
  else m_dwFlags &= ~flag;
}

STDMETHODIMP CMediaSample::GetPointer(BYTE** buffer) {
  if (!buffer) return E_POINTER;
  *buffer = m_pBuffer;
  return S_OK;
}

// With a start but no stop the end is made up: a start of 500 gives 501 and the success code
// VFW_S_NO_STOP_TIME.
STDMETHODIMP CMediaSample::GetTime(REFERENCE_TIME* start, REFERENCE_TIME* end) {
  if (!start || !end) return E_POINTER;
  if (!(m_dwFlags & AM_SAMPLE_TIMEVALID)) return VFW_E_SAMPLE_TIME_NOT_SET;
  *start = m_Start;
  if (m_dwFlags & AM_SAMPLE_STOPVALID) {
    *end = m_End;
    return S_OK;
  }
  *end = m_Start + 1;
  return VFW_S_NO_STOP_TIME;
}

// A null start clears both times, even if end is given; a null end marks just the stop as missing.
STDMETHODIMP CMediaSample::SetTime(REFERENCE_TIME* start, REFERENCE_TIME* end) {
  SetFlag(AM_SAMPLE_TIMEVALID, start != nullptr);
  SetFlag(AM_SAMPLE_STOPVALID, start && end);
  if (start) m_Start = *start;
  if (start && end) m_End = *end;
  return S_OK;
}

STDMETHODIMP CMediaSample::IsSyncPoint() { return (m_dwFlags & AM_SAMPLE_SPLICEPOINT) ? S_OK : S_FALSE; }
STDMETHODIMP CMediaSample::SetSyncPoint(BOOL syncPoint) {
  SetFlag(AM_SAMPLE_SPLICEPOINT, syncPoint);
  return S_OK;
}
STDMETHODIMP CMediaSample::IsPreroll() { return (m_dwFlags & AM_SAMPLE_PREROLL) ? S_OK : S_FALSE; }
STDMETHODIMP CMediaSample::SetPreroll(BOOL preroll) {
  SetFlag(AM_SAMPLE_PREROLL, preroll);
  return S_OK;
}
STDMETHODIMP CMediaSample::IsDiscontinuity() {
  return (m_dwFlags & AM_SAMPLE_DATADISCONTINUITY) ? S_OK : S_FALSE;
}
STDMETHODIMP CMediaSample::SetDiscontinuity(BOOL discontinuity) {
  SetFlag(AM_SAMPLE_DATADISCONTINUITY, discontinuity);
  return S_OK;
}

STDMETHODIMP CMediaSample::SetActualDataLength(LONG length) {
  if (length < 0 || length > m_cbBuffer) return VFW_E_BUFFER_OVERFLOW;
  m_lActual = length;
  return S_OK;
}

// S_FALSE means no format change; on S_OK the caller gets a copy to free with DeleteMediaType.
STDMETHODIMP CMediaSample::GetMediaType(AM_MEDIA_TYPE** type) {
  if (!type) return E_POINTER;
  *type = nullptr;
  if (!(m_dwFlags & AM_SAMPLE_TYPECHANGED) || !m_pMediaType) return S_FALSE;
  *type = CreateMediaType(m_pMediaType);
  return *type ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP CMediaSample::SetMediaType(AM_MEDIA_TYPE* type) {
  DeleteMediaType(m_pMediaType);
  m_pMediaType = nullptr;
  SetFlag(AM_SAMPLE_TYPECHANGED, FALSE);
  if (!type) return S_OK;
  m_pMediaType = CreateMediaType(type);
  if (!m_pMediaType) return E_OUTOFMEMORY;
  SetFlag(AM_SAMPLE_TYPECHANGED, TRUE);
  return S_OK;
}

STDMETHODIMP CMediaSample::GetMediaTime(LONGLONG* start, LONGLONG* end) {
  if (!start || !end) return E_POINTER;
  if (!(m_dwFlags & kMediaTimeValid)) return VFW_E_MEDIA_TIME_NOT_SET;
  *start = m_MediaStart;
  *end = m_MediaEnd;
  return S_OK;
}

STDMETHODIMP CMediaSample::SetMediaTime(LONGLONG* start, LONGLONG* end) {
  if (!start) {
    SetFlag(kMediaTimeValid, FALSE);
    return S_OK;
  }
  if (!end) return E_POINTER;
  m_MediaStart = *start;
  m_MediaEnd = *end;
  SetFlag(kMediaTimeValid, TRUE);
  return S_OK;
}

STDMETHODIMP CMediaSample::GetProperties(DWORD size, BYTE* properties) {
  if (!properties) return E_POINTER;
  AM_SAMPLE2_PROPERTIES props = {};
  // A caller with a smaller structure gets that many leading bytes, and cbData tells it how many
  // were filled.
  props.cbData = std::min<DWORD>(size, sizeof props);
  props.dwTypeSpecificFlags = m_dwTypeSpecificFlags;
  props.dwSampleFlags = m_dwFlags & ~kMediaTimeValid;
  props.lActual = m_lActual;
  props.tStart = m_Start;
  props.tStop = m_End;
  props.dwStreamId = m_dwStreamId;
  props.pMediaType = (m_dwFlags & AM_SAMPLE_TYPECHANGED) ? m_pMediaType : nullptr;
  props.pbBuffer = m_pBuffer;
  props.cbBuffer = m_cbBuffer;
  std::memcpy(properties, &props, props.cbData);
  return S_OK;
}

STDMETHODIMP CMediaSample::SetProperties(DWORD size, const BYTE* properties) {
  if (!properties) return E_POINTER;
  AM_SAMPLE2_PROPERTIES props = {};
  // A shorter structure may leave out the buffer fields at the end, but nothing before them.
  if (size < offsetof(AM_SAMPLE2_PROPERTIES, pbBuffer) || size > sizeof props) return E_INVALIDARG;
  std::memcpy(&props, properties, size);
  if (props.cbData != size) return E_INVALIDARG;
  if (size > offsetof(AM_SAMPLE2_PROPERTIES, pbBuffer) &&
      (props.pbBuffer != m_pBuffer || (size == sizeof props && props.cbBuffer != m_cbBuffer)))
    return E_INVALIDARG;  // the buffer is the allocator's, not the caller's to move
  if (props.lActual < 0 || props.lActual > m_cbBuffer) return VFW_E_BUFFER_OVERFLOW;
  if (props.dwSampleFlags & AM_SAMPLE_TYPECHANGED) {
    HRESULT hr = SetMediaType(props.pMediaType);
    if (FAILED(hr)) return hr;
  }
  // The media time bit is private: GetProperties hides it, so its state is kept here and never
  // taken from the caller.
  m_dwFlags = (props.dwSampleFlags & ~kMediaTimeValid) | (m_dwFlags & kMediaTimeValid);
  if (!props.pMediaType) m_dwFlags &= ~AM_SAMPLE_TYPECHANGED;
  m_dwTypeSpecificFlags = props.dwTypeSpecificFlags;
  m_lActual = props.lActual;
  m_Start = props.tStart;
  m_End = props.tStop;
  m_dwStreamId = props.dwStreamId;
  return S_OK;
}

CBaseAllocator::CBaseAllocator(LPCTSTR name, LPUNKNOWN outer, HRESULT*) : CUnknown(name, outer) {}

CBaseAllocator::~CBaseAllocator() {
  // Free is the derived class's: it has run by now (CMemAllocator frees in its destructor).
  assert(m_allSamples.empty());
}

STDMETHODIMP CBaseAllocator::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (riid == IID_IMemAllocator) return GetInterface(static_cast<IMemAllocator*>(this), ppv);
  return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP CBaseAllocator::SetProperties(ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual) {
  if (!request || !actual) return E_POINTER;
  CAutoLock lock(&m_cs);
  if (m_bCommitted) return VFW_E_ALREADY_COMMITTED;
  // Both lists have the same length when no sample is out, and both are empty after DeleteSamples.
  if (m_lFree.size() != m_allSamples.size()) return VFW_E_BUFFERS_OUTSTANDING;
  if (!IsPowerOfTwo(request->cbAlign)) return VFW_E_BADALIGN;
  if (request->cBuffers < 0 || request->cbBuffer < 0 || request->cbPrefix < 0) return E_INVALIDARG;
  m_lCount = request->cBuffers;
  m_lSize = request->cbBuffer;
  m_lAlignment = request->cbAlign;
  m_lPrefix = request->cbPrefix;
  m_bChanged = TRUE;
  // Takes m_cs a second time on this thread, so the lock has to be re-entrant.
  return GetProperties(actual);
}

STDMETHODIMP CBaseAllocator::GetProperties(ALLOCATOR_PROPERTIES* actual) {
  if (!actual) return E_POINTER;
  CAutoLock lock(&m_cs);
  actual->cBuffers = m_lCount;
  actual->cbBuffer = m_lSize;
  actual->cbAlign = m_lAlignment;
  actual->cbPrefix = m_lPrefix;
  return S_OK;
}

STDMETHODIMP CBaseAllocator::Commit() {
  CAutoLock lock(&m_cs);
  if (m_bCommitted) return S_OK;
  if (m_lCount <= 0 || m_lSize <= 0) return VFW_E_SIZENOTSET;
  // SetProperties refuses while samples are out, so the existing ones still match the properties
  // and can go on in use without Alloc.
  if (m_bDecommitInProgress) {
    // Samples are still out; their memory was never freed.
    m_bDecommitInProgress = FALSE;
  } else {
    HRESULT hr = Alloc();
    if (FAILED(hr)) return hr;
  }
  m_bCommitted = TRUE;
  m_bChanged = FALSE;
  if (!m_lFree.empty()) m_sampleFreed.WakeAll();
  return S_OK;
}

STDMETHODIMP CBaseAllocator::Decommit() {
  CAutoLock lock(&m_cs);
  if (!m_bCommitted) return S_OK;
  m_bCommitted = FALSE;
  if (m_lFree.size() == m_allSamples.size()) Free();
  else m_bDecommitInProgress = TRUE;
  m_sampleFreed.WakeAll();  // waiters in GetBuffer wake and find the allocator decommitted
  return S_OK;
}

STDMETHODIMP CBaseAllocator::GetBuffer(IMediaSample** sample, REFERENCE_TIME*, REFERENCE_TIME*, DWORD flags) {
  if (!sample) return E_POINTER;
  *sample = nullptr;
  CMediaSample* taken = nullptr;
  {
    CAutoLock lock(&m_cs);
    for (;;) {
      // Checked again after each wake: the allocator may have been decommitted, or another thread
      // may have taken the returned sample first.
      if (!m_bCommitted) return VFW_E_NOT_COMMITTED;
      if (!m_lFree.empty()) break;
      if (flags & AM_GBF_NOWAIT) return VFW_E_TIMEOUT;
      ++m_waiting;
      m_sampleFreed.Sleep(m_cs);
      --m_waiting;
    }
    taken = m_lFree.back();
    m_lFree.pop_back();
  }
  // Each sample out holds the allocator, so that its return finds it.
  AddRef();
  // The sample is off the list, so no other thread can take it and a plain store will do.
  taken->m_cRef = 1;
  taken->m_lActual = 0;
  *sample = taken;
  return S_OK;
}

// sample must be one this allocator handed out, since it is cast to CMediaSample and listed as
// free.
STDMETHODIMP CBaseAllocator::ReleaseBuffer(IMediaSample* sample) {
  if (!sample) return E_POINTER;
  {
    CAutoLock lock(&m_cs);
    m_lFree.push_back(static_cast<CMediaSample*>(sample));
    if (m_waiting > 0) m_sampleFreed.Wake();
    if (m_bDecommitInProgress && m_lFree.size() == m_allSamples.size()) {
      m_bDecommitInProgress = FALSE;
      Free();
    }
  }
  // Outside the lock, as this may be the last reference: the allocator would then be destroyed,
  // m_cs with it, while the lock was still held.
  Release();
  return S_OK;
}

CMemAllocator::CMemAllocator(LPCTSTR name, LPUNKNOWN outer, HRESULT* phr) : CBaseAllocator(name, outer, phr) {}

CMemAllocator::~CMemAllocator() {
  CAutoLock lock(&m_cs);
  // Must run here, as Free is pure virtual in the base class and its destructor cannot reach this
  // override. No sample can be out by now, since each one holds a reference.
  Free();
}

STDMETHODIMP CMemAllocator::SetProperties(ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual) {
  if (!request || !actual) return E_POINTER;
  if (!IsPowerOfTwo(request->cbAlign)) return VFW_E_BADALIGN;
  if (request->cBuffers < 0 || request->cbBuffer < 0 || request->cbPrefix < 0) return E_INVALIDARG;
  // Each buffer, with its prefix, starts on the alignment; a peer's wish cannot overflow it.
  LONGLONG each = static_cast<LONGLONG>(request->cbBuffer) + request->cbPrefix;
  // Rounds up to the alignment: 1000 bytes with a prefix of 10 and an alignment of 16 make 1010,
  // then 1024, and cbBuffer becomes 1014.
  each = (each + request->cbAlign - 1) / request->cbAlign * request->cbAlign;
  // The limit also keeps i * each in Alloc, a product of LONGs, in range.
  if (each * request->cBuffers > 0x7FFFFFFF) return E_OUTOFMEMORY;
  ALLOCATOR_PROPERTIES rounded = *request;
  rounded.cbBuffer = static_cast<LONG>(each) - request->cbPrefix;
  return CBaseAllocator::SetProperties(&rounded, actual);
}

HRESULT CMemAllocator::Alloc() {
  Free();
  LONG each = m_lSize + m_lPrefix;  // already a multiple of the alignment
  m_pBuffer = static_cast<LPBYTE>(
      ::VirtualAlloc(nullptr, static_cast<SIZE_T>(each) * m_lCount, MEM_COMMIT, PAGE_READWRITE));
  if (!m_pBuffer) return E_OUTOFMEMORY;
  for (LONG i = 0; i < m_lCount; ++i) {
    HRESULT hr = S_OK;
    // The sample points past its prefix: with each at 1024 and a prefix of 10, sample 1 starts at
    // byte 1034 of the block.
    auto* sample = new (std::nothrow) CMediaSample("memory sample", this, &hr, m_pBuffer + i * each + m_lPrefix,
                                                   m_lSize);
    if (!sample) {
      Free();
      return E_OUTOFMEMORY;
    }
    m_allSamples.push_back(sample);
    m_lFree.push_back(sample);
  }
  return S_OK;
}

// Deletes directly and not through Release, which would put the samples back on the list.
void CBaseAllocator::DeleteSamples() {
  assert(m_lFree.size() == m_allSamples.size());
  for (CMediaSample* sample : m_allSamples) delete sample;
  m_allSamples.clear();
  m_lFree.clear();
}

// Can run repeatedly, from Alloc, Decommit, a last return or the destructor, so the pointer is
// cleared after the block is freed.
void CMemAllocator::Free() {
  DeleteSamples();
  // MEM_RELEASE requires a size of 0 and gives back the whole block.
  if (m_pBuffer) ::VirtualFree(m_pBuffer, 0, MEM_RELEASE);
  m_pBuffer = nullptr;
}
