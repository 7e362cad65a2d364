// CArray, CList and CMap: insertion and removal, POSITION iteration, refused indexes, string keys.
#include "classlib/collections.h"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Edits CArray, CList and CMap and compares the results with plain vectors, counts and saved
// pointers. Contents, Forward and Backward copy a container into a vector, so one comparison
// checks both order and length; walking a list both ways also shows that its two link directions
// agree. Within a test the state builds up, so an expectation depends on the calls before it. Bad
// array indexes must throw std::out_of_range, whereas a failed search gives NULL or FALSE.
template <class ARRAY>
std::vector<int> Contents(const ARRAY& a) {
  std::vector<int> v;
  for (INT_PTR i = 0; i < a.GetSize(); ++i) v.push_back(a[i]);
  return v;
}

template <class LIST>
std::vector<int> Forward(const LIST& list) {
  std::vector<int> v;
  // GetNext returns the element at pos and moves pos on, so the loop header has no step of its
  // own. After the tail pos becomes NULL.
  for (POSITION pos = list.GetHeadPosition(); pos != NULL;) v.push_back(list.GetNext(pos));
  return v;
}

template <class LIST>
std::vector<int> Backward(const LIST& list) {
  std::vector<int> v;
  for (POSITION pos = list.GetTailPosition(); pos != NULL;) v.push_back(list.GetPrev(pos));
  return v;
}

// In the EXPECT_EQ calls an Ints{...} list stands in parentheses, because the preprocessor would
// otherwise split it at its commas.
typedef std::vector<int> Ints;

TEST(CArrayEdit, InsertAndRemove) {
  CArray<int, int> a;
  EXPECT_TRUE(a.IsEmpty());
  EXPECT_EQ(NULL, a.GetData());
  // The upper bound is the size less one, so an empty array gives -1.
  EXPECT_EQ(-1, a.GetUpperBound());
  EXPECT_EQ(0, a.Add(1));
  EXPECT_EQ(1, a.Add(3));
  a.InsertAt(1, 2);
  // Index 0, value 0, count 2: two zeros go in front of 1, 2, 3.
  a.InsertAt(0, 0, 2);
  EXPECT_EQ((Ints{0, 0, 1, 2, 3}), Contents(a));
  a.InsertAt(7, 9);  // past the end: grows with default elements first
  // The size was 5 and the index 7, so slots 5 and 6 are filled with 0 and the size becomes 8.
  EXPECT_EQ((Ints{0, 0, 1, 2, 3, 0, 0, 9}), Contents(a));
  a.RemoveAt(5, 3);
  a.RemoveAt(0);
  EXPECT_EQ((Ints{0, 1, 2, 3}), Contents(a));
  EXPECT_EQ(4, a.GetCount());
  EXPECT_EQ(3, a.GetUpperBound());
  a.SetAt(0, 5);
  a.ElementAt(1) = 6;
  a[2] = 7;
  EXPECT_EQ(5, a.GetAt(0));
  EXPECT_EQ((Ints{5, 6, 7, 3}), Contents(a));
  EXPECT_EQ(5, a.GetData()[0]);
  a.SetSize(2);
  EXPECT_EQ((Ints{5, 6}), Contents(a));
  // Slot 2 held 7 before the array shrank. Growing again must give a fresh 0 and not the old
  // value.
  a.SetSize(3);
  EXPECT_EQ((Ints{5, 6, 0}), Contents(a));
  a.RemoveAll();
  EXPECT_TRUE(a.IsEmpty());
}

