// Collections of the class library: the CArray, CList and CMap templates with POSITION iteration,
// and the string, byte and pointer collections built on them.
#pragma once

#include <windows.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <type_traits>
#include <vector>

#include "classlib/strings.h"

struct __POSITION {};
typedef __POSITION* POSITION;

// An index or position outside the collection is a caller's bug: it is refused with an exception
// instead of reading or writing memory that is not the collection's.
inline void CheckCollectionAccess(bool bValid) {
  if (!bValid) throw std::out_of_range("collection index or position out of range");
}

template <class TYPE, class ARG_TYPE>
inline BOOL CompareElements(const TYPE* pElement1, const ARG_TYPE* pElement2) {
  return *pElement1 == *pElement2;
}

// Hash of a map key. Integers and pointers hash by value; the text overloads are the string maps'.
template <class ARG_KEY>
inline UINT HashKey(ARG_KEY key) {
  return static_cast<UINT>((UINT_PTR)(key) >> 4);  // integers and pointers alike
}
UINT HashKey(LPCSTR key);
UINT HashKey(LPCWSTR key);
inline UINT HashKey(const CString& key) { return HashKey(static_cast<LPCSTR>(key)); }
inline UINT HashKey(const CStringW& key) { return HashKey(static_cast<LPCWSTR>(key)); }

// ---------------------------------------------------------------------------------------------
template <class TYPE, class ARG_TYPE = const TYPE&>
class CArray {
  static_assert(!std::is_same<TYPE, bool>::value, "element references need a real bool array");

public:
  CArray() = default;
  virtual ~CArray() = default;
  CArray(const CArray&) = default;
  CArray& operator=(const CArray&) = default;
  // Arrays of arrays (a segment's indexes, say) then move their elements when they grow or insert.
  CArray(CArray&&) noexcept = default;
  CArray& operator=(CArray&&) noexcept = default;

  INT_PTR GetSize() const { return static_cast<INT_PTR>(m_data.size()); }
  INT_PTR GetCount() const { return GetSize(); }
  INT_PTR GetUpperBound() const { return GetSize() - 1; }
  BOOL IsEmpty() const { return m_data.empty(); }

  // nGrowBy is the class library's allocation step: an array that must grow makes room for at
  // least nGrowBy elements from the first new one on, so that as many more elements move none of
  // those before them. Without it, and never by less, the vector inside grows geometrically.
  void SetSize(INT_PTR nNewSize, INT_PTR nGrowBy = -1) {
    CheckCollectionAccess(nNewSize >= 0);
    const size_t nSize = static_cast<size_t>(nNewSize);
    if (nGrowBy > 0 && nSize > m_data.capacity()) {
      m_data.reserve(std::max(m_data.size() + static_cast<size_t>(nGrowBy), 2 * m_data.capacity()));
    }
    m_data.resize(nSize);
  }

  const TYPE& GetAt(INT_PTR nIndex) const { return m_data[Checked(nIndex)]; }
  TYPE& GetAt(INT_PTR nIndex) { return m_data[Checked(nIndex)]; }
  void SetAt(INT_PTR nIndex, ARG_TYPE newElement) { m_data[Checked(nIndex)] = newElement; }
  const TYPE& ElementAt(INT_PTR nIndex) const { return m_data[Checked(nIndex)]; }
  TYPE& ElementAt(INT_PTR nIndex) { return m_data[Checked(nIndex)]; }
  const TYPE& operator[](INT_PTR nIndex) const { return m_data[Checked(nIndex)]; }
  TYPE& operator[](INT_PTR nIndex) { return m_data[Checked(nIndex)]; }

  // NULL when empty.
  const TYPE* GetData() const { return m_data.empty() ? NULL : m_data.data(); }
  TYPE* GetData() { return m_data.empty() ? NULL : m_data.data(); }

  INT_PTR Add(ARG_TYPE newElement) {
    m_data.push_back(newElement);
    return GetUpperBound();
  }
  // Answers the index of the first appended element.
  INT_PTR Append(const CArray& src) {
    INT_PTR nOldSize = GetSize();
    m_data.insert(m_data.end(), src.m_data.begin(), src.m_data.end());
    return nOldSize;
  }
  void Copy(const CArray& src) {
    if (this != &src) m_data = src.m_data;
  }

