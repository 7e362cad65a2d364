/*
 * Answers seeking queries from a few stored fields and turns seek requests into changes of those
 * fields. Media time, in units of 100 ns, is the one format accepted, so the format methods
 * compare against it and store nothing. The setters write under m_pLock, let the lock go and then
 * call the Change hooks of the derived class, which take no arguments and so find the new values
 * in the fields.
 */
#include "dshowbase/sourceseeking.h"

namespace {
// Moves one position as its flags say (absolute, relative to itself, or from the start).
void ApplyPosition(DWORD flags, LONGLONG requested, REFERENCE_TIME base, REFERENCE_TIME& position) {
  // With position 500 and base 100, a request of 30 gives 30 when absolute, 530 when relative and
  // 130 when incremental. No positioning reaches the default and keeps 500.
  switch (flags & AM_SEEKING_PositioningBitsMask) {
    case AM_SEEKING_AbsolutePositioning: position = requested; break;
    case AM_SEEKING_RelativePositioning: position += requested; break;
    case AM_SEEKING_IncrementalPositioning: position = base + requested; break;
    default: break;
  }
}
}  // namespace

// The lock is borrowed, so its owner must outlive this object. The capabilities leave out reading
// the current position, which matches the E_NOTIMPL of GetCurrentPosition.
CSourceSeeking::CSourceSeeking(LPCTSTR name, LPUNKNOWN outer, HRESULT*, CCritSec* lock)
    : CUnknown(name, outer),
      m_dwSeekingCaps(AM_SEEKING_CanSeekForwards | AM_SEEKING_CanSeekBackwards |
                      AM_SEEKING_CanSeekAbsolute | AM_SEEKING_CanGetStopPos | AM_SEEKING_CanGetDuration),
      m_pLock(lock) {}

STDMETHODIMP CSourceSeeking::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (riid == IID_IMediaSeeking) return GetInterface(static_cast<IMediaSeeking*>(this), ppv);
  return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP CSourceSeeking::GetCapabilities(DWORD* capabilities) {
  if (!capabilities) return E_POINTER;
  *capabilities = m_dwSeekingCaps;
  return S_OK;
}

STDMETHODIMP CSourceSeeking::CheckCapabilities(DWORD* capabilities) {
  if (!capabilities) return E_POINTER;
  // Full support gives S_OK, also for an empty mask. Otherwise the mask is cut down to what is
  // supported: asking for CanSeekForwards and CanGetCurrentPos returns S_FALSE with
  // CanSeekForwards left, and asking for CanGetCurrentPos alone returns E_FAIL with 0.
  if ((m_dwSeekingCaps & *capabilities) == *capabilities) return S_OK;
  *capabilities &= m_dwSeekingCaps;
  return *capabilities ? S_FALSE : E_FAIL;
}

STDMETHODIMP CSourceSeeking::IsFormatSupported(const GUID* format) {
  if (!format) return E_POINTER;
  return *format == TIME_FORMAT_MEDIA_TIME ? S_OK : S_FALSE;
}

STDMETHODIMP CSourceSeeking::QueryPreferredFormat(GUID* format) {
  if (!format) return E_POINTER;
  *format = TIME_FORMAT_MEDIA_TIME;
  return S_OK;
}

// With a single format, the current one is always the preferred one.
STDMETHODIMP CSourceSeeking::GetTimeFormat(GUID* format) { return QueryPreferredFormat(format); }

STDMETHODIMP CSourceSeeking::IsUsingTimeFormat(const GUID* format) { return IsFormatSupported(format); }

STDMETHODIMP CSourceSeeking::SetTimeFormat(const GUID* format) {
  if (!format) return E_POINTER;
  // There is nothing to store, since the accepted format is already the one in use.
  return *format == TIME_FORMAT_MEDIA_TIME ? S_OK : E_INVALIDARG;
}

STDMETHODIMP CSourceSeeking::GetDuration(LONGLONG* duration) {
  if (!duration) return E_POINTER;
  CAutoLock lock(m_pLock);
  *duration = m_rtDuration;
  return S_OK;
}

