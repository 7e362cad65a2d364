#include "playback/filters/mpegvideo/slicerowbytes.h"

#include <algorithm>
#include <cstring>

void CSliceRowBytes::Add(const uint8_t* start, const uint8_t* end) {
  const uint64_t position = m_position;
  ReadCodingType(start, end, position);
  const uint8_t* p = start;
  while (p < end) {
    if (m_codeNext) {
      m_codeNext = false;
      StartCode(position + uint64_t(p - start), *p);
      ReadCodingType(start, end, position);
    } else if (*p == 1 && m_zeros == 2) {
      m_codeNext = true;
    } else if (m_zeros == 0 && *p != 0) {
      // Most bytes: nothing can start before the next zero.
      const void* zero = std::memchr(p, 0, size_t(end - p));
      p = zero ? static_cast<const uint8_t*>(zero) : end;
      continue;
    }
    m_zeros = *p == 0 ? std::min(m_zeros + 1, 2) : 0;
    ++p;
  }
  m_position = position + uint64_t(end - start);
}

void CSliceRowBytes::Restart() {
  m_zeros = 0;
  m_codeNext = false;
  m_row = -1;
  m_codingTypeAt = kNowhere;
  m_codingType = 0;
  m_inSlices = false;
  std::fill(m_rowBytes, m_rowBytes + kSliceRows, 0);
  m_rows = 0;
}

int CSliceRowBytes::UpperShareOfTheBytes(int codingType) const {
  return codingType >= 1 && codingType <= 3 ? m_shares[codingType - 1] : -1;
}

void CSliceRowBytes::StartCode(uint64_t at, uint8_t code) {
  // What the last start code began ends where this one's 00 00 01 starts.
  const uint64_t unitEnd = at - 3;
  if (m_row >= 0) m_rowBytes[m_row] += unitEnd - m_unitStart;
  m_unitStart = unitEnd;
  if (code >= 1 && code <= kSliceRows) {
    m_row = code - 1;
    m_rows = std::max(m_rows, int(code));
    m_inSlices = true;
    return;
  }
  m_row = -1;
  if (m_inSlices) EndPicture();
  if (code == 0) {
    // A picture header: ten bits of temporal reference, then three of coding type.
    m_codingType = 0;
    m_codingTypeAt = at + 2;
  }
}

void CSliceRowBytes::EndPicture() {
  uint64_t total = 0;
  for (int row = 0; row < m_rows; ++row) total += m_rowBytes[row];
  if (total > 0 && m_codingType >= 1 && m_codingType <= 3) {
    // The rows from the top whose bytes come nearest to the share asked for of the picture's.
    const uint64_t wanted = total * uint64_t(m_upperBytes);
    uint64_t above = 0, nearest = wanted;  // how far off no upper rows are
    int upperRows = 0;
    for (int rows = 1; rows <= m_rows; ++rows) {
      above += m_rowBytes[rows - 1];
      const uint64_t scaled = above * kWholeShare;
      const uint64_t off = scaled > wanted ? scaled - wanted : wanted - scaled;
      if (off < nearest) {
        nearest = off;
        upperRows = rows;
      }
    }
    m_shares[m_codingType - 1] = upperRows * kWholeShare / m_rows;
  }
  m_inSlices = false;
  std::fill(m_rowBytes, m_rowBytes + m_rows, 0);
  m_rows = 0;
}

void CSliceRowBytes::ReadCodingType(const uint8_t* start, const uint8_t* end, uint64_t position) {
  if (m_codingTypeAt == kNowhere || m_codingTypeAt < position || m_codingTypeAt - position >= uint64_t(end - start))
    return;
  m_codingType = (start[m_codingTypeAt - position] >> 3) & 7;
  m_codingTypeAt = kNowhere;
}
