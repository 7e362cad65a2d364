// A window's text as the tests compare it.
#pragma once

#include <windows.h>

#include <string>

inline std::string WindowText(HWND hWnd) {
  const int nLength = ::GetWindowTextLengthA(hWnd);
  std::string text(nLength + 1, '\0');
  text.resize(::GetWindowTextA(hWnd, &text[0], nLength + 1));
  return text;
}
