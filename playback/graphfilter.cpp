/*
 * Describes filters that can be created on demand, and tells how well each one's accepted types
 * fit those of a pin. The types sit in one flat list, a major type followed by its subtype, and
 * whatever fills the list has to keep that pairing for MatchPinTypes. A registered filter fills
 * its name, class id, merit and types while it is constructed, from a moniker's property bag or
 * from the registry; both paths end in ReadFilterData, which tries the filter mapper's parser and
 * then a reader of its own. Create later makes the filter and passes its reference to the caller.
 */
#include "playback/graphfilter.h"

#include <cstring>
#include <cwchar>
#include <vector>

#include "classlib/registrykey.h"
#include "comsupport/comvariant.h"
#include "dshowbase/dshowutil.h"
#include "playback/filters/support/audioselectorsettings.h"
#include "playback/filters/support/bytereader.h"

namespace {

// The filter whose registered merit sits one below MERIT_NORMAL although it is meant to win over
// the normal ones.
const CLSID kClsidUnderratedFilter = {0x3ae86b20, 0x7be8, 0x11d1, {0xab, 0xe6, 0x00, 0xa0, 0xc9, 0x05, 0xf3, 0x75}};
// Compared with the whole 64-bit merit, so a record whose merit differs in any bit is left as it
// is.
const UINT64 kUnderratedMerit = Merit64(MERIT_NORMAL - 1);
const UINT64 kUnderratedFixedMerit = Merit64(MERIT_NORMAL + 1);

bool IsAnyType(REFGUID guid) { return guid == GUID_NULL; }

// ---------------------------------------------------------------------------------------------
// The version-2 filter description, as the registry stores it: offsets count from the blob's start.
const size_t kBlobHeaderSize = 16;  // version, merit, pin count, reserved
const size_t kBlobPinSize = 24;     // signature, flags, instances, media types, mediums, category
const size_t kBlobTypeSize = 16;    // signature, reserved, major-type offset, subtype offset
const size_t kBlobMediumSize = 4;   // the offset of the medium

// Does no bounds check: the caller must already know that four bytes at the offset lie inside the
// blob.
DWORD BlobDword(const BYTE* pData, size_t offset) { return LoadLe<DWORD>(pData + offset); }

// Comparing the offset first keeps the subtraction from wrapping. In a blob of 100 bytes, offset
// 84 leaves exactly the 16 bytes of a GUID and passes; 85 fails. The copy also spares the source
// any alignment.
bool BlobGuid(const BYTE* pData, ULONG cb, DWORD offset, GUID& guid) {
  if (offset > cb || cb - offset < sizeof(GUID)) return false;
  std::memcpy(&guid, pData + offset, sizeof(GUID));
  return true;
}

// Whether [offset, offset + size) lies inside a blob of cb bytes.
bool BlobFits(ULONG cb, size_t offset, UINT64 size) { return offset <= cb && size <= cb - offset; }

}  // namespace

// ---------------------------------------------------------------------------------------------
CGraphFilter::CGraphFilter(const CStringW& strName, UINT64 merit) : m_strName(strName), m_merit(merit) {}

// An exact pair ends the search, while a wildcard match is only remembered, since a later pair may
// still be exact. With (video, null) and then (video, X) in the list, a pin offering (video, X)
// gets Matches from the first pair and Exact from the second. An empty list on either side gives
// None.
TypeMatch CGraphFilter::MatchPinTypes(const CPinTypeArray& pinTypes) const {
  TypeMatch match = TypeMatch::None;
  for (POSITION pos = m_types.GetHeadPosition(); pos != NULL;) {
    const GUID& major = m_types.GetNext(pos);
    if (pos == NULL) break;  // a lone major type at the end names no pair
    const GUID& subtype = m_types.GetNext(pos);
    for (INT_PTR i = 0; i + 1 < pinTypes.GetSize(); i += 2) {
      const GUID& pinMajor = pinTypes[i];
      const GUID& pinSubtype = pinTypes[i + 1];
      // Null ids are ruled out here because two nulls would compare equal and make a wildcard pair
      // look exact.
      if (!IsAnyType(major) && !IsAnyType(subtype) && major == pinMajor && subtype == pinSubtype)
        return TypeMatch::Exact;
      if ((IsAnyType(major) || IsAnyType(pinMajor) || major == pinMajor) &&
          (IsAnyType(subtype) || IsAnyType(pinSubtype) || subtype == pinSubtype))
        match = TypeMatch::Matches;
    }
  }
  return match;
}

