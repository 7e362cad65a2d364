// Collections of the class library: the string hashes and the non-template collections.
#include "classlib/collections.h"

namespace {

// key * 33 + unit over the text; a NULL key hashes as the empty text.
template <typename XCHAR>
UINT HashText(const XCHAR* key) {
  UINT nHash = 0;
  for (; key != NULL && *key != 0; ++key) {
    nHash = (nHash << 5) + nHash + static_cast<typename std::make_unsigned<XCHAR>::type>(*key);
  }
  return nHash;
}

}  // namespace

UINT HashKey(LPCSTR key) { return HashText(key); }
UINT HashKey(LPCWSTR key) { return HashText(key); }

template class CArray<CString, const CString&>;
template class CArray<BYTE, BYTE>;
template class CList<CString, LPCSTR>;
template class CMap<CString, LPCSTR, CString, LPCSTR>;
template class CMap<CString, LPCSTR, void*, void*>;
