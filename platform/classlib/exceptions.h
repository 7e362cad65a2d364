// The class library's exception base. Exceptions are thrown by pointer (throw new ...); the
// handler that catches one calls Delete when it is done with it.
#pragma once

#include <windows.h>

class CException {
public:
  CException() = default;
  virtual ~CException() = default;
  CException(const CException&) = default;
  CException& operator=(const CException&) = default;

  // The text for the user; FALSE (and an empty buffer) when there is none.
  virtual BOOL GetErrorMessage(LPSTR lpszError, UINT nMaxError, PUINT pnHelpContext = NULL) const {
    if (lpszError && nMaxError) *lpszError = '\0';
    return FALSE;
  }
  void Delete() { delete this; }
};

// Calls `f` and answers what it answers, or `failed` when it throws one of the class library's
// exceptions (which is deleted): for the threads of filters, from which nothing may escape.
template <class Result, class Function>
Result CallCatchingExceptions(Function f, Result failed) {
  try {
    return f();
  } catch (CException* e) {
    e->Delete();
    return failed;
  }
}
