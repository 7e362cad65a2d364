// Loads of little- and big-endian integers from bytes (AVI and WAVE are little-endian, RealMedia
// and MPEG big-endian), and CByteReader, which walks a block of bytes from outside and never reads
// past its end.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstring>
#include <type_traits>

// The T at p, stored lowest byte first; p must hold sizeof(T) bytes.
template <class T>
T LoadLe(const BYTE* p) {
  static_assert(std::is_integral<T>::value, "integers only");
  using U = typename std::make_unsigned<T>::type;
  U value = 0;
  for (size_t i = sizeof(T); i-- > 0;) value = static_cast<U>(value << 8 | p[i]);
  return static_cast<T>(value);
}

// The T at p, stored highest byte first; p must hold sizeof(T) bytes.
template <class T>
T LoadBe(const BYTE* p) {
  static_assert(std::is_integral<T>::value, "integers only");
  using U = typename std::make_unsigned<T>::type;
  U value = 0;
  for (size_t i = 0; i < sizeof(T); ++i) value = static_cast<U>(value << 8 | p[i]);
  return static_cast<T>(value);
}

// Stores the T at p lowest byte first; p must hold sizeof(T) bytes.
template <class T>
void StoreLe(BYTE* p, T value) {
  static_assert(std::is_integral<T>::value, "integers only");
  using U = typename std::make_unsigned<T>::type;
  for (size_t i = 0; i < sizeof(T); ++i) p[i] = static_cast<BYTE>(static_cast<U>(value) >> (8 * i));
}

// Every read either takes all it asks for and moves on, or fails and changes nothing: a value
// that does not fit in what is left is never partly read.
class CByteReader {
public:
  CByteReader(const void* pData, size_t cb) : m_p(static_cast<const BYTE*>(pData)), m_cb(pData ? cb : 0) {}

  size_t Size() const { return m_cb; }
  size_t Position() const { return m_pos; }
  size_t Remaining() const { return m_cb - m_pos; }
  bool HasBytes(size_t cb) const { return cb <= Remaining(); }
  // The bytes from the position on; at least Remaining() of them are readable.
  const BYTE* Current() const { return m_p + m_pos; }

  bool Seek(size_t pos) {
    if (pos > m_cb) return false;
    m_pos = pos;
    return true;
  }
  bool Skip(size_t cb) {
    if (!HasBytes(cb)) return false;
    m_pos += cb;
    return true;
  }
  bool ReadBytes(void* pOut, size_t cb) {
    if (!HasBytes(cb)) return false;
    if (cb != 0) std::memcpy(pOut, Current(), cb);
    m_pos += cb;
    return true;
  }
  template <class T>
  bool ReadLe(T& value) {
    return Read(value, &LoadLe<T>);
  }
  template <class T>
  bool ReadBe(T& value) {
    return Read(value, &LoadBe<T>);
  }

private:
  template <class T>
  bool Read(T& value, T (*pLoad)(const BYTE*)) {
    if (!HasBytes(sizeof(T))) return false;
    value = pLoad(Current());
    m_pos += sizeof(T);
    return true;
  }

  const BYTE* m_p;
  size_t m_cb;
  size_t m_pos = 0;
};