  // An index past the end first grows the array to it, as the class library does.
  void InsertAt(INT_PTR nIndex, ARG_TYPE newElement, INT_PTR nCount = 1) {
    CheckCollectionAccess(nIndex >= 0 && nCount >= 0);
    TYPE element(newElement);  // newElement may refer into this array
    if (nIndex > GetSize()) m_data.resize(static_cast<size_t>(nIndex));
    m_data.insert(m_data.begin() + nIndex, static_cast<size_t>(nCount), element);
  }
  void RemoveAt(INT_PTR nIndex, INT_PTR nCount = 1) {
    CheckCollectionAccess(nIndex >= 0 && nCount >= 0 && nIndex + nCount <= GetSize());
    m_data.erase(m_data.begin() + nIndex, m_data.begin() + nIndex + nCount);
  }
  void RemoveAll() { m_data.clear(); }

private:
  size_t Checked(INT_PTR nIndex) const {
    CheckCollectionAccess(nIndex >= 0 && nIndex < GetSize());
    return static_cast<size_t>(nIndex);
  }

  std::vector<TYPE> m_data;
};

// ---------------------------------------------------------------------------------------------
// A doubly linked list; a POSITION is a node, valid until that node is removed.
template <class TYPE, class ARG_TYPE = const TYPE&>
class CList {
  struct CNode : __POSITION {
    CNode* pNext;
    CNode* pPrev;
    TYPE data;
    CNode(CNode* next, CNode* prev, ARG_TYPE value) : pNext(next), pPrev(prev), data(value) {}
  };

public:
  // nBlockSize is the class library's allocation step; nodes are allocated one at a time here.
  explicit CList(INT_PTR nBlockSize = 10) {}
  virtual ~CList() { RemoveAll(); }
  CList(const CList& src) { AddTail(&src); }
  CList& operator=(const CList& src) {
    if (this != &src) {
      RemoveAll();
      AddTail(&src);
    }
    return *this;
  }

  INT_PTR GetCount() const { return m_nCount; }
  INT_PTR GetSize() const { return m_nCount; }
  BOOL IsEmpty() const { return m_nCount == 0; }

  TYPE& GetHead() { return Checked(m_pHead)->data; }
  const TYPE& GetHead() const { return Checked(m_pHead)->data; }
  TYPE& GetTail() { return Checked(m_pTail)->data; }
  const TYPE& GetTail() const { return Checked(m_pTail)->data; }

  POSITION AddHead(ARG_TYPE newElement) { return InsertBefore(NULL, newElement); }
  POSITION AddTail(ARG_TYPE newElement) { return InsertAfter(NULL, newElement); }
  void AddTail(const CList* pNewList) {
    // Counted, so that appending a list to itself ends.
    CNode* p = pNewList->m_pHead;
    for (INT_PTR n = pNewList->m_nCount; n > 0; --n, p = p->pNext) AddTail(p->data);
  }
  TYPE RemoveHead() { return TakeOut(Checked(m_pHead)); }
  TYPE RemoveTail() { return TakeOut(Checked(m_pTail)); }
  void RemoveAll() {
    while (m_pHead != NULL) Unlink(m_pHead);
  }

  POSITION GetHeadPosition() const { return m_pHead; }
  POSITION GetTailPosition() const { return m_pTail; }
  // Answers the element at rPosition and moves rPosition on (NULL past the end).
  TYPE& GetNext(POSITION& rPosition) { return Step(rPosition, true)->data; }
  const TYPE& GetNext(POSITION& rPosition) const { return Step(rPosition, true)->data; }
  TYPE& GetPrev(POSITION& rPosition) { return Step(rPosition, false)->data; }
  const TYPE& GetPrev(POSITION& rPosition) const { return Step(rPosition, false)->data; }

  TYPE& GetAt(POSITION position) { return Node(position)->data; }
  const TYPE& GetAt(POSITION position) const { return Node(position)->data; }
  void SetAt(POSITION position, ARG_TYPE newElement) { Node(position)->data = newElement; }
  void RemoveAt(POSITION position) { Unlink(Node(position)); }

  // A NULL position inserts at the head (InsertBefore) or the tail (InsertAfter).
  POSITION InsertBefore(POSITION position, ARG_TYPE newElement) {
    CNode* pNext = position == NULL ? m_pHead : Node(position);
    CNode* pPrev = pNext == NULL ? m_pTail : pNext->pPrev;
    return Link(new CNode(pNext, pPrev, newElement));
  }
  POSITION InsertAfter(POSITION position, ARG_TYPE newElement) {
    CNode* pPrev = position == NULL ? m_pTail : Node(position);
    CNode* pNext = pPrev == NULL ? m_pHead : pPrev->pNext;
    return Link(new CNode(pNext, pPrev, newElement));
  }

