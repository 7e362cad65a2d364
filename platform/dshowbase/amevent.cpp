/*
 * Creates the event unset and reports failure without hiding an earlier one.
 */
#include "dshowbase/amevent.h"

CAMEvent::CAMEvent(BOOL manualReset, HRESULT* phr)
    : m_handle(::CreateEventA(nullptr, manualReset, FALSE, nullptr)) {
  if (!m_handle && phr && SUCCEEDED(*phr)) *phr = HRESULT_FROM_WIN32(::GetLastError());
}