// ---------------------------------------------------------------------------------------------
CGraphCustomFilter::CGraphCustomFilter(const CLSID& clsid, const CList<GUID, const GUID&>& types,
                                       const CStringW& strName, UINT64 merit)
    : CGraphFilter(strName, merit) {
  m_clsid = clsid;
  for (POSITION pos = types.GetHeadPosition(); pos != NULL;) m_types.AddTail(types.GetNext(pos));
}

// The program's own constructor goes first; COM is asked when there is none or when it yields
// null. For a filter built here the result stays S_OK. ppKept may be null and is otherwise
// cleared.
HRESULT CGraphCustomFilter::Create(IBaseFilter** ppBF, IUnknown** ppKept) {
  if (ppBF == NULL) return E_POINTER;
  *ppBF = NULL;
  if (ppKept != NULL) *ppKept = NULL;
  HRESULT hr = S_OK;
  const OwnFilterRow* pOwn = FindConstructibleOwnFilter(m_clsid);
  if (pOwn != NULL) *ppBF = pOwn->pConstruct().Detach();
  if (*ppBF == NULL)
    hr = ::CoCreateInstance(m_clsid, NULL, CLSCTX_ALL, IID_IBaseFilter, reinterpret_cast<void**>(ppBF));
  return hr;
}

// ---------------------------------------------------------------------------------------------
CGraphAudioSwitcherFilter::CGraphAudioSwitcherFilter(const CLSID& clsid, const CList<GUID, const GUID&>& types,
                                                     const CStringW& strName, UINT64 merit,
                                                     const CPlayerSettings& settings)
    : CGraphCustomFilter(clsid, types, strName, merit), m_settings(settings) {}

HRESULT CGraphAudioSwitcherFilter::Create(IBaseFilter** ppBF, IUnknown** ppKept) {
  const HRESULT hr = CGraphCustomFilter::Create(ppBF, ppKept);
  // Without a place for the kept object the filter is returned as created, with no settings
  // applied.
  if (FAILED(hr) || ppKept == NULL || *ppBF == NULL) return hr;
  CComQIPtr<IAudioSelectorSettings> pSettings(*ppBF);
  // A filter that lacks the settings interface still counts as created; the kept pointer then
  // stays null.
  if (!pSettings) return hr;
  pSettings->SetSpeakerMatrix(m_settings.SpeakerMatrixOn != 0, m_settings.SpeakerMatrix);
  pSettings->SetDownsampling(m_settings.AudioDownsample44k != 0);
  // 10000 units per millisecond, so 250 ms becomes 2,500,000. The LL constant makes the product
  // 64-bit.
  pSettings->SetTimeShift(m_settings.AudioTimeShiftOn ? 10000LL * m_settings.AudioTimeShiftMs : 0);
  *ppKept = pSettings.Detach();
  return hr;
}

// ---------------------------------------------------------------------------------------------
CGraphRegFilter::CGraphRegFilter(IMoniker* pMoniker, UINT64 merit)
    : CGraphFilter(CStringW(), MERIT64_CANDIDATE), m_pMoniker(pMoniker) {
  if (m_pMoniker) {
    LPOLESTR pszDisplayName = NULL;
    if (SUCCEEDED(m_pMoniker->GetDisplayName(NULL, NULL, &pszDisplayName)) && pszDisplayName != NULL) {
      // The display name also serves as the name until a readable FriendlyName replaces it.
      m_strDisplayName = m_strName = pszDisplayName;
      ::CoTaskMemFree(pszDisplayName);
    }
    ReadMonikerProperties();
  }
  // MERIT64_CANDIDATE stands for "no merit given". Any other value replaces the registered merit,
  // so this must follow the reading.
  if (merit != MERIT64_CANDIDATE) m_merit = merit;
}

CGraphRegFilter::CGraphRegFilter(const CLSID& clsid, UINT64 merit) : CGraphFilter(CStringW(), MERIT64_CANDIDATE) {
  m_clsid = clsid;
  // A null class id looks nothing up, and Create then fails with E_FAIL.
  if (m_clsid != GUID_NULL) ReadRegistryProperties();
  if (merit != MERIT64_CANDIDATE) m_merit = merit;
}