  // NULL when nIndex is outside the list.
  POSITION FindIndex(INT_PTR nIndex) const {
    if (nIndex < 0 || nIndex >= m_nCount) return NULL;
    CNode* p = m_pHead;
    while (nIndex-- > 0) p = p->pNext;
    return p;
  }
  // The first element equal to searchValue after startAfter (from the head when NULL), or NULL.
  POSITION Find(ARG_TYPE searchValue, POSITION startAfter = NULL) const {
    CNode* p = startAfter == NULL ? m_pHead : Node(startAfter)->pNext;
    for (; p != NULL; p = p->pNext) {
      // addressof: an element type may overload operator& (smart COM pointers do).
      if (CompareElements(std::addressof(p->data), std::addressof(searchValue))) return p;
    }
    return NULL;
  }

private:
  static CNode* Node(POSITION position) {
    CheckCollectionAccess(position != NULL);
    return static_cast<CNode*>(position);
  }
  static CNode* Checked(CNode* pNode) {
    CheckCollectionAccess(pNode != NULL);
    return pNode;
  }
  static CNode* Step(POSITION& rPosition, bool bForward) {
    CNode* p = Node(rPosition);
    rPosition = bForward ? p->pNext : p->pPrev;
    return p;
  }
  // pNode already names its neighbours; they are made to point at it.
  POSITION Link(CNode* pNode) {
    (pNode->pPrev != NULL ? pNode->pPrev->pNext : m_pHead) = pNode;
    (pNode->pNext != NULL ? pNode->pNext->pPrev : m_pTail) = pNode;
    ++m_nCount;
    return pNode;
  }
  void Unlink(CNode* pNode) {
    (pNode->pPrev != NULL ? pNode->pPrev->pNext : m_pHead) = pNode->pNext;
    (pNode->pNext != NULL ? pNode->pNext->pPrev : m_pTail) = pNode->pPrev;
    --m_nCount;
    delete pNode;
  }
  TYPE TakeOut(CNode* pNode) {
    TYPE value(pNode->data);
    Unlink(pNode);
    return value;
  }

  CNode* m_pHead = NULL;
  CNode* m_pTail = NULL;
  INT_PTR m_nCount = 0;
};

// ---------------------------------------------------------------------------------------------
// A chained hash table; a POSITION is an association. InitHashTable sets the starting number of
// buckets; unlike the class library the table grows as it fills, so large maps stay fast.
template <class KEY, class ARG_KEY, class VALUE, class ARG_VALUE>
class CMap {
  struct CAssoc : __POSITION {
    CAssoc* pNext;
    UINT nHashValue;
    KEY key;
    VALUE value;
    CAssoc(CAssoc* next, UINT hash, ARG_KEY k) : pNext(next), nHashValue(hash), key(k), value() {}
  };

public:
  // nBlockSize is the class library's allocation step; associations are allocated one at a time.
  explicit CMap(INT_PTR nBlockSize = 10) {}
  virtual ~CMap() { RemoveAll(); }
  CMap(const CMap& src) { CopyFrom(src); }
  CMap& operator=(const CMap& src) {
    if (this != &src) {
      RemoveAll();
      CopyFrom(src);
    }
    return *this;
  }

  INT_PTR GetCount() const { return m_nCount; }
  INT_PTR GetSize() const { return m_nCount; }
  BOOL IsEmpty() const { return m_nCount == 0; }
  UINT GetHashTableSize() const { return m_nHashTableSize; }

  // Takes effect while the map is empty, as in the class library.
  void InitHashTable(UINT nHashSize, BOOL bAllocNow = TRUE) {
    if (m_nCount == 0 && nHashSize > 0) {
      m_buckets.clear();
      m_nHashTableSize = nHashSize;
    }
  }

