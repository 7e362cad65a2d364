// CSliceRowBytes: how an MPEG-2 video stream's slice bytes lie down its pictures, counted as the
// bytes go by, so that the halves of a picture may meet where the last picture of its kind held a
// given share of its slice bytes above.
#pragma once

#include <cstddef>
#include <cstdint>

class CSliceRowBytes {
public:
  // The whole of a picture's slice rows, in the units of a share.
  static const int kWholeShare = 4096;

  // The shares are of the rows that held `upperBytes` of the slice bytes (in kWholeShare).
  explicit CSliceRowBytes(int upperBytes = kWholeShare / 2) : m_upperBytes(upperBytes) {}

  // The stream's next bytes, in order, split anywhere: the shares come out the same.
  void Add(const uint8_t* start, const uint8_t* end);
  // The stream goes on elsewhere: a start code cut at the end and the picture being counted are
  // dropped; the shares of the pictures already counted stay.
  void Restart();
  // The share of the slice rows, from the top, that held about the share of the slice bytes given
  // at construction (half, unless told otherwise) of the last picture of this coding type (1 I,
  // 2 P, 3 B) whose slices all went by; -1 when none has.
  int UpperShareOfTheBytes(int codingType) const;

private:
  // Slice start codes run from 1 to 0xAF, one row each.
  static const int kSliceRows = 0xAF;
  static const uint64_t kNowhere = ~uint64_t(0);

  // The start code whose code byte (after 00 00 01) stands at `at` in the stream.
  void StartCode(uint64_t at, uint8_t code);
  // After the last slice of a picture: the share of its kind.
  void EndPicture();
  // Reads the picture's coding type when its byte lies in the range that starts at `start`,
  // `position` in the stream.
  void ReadCodingType(const uint8_t* start, const uint8_t* end, uint64_t position);

  int m_upperBytes;
  uint64_t m_position = 0;  // in the stream, of the next byte Add takes
  int m_zeros = 0;          // zero bytes just before it, up to two
  bool m_codeNext = false;  // it is a start code's code byte
  uint64_t m_unitStart = 0;  // where what the last start code began started
  int m_row = -1;            // that slice's row from 0, -1 for no slice
  uint64_t m_codingTypeAt = kNowhere;  // where the picture header's coding type lies
  int m_codingType = 0;      // of the picture being counted, 0 while unknown
  bool m_inSlices = false;   // a slice of that picture went by
  uint64_t m_rowBytes[kSliceRows] = {};
  int m_rows = 0;  // the rows of that picture: the last row a slice named, from 1
  int m_shares[3] = {-1, -1, -1};  // by coding type
};