// The class library's allocation step: room for the elements to come is made at once, so the
// elements already there stay where they are while those come; the geometric growth stays under it.
TEST(CArrayEdit, GrowingByAStepMakesRoomForTheElementsToCome) {
  CStringArray a;
  a.Add("first");
  a.SetSize(2, 1000);
  // Taken after the SetSize that makes the room, since that call may move the elements. From here
  // up to size 1000 the address has to stay the same.
  const CString* pFirst = a.GetData();
  for (int i = 2; i < 1000; ++i) {
    a.SetSize(a.GetSize() + 1, 1000);
    ASSERT_EQ(pFirst, a.GetData()) << i;
  }
  EXPECT_STREQ("first", a[0]);
  EXPECT_EQ(1000, a.GetSize());

  // A small step never grows the room by less than the array holds.
  CArray<int, int> b;
  b.SetSize(1000);
  b.SetSize(1001, 1);
  // Going from 1000 to 1001 with a step of 1 must still make room for 2000 elements, so the loop
  // below reaches 2000 without a move.
  const int* pAfterStep = b.GetData();
  for (int i = 1001; i < 2000; ++i) b.SetSize(i + 1, 1);
  EXPECT_EQ(pAfterStep, b.GetData());
  EXPECT_EQ(2000, b.GetSize());
}

TEST(CArrayEdit, OutsideIndexesAreRefusedAndChangeNothing) {
  CArray<int, int> a;
  a.Add(1);
  a.Add(2);
  // With two elements these are: a start at the end, a negative start, a run that begins inside
  // but would end at 3, and a negative count.
  const struct {
    INT_PTR index;
    INT_PTR count;
  } removals[] = {{2, 1}, {-1, 1}, {1, 2}, {0, -1}};
  for (const auto& r : removals) {
    EXPECT_THROW(a.RemoveAt(r.index, r.count), std::out_of_range) << r.index << "," << r.count;
  }
  EXPECT_THROW(a.GetAt(2), std::out_of_range);
  EXPECT_THROW(a[-1], std::out_of_range);
  EXPECT_THROW(a.SetAt(5, 0), std::out_of_range);
  EXPECT_THROW(a.InsertAt(-1, 0), std::out_of_range);
  EXPECT_THROW(a.SetSize(-1), std::out_of_range);
  // Checked after the last refusal, so a call that changed the array before throwing would be
  // caught.
  EXPECT_EQ((Ints{1, 2}), Contents(a));
}

TEST(CArrayEdit, AddAndInsertOfOwnElement) {
  CStringArray a;
  a.Add("first");
  for (int i = 0; i < 100; ++i) a.Add(a[0]);  // the reference must survive the array's growth
  // Index 100 is the last of 101 elements. Inserting at the front shifts the storage that the
  // argument refers to, so the value has to be secured before the move.
  a.InsertAt(0, a[100]);
  EXPECT_EQ(102, a.GetSize());
  for (INT_PTR i = 0; i < a.GetSize(); ++i) ASSERT_STREQ("first", a[i]) << i;
}

TEST(CArrayEdit, AppendCopyAndCopies) {
  CArray<int, int> a, b;
  a.Add(1);
  b.Add(2);
  b.Add(3);
  // Append returns the index of the first element added, which is the old size.
  EXPECT_EQ(1, a.Append(b));
  EXPECT_EQ((Ints{1, 2, 3}), Contents(a));
  b.Copy(a);
  EXPECT_EQ((Ints{1, 2, 3}), Contents(b));
  // Copying onto itself must not clear the source before reading it.
  b.Copy(b);
  EXPECT_EQ((Ints{1, 2, 3}), Contents(b));

  CByteArray bytes;
  bytes.SetSize(2);
  bytes[0] = 0xAB;
  EXPECT_EQ(0xAB, bytes.GetData()[0]);
  EXPECT_EQ(0, bytes.GetData()[1]);
}

TEST(CListEdit, AddInsertAndIterateBothWays) {
  CList<int, int> list;
  EXPECT_TRUE(list.IsEmpty());
  EXPECT_EQ(NULL, list.GetHeadPosition());
  list.AddTail(2);
  list.AddHead(1);
  // A POSITION stays valid while neighbours are inserted around it; pos4 is still used for GetAt
  // and SetAt after four more insertions.
  POSITION pos4 = list.AddTail(4);
  list.InsertBefore(pos4, 3);
  list.InsertAfter(pos4, 5);
  list.InsertBefore(NULL, 0);  // at the head
  list.InsertAfter(NULL, 6);   // at the tail
  EXPECT_EQ((Ints{0, 1, 2, 3, 4, 5, 6}), Forward(list));
  EXPECT_EQ((Ints{6, 5, 4, 3, 2, 1, 0}), Backward(list));
  EXPECT_EQ(7, list.GetCount());
  EXPECT_EQ(0, list.GetHead());
  EXPECT_EQ(6, list.GetTail());
  EXPECT_EQ(4, list.GetAt(pos4));
  list.SetAt(pos4, 40);
  EXPECT_EQ(40, list.GetAt(list.FindIndex(4)));
  // With seven elements the last index is 6, so 7 is the first one refused.
  EXPECT_EQ(NULL, list.FindIndex(7));
  EXPECT_EQ(NULL, list.FindIndex(-1));
}

