// CComVariant: the types it is built from, conversions over the system's VariantChangeType, byte
// arrays, and clearing what it owns.
#include "comsupport/comvariant.h"

#include <gtest/gtest.h>

#include <string>

#include "comsupport/combstr.h"

namespace {

const char kNihongoSjis[] = "\x93\xfa\x96\x7b\x8c\xea";  // "日本語" in Shift-JIS
const wchar_t kNihongoWide[] = L"\u65e5\u672c\u8a9e";

// The union member is read without a look at vt, so the value must hold a VT_BSTR. The length is
// the stored one, not the distance to a terminator.
std::wstring WideOf(const VARIANT& value) {
  return std::wstring(value.bstrVal, SysStringLen(value.bstrVal));
}

// Counts Release calls, to see that a variant lets go of what it holds.
class CountedObject : public IUnknown {
public:
  STDMETHODIMP QueryInterface(REFIID, void** ppv) override {
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
  // Nothing is deleted at zero, because the tests keep the object on the stack and read refs after
  // the variants are gone.
  STDMETHODIMP_(ULONG) Release() override { return --refs; }
  ULONG refs = 1;
};

// The caller owns the array and destroys it. Access locks the data and gives its address, and the
// lock has to be given back before the array can be destroyed.
SAFEARRAY* NewByteArray(const std::string& bytes) {
  SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(bytes.size()));
  void* data = nullptr;
  SafeArrayAccessData(array, &data);
  memcpy(data, bytes.data(), bytes.size());
  SafeArrayUnaccessData(array);
  return array;
}

std::string BytesOf(SAFEARRAY* array) {
  // The upper bound is inclusive, so 23 bytes have the bounds 0 and 22 and the length is 22 - 0 +
  // 1. The starting values 0 and -1 stand for a length of zero.
  LONG lower = 0, upper = -1;
  SafeArrayGetLBound(array, 1, &lower);
  SafeArrayGetUBound(array, 1, &upper);
  void* data = nullptr;
  SafeArrayAccessData(array, &data);
  std::string bytes(static_cast<const char*>(data), upper - lower + 1);
  SafeArrayUnaccessData(array);
  return bytes;
}

}  // namespace

TEST(CComVariant, PlainValuesGetTheirAutomationTypes) {
  EXPECT_EQ(VT_EMPTY, CComVariant().vt);
  CComVariant yes(true), no(false);
  EXPECT_EQ(VT_BOOL, yes.vt);
  // VARIANT_TRUE is -1 with all bits set, so a bool stored as a plain 1 would fail here.
  EXPECT_EQ(VARIANT_TRUE, yes.boolVal);
  EXPECT_EQ(VARIANT_FALSE, no.boolVal);
  // int and long are both 32 bits wide on Windows and share VT_I4. The byte 200 stays positive
  // because VT_UI1 is unsigned.
  CComVariant i(-7), l(123456789L), s(static_cast<short>(-3)), b(static_cast<BYTE>(200)), d(2.5);
  EXPECT_EQ(VT_I4, i.vt);
  EXPECT_EQ(-7, i.lVal);
  EXPECT_EQ(VT_I4, l.vt);
  EXPECT_EQ(123456789L, l.lVal);
  EXPECT_EQ(VT_I2, s.vt);
  EXPECT_EQ(-3, s.iVal);
  EXPECT_EQ(VT_UI1, b.vt);
  EXPECT_EQ(200, b.bVal);
  EXPECT_EQ(VT_R8, d.vt);
  EXPECT_EQ(2.5, d.dblVal);
}

TEST(CComVariant, TextBecomesAUtf16Bstr) {
  CComVariant fromAnsi(kNihongoSjis);
  CComVariant fromWide(kNihongoWide);
  // The braces matter: with round brackets this line would declare a function that takes a
  // CComBSTR parameter.
  CComVariant fromHolder{CComBSTR(kNihongoSjis)};
  for (const CComVariant* v : {&fromAnsi, &fromWide, &fromHolder}) {
    ASSERT_EQ(VT_BSTR, v->vt);
    EXPECT_EQ(std::wstring(kNihongoWide), WideOf(*v));
  }
}

