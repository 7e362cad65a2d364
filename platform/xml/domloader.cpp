#include "xml/domloader.h"

#include <climits>
#include <cstring>
#include <memory>
#include <utility>

#include "comsupport/combstr.h"
#include "comsupport/comptr.h"
#include "comsupport/comvariant.h"
#include "net/address.h"
#include "xml/iso2022jp.h"

namespace {

// The version-independent DOM document; mingw's libraries lack its CLSID.
const CLSID kClsidDomDocument = {
    0x2933bf90, 0x7b36, 0x11d2, {0xb2, 0x0e, 0x00, 0xc0, 0x4f, 0x98, 0x3e, 0x60}};

struct FileHandleCloser {
  void operator()(void* handle) const { CloseHandle(handle); }
};
using FileHandle = std::unique_ptr<void, FileHandleCloser>;

char LowerAscii(char ch) {
  return (ch >= 'A' && ch <= 'Z') ? static_cast<char>(ch - 'A' + 'a') : ch;
}

bool EqualsNoCase(const std::string& a, const char* b) {
  size_t i = 0;
  for (; i < a.size() && b[i] != '\0'; ++i) {
    if (LowerAscii(a[i]) != LowerAscii(b[i]))
      return false;
  }
  return i == a.size() && b[i] == '\0';
}

template <class Ch>
bool IsXmlSpace(Ch ch) {
  return ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n';
}

// Where the XML declaration's encoding="..." lies: [attrBegin, attrEnd) is the whole attribute,
// [valueBegin, valueEnd) its value. The declaration is ASCII in every encoding read here, so one
// scan serves bytes and UTF-16 text alike.
struct EncodingSpan {
  size_t attrBegin = 0, attrEnd = 0, valueBegin = 0, valueEnd = 0;
};

template <class Ch>
bool FindDeclaredEncoding(const Ch* text, size_t length, EncodingSpan& span) {
  static const char kOpen[] = "<?xml";
  const size_t nOpen = sizeof kOpen - 1;
  if (length <= nOpen)
    return false;
  for (size_t i = 0; i < nOpen; ++i) {
    if (text[i] != static_cast<Ch>(kOpen[i]))
      return false;
  }
  if (!IsXmlSpace(text[nOpen]))
    return false;
  static const char kName[] = "encoding";
  const size_t nName = sizeof kName - 1;
  for (size_t i = nOpen; i < length && text[i] != '>'; ++i) {
    if (i + nName > length)
      return false;
    bool bName = IsXmlSpace(text[i - 1]);
    for (size_t k = 0; bName && k < nName; ++k)
      bName = text[i + k] == static_cast<Ch>(kName[k]);
    if (!bName)
      continue;
    size_t j = i + nName;
    while (j < length && IsXmlSpace(text[j])) ++j;
    if (j == length || text[j] != '=')
      return false;
    ++j;
    while (j < length && IsXmlSpace(text[j])) ++j;
    if (j == length || (text[j] != '"' && text[j] != '\''))
      return false;
    const Ch quote = text[j];
    size_t valueEnd = j + 1;
    while (valueEnd < length && text[valueEnd] != quote && text[valueEnd] != '>') ++valueEnd;
    if (valueEnd == length || text[valueEnd] != quote)
      return false;
    span.attrBegin = i;
    span.attrEnd = valueEnd + 1;
    span.valueBegin = j + 1;
    span.valueEnd = valueEnd;
    return true;
  }
  return false;
}

std::string DeclaredEncoding(const BYTE* bytes, size_t size) {
  EncodingSpan span;
  const char* text = reinterpret_cast<const char*>(bytes);
  if (!FindDeclaredEncoding(text, size, span))
    return std::string();
  return std::string(text + span.valueBegin, span.valueEnd - span.valueBegin);
}

HRESULT ParseFailure(IXMLDOMDocument* document) {
  CComPtr<IXMLDOMParseError> error;
  long code = 0;
  if (SUCCEEDED(document->get_parseError(&error)) && error && SUCCEEDED(error->get_errorCode(&code)) &&
      FAILED(code))
    return code;
  return E_FAIL;
}

HRESULT ResultOfLoad(IXMLDOMDocument* document, HRESULT hr, VARIANT_BOOL success) {
  if (FAILED(hr))
    return hr;
  return (hr == S_OK && success == VARIANT_TRUE) ? S_OK : ParseFailure(document);
}

struct ArrayDescriptorDestroyer {
  void operator()(SAFEARRAY* descriptor) const { SafeArrayDestroyDescriptor(descriptor); }
};
using ArrayDescriptor = std::unique_ptr<SAFEARRAY, ArrayDescriptorDestroyer>;

// The bytes go to the DOM as one VT_ARRAY|VT_UI1: about ten times faster under Wine than a path
// or a stream. The array describes the caller's bytes where they lie, marked as not its own: the
// load is synchronous and only reads them, and a copy of a large feed cost a tenth of its load.
HRESULT LoadByteArray(IXMLDOMDocument* document, const BYTE* bytes, size_t size) {
  if (size > static_cast<size_t>(LONG_MAX))
    return E_OUTOFMEMORY;
  SAFEARRAY* created = NULL;
  HRESULT hr = SafeArrayAllocDescriptorEx(VT_UI1, 1, &created);
  if (FAILED(hr))
    return hr;
  ArrayDescriptor descriptor(created);
  descriptor->cbElements = 1;
  descriptor->rgsabound[0].cElements = static_cast<ULONG>(size);
  descriptor->rgsabound[0].lLbound = 0;
  descriptor->pvData = const_cast<BYTE*>(bytes);
  descriptor->fFeatures |= FADF_STATIC;
  VARIANT source;
  VariantInit(&source);
  source.vt = VT_ARRAY | VT_UI1;
  source.parray = descriptor.get();
  VARIANT_BOOL success = VARIANT_FALSE;
  hr = document->load(source, &success);
  return ResultOfLoad(document, hr, success);
}

const UINT kCodePageIso2022Jp = 50220;
const UINT kCodePageEucJp = 20932;

// Hands the text to loadXML, the declaration's encoding blanked: Wine's DOM refuses Shift_JIS,
// EUC-JP, ISO-2022-JP and GB2312 however they reach it.
HRESULT LoadWideText(IXMLDOMDocument* document, CComBSTR& wide) {
  EncodingSpan span;
  if (FindDeclaredEncoding(wide.m_str, wide.Length(), span)) {
    for (size_t i = span.attrBegin; i < span.attrEnd; ++i)
      wide.m_str[i] = L' ';
  }
  VARIANT_BOOL success = VARIANT_FALSE;
  HRESULT hr = document->loadXML(wide, &success);
  return ResultOfLoad(document, hr, success);
}

// The system's code-page conversion; flags MB_ERR_INVALID_CHARS refuses what the code page has
// no character for.
HRESULT DecodeCodePage(const char* text, size_t size, UINT codePage, DWORD flags, CComBSTR& wide) {
  if (size > static_cast<size_t>(INT_MAX))
    return E_OUTOFMEMORY;
  const int nBytes = static_cast<int>(size);
  const int nWide = MultiByteToWideChar(codePage, flags, text, nBytes, NULL, 0);
  if (nWide == 0 && nBytes != 0)
    return HRESULT_FROM_WIN32(GetLastError());
  wide.Attach(SysAllocStringLen(NULL, static_cast<UINT>(nWide)));
  if (!wide)
    return E_OUTOFMEMORY;
  MultiByteToWideChar(codePage, flags, text, nBytes, wide.m_str, nWide);
  return S_OK;
}

// Wine's code page 50220 converts nothing: ISO-2022-JP goes through EUC-JP, whose table it
// shares, and anything that is no character there refuses the document rather than showing a
// wrong text.
HRESULT DecodeIso2022Jp(const BYTE* bytes, size_t size, CComBSTR& wide) {
  std::string eucJp;
  if (!Iso2022JpToEucJp(bytes, size, eucJp))
    return HRESULT_FROM_WIN32(ERROR_NO_UNICODE_TRANSLATION);
  return DecodeCodePage(eucJp.data(), eucJp.size(), kCodePageEucJp, MB_ERR_INVALID_CHARS, wide);
}

HRESULT LoadDecodedText(IXMLDOMDocument* document, const BYTE* bytes, size_t size, UINT codePage) {
  CComBSTR wide;
  HRESULT hr = codePage == kCodePageIso2022Jp
                   ? DecodeIso2022Jp(bytes, size, wide)
                   : DecodeCodePage(reinterpret_cast<const char*>(bytes), size, codePage, 0, wide);
  if (FAILED(hr))
    return hr;
  return LoadWideText(document, wide);
}

bool StartsWith(const BYTE* bytes, size_t size, const char* prefix, size_t nPrefix) {
  return size >= nPrefix && memcmp(bytes, prefix, nPrefix) == 0;
}

bool HasByteOrderMark(const BYTE* bytes, size_t size) {
  return StartsWith(bytes, size, "\xEF\xBB\xBF", 3) || StartsWith(bytes, size, "\xFF\xFE", 2) ||
         StartsWith(bytes, size, "\xFE\xFF", 2);
}

bool IsFileAddress(const char* address) {
  const AddressKind kind = ClassifyAddress(address);
  return kind == AddressKind::FilePath || kind == AddressKind::Unc;
}

// A document of outside bytes gets the parser's own bound on nesting where the MSXML at hand has
// one; an MSXML that does not know it (Wine's) leaves the readers' own bounds to hold. DTDs stay
// allowed: USF subtitles and RSS 0.91 feeds carry a DOCTYPE, which "ProhibitDTD" would refuse.
void LimitParser(IXMLDOMDocument* document) {
  CComQIPtr<IXMLDOMDocument2> document2(document);
  if (document2 == NULL)
    return;
  document2->setProperty(CComBSTR(L"MaxElementDepth"), CComVariant(static_cast<long>(kMaxXmlElementDepth)));
}

}  // namespace