  BOOL Lookup(ARG_KEY key, VALUE& rValue) const {
    const CAssoc* pAssoc = Find(key, HashKey(key));
    if (pAssoc == NULL) return FALSE;
    rValue = pAssoc->value;
    return TRUE;
  }
  // A missing key is added with a default value.
  VALUE& operator[](ARG_KEY key) {
    UINT nHash = HashKey(key);
    CAssoc* pAssoc = Find(key, nHash);
    return (pAssoc != NULL ? pAssoc : Add(key, nHash))->value;
  }
  void SetAt(ARG_KEY key, ARG_VALUE newValue) { (*this)[key] = newValue; }
  BOOL RemoveKey(ARG_KEY key) {
    if (m_buckets.empty()) return FALSE;
    UINT nHash = HashKey(key);
    for (CAssoc** ppAssoc = &m_buckets[nHash % m_buckets.size()]; *ppAssoc != NULL;
         ppAssoc = &(*ppAssoc)->pNext) {
      CAssoc* pAssoc = *ppAssoc;
      if (pAssoc->nHashValue == nHash && CompareElements(&pAssoc->key, &key)) {
        *ppAssoc = pAssoc->pNext;
        delete pAssoc;
        --m_nCount;
        return TRUE;
      }
    }
    return FALSE;
  }
  void RemoveAll() {
    for (CAssoc*& pBucket : m_buckets) {
      while (pBucket != NULL) {
        CAssoc* pNext = pBucket->pNext;
        delete pBucket;
        pBucket = pNext;
      }
    }
    m_buckets.clear();
    m_nCount = 0;
  }

  // Iteration in no particular order; the map must not change during it.
  POSITION GetStartPosition() const { return FirstFrom(0); }
  void GetNextAssoc(POSITION& rNextPosition, KEY& rKey, VALUE& rValue) const {
    CheckCollectionAccess(rNextPosition != NULL);
    const CAssoc* pAssoc = static_cast<const CAssoc*>(rNextPosition);
    rKey = pAssoc->key;
    rValue = pAssoc->value;
    rNextPosition = pAssoc->pNext != NULL ? pAssoc->pNext
                                          : FirstFrom(pAssoc->nHashValue % m_buckets.size() + 1);
  }

private:
  CAssoc* Find(ARG_KEY key, UINT nHash) const {
    if (m_buckets.empty()) return NULL;
    for (CAssoc* p = m_buckets[nHash % m_buckets.size()]; p != NULL; p = p->pNext) {
      if (p->nHashValue == nHash && CompareElements(&p->key, &key)) return p;
    }
    return NULL;
  }
  CAssoc* Add(ARG_KEY key, UINT nHash) {
    if (m_buckets.empty()) {
      m_buckets.assign(m_nHashTableSize, NULL);
    } else if (static_cast<size_t>(m_nCount) >= 2 * m_buckets.size()) {
      Rehash(2 * m_buckets.size() + 1);
    }
    CAssoc*& pBucket = m_buckets[nHash % m_buckets.size()];
    pBucket = new CAssoc(pBucket, nHash, key);
    ++m_nCount;
    return pBucket;
  }
  void Rehash(size_t nNewSize) {
    std::vector<CAssoc*> buckets(nNewSize, NULL);
    for (CAssoc* pBucket : m_buckets) {
      while (pBucket != NULL) {
        CAssoc* pNext = pBucket->pNext;
        CAssoc*& pTarget = buckets[pBucket->nHashValue % nNewSize];
        pBucket->pNext = pTarget;
        pTarget = pBucket;
        pBucket = pNext;
      }
    }
    m_buckets.swap(buckets);
  }
  POSITION FirstFrom(size_t nBucket) const {
    for (; nBucket < m_buckets.size(); ++nBucket) {
      if (m_buckets[nBucket] != NULL) return m_buckets[nBucket];
    }
    return NULL;
  }
  void CopyFrom(const CMap& src) {
    m_nHashTableSize = src.m_nHashTableSize;
    for (CAssoc* pBucket : src.m_buckets) {
      for (CAssoc* p = pBucket; p != NULL; p = p->pNext) SetAt(p->key, p->value);
    }
  }

  std::vector<CAssoc*> m_buckets;  // allocated on the first insertion
  UINT m_nHashTableSize = 17;
  INT_PTR m_nCount = 0;
};

// ---------------------------------------------------------------------------------------------
class CStringArray : public CArray<CString, const CString&> {};
class CByteArray : public CArray<BYTE, BYTE> {};

class CStringList : public CList<CString, LPCSTR> {
public:
  using CList<CString, LPCSTR>::CList;
};

class CMapStringToString : public CMap<CString, LPCSTR, CString, LPCSTR> {
public:
  using CMap<CString, LPCSTR, CString, LPCSTR>::CMap;
};

class CMapStringToPtr : public CMap<CString, LPCSTR, void*, void*> {
public:
  using CMap<CString, LPCSTR, void*, void*>::CMap;
};

extern template class CArray<CString, const CString&>;
extern template class CArray<BYTE, BYTE>;
extern template class CList<CString, LPCSTR>;
extern template class CMap<CString, LPCSTR, CString, LPCSTR>;
extern template class CMap<CString, LPCSTR, void*, void*>;