TEST(CComVariant, ChangeTypeConvertsInPlaceOrFromASource) {
  CComVariant number(L"123");
  EXPECT_EQ(S_OK, number.ChangeType(VT_I4));
  EXPECT_EQ(VT_I4, number.vt);
  EXPECT_EQ(123, number.lVal);

  CComVariant text;
  CComVariant source(-42);
  // With a source given, the result goes into text, which was empty. Without one, as above, the
  // variant converts its own value.
  EXPECT_EQ(S_OK, text.ChangeType(VT_BSTR, &source));
  ASSERT_EQ(VT_BSTR, text.vt);
  EXPECT_EQ(std::wstring(L"-42"), WideOf(text));

  CComVariant japanese(kNihongoSjis);
  EXPECT_EQ(DISP_E_TYPEMISMATCH, japanese.ChangeType(VT_I4));
  ASSERT_EQ(VT_BSTR, japanese.vt);  // a failed conversion leaves the value
  EXPECT_EQ(std::wstring(kNihongoWide), WideOf(japanese));
}

TEST(CComVariant, CopiesAreDeepAndSelfAssignmentIsSafe) {
  CComVariant original(kNihongoSjis);
  CComVariant copy(original);
  ASSERT_EQ(VT_BSTR, copy.vt);
  EXPECT_NE(original.bstrVal, copy.bstrVal);
  EXPECT_EQ(WideOf(original), WideOf(copy));

  // The right side points into the variant that is being assigned, so the text must be copied
  // before the old contents are cleared.
  copy = copy.bstrVal;  // its own contents
  ASSERT_EQ(VT_BSTR, copy.vt);
  EXPECT_EQ(std::wstring(kNihongoWide), WideOf(copy));
  copy = 5;
  EXPECT_EQ(VT_I4, copy.vt);
  CComVariant& alias = copy;
  copy = alias;
  EXPECT_EQ(5, copy.lVal);
}

TEST(CComVariant, ByteArrayIsCopiedWithItsElementType) {
  // The length is given because the text holds a zero byte: 21 characters of XML declaration plus
  // 0x00 and 0xFF make 23. Without it the string would end before the zero.
  std::string bytes("<?xml version=\"1.0\"?>\x00\xff", 23);
  SAFEARRAY* array = NewByteArray(bytes);
  CComVariant value(array);
  SafeArrayDestroy(array);  // the variant holds its own copy
  ASSERT_EQ(VT_ARRAY | VT_UI1, value.vt);
  EXPECT_EQ(bytes, BytesOf(value.parray));

  // A null array cannot be copied, and a constructor returns no HRESULT, so the failure is kept in
  // the variant itself as an error value.
  CComVariant none(static_cast<const SAFEARRAY*>(nullptr));
  EXPECT_EQ(VT_ERROR, none.vt);
  EXPECT_EQ(E_INVALIDARG, none.scode);
}

TEST(CComVariant, ClearsWhatItHoldsWhenItGoes) {
  CountedObject object;
  // The count goes from 1 to 2 here and stays at 2 through Attach, which moves the reference and
  // empties raw. The copy makes it 3, and the end of the block releases both variants, leaving the
  // test's own 1.
  object.AddRef();  // the reference the variant takes over
  {
    VARIANT raw;
    VariantInit(&raw);
    raw.vt = VT_UNKNOWN;
    raw.punkVal = &object;
    CComVariant value;
    EXPECT_EQ(S_OK, value.Attach(&raw));
    EXPECT_EQ(VT_EMPTY, raw.vt);
    EXPECT_EQ(2u, object.refs);
    CComVariant copy(value);
    EXPECT_EQ(3u, object.refs);
  }
  EXPECT_EQ(1u, object.refs);
}

TEST(CComVariant, DetachHandsTheContentsOver) {
  CComVariant value(kNihongoSjis);
  VARIANT out;
  VariantInit(&out);
  // The string now belongs to out, so the test clears it below. The value is left empty and frees
  // nothing when it goes.
  EXPECT_EQ(S_OK, value.Detach(&out));
  EXPECT_EQ(VT_EMPTY, value.vt);
  ASSERT_EQ(VT_BSTR, out.vt);
  EXPECT_EQ(std::wstring(kNihongoWide), WideOf(out));
  VariantClear(&out);
  EXPECT_EQ(E_POINTER, value.Detach(nullptr));
}