HRESULT CreateXmlDocument(IXMLDOMDocument** document) {
  if (document == NULL)
    return E_POINTER;
  *document = NULL;
  CComPtr<IXMLDOMDocument> created;
  HRESULT hr = created.CoCreateInstance(kClsidDomDocument, NULL, CLSCTX_ALL);
  if (FAILED(hr))
    return hr;
  // Documents come from outside: no DTD validation, no fetch of external DTDs or entities.
  if (FAILED(hr = created->put_async(VARIANT_FALSE)) ||
      FAILED(hr = created->put_validateOnParse(VARIANT_FALSE)) ||
      FAILED(hr = created->put_resolveExternals(VARIANT_FALSE)))
    return hr;
  LimitParser(created);
  *document = created.Detach();
  return S_OK;
}

HRESULT ReadLocalFile(const char* path, std::vector<BYTE>& bytes) {
  bytes.clear();
  if (path == NULL)
    return E_POINTER;
  if (!IsFileAddress(path))
    return E_ACCESSDENIED;
  FileHandle file(CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL));
  if (file.get() == INVALID_HANDLE_VALUE) {
    file.release();
    return HRESULT_FROM_WIN32(GetLastError());
  }
  LARGE_INTEGER size;
  if (!GetFileSizeEx(file.get(), &size))
    return HRESULT_FROM_WIN32(GetLastError());
  if (size.QuadPart > static_cast<LONGLONG>(HTTP_DOCUMENT_CAP))
    return HTTP_E_TOO_LARGE;
  bytes.resize(static_cast<size_t>(size.QuadPart));
  DWORD nRead = 0;
  if (!bytes.empty() &&
      (!ReadFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &nRead, NULL) ||
       nRead != bytes.size())) {
    bytes.clear();
    return HRESULT_FROM_WIN32(GetLastError());
  }
  return S_OK;
}

