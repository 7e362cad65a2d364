// The catalogue of the program's own filters: every row that constructs gives a filter of its
// class id, the sources follow the records and open files, and a class id is found by its row.
#include "playback/filters/catalogue.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "comsupport/comptr.h"
#include "dshowbase/dshowutil.h"
#include "playback/filters/support/filterguids.h"
#include "tests/support/comscope.h"

namespace {

std::string NameOf(const OwnFilterRow& row) { return std::string(CString(CStringW(row.pszName))); }

TEST(OwnFilterCatalogue, RowsConstructFiltersOfTheirClassIdsAndSourcesComeLast) {
  ComScope com;
  bool bSourcesBegun = false;
  std::set<std::wstring> names;
  for (const OwnFilterRow& row : OwnFilterCatalogue()) {
    SCOPED_TRACE(NameOf(row));
    ASSERT_NE(nullptr, row.pClsid);
    EXPECT_TRUE(names.insert(row.pszName).second);
    if (bSourcesBegun) {
      EXPECT_TRUE(row.bSource) << "a record after the sources";
    }
    bSourcesBegun = bSourcesBegun || row.bSource;
    if (row.bSource) {
      EXPECT_EQ(0u, row.merit);
      EXPECT_TRUE(row.types.empty());
    } else {
      EXPECT_GE(row.merit, MERIT64_CANDIDATE);
      EXPECT_FALSE(row.types.empty());
      EXPECT_EQ(nullptr, row.pTriesPath);
    }
    if (row.pConstruct == nullptr) {
      EXPECT_EQ(nullptr, FindConstructibleOwnFilter(*row.pClsid));
      continue;
    }
    // Null also when the filter's constructor failed.
    CComPtr<IBaseFilter> pFilter = row.pConstruct();
    ASSERT_TRUE(pFilter);
    EXPECT_EQ(*row.pClsid, FilterClassId(pFilter));
    EXPECT_EQ(row.bSource, CComQIPtr<IFileSourceFilter>(pFilter) != nullptr);
    // Rows may share a class id (the Mpeg1 and Mpeg2 decoders): the first one is found.
    const OwnFilterRow* pFound = FindConstructibleOwnFilter(*row.pClsid);
    ASSERT_NE(nullptr, pFound);
    EXPECT_EQ(row.pConstruct, pFound->pConstruct);
  }
  EXPECT_TRUE(bSourcesBegun);
}

TEST(OwnFilterCatalogue, HoldsTheAviSplitterSourceAndTextRenderer) {
  const OwnFilterRow* pSplitter = FindConstructibleOwnFilter(CLSID_OwnAviSplitter);
  ASSERT_NE(nullptr, pSplitter);
  EXPECT_STREQ(L"Avi Splitter", pSplitter->pszName);
  EXPECT_EQ(0x0000008000000000u, pSplitter->merit);
  ASSERT_EQ(1u, pSplitter->types.size());
  EXPECT_EQ(MEDIASUBTYPE_Avi, *pSplitter->types[0].pSubtype);

  const OwnFilterRow* pSource = FindConstructibleOwnFilter(CLSID_AviSource);
  ASSERT_NE(nullptr, pSource);
  EXPECT_TRUE(pSource->bSource);

  const OwnFilterRow* pText = FindConstructibleOwnFilter(CLSID_TextNullRenderer);
  ASSERT_NE(nullptr, pText);
  EXPECT_EQ(MERIT64_CANDIDATE, pText->merit);
  EXPECT_EQ(nullptr, pText->types[0].pSubtype);  // any text stream

  EXPECT_EQ(nullptr, FindConstructibleOwnFilter(CLSID_RealMediaSplitter));  // made through COM
  EXPECT_EQ(nullptr, FindConstructibleOwnFilter(GUID_NULL));
  EXPECT_EQ(nullptr, FindConstructibleOwnFilter(CLSID_AviSplitter));  // Wine's, not ours
}

TEST(Merit64, PlacesTheDirectShowMeritAboveTheSubOrder) {
  static_assert(Merit64(MERIT_NORMAL) == 0x0000006000000000, "bits 16..47");
  static_assert(Merit64(MERIT_PREFERRED, 2) == 0x0000008000000002, "the sub-order in the low bits");
  EXPECT_EQ(0x0000002000010000u, MERIT64_CANDIDATE);
  EXPECT_EQ(0x0000002000000000u, MERIT64_BLOCKING);
}

}  // namespace
