// The graph builder's filter records: media-type matching, the filter description read by hand
// and through Wine's filter mapper, records of the system's registered filters, how records create
// their filters, the builder's own list and the audio-renderer merit, and the text null renderer.
#include "playback/graphfilter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "dshowbase/dshowutil.h"
#include "playback/filters/avi/avisplitter.h"
#include "playback/graphbuilder.h"
#include "playback/filters/textrenderer/textnullrenderer.h"
#include "tests/support/comscope.h"

namespace {

// The two subtypes differ only in their second field, so a comparison that stopped at the first
// would take one for the other.
const GUID kSubA = {0x0badf00d, 0x0001, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};
const GUID kSubB = {0x0badf00d, 0x0002, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};
// The class id whose registered merit is corrected when it lies below MERIT_NORMAL; the test
// further down uses it beside an ordinary id.
const CLSID kUnderrated = {0x3ae86b20, 0x7be8, 0x11d1, {0xab, 0xe6, 0x00, 0xa0, 0xc9, 0x05, 0xf3, 0x75}};

// Returns the flat list of a record, major types and subtypes in turn. GetNext moves pos on as it
// reads, so the loop has no step of its own.
std::vector<GUID> TypesOf(const CGraphFilter& filter) {
  std::vector<GUID> types;
  for (POSITION pos = filter.GetTypes().GetHeadPosition(); pos != NULL;) types.push_back(filter.GetTypes().GetNext(pos));
  return types;
}

CGraphCustomFilter Record(const std::vector<GUID>& types) {
  CList<GUID, const GUID&> list;
  for (const GUID& type : types) list.AddTail(type);
  return CGraphCustomFilter(GUID_NULL, list, L"record", MERIT64_CANDIDATE);
}

TEST(GraphFilter, MatchesPinTypesWithAnyOnEitherSide) {
  const GUID& audio = MEDIATYPE_Audio;
  const GUID& video = MEDIATYPE_Video;
  const GUID any = GUID_NULL;
  // Both lists hold pairs of major type and subtype. With {video, B, audio, A} against {video, A,
  // audio, A} the video pairs differ in subtype, but the audio pairs agree, so the result is
  // Exact: one pair is enough. A weaker match found earlier must not end the search, and an empty
  // list on either side matches nothing, not everything.
  const struct {
    std::vector<GUID> record, pin;
    TypeMatch expected;
  } cases[] = {
      {{audio, kSubA}, {audio, kSubA}, TypeMatch::Exact},
      {{audio, kSubA}, {video, kSubA}, TypeMatch::None},
      {{audio, kSubA}, {audio, kSubB}, TypeMatch::None},
      {{audio, any}, {audio, kSubB}, TypeMatch::Matches},
      {{audio, any}, {video, kSubB}, TypeMatch::None},
      {{any, kSubA}, {video, kSubA}, TypeMatch::Matches},
      {{any, any}, {video, kSubA}, TypeMatch::Matches},
      {{audio, kSubA}, {any, any}, TypeMatch::Matches},  // a pin of any type matches, never exactly
      {{audio, kSubA}, {audio, any}, TypeMatch::Matches},
      {{video, kSubB, audio, kSubA}, {video, kSubA, audio, kSubA}, TypeMatch::Exact},
      {{audio, any, audio, kSubA}, {audio, kSubA}, TypeMatch::Exact},  // exact wins over any
      {{audio, kSubA}, {}, TypeMatch::None},
      {{}, {audio, kSubA}, TypeMatch::None},
  };
  for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
    SCOPED_TRACE(i);
    CPinTypeArray pin;
    for (const GUID& type : cases[i].pin) pin.Add(type);
    EXPECT_EQ(cases[i].expected, Record(cases[i].record).MatchPinTypes(pin));
  }
}