std::string CharsetOfContentType(const std::string& contentType) {
  size_t pos = contentType.find(';');
  while (pos != std::string::npos) {
    size_t nameBegin = pos + 1;
    while (nameBegin < contentType.size() && IsXmlSpace(contentType[nameBegin])) ++nameBegin;
    const size_t equals = contentType.find('=', nameBegin);
    const size_t next = contentType.find(';', nameBegin);
    if (equals != std::string::npos && (next == std::string::npos || equals < next)) {
      std::string name = contentType.substr(nameBegin, equals - nameBegin);
      while (!name.empty() && IsXmlSpace(name.back())) name.pop_back();
      if (EqualsNoCase(name, "charset")) {
        std::string value = contentType.substr(equals + 1, next == std::string::npos
                                                               ? std::string::npos
                                                               : next - equals - 1);
        while (!value.empty() && IsXmlSpace(value.front())) value.erase(0, 1);
        while (!value.empty() && IsXmlSpace(value.back())) value.pop_back();
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
          value = value.substr(1, value.size() - 2);
        return value;
      }
    }
    pos = next;
  }
  return std::string();
}

UINT CodePageOfEncoding(const std::string& name) {
  static const struct {
    const char* name;
    UINT codePage;
  } kEncodings[] = {
      {"shift_jis", 932},    {"shift-jis", 932},        {"sjis", 932},
      {"x-sjis", 932},       {"windows-31j", 932},      {"cp932", 932},
      {"ms_kanji", 932},     {"csshiftjis", 932},       {"euc-jp", 20932},
      {"x-euc-jp", 20932},   {"eucjp", 20932},          {"iso-8859-1", 28591},
      {"windows-1250", 1250}, {"windows-1251", 1251},   {"windows-1252", 1252},
      {"windows-1253", 1253}, {"windows-1254", 1254},   {"windows-1255", 1255},
      {"windows-1256", 1256}, {"windows-1257", 1257},   {"windows-1258", 1258},
      {"iso-2022-jp", kCodePageIso2022Jp}, {"csiso2022jp", kCodePageIso2022Jp},
      // Code page 936 is GBK, a superset of GB2312 in its EUC-CN form.
      {"gb2312", 936},       {"gb_2312-80", 936},       {"csgb2312", 936},
      {"euc-cn", 936},       {"x-euc-cn", 936},         {"gbk", 936},
      {"cp936", 936},
  };
  for (const auto& encoding : kEncodings) {
    if (EqualsNoCase(name, encoding.name))
      return encoding.codePage;
  }
  return 0;
}