// Each property is optional, and a missing or mistyped one leaves its field alone. CLSID has to be
// read before FilterData, because ReadFilterData compares the class id when it adjusts the merit.
void CGraphRegFilter::ReadMonikerProperties() {
  CComPtr<IPropertyBag> pBag;
  if (FAILED(m_pMoniker->BindToStorage(NULL, NULL, IID_IPropertyBag, reinterpret_cast<void**>(&pBag))) || !pBag)
    return;
  CComVariant name;
  if (SUCCEEDED(pBag->Read(L"FriendlyName", &name, NULL)) && name.vt == VT_BSTR && name.bstrVal != NULL)
    m_strName = name.bstrVal;
  CComVariant clsid;
  if (SUCCEEDED(pBag->Read(L"CLSID", &clsid, NULL)) && clsid.vt == VT_BSTR && clsid.bstrVal != NULL) {
    CLSID parsed;
    // Parsed into a local first, so a malformed string can't disturb m_clsid.
    if (SUCCEEDED(::CLSIDFromString(clsid.bstrVal, &parsed))) m_clsid = parsed;
  }
  CComVariant data;
  if (SUCCEEDED(pBag->Read(L"FilterData", &data, NULL)) && data.vt == (VT_ARRAY | VT_UI1) && data.parray != NULL &&
      ::SafeArrayGetDim(data.parray) == 1) {
    // These defaults describe an empty array, so a bound that can't be read doesn't produce a
    // bogus size. Both bounds are inclusive: 0 to 99 means 100 bytes.
    LONG lower = 0, upper = -1;
    ::SafeArrayGetLBound(data.parray, 1, &lower);
    ::SafeArrayGetUBound(data.parray, 1, &upper);
    void* pBytes = NULL;
    if (upper >= lower && SUCCEEDED(::SafeArrayAccessData(data.parray, &pBytes))) {
      ReadFilterData(static_cast<const BYTE*>(pBytes), static_cast<ULONG>(upper - lower + 1));
      ::SafeArrayUnaccessData(data.parray);
    }
  }
}

void CGraphRegFilter::ReadRegistryProperties() {
  const CStringW strClsid = TextFromGuid(m_clsid);
  CRegistryKey(HKEY_CLASSES_ROOT, L"CLSID\\" + strClsid).ReadText(NULL, m_strName);
  const CRegistryKey instance(HKEY_CLASSES_ROOT,
                              L"CLSID\\{083863F1-70DE-11d0-BD40-00A0C911CE86}\\Instance\\" + strClsid);
  // Read after the class key's default value so that the instance's own name has the last word.
  instance.ReadText(L"FriendlyName", m_strName);
  std::vector<BYTE> data;
  if (instance.ReadBinary(L"FilterData", data) && !data.empty())
    ReadFilterData(data.data(), static_cast<ULONG>(data.size()));
}

void CGraphRegFilter::ReadFilterData(const BYTE* pData, ULONG cb) {
  // The blob reader runs only if the mapper's parser fails. The merit is adjusted only after a
  // successful read.
  const bool bRead = ParseFilterDataWithMapper(pData, cb) || ReadFilterDataBlob(pData, cb);
  if (bRead && m_clsid == kClsidUnderratedFilter && m_merit == kUnderratedMerit) m_merit = kUnderratedFixedMerit;
}

namespace {

// Replaces the DirectShow part and keeps the low 16 bits that the merit already had.
void SetDirectShowMerit(UINT64& merit, DWORD dwMerit) {
  merit = (merit & 0xFFFF) | Merit64(dwMerit);
}

// Appends the pairs of a pin's types, up to the first type that leaves one of them out.
void AppendPinTypes(CList<GUID, const GUID&>& types, const REGPINTYPES* pTypes, UINT nTypes) {
  for (UINT i = 0; pTypes != NULL && i < nTypes; ++i) {
    // Stopping before either half is added keeps the list in whole pairs.
    if (pTypes[i].clsMajorType == NULL || pTypes[i].clsMinorType == NULL) break;
    types.AddTail(*pTypes[i].clsMajorType);
    types.AddTail(*pTypes[i].clsMinorType);
  }
}

}  // namespace