// ---------------------------------------------------------------------------------------------
// A version-2 filter description as the registry stores it.
class Blob {
public:
  // The header is four DWORDs, 16 bytes: version, merit, the number of pins at offset 8, and a 0.
  // The count starts at 0 and is raised as pins are added.
  Blob(DWORD version, DWORD merit) { Dwords({version, merit, 0, 0}); }
  // A pin record and its types, whose GUIDs are appended at the end and pointed at.
  Blob& Pin(DWORD flags, const std::vector<GUID>& types, DWORD nMediums = 0) {
    PutDword(8, GetDword(8) + 1);
    // A pin takes six DWORDs, 24 bytes, among them the number of type pairs and of mediums; its
    // types and then its mediums follow directly.
    Dwords({0x33697030, flags, 1, static_cast<DWORD>(types.size() / 2), nMediums, 0});
    for (size_t i = 0; i + 1 < types.size(); i += 2) {
      // The positions of the two offset fields are noted before the 16-byte type record is
      // appended, because they are worked out from the size so far. The fields stay 0 until Bytes
      // fills them in.
      m_pending.push_back({m_bytes.size() + 8, types[i]});
      m_pending.push_back({m_bytes.size() + 12, types[i + 1]});
      Dwords({0x33797430, 0, 0, 0});
    }
    for (DWORD i = 0; i < nMediums; ++i) Dwords({0});
    return *this;
  }
  // Writes one pin with one type whose offsets are given as they are, which allows values that lie
  // outside the blob.
  Blob& PinWithTypeOffsets(DWORD major, DWORD subtype) {
    PutDword(8, GetDword(8) + 1);
    Dwords({0x33697030, 0, 1, 1, 0, 0, 0x33797430, 0, major, subtype});
    return *this;
  }
  // Works on a copy, so the object itself stays unfinished and can be extended. With one pin of
  // one type the records end at 16 + 24 + 16 = 56, so the major type goes to offset 56, the
  // subtype to 72, and the blob is 88 bytes long.
  std::vector<BYTE> Bytes() const {
    std::vector<BYTE> bytes = m_bytes;
    for (const auto& p : m_pending) {
      const DWORD offset = static_cast<DWORD>(bytes.size());
      std::memcpy(&bytes[p.first], &offset, 4);
      bytes.insert(bytes.end(), reinterpret_cast<const BYTE*>(&p.second),
                   reinterpret_cast<const BYTE*>(&p.second) + sizeof(GUID));
    }
    return bytes;
  }

private:
  void Dwords(std::initializer_list<DWORD> values) {
    for (DWORD v : values) m_bytes.insert(m_bytes.end(), reinterpret_cast<BYTE*>(&v), reinterpret_cast<BYTE*>(&v) + 4);
  }
  DWORD GetDword(size_t at) const {
    DWORD v;
    std::memcpy(&v, &m_bytes[at], 4);
    return v;
  }
  void PutDword(size_t at, DWORD v) { std::memcpy(&m_bytes[at], &v, 4); }

  std::vector<BYTE> m_bytes;
  // Pairs the position of an offset field in m_bytes with the GUID it has to point at.
  std::vector<std::pair<size_t, GUID>> m_pending;
};

std::vector<BYTE> Truncated(std::vector<BYTE> bytes, size_t size) {
  bytes.resize(size);
  return bytes;
}

