// CComPtr and CComQIPtr: reference counting and QueryInterface, on a counted object of the test and
// on a real stream object of the system.
#include "comsupport/comptr.h"

#include <gtest/gtest.h>
#include <objidl.h>

#include <utility>

namespace {

// An object that only counts its references, so the tests can see every AddRef and Release.
class CountedObject : public IUnknown {
public:
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (riid != IID_IUnknown) return E_NOINTERFACE;
    *ppv = this;
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
  STDMETHODIMP_(ULONG) Release() override { return --refs; }
  ULONG refs = 1;  // the test's own
};

CComPtr<IStream> NewMemoryStream() {
  CComPtr<IStream> stream;
  EXPECT_EQ(S_OK, CreateStreamOnHGlobal(NULL, TRUE, &stream));
  return stream;
}

}  // namespace

TEST(CComPtr, OwnsOneReferenceThroughCopyMoveAndAssignment) {
  CountedObject object;
  {
    CComPtr<IUnknown> first(&object);
    EXPECT_EQ(2u, object.refs);
    CComPtr<IUnknown> copy(first);
    EXPECT_EQ(3u, object.refs);
    CComPtr<IUnknown> moved(std::move(copy));
    EXPECT_EQ(3u, object.refs);
    EXPECT_EQ(nullptr, copy.p);
    moved = first;  // the same object: no change in count
    EXPECT_EQ(3u, object.refs);
    moved = moved.p;  // self-assignment keeps the object alive
    EXPECT_EQ(3u, object.refs);
    copy = std::move(moved);  // move assignment hands the reference over
    EXPECT_EQ(3u, object.refs);
    EXPECT_EQ(nullptr, moved.p);
    moved = std::move(copy);
    moved.Release();
    EXPECT_EQ(2u, object.refs);
    EXPECT_EQ(nullptr, moved.p);
  }
  EXPECT_EQ(1u, object.refs);
}

TEST(CComPtr, AttachTakesAndDetachHandsOverAReference) {
  CountedObject object;
  object.AddRef();  // the reference Attach takes over
  {
    CComPtr<IUnknown> pointer;
    pointer.Attach(&object);
    EXPECT_EQ(2u, object.refs);
    IUnknown* raw = pointer.Detach();
    EXPECT_EQ(&object, raw);
    EXPECT_EQ(nullptr, pointer.p);
    pointer.Attach(raw);
  }
  EXPECT_EQ(1u, object.refs);
}

TEST(CComPtr, CopyToAddsAReferenceForTheCaller) {
  CountedObject object;
  CComPtr<IUnknown> pointer(&object);
  IUnknown* out = nullptr;
  EXPECT_EQ(S_OK, pointer.CopyTo(&out));
  EXPECT_EQ(3u, object.refs);
  out->Release();
  EXPECT_EQ(E_POINTER, pointer.CopyTo(nullptr));
}

TEST(CComPtr, QueryInterfaceOfARealObject) {
  CComPtr<IStream> stream = NewMemoryStream();
  ASSERT_TRUE(stream);
  CComPtr<ISequentialStream> sequential;
  EXPECT_EQ(S_OK, stream.QueryInterface(&sequential));
  EXPECT_TRUE(sequential);
  CComPtr<IDispatch> dispatch;
  EXPECT_EQ(E_NOINTERFACE, stream.QueryInterface(&dispatch));
  EXPECT_FALSE(dispatch);
  EXPECT_TRUE(stream.IsEqualObject(sequential));
  EXPECT_FALSE(stream.IsEqualObject(NewMemoryStream()));
}

TEST(CComPtr, QueryInterfaceOfAnEmptyPointerFails) {
  CComPtr<IStream> empty;
  CComPtr<ISequentialStream> sequential;
  EXPECT_EQ(E_POINTER, empty.QueryInterface(&sequential));
}

TEST(CComPtr, CoCreateInstanceMakesARealObject) {
  ASSERT_TRUE(SUCCEEDED(CoInitialize(NULL)));
  {
    // The standard global interface table is an in-process server every system has.
    CComPtr<IGlobalInterfaceTable> table;
    EXPECT_EQ(S_OK, table.CoCreateInstance(CLSID_StdGlobalInterfaceTable, nullptr,
                                           CLSCTX_INPROC_SERVER));
    EXPECT_TRUE(table);
  }
  CoUninitialize();
}

TEST(CComQIPtr, AcquiresByQueryInterfaceOrStaysEmpty) {
  CComPtr<IStream> stream = NewMemoryStream();
  CComQIPtr<ISequentialStream> sequential(stream);
  EXPECT_TRUE(sequential);
  CComQIPtr<IDispatch> dispatch(stream);
  EXPECT_FALSE(dispatch);
  CComQIPtr<IStream> again;
  again = static_cast<IUnknown*>(sequential.p);
  EXPECT_EQ(stream.p, again.p);
}

TEST(CComQIPtr, TakesTheInterfaceIdAsATemplateArgument) {
  CComPtr<IStream> stream = NewMemoryStream();
  CComQIPtr<ISequentialStream, &IID_ISequentialStream> sequential(stream);
  EXPECT_TRUE(sequential);
}

TEST(CComQIPtr, ReleasesWhatItAcquired) {
  CountedObject object;
  {
    CComQIPtr<IUnknown, &IID_IUnknown> pointer;
    pointer = static_cast<IUnknown*>(&object);
    EXPECT_EQ(2u, object.refs);
  }
  EXPECT_EQ(1u, object.refs);
}
