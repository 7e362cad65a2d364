// In place of the socket declarations: the address types and the text-to-address calls the
// address module uses, done as their documentation describes them.
#pragma once

#include <arpa/inet.h>

#include <windows.h>

typedef struct in_addr_w {
  union {
    struct {
      UCHAR s_b1, s_b2, s_b3, s_b4;
    } S_un_b;
    ULONG S_addr;
  } S_un;
} IN_ADDR;

typedef struct in6_addr_w {
  union {
    UCHAR Byte[16];
    USHORT Word[8];
  } u;
} IN6_ADDR;

// Strict: four decimal parts only. Otherwise as the C library's inet_aton: one to four parts,
// each decimal, octal (a leading 0) or hexadecimal (0x), the last filling the remaining bytes.
// `end` is set at the first character after the address; 0 on success.
LONG RtlIpv4StringToAddressA(LPCSTR text, BOOL strict, LPSTR* end, IN_ADDR* address);
// An IPv6 address, with an optional "%scope" and, in brackets, an optional ":port"; the whole
// text must be that. 0 on success.
LONG RtlIpv6StringToAddressExA(LPCSTR text, IN6_ADDR* address, ULONG* scope, USHORT* port);
