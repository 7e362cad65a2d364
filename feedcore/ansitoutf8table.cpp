// The ANSI code page's table to UTF-8, read from the system's conversion.
#include "feedcore/ansitoutf8table.h"

#include <windows.h>

#include <emmintrin.h>

namespace {

bool IsSurrogate(unsigned int unit) { return unit >= 0xD800 && unit <= 0xDFFF; }

// The one unit the system reads from bytes that are one character; 0 where they are not.
unsigned int UnitOfCharacter(const char* pBytes, int nLength) {
  wchar_t units[2];
  if (MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, pBytes, nLength, units, 2) != 1) return 0;
  return IsSurrogate(units[0]) ? 0 : units[0];
}

char* WriteUtf8(unsigned int unit, char* pOut) {
  if (unit < 0x80) {
    *pOut++ = static_cast<char>(unit);
  } else if (unit < 0x800) {
    *pOut++ = static_cast<char>(0xC0 | unit >> 6);
    *pOut++ = static_cast<char>(0x80 | (unit & 0x3F));
  } else {
    *pOut++ = static_cast<char>(0xE0 | unit >> 12);
    *pOut++ = static_cast<char>(0x80 | (unit >> 6 & 0x3F));
    *pOut++ = static_cast<char>(0x80 | (unit & 0x3F));
  }
  return pOut;
}

}  // namespace

const CAnsiToUtf8Table& CAnsiToUtf8Table::OfThisProcess() {
  static const CAnsiToUtf8Table table;
  return table;
}

CAnsiToUtf8Table::CAnsiToUtf8Table() {
  ReadLeadBytes();
  ReadUnitsOfBytes();
  ReadUnitsOfPairs();
}

void CAnsiToUtf8Table::ReadLeadBytes() {
  for (int& row : m_leadRow) row = kNotLead;
  CPINFO info;
  if (!GetCPInfo(CP_ACP, &info)) return;
  int nRows = 0;
  for (int i = 0; i + 1 < MAX_LEADBYTES && info.LeadByte[i] != 0; i += 2) {
    for (int lead = info.LeadByte[i]; lead <= info.LeadByte[i + 1]; ++lead) m_leadRow[lead] = nRows++;
  }
  m_unitOfPair.resize(256 * static_cast<size_t>(nRows));
}

void CAnsiToUtf8Table::ReadUnitsOfBytes() {
  m_bAsciiIsItself = true;
  for (int byte = 0; byte < 256; ++byte) {
    const char character = static_cast<char>(byte);
    // U+0000 is the zero byte's unit, and UnitOfCharacter's answer for none.
    const unsigned int unit = byte == 0 || m_leadRow[byte] != kNotLead ? 0 : UnitOfCharacter(&character, 1);
    m_unitOfByte[byte] = byte == 0 || unit != 0 ? unit + 1 : 0;
    if (byte < 0x80 && m_unitOfByte[byte] != static_cast<unsigned int>(byte) + 1) m_bAsciiIsItself = false;
  }
}

// A call for each pair: an invalid trail byte may make the system read the pair as two characters
// or as one, so pairs are not read in a row.
void CAnsiToUtf8Table::ReadUnitsOfPairs() {
  for (int lead = 0; lead < 256; ++lead) {
    const int row = m_leadRow[lead];
    if (row == kNotLead) continue;
    for (int trail = 1; trail < 256; ++trail) {
      const char pair[2] = {static_cast<char>(lead), static_cast<char>(trail)};
      m_unitOfPair[256 * static_cast<size_t>(row) + static_cast<size_t>(trail)] =
          static_cast<unsigned short>(UnitOfCharacter(pair, 2));
    }
  }
}

int CAnsiToUtf8Table::Convert(const char* pBytes, int nLength, char* pOut) const {
  char* const pStart = pOut;
  for (int i = 0; i < nLength;) {
    if (m_bAsciiIsItself && nLength - i >= 16) {
      const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pBytes + i));
      if (_mm_movemask_epi8(block) == 0) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(pOut), block);
        pOut += 16;
        i += 16;
        continue;
      }
    }
    const unsigned char byte = static_cast<unsigned char>(pBytes[i++]);
    const unsigned int unitPlusOne = m_unitOfByte[byte];
    if (unitPlusOne != 0) {
      pOut = WriteUtf8(unitPlusOne - 1, pOut);
      continue;
    }
    const int row = m_leadRow[byte];
    if (row == kNotLead || i == nLength) return -1;
    const unsigned int unit = m_unitOfPair[256 * static_cast<size_t>(row) + static_cast<unsigned char>(pBytes[i++])];
    if (unit == 0) return -1;
    pOut = WriteUtf8(unit, pOut);
  }
  return static_cast<int>(pOut - pStart);
}
