// The interface pieces of the file sources, on a small object that uses all four.
#include "playback/filters/support/sourceinterfaces.h"

#include <gtest/gtest.h>

#include "dshowbase/unknown.h"

namespace {

// CUnknown supplies the reference count and DECLARE_IUNKNOWN the IUnknown methods that the
// interface bases leave open. Load is written here, and the using lines make the pieces' setters
// and abort calls reachable from the tests.
class CPieces : public CUnknown,
                public CFileSourceFilterImpl,
                public COpenProgressImpl,
                public CMediaContentImpl,
                public CSourceMiscFlagsImpl {
public:
  CPieces() : CUnknown(TEXT("pieces"), nullptr) {}
  DECLARE_IUNKNOWN

  STDMETHODIMP Load(LPCOLESTR pszFileName, const AM_MEDIA_TYPE*) override {
    // Only the name is kept and nothing is opened, so the tests can pass paths that do not exist.
    SetCurFile(pszFileName);
    return S_OK;
  }
  using CMediaContentImpl::SetMediaContent;
  using COpenProgressImpl::CheckAbort;
  using COpenProgressImpl::ClearAbort;
  using COpenProgressImpl::SetOpenProgress;
};

// The name comes back in task memory that the caller must free, so it is copied into a string
// first.
CStringW CurFileOf(IFileSourceFilter& source) {
  LPOLESTR pszName = nullptr;
  AM_MEDIA_TYPE mt = {};
  // An arbitrary mark, to show whether GetCurFile writes to the structure.
  mt.lSampleSize = 7;
  EXPECT_EQ(S_OK, source.GetCurFile(&pszName, &mt));
  EXPECT_EQ(7u, mt.lSampleSize);  // the media type is left as it was
  CStringW strName(pszName);
  ::CoTaskMemFree(pszName);
  return strName;
}

TEST(FileSourceFilterImpl, HandsOutACopyOfTheKeptName) {
  CPieces pieces;
  EXPECT_EQ(E_POINTER, pieces.GetCurFile(nullptr, nullptr));
  // Before any Load the call still succeeds, with an empty name.
  EXPECT_EQ(CStringW(L""), CurFileOf(pieces));
  pieces.Load(L"Z:\\media\\clip.d2v", nullptr);
  EXPECT_EQ(CStringW(L"Z:\\media\\clip.d2v"), CurFileOf(pieces));
}

TEST(OpenProgressImpl, ReportsOutOfAHundredAndRaisesTheAbortFlag) {
  CPieces pieces;
  LONGLONG total = 0, current = 0;
  EXPECT_EQ(E_POINTER, pieces.QueryProgress(nullptr, &current));
  EXPECT_EQ(E_POINTER, pieces.QueryProgress(&total, nullptr));
  ASSERT_EQ(S_OK, pieces.QueryProgress(&total, &current));
  EXPECT_EQ(100, total);
  // A new object reports 100, as if opening were complete, until a loader sets a lower figure.
  EXPECT_EQ(100, current);
  pieces.SetOpenProgress(37);
  ASSERT_EQ(S_OK, pieces.QueryProgress(&total, &current));
  EXPECT_EQ(37, current);

  // The flag's full cycle: lowered on a new object, raised by AbortOperation, lowered again by
  // ClearAbort.
  EXPECT_FALSE(pieces.CheckAbort());
  EXPECT_EQ(S_OK, pieces.AbortOperation());
  EXPECT_TRUE(pieces.CheckAbort());
  pieces.ClearAbort();
  EXPECT_FALSE(pieces.CheckAbort());
}

TEST(MediaContentImpl, AnswersTheFiveStringsAndNothingElse) {
  CPieces pieces;
  pieces.SetMediaContent(L"Author", CMediaContentImpl::AuthorName);
  pieces.SetMediaContent(L"Title", CMediaContentImpl::Title);
  // FieldCount is used as an index past the real fields. The call must drop the text, and the loop
  // below shows that no field picked it up.
  pieces.SetMediaContent(L"ignored", CMediaContentImpl::FieldCount);
  // Pointers to interface methods let one loop run the same checks on each getter.
  const struct {
    HRESULT (STDMETHODCALLTYPE IAMMediaContent::*get)(BSTR*);
    const wchar_t* expected;
  } fields[] = {
      {&IAMMediaContent::get_AuthorName, L"Author"}, {&IAMMediaContent::get_Title, L"Title"},
      {&IAMMediaContent::get_Rating, L""},           {&IAMMediaContent::get_Description, L""},
      {&IAMMediaContent::get_Copyright, L""},
  };
  IAMMediaContent& content = pieces;
  for (const auto& f : fields) {
    BSTR bstr = nullptr;
    ASSERT_EQ(S_OK, (content.*f.get)(&bstr));
    // A field never set must give an allocated empty string. A null BSTR also conventionally means
    // empty, so it has to be ruled out separately. The caller frees the string.
    ASSERT_NE(nullptr, bstr);
    EXPECT_STREQ(f.expected, bstr);
    ::SysFreeString(bstr);
    EXPECT_EQ(E_POINTER, (content.*f.get)(nullptr));
  }
  BSTR bstr = nullptr;
  EXPECT_EQ(E_NOTIMPL, content.get_BaseURL(&bstr));
  EXPECT_EQ(E_NOTIMPL, content.get_MoreInfoText(&bstr));
  UINT count = 0;
  // IAMMediaContent derives from IDispatch, whose methods need an answer too.
  EXPECT_EQ(E_NOTIMPL, content.GetTypeInfoCount(&count));
}

TEST(SourceMiscFlagsImpl, SaysTheFilterIsASource) {
  CPieces pieces;
  EXPECT_EQ(static_cast<ULONG>(AM_FILTER_MISC_FLAGS_IS_SOURCE), pieces.GetMiscFlags());
  // The plain number pins the value itself, apart from the header's constant.
  EXPECT_EQ(2u, pieces.GetMiscFlags());
}

}  // namespace