TEST(GraphRegFilter, ReadsTheFilterDescriptionByHand) {
  const GUID& audio = MEDIATYPE_Audio;
  const GUID& video = MEDIATYPE_Video;
  const UINT64 unchanged = MERIT64_CANDIDATE;
  // The records take 16 + 2 * (24 + 16) = 96 bytes and the four GUIDs follow from there, so a blob
  // cut below 96 has lost all of its types' GUIDs.
  const std::vector<BYTE> twoPins = Blob(2, MERIT_NORMAL).Pin(0, {audio, kSubA}).Pin(0, {video, kSubB}).Bytes();
  // Merits are stored in 32 bits and kept shifted left by 16: MERIT_NORMAL, 0x600000, becomes
  // 0x6000000000. A blob refused for its version or for lacking one leaves merit and types alone;
  // once the version is accepted the old types are dropped, even if a pin is then cut short. The
  // last row's offset 0xFFFFFFF8 plus the 16 bytes of a GUID would wrap to 8 in 32 bits, so a
  // plain end check on the sum would let it through.
  const struct {
    const char* what;
    std::vector<BYTE> blob;
    bool bComplete;
    UINT64 merit;
    std::vector<GUID> types;
  } cases[] = {
      {"an input and an output pin", Blob(2, MERIT_NORMAL).Pin(0, {audio, kSubA}).Pin(REG_PINFLAG_B_OUTPUT, {video, kSubB}).Bytes(),
       true, 0x0000006000000000, {audio, kSubA}},
      {"two inputs", twoPins, true, 0x0000006000000000, {audio, kSubA, video, kSubB}},
      {"mediums between the pins", Blob(2, MERIT_PREFERRED).Pin(0, {audio, kSubA}, 2).Pin(0, {video, kSubB}).Bytes(), true,
       0x0000008000000000, {audio, kSubA, video, kSubB}},
      {"version 1", Blob(1, MERIT_NORMAL).Pin(0, {audio, kSubA}).Bytes(), false, unchanged, {kSubB}},
      {"shorter than a version", Truncated(twoPins, 3), false, unchanged, {kSubB}},
      {"a merit, no pin count", Truncated(twoPins, 12), true, 0x0000006000000000, {}},
      {"a pin cut short", Truncated(twoPins, 16 + 24 + 16 + 24 + 8), false, 0x0000006000000000, {}},
      {"type offsets outside the blob", Blob(2, MERIT_NORMAL).PinWithTypeOffsets(0, 0xFFFFFFF8).Bytes(), true,
       0x0000006000000000, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CGraphRegFilter record(GUID_NULL, MERIT64_CANDIDATE);
    record.ReadFilterDataBlob(c.blob.data(), 0);  // an empty blob says nothing
    // The list is only offered as const, and the cast plants an old entry in it. Whether that
    // entry survives shows if a read replaced the types or left them untouched.
    const_cast<CList<GUID, const GUID&>&>(record.GetTypes()).AddTail(kSubB);  // a type from before
    EXPECT_EQ(c.bComplete, record.ReadFilterDataBlob(c.blob.data(), static_cast<ULONG>(c.blob.size())));
    EXPECT_EQ(c.merit, record.GetMerit());
    EXPECT_EQ(c.types, TypesOf(record));
  }
}

TEST(GraphRegFilter, OneFilterRegisteredBelowNormalIsMovedAboveIt) {
  ComScope com;
  // MERIT_NORMAL - 1 is 0x5FFFFF. For the special class it becomes 0x600001, kept as 0x6000010000,
  // while the other class keeps 0x5FFFFF0000. At exactly MERIT_NORMAL nothing is raised, so the
  // special class then ends up lower than when it is registered just below.
  const struct {
    CLSID clsid;
    DWORD merit;
    UINT64 expected;
  } cases[] = {
      {kUnderrated, MERIT_NORMAL - 1, 0x0000006000010000},
      {kUnderrated, MERIT_NORMAL, 0x0000006000000000},
      {kSubA, MERIT_NORMAL - 1, 0x0000005FFFFF0000},
  };
  for (const auto& c : cases) {
    const std::vector<BYTE> blob = Blob(2, c.merit).Pin(0, {MEDIATYPE_Video, kSubA}).Bytes();
    CGraphRegFilter record(c.clsid, MERIT64_CANDIDATE);
    record.ReadFilterData(blob.data(), static_cast<ULONG>(blob.size()));
    EXPECT_EQ(c.expected, record.GetMerit());
    EXPECT_EQ((std::vector<GUID>{MEDIATYPE_Video, kSubA}), TypesOf(record));
  }
}

// Every filter Wine registers, read from its moniker, from its class id, and by hand.
TEST(GraphRegFilter, RecordsOfTheRegisteredFiltersAgreeWithWinesFilterMapper) {
  ComScope com;
  CComPtr<IFilterMapper2> pMapper;
  ASSERT_EQ(S_OK, pMapper.CoCreateInstance(CLSID_FilterMapper2, NULL, CLSCTX_ALL));
  CComPtr<IEnumMoniker> pEnum;
  // The conditions are all left open, with no least merit and no pin or type asked for, so the
  // mapper lists everything it knows.
  ASSERT_EQ(S_OK, pMapper->EnumMatchingFilters(&pEnum, 0, FALSE, 0, FALSE, 0, NULL, NULL, NULL, FALSE, FALSE, 0,
                                               NULL, NULL, NULL));
  int nFilters = 0, nByClass = 0;
  bool bSawNormalMerit = false;
  // The moniker is released in the loop's step because Next overwrites the pointer without
  // releasing it, and CComPtr's address operator expects it to be empty.
  for (CComPtr<IMoniker> pMoniker; pEnum->Next(1, &pMoniker, NULL) == S_OK; pMoniker.Release()) {
    CGraphRegFilter fromMoniker(pMoniker, MERIT64_CANDIDATE);
    SCOPED_TRACE(std::string(CString(fromMoniker.GetName())));
    ++nFilters;
    EXPECT_FALSE(fromMoniker.GetDisplayName().IsEmpty());
    // The shift by 16 leaves the low bits of a registered merit at 0, which is the room the
    // builder's own finer steps use, such as the 0x100 added for audio renderers.
    EXPECT_EQ(0u, fromMoniker.GetMerit() & 0xFFFF);
    bSawNormalMerit |= fromMoniker.GetMerit() == 0x0000006000000000;

    // Only the DirectShow filters' category is read by class id; devices live in categories of their own.
    CStringW strDisplayName = fromMoniker.GetDisplayName();
    // The name is put in capitals first so that the search does not depend on how the category id
    // is written. MakeUpper changes strDisplayName in place; the record keeps its own text.
    if (strDisplayName.MakeUpper().Find(L"{083863F1-70DE-11D0-BD40-00A0C911CE86}") >= 0) {
      ASSERT_NE(GUID_NULL, fromMoniker.GetCLSID());
      CGraphRegFilter fromClass(fromMoniker.GetCLSID(), MERIT64_CANDIDATE);
      EXPECT_EQ(std::wstring(fromMoniker.GetName()), std::wstring(fromClass.GetName()));
      EXPECT_EQ(fromMoniker.GetMerit(), fromClass.GetMerit());
      EXPECT_EQ(TypesOf(fromMoniker), TypesOf(fromClass));
      ++nByClass;
      CComPtr<IPropertyBag> pBag;
      ASSERT_EQ(S_OK, pMoniker->BindToStorage(NULL, NULL, IID_IPropertyBag, reinterpret_cast<void**>(&pBag)));
      VARIANT data;
      ::VariantInit(&data);
      ASSERT_EQ(S_OK, pBag->Read(L"FilterData", &data, NULL));
      void* pBytes = NULL;
      // Locks the array while its bytes are read. It has to be unlocked before VariantClear, which
      // cannot destroy a locked array.
      ASSERT_EQ(S_OK, ::SafeArrayAccessData(data.parray, &pBytes));
      CGraphRegFilter byHand(GUID_NULL, MERIT64_CANDIDATE);
      // The array has one dimension of bytes, so its element count is the size of the blob.
      EXPECT_TRUE(byHand.ReadFilterDataBlob(static_cast<const BYTE*>(pBytes), data.parray->rgsabound[0].cElements));
      ::SafeArrayUnaccessData(data.parray);
      ::VariantClear(&data);
      EXPECT_EQ(fromMoniker.GetMerit(), byHand.GetMerit());
      EXPECT_EQ(TypesOf(fromMoniker), TypesOf(byHand));
    }
  }
  // The checks above sit inside the loop and would pass unseen if it never ran; these counts make
  // sure that filters were listed and that some were also compared by class id.
  EXPECT_GT(nFilters, 0);
  EXPECT_GT(nByClass, 0);
  EXPECT_TRUE(bSawNormalMerit);
}

TEST(GraphRegFilter, AGivenMeritReplacesTheRegisteredOneAndNothingIsReadForNoClass) {
  ComScope com;
  const CLSID& renderer = CLSID_VideoRenderer;  // Wine's GDI video renderer
  CGraphRegFilter registered(renderer, MERIT64_CANDIDATE);
  EXPECT_NE(MERIT64_CANDIDATE, registered.GetMerit());
  EXPECT_FALSE(registered.GetName().IsEmpty());
  // MERIT64_CANDIDATE as an argument means that the registered merit is used; another value, as
  // here, takes its place. The name is still read from the registration.
  CGraphRegFilter blocking(renderer, MERIT64_BLOCKING);
  EXPECT_EQ(MERIT64_BLOCKING, blocking.GetMerit());
  EXPECT_EQ(std::wstring(registered.GetName()), std::wstring(blocking.GetName()));
  EXPECT_FALSE(blocking.IsCandidate());

  CGraphRegFilter none(GUID_NULL, MERIT64_CANDIDATE);
  EXPECT_TRUE(none.GetName().IsEmpty());
  EXPECT_TRUE(none.GetTypes().IsEmpty());
  CComPtr<IBaseFilter> pFilter;
  // A record without a class creates nothing, and pFilter stays empty for the successful call
  // below. A missing out pointer is reported as E_POINTER even for such a record.
  EXPECT_EQ(E_FAIL, none.Create(&pFilter, NULL));
  EXPECT_EQ(E_POINTER, none.Create(NULL, NULL));

  CComPtr<IUnknown> pKept;
  ASSERT_EQ(S_OK, registered.Create(&pFilter, &pKept));
  EXPECT_EQ(renderer, FilterClassId(pFilter));
  EXPECT_EQ(nullptr, pKept.p);
}

// A filter's name is the text stored as its class's default value, in whole characters up to the
// first 0, whatever the stored length: without a 0, odd, or with a 0 inside.
TEST(GraphRegFilter, ANameIsReadInWholeCharactersOfTheStoredText) {
  const CLSID kNamed = {0x0badf00d, 0x7e57, 0x4a11, {0x8e, 0x9a, 0x00, 0x11, 0x22, 0x33, 0x44, 0x55}};
  // Must spell the same id as kNamed, or the record would look under another key and find no name.
  const wchar_t kKey[] = L"CLSID\\{0BADF00D-7E57-4A11-8E9A-001122334455}";
  // Lengths are passed to std::string because the bytes contain zeros, at which a plain literal
  // would end. Two bytes make a character, low byte first: 7 bytes give 3 whole characters and the
  // odd one is dropped, so "Odd" stays free of the "x", and a single byte gives an empty name.
  struct Case {
    const char* what;
    std::string bytes;
    const wchar_t* name;
  } const cases[] = {
      {"ending in a 0", std::string("N\0a\0m\0e\0\0\0", 10), L"Name"},
      {"without a 0", std::string("N\0a\0m\0e\0", 8), L"Name"},
      {"an odd byte after it", std::string("O\0d\0d\0x", 7), L"Odd"},
      {"a 0 inside", std::string("A\0\0\0B\0", 6), L"A"},
      {"one byte", std::string("x", 1), L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HKEY hKey = NULL;
    // Creates the key in the first round and opens the existing one afterwards; the value is then
    // overwritten.
    ASSERT_EQ(ERROR_SUCCESS, ::RegCreateKeyExW(HKEY_CLASSES_ROOT, kKey, 0, NULL, 0, KEY_WRITE, NULL, &hKey, NULL));
    // The size is given explicitly, which is what allows text to be stored without its closing 0
    // or with an odd length.
    ASSERT_EQ(ERROR_SUCCESS, ::RegSetValueExW(hKey, NULL, 0, REG_SZ, reinterpret_cast<const BYTE*>(c.bytes.data()),
                                              static_cast<DWORD>(c.bytes.size())));
    ::RegCloseKey(hKey);
    // The name is read in the constructor, so each case needs a fresh record after the value was
    // written.
    CGraphRegFilter named(kNamed, MERIT64_CANDIDATE);
    EXPECT_EQ(std::wstring(c.name), std::wstring(named.GetName()));
  }
  ::RegDeleteKeyW(HKEY_CLASSES_ROOT, kKey);
}

TEST(GraphCustomFilter, CreatesOwnFiltersDirectlyAndOthersThroughCom) {
  ComScope com;
  // No such class is registered, so the record has to hand back COM's own error code.
  const CLSID kMatroskaSplitter = {0x149d2e01, 0xc32e, 0x4939, {0x80, 0xf6, 0xc0, 0x7b, 0x81, 0x01, 0x5a, 0x7a}};
  const struct {
    CLSID clsid;
    HRESULT expected;
  } cases[] = {
      {CLSID_OwnAviSplitter, S_OK},
      {CLSID_TextNullRenderer, S_OK},
      {CLSID_VideoRenderer, S_OK},
      {kMatroskaSplitter, REGDB_E_CLASSNOTREG},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(CString(TextFromGuid(c.clsid))));
    CGraphCustomFilter record(c.clsid, CList<GUID, const GUID&>(), L"record", MERIT64_CANDIDATE);
    CComPtr<IBaseFilter> pFilter;
    // Deliberately not a real COM object, only a value other than NULL, to show that Create clears
    // the pointer. It is a plain pointer because a smart one would call Release on it.
    IUnknown* pKept = reinterpret_cast<IUnknown*>(&record);
    EXPECT_EQ(c.expected, record.Create(&pFilter, &pKept));
    EXPECT_EQ(nullptr, pKept);
    // After a failure pFilter has to be empty, for which the expected class id is GUID_NULL.
    EXPECT_EQ(SUCCEEDED(c.expected) ? c.clsid : GUID_NULL, FilterClassId(pFilter));
  }
  CGraphCustomFilter record(CLSID_TextNullRenderer, CList<GUID, const GUID&>(), L"record", MERIT64_CANDIDATE);
  EXPECT_EQ(E_POINTER, record.Create(NULL, NULL));
}

// ---------------------------------------------------------------------------------------------
TEST(GraphBuilderLists, TheOwnListHoldsTheBuiltFiltersThenTheBlockingRecords) {
  ComScope com;
  CComPtr<IGraphBuilder> pGraph;
  ASSERT_EQ(S_OK, pGraph.CoCreateInstance(CLSID_FilterGraph, NULL, CLSCTX_INPROC_SERVER));
  CPlayerSettings settings;
  CGraphBuilderFile builder(pGraph, NULL, settings);
  // The rows are in list order, which is part of what is checked. Rows without a name are records
  // of registered filters, whose names are left unchecked. Their merit, 0x2000000000, is below the
  // candidate limit, while TextNullRenderer at 0x2000010000 is the lowest that still counts as a
  // candidate.
  const struct {
    const wchar_t* name;
    UINT64 merit;
    bool bCustom;
  } expected[] = {
      {L"Matroska Splitter", 0x0000008000000000, true},
      {L"AVI<->AC3/DTS", 0x0000006800000001, true},
      {L"RealMedia Splitter", 0x0000008000000000, true},
      {L"Avi Splitter", 0x0000008000000000, true},
      {L"Mpeg1 Decoder", 0x0000400000020000, true},
      {L"Mpeg2 Decoder", 0x0000008000000000, true},
      {L"RealVideo Decoder", 0x0000008000000000, true},
      {L"RealAudio Decoder", 0x0000008000000000, true},
      {L"TextNullRenderer", 0x0000002000010000, true},
      {NULL, 0x0000002000000000, false},
      {NULL, 0x0000002000000000, false},
  };
  const auto& list = builder.GetFilterEntries();
  // Has to stop the test on a mismatch, since GetNext below must not be called past the end of a
  // shorter list.
  ASSERT_EQ(static_cast<INT_PTR>(sizeof(expected) / sizeof(expected[0])), list.GetCount());
  POSITION pos = list.GetHeadPosition();
  for (const auto& e : expected) {
    const CGraphFilter* pEntry = list.GetNext(pos);
    if (e.name != NULL) {
      EXPECT_EQ(CStringW(e.name), pEntry->GetName());
    }
    EXPECT_EQ(e.merit, pEntry->GetMerit());
    // Tells the two kinds of record apart by their real type, as the list holds them through the
    // base class.
    EXPECT_EQ(e.bCustom, dynamic_cast<const CGraphCustomFilter*>(pEntry) != nullptr);
    EXPECT_EQ(e.merit >= MERIT64_CANDIDATE, pEntry->IsCandidate());
  }
}

// The audio renderers' merit is the best of the system's audio renderers, at least one above
// MERIT_PREFERRED, with 0x100 added.
TEST(GraphBuilderLists, TheAudioRendererMeritLiesAboveEveryAudioRenderer) {
  ComScope com;
  CComPtr<IGraphBuilder> pGraph;
  ASSERT_EQ(S_OK, pGraph.CoCreateInstance(CLSID_FilterGraph, NULL, CLSCTX_INPROC_SERVER));
  CGraphBuilder builder(pGraph, NULL);
  const UINT64 merit = builder.GetAudioRendererMerit();
  // The floor is MERIT_PREFERRED + 1, or 0x800001, shifted left by 16. On a system with no audio
  // renderer the expected merit is therefore 0x8000010100.
  UINT64 best = 0x0000008000010000;
  CComPtr<ICreateDevEnum> pDevices;
  ASSERT_EQ(S_OK, pDevices.CoCreateInstance(CLSID_SystemDeviceEnum, NULL, CLSCTX_ALL));
  CComPtr<IEnumMoniker> pEnum;
  // An empty category gives S_FALSE and no enumerator, so a test with SUCCEEDED would go on to use
  // a NULL pointer.
  if (pDevices->CreateClassEnumerator(CLSID_AudioRendererCategory, &pEnum, 0) == S_OK) {
    for (CComPtr<IMoniker> pMoniker; pEnum->Next(1, &pMoniker, NULL) == S_OK; pMoniker.Release())
      best = std::max(best, CGraphRegFilter(pMoniker, MERIT64_CANDIDATE).GetMerit());
  }
  EXPECT_EQ(best + 0x100, merit);
}

// ---------------------------------------------------------------------------------------------
TEST(TextNullRenderer, OnePinThatTakesTextAndSubtitlesOnly) {
  ComScope com;
  HRESULT hr = S_OK;  // constructors only ever set a failure
  CTextNullRenderer* pRenderer = new CTextNullRenderer(NULL, &hr);
  CComPtr<IBaseFilter> pFilter = static_cast<IBaseFilter*>(pRenderer);
  ASSERT_EQ(S_OK, hr);
  EXPECT_EQ(CLSID_TextNullRenderer, FilterClassId(pFilter));
  ASSERT_EQ(1, pRenderer->GetPinCount());
  // An index past the last pin or below 0 gives NULL instead of a pin.
  EXPECT_EQ(nullptr, pRenderer->GetPin(1));
  EXPECT_EQ(nullptr, pRenderer->GetPin(-1));
  CBasePin* pIn = pRenderer->GetPin(0);
  ASSERT_NE(nullptr, pIn);
  EXPECT_STREQ(L"In", pIn->Name());
  // GUID_NULL as a major type is refused: the pin does not treat it as a wildcard the way the
  // records' matching does.
  const struct {
    GUID major;
    HRESULT expected;
  } cases[] = {
      {MEDIATYPE_Text, S_OK}, {MEDIATYPE_Subtitle, S_OK}, {MEDIATYPE_Video, E_FAIL}, {GUID_NULL, E_FAIL}};
  for (const auto& c : cases) {
    CMediaType mt;
    mt.SetType(&c.major);
    // A subtype the renderer cannot know, set for accepted and refused types alike, so the major
    // type alone makes the difference.
    mt.SetSubtype(&kSubA);
    EXPECT_EQ(c.expected, pIn->CheckMediaType(&mt));
  }
}

}  // namespace
