// The ANSI code page's table to UTF-8, read from the system's conversion.
#include "feedcore/ansitoutf8table.h"

#include <windows.h>

#include <emmintrin.h>

#include <cstring>

namespace {

bool IsSurrogate(unsigned int unit) { return unit >= 0xD800 && unit <= 0xDFFF; }

// The one unit the system reads from bytes that are one character; -1 where they are not.
int UnitOfCharacter(const char* pBytes, int nLength) {
  wchar_t units[2];
  if (MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, pBytes, nLength, units, 2) != 1) return -1;
  return IsSurrogate(units[0]) ? -1 : units[0];
}

// A unit's UTF-8 as a table entry: its bytes from the lowest up, its length in the highest byte.
// 0 (no length) for no unit.
unsigned int PackedUtf8(int unit) {
  if (unit < 0) return 0;
  const unsigned int u = static_cast<unsigned int>(unit);
  if (u < 0x80) return 1u << 24 | u;
  if (u < 0x800) return 2u << 24 | (0x80 | (u & 0x3F)) << 8 | (0xC0 | u >> 6);
  return 3u << 24 | (0x80 | (u & 0x3F)) << 16 | (0x80 | (u >> 6 & 0x3F)) << 8 | (0xE0 | u >> 12);
}

}  // namespace

const CAnsiToUtf8Table& CAnsiToUtf8Table::OfThisProcess() {
  static const CAnsiToUtf8Table table;
  return table;
}

CAnsiToUtf8Table::CAnsiToUtf8Table() {
  ReadLeadBytes();
  ReadBytes();
  ReadPairs();
}

void CAnsiToUtf8Table::ReadLeadBytes() {
  for (int& row : m_leadRow) row = kNotLead;
  CPINFO info;
  if (!GetCPInfo(CP_ACP, &info)) return;
  int nRows = 0;
  for (int i = 0; i + 1 < MAX_LEADBYTES && info.LeadByte[i] != 0; i += 2) {
    for (int lead = info.LeadByte[i]; lead <= info.LeadByte[i + 1]; ++lead) m_leadRow[lead] = nRows++;
  }
  m_utf8OfPair.resize(256 * static_cast<size_t>(nRows));
}

void CAnsiToUtf8Table::ReadBytes() {
  m_bAsciiIsItself = true;
  for (int byte = 0; byte < 256; ++byte) {
    const char character = static_cast<char>(byte);
    // The system's answer for U+0000 is its answer for no character.
    const int unit = byte == 0 ? 0 : m_leadRow[byte] != kNotLead ? -1 : UnitOfCharacter(&character, 1);
    m_utf8OfByte[byte] = PackedUtf8(unit);
    if (byte < 0x80 && unit != byte) m_bAsciiIsItself = false;
  }
}

// A call for each pair: an invalid trail byte may make the system read the pair as two characters
// or as one, so pairs are not read in a row.
void CAnsiToUtf8Table::ReadPairs() {
  for (int lead = 0; lead < 256; ++lead) {
    const int row = m_leadRow[lead];
    if (row == kNotLead) continue;
    for (int trail = 1; trail < 256; ++trail) {
      const char pair[2] = {static_cast<char>(lead), static_cast<char>(trail)};
      m_utf8OfPair[256 * static_cast<size_t>(row) + static_cast<size_t>(trail)] = PackedUtf8(UnitOfCharacter(pair, 2));
    }
  }
}

// ASCII goes sixteen bytes a step where the code page writes it as itself. A character's UTF-8 is
// stored as three bytes whatever its length: a byte or a pair has room for three.
int CAnsiToUtf8Table::Convert(const char* pBytes, int nLength, char* pOut) const {
  char* const pStart = pOut;
  for (int i = 0; i < nLength;) {
    const unsigned char byte = static_cast<unsigned char>(pBytes[i]);
    if (byte < 0x80 && m_bAsciiIsItself) {
      i += CopyAscii(pBytes + i, nLength - i, pOut);
      continue;
    }
    unsigned int packed = m_utf8OfByte[byte];
    ++i;
    if (packed == 0) {
      const int row = m_leadRow[byte];
      if (row == kNotLead || i == nLength) return -1;
      packed = m_utf8OfPair[256 * static_cast<size_t>(row) + static_cast<unsigned char>(pBytes[i++])];
      if (packed == 0) return -1;
    }
    memcpy(pOut, &packed, 3);
    pOut += packed >> 24;
  }
  return static_cast<int>(pOut - pStart);
}

// The ASCII bytes from pBytes on, written at pOut, which moves past them; answers their count.
// A block is written whole, the bytes after its ASCII too: the room of three bytes a byte holds it.
int CAnsiToUtf8Table::CopyAscii(const char* pBytes, int nLength, char*& pOut) {
  int n = 0;
  for (; nLength - n >= 16; n += 16, pOut += 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pBytes + n));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(pOut), block);
    const int nOther = _mm_movemask_epi8(block);
    if (nOther != 0) {
      const int nAscii = __builtin_ctz(static_cast<unsigned int>(nOther));
      pOut += nAscii;
      return n + nAscii;
    }
  }
  for (; n < nLength && static_cast<unsigned char>(pBytes[n]) < 0x80; ++n) *pOut++ = pBytes[n];
  return n;
}