STDMETHODIMP CSourceSeeking::GetStopPosition(LONGLONG* stop) {
  if (!stop) return E_POINTER;
  CAutoLock lock(m_pLock);
  *stop = m_rtStop;
  return S_OK;
}

// The renderer knows the position being played; a source does not.
STDMETHODIMP CSourceSeeking::GetCurrentPosition(LONGLONG*) { return E_NOTIMPL; }

STDMETHODIMP CSourceSeeking::ConvertTimeFormat(LONGLONG* target, const GUID* targetFormat, LONGLONG source,
                                               const GUID* sourceFormat) {
  if (!target) return E_POINTER;
  // Only media time is spoken here; a null format means the current one.
  if ((targetFormat && *targetFormat != TIME_FORMAT_MEDIA_TIME) ||
      (sourceFormat && *sourceFormat != TIME_FORMAT_MEDIA_TIME))
    return E_INVALIDARG;
  *target = source;
  return S_OK;
}

STDMETHODIMP CSourceSeeking::SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop,
                                          DWORD stopFlags) {
  bool movesStart = (currentFlags & AM_SEEKING_PositioningBitsMask) != AM_SEEKING_NoPositioning;
  bool movesStop = (stopFlags & AM_SEEKING_PositioningBitsMask) != AM_SEEKING_NoPositioning;
  // A null pointer is an error only for a position that is to move. Checking both before the lock
  // means a bad call changes neither field.
  if ((movesStart && !current) || (movesStop && !stop)) return E_POINTER;
  {
    // The lock covers just the field updates. It is released before the hooks run, so a hook that
    // waits for a thread needing this lock is not held up by this method.
    CAutoLock lock(m_pLock);
    if (movesStart) ApplyPosition(currentFlags, *current, m_rtStart, m_rtStart);
    // The start has already moved, so an incremental stop counts from the new one: start set to
    // 200 and stop incremental by 50 gives a stop of 250.
    if (movesStop) ApplyPosition(stopFlags, *stop, m_rtStart, m_rtStop);
    // The caller gets the resulting absolute time back, even if the flags asked for no movement.
    if (current && (currentFlags & AM_SEEKING_ReturnTime)) *current = m_rtStart;
    if (stop && (stopFlags & AM_SEEKING_ReturnTime)) *stop = m_rtStop;
  }
  HRESULT hr = S_OK;
  // Both fields are stored by now, so each hook sees the new start and the new stop together.
  if (movesStop) hr = ChangeStop();
  if (movesStart) hr = ChangeStart();
  return hr;
}

STDMETHODIMP CSourceSeeking::GetPositions(LONGLONG* current, LONGLONG* stop) {
  CAutoLock lock(m_pLock);
  // Null pointers are skipped here rather than refused, so a caller can ask for just one of the
  // two.
  if (current) *current = m_rtStart;
  if (stop) *stop = m_rtStop;
  return S_OK;
}

STDMETHODIMP CSourceSeeking::GetAvailable(LONGLONG* earliest, LONGLONG* latest) {
  CAutoLock lock(m_pLock);
  // The whole source counts as available, from 0 to its duration.
  if (earliest) *earliest = 0;
  if (latest) *latest = m_rtDuration;
  return S_OK;
}

STDMETHODIMP CSourceSeeking::SetRate(double rate) {
  {
    CAutoLock lock(m_pLock);
    m_dRateSeeking = rate;
  }
  return ChangeRate();
}

STDMETHODIMP CSourceSeeking::GetRate(double* rate) {
  if (!rate) return E_POINTER;
  CAutoLock lock(m_pLock);
  *rate = m_dRateSeeking;
  return S_OK;
}

STDMETHODIMP CSourceSeeking::GetPreroll(LONGLONG* preroll) {
  if (!preroll) return E_POINTER;
  *preroll = 0;
  return S_OK;
}
