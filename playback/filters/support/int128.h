// Int128: a signed 128-bit integer for the products of 64-bit counts by the scales and time units
// that files supply, which overflow 64 bits; x86 compilers have no __int128. Two's complement in
// two 64-bit halves: sums and products wrap as built-in integers do, quotients truncate toward 0.
#pragma once

#include <cstdint>
#include <type_traits>

class Int128 {
public:
  constexpr Int128() = default;
  template <class T, class = typename std::enable_if<std::is_integral<T>::value>::type>
  constexpr Int128(T value)
      : m_hi(std::is_signed<T>::value && value < 0 ? ~uint64_t(0) : 0),
        m_lo(static_cast<uint64_t>(static_cast<typename std::conditional<std::is_signed<T>::value, int64_t,
                                                                         uint64_t>::type>(value))) {}

  // The low bits, as a cast of a built-in integer to a narrower one gives them.
  template <class T, class = typename std::enable_if<std::is_integral<T>::value>::type>
  explicit constexpr operator T() const {
    return static_cast<T>(m_lo);
  }

  friend Int128 operator+(Int128 a, Int128 b) {
    const uint64_t lo = a.m_lo + b.m_lo;
    return Int128(a.m_hi + b.m_hi + (lo < a.m_lo ? 1 : 0), lo);
  }
  friend Int128 operator-(Int128 a) { return Int128(~a.m_hi, ~a.m_lo) + 1; }
  friend Int128 operator-(Int128 a, Int128 b) { return a + -b; }
  friend Int128 operator*(Int128 a, Int128 b) {
    Int128 product = ProductOf(a.m_lo, b.m_lo);
    product.m_hi += a.m_hi * b.m_lo + a.m_lo * b.m_hi;
    return product;
  }
  friend Int128 operator/(Int128 a, Int128 b) {
    const bool negative = a.IsNegative() != b.IsNegative();
    const Int128 quotient = UnsignedQuotient(a.IsNegative() ? -a : a, b.IsNegative() ? -b : b);
    return negative ? -quotient : quotient;
  }

  friend bool operator==(Int128 a, Int128 b) { return a.m_hi == b.m_hi && a.m_lo == b.m_lo; }
  friend bool operator!=(Int128 a, Int128 b) { return !(a == b); }
  friend bool operator<(Int128 a, Int128 b) {
    if (a.m_hi != b.m_hi) return static_cast<int64_t>(a.m_hi) < static_cast<int64_t>(b.m_hi);
    return a.m_lo < b.m_lo;
  }
  friend bool operator>(Int128 a, Int128 b) { return b < a; }
  friend bool operator<=(Int128 a, Int128 b) { return !(b < a); }
  friend bool operator>=(Int128 a, Int128 b) { return !(a < b); }

private:
  constexpr Int128(uint64_t hi, uint64_t lo) : m_hi(hi), m_lo(lo) {}

  bool IsNegative() const { return static_cast<int64_t>(m_hi) < 0; }

  // The full product of two 64-bit values, from four 32-bit ones.
  static Int128 ProductOf(uint64_t a, uint64_t b) {
    const uint64_t a0 = a & 0xFFFFFFFF, a1 = a >> 32, b0 = b & 0xFFFFFFFF, b1 = b >> 32;
    const uint64_t low = a0 * b0, cross1 = a0 * b1, cross2 = a1 * b0;
    const uint64_t middle = (low >> 32) + (cross1 & 0xFFFFFFFF) + (cross2 & 0xFFFFFFFF);
    return Int128(a1 * b1 + (cross1 >> 32) + (cross2 >> 32) + (middle >> 32), middle << 32 | (low & 0xFFFFFFFF));
  }

  // Long division of magnitudes (both read as unsigned), one bit at a time.
  static Int128 UnsignedQuotient(Int128 n, Int128 d) {
    Int128 quotient, remainder;
    for (int bit = 127; bit >= 0; --bit) {
      remainder = Int128(remainder.m_hi << 1 | remainder.m_lo >> 63, remainder.m_lo << 1 | n.BitAt(bit));
      if (!remainder.UnsignedBelow(d)) {
        remainder = remainder - d;
        if (bit >= 64) quotient.m_hi |= uint64_t(1) << (bit - 64);
        else quotient.m_lo |= uint64_t(1) << bit;
      }
    }
    return quotient;
  }
  uint64_t BitAt(int bit) const { return (bit >= 64 ? m_hi >> (bit - 64) : m_lo >> bit) & 1; }
  bool UnsignedBelow(Int128 other) const {
    return m_hi != other.m_hi ? m_hi < other.m_hi : m_lo < other.m_lo;
  }

  uint64_t m_hi = 0;
  uint64_t m_lo = 0;
};