TEST(CListEdit, RemoveWhileIterating) {
  CList<int, int> list;
  for (int i = 0; i < 10; ++i) list.AddTail(i);
  for (POSITION pos = list.GetHeadPosition(); pos != NULL;) {
    // GetNext moves pos past the element before that element is removed, so pos never refers to a
    // removed one.
    POSITION current = pos;
    if (list.GetNext(pos) % 2 != 0) list.RemoveAt(current);
  }
  EXPECT_EQ((Ints{0, 2, 4, 6, 8}), Forward(list));
  EXPECT_EQ((Ints{8, 6, 4, 2, 0}), Backward(list));
  EXPECT_EQ(0, list.RemoveHead());
  EXPECT_EQ(8, list.RemoveTail());
  EXPECT_EQ((Ints{2, 4, 6}), Forward(list));
  list.RemoveAt(list.GetHeadPosition());
  list.RemoveAt(list.GetTailPosition());
  EXPECT_EQ((Ints{4}), Forward(list));
  EXPECT_EQ((Ints{4}), Backward(list));
  list.RemoveAll();
  EXPECT_EQ(0, list.GetCount());
  EXPECT_EQ(NULL, list.GetTailPosition());
}

TEST(CListEdit, EmptyListRefusesHeadAndTail) {
  CList<int, int> list;
  EXPECT_THROW(list.RemoveHead(), std::out_of_range);
  EXPECT_THROW(list.RemoveTail(), std::out_of_range);
  EXPECT_THROW(list.GetHead(), std::out_of_range);
  // GetNext takes its position by reference and needs a variable, so a bare NULL would not do.
  POSITION end = NULL;
  EXPECT_THROW(list.GetNext(end), std::out_of_range);
}

TEST(CListEdit, FindAfterAPosition) {
  CStringList list;
  list.AddTail("a");
  list.AddTail(CString("b"));
  list.AddTail("a");
  POSITION first = list.Find("a");
  ASSERT_EQ(list.GetHeadPosition(), first);
  // The search starts after the given position. Starting at it would find the first "a" again.
  POSITION second = list.Find("a", first);
  ASSERT_EQ(list.GetTailPosition(), second);
  EXPECT_EQ(NULL, list.Find("a", second));
  EXPECT_EQ(NULL, list.Find("c"));

  CStringList copy(list);
  // Appending a list to itself must stop after the original three elements, or it would chase its
  // own growing tail.
  list.AddTail(&list);
  EXPECT_EQ(6, list.GetCount());
  list.RemoveAll();
  EXPECT_EQ(3, copy.GetCount());
  EXPECT_STREQ("b", copy.GetAt(copy.FindIndex(1)));
}

// The CString member means that a record has to be copied by its own copy operations, not as raw
// bytes.
struct Command {
  WORD id;
  CString name;
};

TEST(CListEdit, RecordsAreCopiedWhole) {
  CList<Command, Command&> commands(10);
  Command c = {7, "play"};
  commands.AddTail(c);
  c.name = "stop";
  EXPECT_STREQ("play", commands.GetHead().name);
  EXPECT_EQ(7, commands.GetHead().id);
}