HRESULT LoadXmlBytes(IXMLDOMDocument* document, const BYTE* bytes, size_t size,
                     const char* fallbackCharset) {
  if (document == NULL || (bytes == NULL && size != 0))
    return E_POINTER;
  if (HasByteOrderMark(bytes, size))
    return LoadByteArray(document, bytes, size);
  const std::string declared = DeclaredEncoding(bytes, size);
  if (declared.empty()) {
    // Without a declaration the DOM would read the bytes as UTF-8; the server's charset is all
    // that names their encoding then.
    const UINT codePage = CodePageOfEncoding(fallbackCharset != NULL ? fallbackCharset : "");
    return codePage != 0 ? LoadDecodedText(document, bytes, size, codePage)
                         : LoadByteArray(document, bytes, size);
  }
  // Real MSXML reads the declared encodings itself; Wine's refuses the Japanese ones.
  HRESULT hr = LoadByteArray(document, bytes, size);
  const UINT codePage = CodePageOfEncoding(declared);
  if (SUCCEEDED(hr) || codePage == 0)
    return hr;
  return LoadDecodedText(document, bytes, size, codePage);
}

HRESULT LoadXmlUrl(IXMLDOMDocument* document, const char* url, const char* agent,
                   XmlUrlReply* notLoaded) {
  if (document == NULL || url == NULL)
    return E_POINTER;
  CHttpGet get(agent, HTTP_DOCUMENT_CAP);
  HRESULT hr = get.Open(url);
  if (FAILED(hr))
    return hr;
  if (get.GetStatus() != HTTP_STATUS_OK)
    return E_FAIL;
  XmlUrlReply reply;
  if (FAILED(hr = get.ReadBody(reply.body)))
    return hr;
  reply.contentType = get.GetHeader(HTTP_QUERY_CONTENT_TYPE);
  const std::string charset = CharsetOfContentType(reply.contentType);
  hr = LoadXmlBytes(document, reply.body.data(), reply.body.size(), charset.c_str());
  if (FAILED(hr) && notLoaded != NULL)
    *notLoaded = std::move(reply);
  return hr;
}

HRESULT LoadXmlFile(IXMLDOMDocument* document, const char* path) {
  std::vector<BYTE> bytes;
  HRESULT hr = ReadLocalFile(path, bytes);
  if (FAILED(hr))
    return hr;
  return LoadXmlBytes(document, bytes.data(), bytes.size(), NULL);
}

HRESULT LoadXmlDocument(IXMLDOMDocument* document, const char* address, const char* agent,
                        XmlUrlReply* notLoaded) {
  if (address == NULL)
    return E_POINTER;
  switch (ClassifyAddress(address)) {
    case AddressKind::Http:
    case AddressKind::Https: return LoadXmlUrl(document, address, agent, notLoaded);
    case AddressKind::FilePath:
    case AddressKind::Unc: return LoadXmlFile(document, address);
    default: return E_ACCESSDENIED;
  }
}