bool CGraphRegFilter::ParseFilterDataWithMapper(const BYTE* pData, ULONG cb) {
  CComPtr<IAMFilterData> pFilterData;
  if (FAILED(::CoCreateInstance(CLSID_FilterMapper2, NULL, CLSCTX_ALL, IID_IAMFilterData,
                                reinterpret_cast<void**>(&pFilterData))) ||
      !pFilterData)
    return false;
  BYTE* pParsed = NULL;
  if (FAILED(pFilterData->ParseFilterData(const_cast<BYTE*>(pData), cb, &pParsed)) || pParsed == NULL) return false;
  // The parser hands out a block that begins with a pointer to the REGFILTER2 inside it.
  const REGFILTER2* pFilter = *reinterpret_cast<REGFILTER2**>(pParsed);
  // The description lies inside the parsed block, so merit and types are copied out before the
  // block is freed. A version other than 1 or 2 supplies just the merit and still counts as read.
  if (pFilter != NULL) {
    SetDirectShowMerit(m_merit, pFilter->dwMerit);
    if (pFilter->dwVersion == 1) {
      for (ULONG i = 0; pFilter->rgPins != NULL && i < pFilter->cPins; ++i) {
        // Output pins are passed over: the list holds what the filter accepts.
        if (!pFilter->rgPins[i].bOutput)
          AppendPinTypes(m_types, pFilter->rgPins[i].lpMediaType, pFilter->rgPins[i].nMediaTypes);
      }
    } else if (pFilter->dwVersion == 2) {
      for (ULONG i = 0; pFilter->rgPins2 != NULL && i < pFilter->cPins2; ++i) {
        if (!(pFilter->rgPins2[i].dwFlags & REG_PINFLAG_B_OUTPUT))
          AppendPinTypes(m_types, pFilter->rgPins2[i].lpMediaType, pFilter->rgPins2[i].nMediaTypes);
      }
    }
  }
  ::CoTaskMemFree(pParsed);
  return pFilter != NULL;
}

// Accepts version 2 only. A blob that ends before the pins is still a success: 6 bytes change
// nothing, 12 bytes set the merit and empty the type list. One cut off within the pins returns
// false, but keeps the merit and the pairs read so far.
bool CGraphRegFilter::ReadFilterDataBlob(const BYTE* pData, ULONG cb) {
  if (pData == NULL || cb < 4 || BlobDword(pData, 0) != 2) return false;
  if (cb < 8) return true;
  SetDirectShowMerit(m_merit, BlobDword(pData, 4));
  m_types.RemoveAll();
  if (cb < kBlobHeaderSize) return true;
  const DWORD nPins = BlobDword(pData, 8);
  size_t offset = kBlobHeaderSize;
  for (DWORD pin = 0; pin < nPins; ++pin) {
    // Checked for each pin, so an inflated pin count ends the loop where the data ends.
    if (!BlobFits(cb, offset, kBlobPinSize)) return false;
    const bool bOutput = (pData[offset + 4] & REG_PINFLAG_B_OUTPUT) != 0;
    const DWORD nTypes = BlobDword(pData, offset + 12);
    const DWORD nMediums = BlobDword(pData, offset + 16);
    offset += kBlobPinSize;
    for (DWORD type = 0; type < nTypes; ++type) {
      if (!BlobFits(cb, offset, kBlobTypeSize)) return false;
      GUID major, subtype;
      // An output pin's types are not stored but still stepped over. Both GUIDs must be readable
      // before either is added; a bad offset drops that one pair.
      if (!bOutput && BlobGuid(pData, cb, BlobDword(pData, offset + 8), major) &&
          BlobGuid(pData, cb, BlobDword(pData, offset + 12), subtype)) {
        m_types.AddTail(major);
        m_types.AddTail(subtype);
      }
      offset += kBlobTypeSize;
    }
    // The pin's mediums follow its types; skipping them finds the next pin's record.
    if (!BlobFits(cb, offset, static_cast<UINT64>(nMediums) * kBlobMediumSize)) return false;
    // The check above multiplied in 64 bits, where a count of 0x40000001 can't wrap round to 4
    // bytes. A first pin with two types and one medium puts the next record at 16 + 24 + 32 + 4 =
    // 76.
    offset += static_cast<size_t>(nMediums) * kBlobMediumSize;
  }
  return true;
}

// A moniker takes precedence over the class id and its failure code is passed on, whereas a
// failure by class id is always reported as E_FAIL. Nothing is ever kept beside the filter.
HRESULT CGraphRegFilter::Create(IBaseFilter** ppBF, IUnknown** ppKept) {
  if (ppBF == NULL) return E_POINTER;
  *ppBF = NULL;
  if (ppKept != NULL) *ppKept = NULL;
  if (m_pMoniker) {
    const HRESULT hr = m_pMoniker->BindToObject(NULL, NULL, IID_IBaseFilter, reinterpret_cast<void**>(ppBF));
    if (FAILED(hr)) return hr;
    // Taken from the created filter, as the moniker's properties may have held no usable class id.
    m_clsid = FilterClassId(*ppBF);
    return hr;
  }
  if (m_clsid == GUID_NULL) return E_FAIL;
  return SUCCEEDED(::CoCreateInstance(m_clsid, NULL, CLSCTX_ALL, IID_IBaseFilter, reinterpret_cast<void**>(ppBF)))
             ? S_OK
             : E_FAIL;
}