TEST(CMapEdit, SetLookupAndRemove) {
  // Keys are stored as CString but passed as LPCSTR, so the map keeps its own text while callers
  // can use literals.
  CMap<CString, LPCSTR, DWORD, DWORD> index;
  // A value that no entry has, to show that a failed Lookup leaves the output alone.
  DWORD value = 99;
  EXPECT_FALSE(index.Lookup("missing", value));
  EXPECT_EQ(99u, value);
  EXPECT_FALSE(index.RemoveKey("missing"));

  index.SetAt("/a", 1);
  index.SetAt("/a/b", 2);
  index["/c"] = 3;
  index.SetAt("/a", 10);  // replaces
  EXPECT_EQ(3, index.GetCount());
  ASSERT_TRUE(index.Lookup("/a", value));
  EXPECT_EQ(10u, value);
  EXPECT_EQ(0u, index["/new"]);  // operator[] adds a default value
  // Reading through operator[] has added "/new" to "/a", "/a/b" and "/c".
  EXPECT_EQ(4, index.GetCount());
  EXPECT_TRUE(index.RemoveKey("/a/b"));
  EXPECT_FALSE(index.Lookup("/a/b", value));
  EXPECT_EQ(3, index.GetCount());
  index.RemoveAll();
  EXPECT_TRUE(index.IsEmpty());
  EXPECT_EQ(NULL, index.GetStartPosition());
}

TEST(CMapEdit, JapaneseKeysAreDistinctBytes) {
  CMapStringToString map;
  map.InitHashTable(10);
  map.SetAt("\x95\x5c", "hyou");  // 表
  map.SetAt("\x94\x5c", "nou");   // 能
  map.SetAt("\x83\x5c", "so");    // ソ
  CString value;
  ASSERT_TRUE(map.Lookup("\x94\x5c", value));
  EXPECT_STREQ("nou", value);
  // A single byte 0x5C must not match keys that merely end in that byte.
  EXPECT_FALSE(map.Lookup("\\", value));
  EXPECT_EQ(3, map.GetCount());
}

TEST(CMapEdit, IterationVisitsEveryEntryOnceAsTheTableGrows) {
  CMapStringToString map;
  map.InitHashTable(10);
  const int kCount = 5000;
  for (int i = 0; i < kCount; ++i) {
    CString key;
    key.Format("http://example/%d", i);
    map.SetAt(key, key);
  }
  EXPECT_EQ(kCount, map.GetCount());
  // The set keeps distinct keys, so reaching 5000 shows that the iteration left none out.
  std::set<std::string> seen;
  for (POSITION pos = map.GetStartPosition(); pos != NULL;) {
    CString key, value;
    map.GetNextAssoc(pos, key, value);
    EXPECT_EQ(key, value);
    seen.insert(static_cast<LPCSTR>(key));
  }
  EXPECT_EQ(static_cast<size_t>(kCount), seen.size());
  // Steps of 997 give six probes, from 0 to 4985, spread over the whole key range.
  for (int i = 0; i < kCount; i += 997) {
    CString key, value;
    key.Format("http://example/%d", i);
    EXPECT_TRUE(map.Lookup(key, value)) << key;
  }
}

TEST(CMapEdit, IntegerKeysAndPointerValues) {
  CMap<int, int, CString, LPCSTR> names;
  names.SetAt(-1, "minus");
  names.SetAt(16, "sixteen");
  names.SetAt(32, "thirty-two");  // same bucket as 16 in a small table
  CString name;
  ASSERT_TRUE(names.Lookup(32, name));
  EXPECT_STREQ("thirty-two", name);
  // Removing 16 must leave 32 reachable even when both hang in the same bucket.
  EXPECT_TRUE(names.RemoveKey(16));
  ASSERT_TRUE(names.Lookup(32, name));
  EXPECT_TRUE(names.Lookup(-1, name));

  CMapStringToPtr colours;
  int red = 0xFF0000;
  // The map stores the bare address, so the variable has to outlive the lookups.
  colours.SetAt("red", &red);
  void* found = NULL;
  ASSERT_TRUE(colours.Lookup("red", found));
  EXPECT_EQ(&red, found);
  EXPECT_FALSE(colours.Lookup("Red", found));  // no case folding

  // The copy must have entries of its own, since the original is emptied next.
  CMapStringToPtr copy(colours);
  colours.RemoveAll();
  EXPECT_TRUE(copy.Lookup("red", found));
}

}  // namespace
