// In place of the C runtime's multibyte strings: the comparison the program calls, in the program's
// code page (932) as the tests' Wine runs it: ASCII letters alike, a double-byte character
// compared whole.
#pragma once

#include <cstddef>

int _mbsnbicmp(const unsigned char* a, const unsigned char* b, size_t count);
