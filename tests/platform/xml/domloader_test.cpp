// The XML loader with the real MSXML DOM: every encoding feeds come in, over the loopback server
// and from files, and documents that must not load or must not reach outside.
// The server header first: winsock2.h must come before windows.h.
#include "tests/platform/net/loopback_http_server.h"

#include "xml/domloader.h"

#include <gtest/gtest.h>

#include <string>

#include "comsupport/combstr.h"
#include "comsupport/comptr.h"

namespace {

// 日本語の表示ソフト: 表 and ソ have the trail byte 0x5C in Shift-JIS.
const wchar_t kJapanese[] = L"\u65E5\u672C\u8A9E\u306E\u8868\u793A\u30BD\u30D5\u30C8";
const char kJapaneseUtf8[] =
    "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE8\xA1\xA8\xE7\xA4\xBA\xE3\x82\xBD\xE3\x83"
    "\x95\xE3\x83\x88";
const char kJapaneseSjis[] = "\x93\xFA\x96\x7B\x8C\xEA\x82\xCC\x95\x5C\x8E\xA6\x83\x5C\x83\x74\x83\x67";
const char kJapaneseEuc[] = "\xC6\xFC\xCB\xDC\xB8\xEC\xA4\xCE\xC9\xBD\xBC\xA8\xA5\xBD\xA5\xD5\xA5\xC8";

std::string Feed(const std::string& declaration, const std::string& title) {
  return declaration + "<rss version=\"2.0\"><channel><title>" + title +
         "</title></channel></rss>";
}

std::string Declared(const char* encoding) {
  return std::string("<?xml version=\"1.0\" encoding=\"") + encoding + "\"?>";
}

std::string Utf16Le(const std::wstring& text) {
  std::string bytes = "\xFF\xFE";
  for (wchar_t ch : text) {
    bytes += static_cast<char>(ch & 0xFF);
    bytes += static_cast<char>(ch >> 8);
  }
  return bytes;
}

std::string Utf16Be(const std::wstring& text) {
  std::string bytes = "\xFE\xFF";
  for (wchar_t ch : text) {
    bytes += static_cast<char>(ch >> 8);
    bytes += static_cast<char>(ch & 0xFF);
  }
  return bytes;
}

class DomLoaderTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(NULL, COINIT_APARTMENTTHREADED)));
    ASSERT_EQ(S_OK, CreateXmlDocument(&m_document));
  }
  void TearDown() override {
    m_document.Release();
    CoUninitialize();
  }

  HRESULT Load(const std::string& bytes, const char* charset = nullptr) {
    return LoadXmlBytes(m_document, reinterpret_cast<const BYTE*>(bytes.data()), bytes.size(),
                        charset);
  }

  std::wstring Text(const wchar_t* xpath) {
    CComPtr<IXMLDOMNode> node;
    CComBSTR query(xpath);
    if (m_document->selectSingleNode(query, &node) != S_OK)
      return L"(no node)";
    CComBSTR text;
    node->get_text(&text);
    return text.m_str != nullptr ? std::wstring(text.m_str) : std::wstring();
  }

  std::wstring Title() { return Text(L"/rss/channel/title"); }

  std::string TempFile(const char* name, const std::string& bytes) {
    char folder[MAX_PATH];
    GetTempPathA(MAX_PATH, folder);
    std::string path = std::string(folder) + name;
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
    DWORD written = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, NULL);
    CloseHandle(file);
    return path;
  }

  CComPtr<IXMLDOMDocument> m_document;
};

TEST_F(DomLoaderTest, DocumentIsSynchronousAndResolvesNothingOutside) {
  VARIANT_BOOL value = VARIANT_TRUE;
  ASSERT_EQ(S_OK, m_document->get_async(&value));
  EXPECT_EQ(VARIANT_FALSE, value);
  ASSERT_EQ(S_OK, m_document->get_validateOnParse(&value));
  EXPECT_EQ(VARIANT_FALSE, value);
  ASSERT_EQ(S_OK, m_document->get_resolveExternals(&value));
  EXPECT_EQ(VARIANT_FALSE, value);
}

TEST(DomInterfaceIds, MatchTheSystemLibrary) {
  EXPECT_TRUE(IsEqualGUID(IID_IXMLDOMNode, __uuidof(IXMLDOMNode)));
  EXPECT_TRUE(IsEqualGUID(IID_IXMLDOMDocument, __uuidof(IXMLDOMDocument)));
  EXPECT_TRUE(IsEqualGUID(IID_IXMLDOMNodeList, __uuidof(IXMLDOMNodeList)));
  EXPECT_TRUE(IsEqualGUID(IID_IXMLDOMNamedNodeMap, __uuidof(IXMLDOMNamedNodeMap)));
  EXPECT_TRUE(IsEqualGUID(IID_IXMLDOMAttribute, __uuidof(IXMLDOMAttribute)));
  EXPECT_TRUE(IsEqualGUID(IID_IXMLDOMElement, __uuidof(IXMLDOMElement)));
  EXPECT_TRUE(IsEqualGUID(IID_IXMLDOMParseError, __uuidof(IXMLDOMParseError)));
}

TEST_F(DomLoaderTest, DocumentAnswersTheSecondDocumentInterface) {
  CComPtr<IXMLDOMDocument2> second;
  EXPECT_EQ(S_OK, m_document.QueryInterface(&second));
}

struct EncodingCase {
  const char* name;
  std::string bytes;
  const char* charset;
};

TEST_F(DomLoaderTest, LoadsJapaneseInEveryEncodingExactly) {
  std::wstring wideFeed = L"<?xml version=\"1.0\" encoding=\"UTF-16\"?><rss version=\"2.0\">"
                          L"<channel><title>";
  wideFeed += kJapanese;
  wideFeed += L"</title></channel></rss>";
  const EncodingCase cases[] = {
      {"UTF-8 declared", Feed(Declared("UTF-8"), kJapaneseUtf8), nullptr},
      {"UTF-8 without declaration", Feed("", kJapaneseUtf8), nullptr},
      {"UTF-8 with BOM", "\xEF\xBB\xBF" + Feed(Declared("utf-8"), kJapaneseUtf8), nullptr},
      {"UTF-16 LE with BOM", Utf16Le(wideFeed), nullptr},
      {"UTF-16 BE with BOM", Utf16Be(wideFeed), nullptr},
      {"Shift_JIS", Feed(Declared("Shift_JIS"), kJapaneseSjis), nullptr},
      {"shift_jis", Feed(Declared("shift_jis"), kJapaneseSjis), nullptr},
      {"shift-jis", Feed(Declared("shift-jis"), kJapaneseSjis), nullptr},
      {"SJIS", Feed(Declared("SJIS"), kJapaneseSjis), nullptr},
      {"x-sjis", Feed(Declared("x-sjis"), kJapaneseSjis), nullptr},
      {"Windows-31J", Feed(Declared("Windows-31J"), kJapaneseSjis), nullptr},
      {"cp932", Feed(Declared("cp932"), kJapaneseSjis), nullptr},
      {"single quotes", Feed("<?xml version='1.0' encoding='Shift_JIS' ?>", kJapaneseSjis),
       nullptr},
      {"declared wins over charset", Feed(Declared("Shift_JIS"), kJapaneseSjis), "EUC-JP"},
      {"EUC-JP", Feed(Declared("EUC-JP"), kJapaneseEuc), nullptr},
      {"euc-jp with standalone",
       Feed("<?xml version=\"1.0\" encoding=\"euc-jp\" standalone=\"yes\"?>", kJapaneseEuc),
       nullptr},
      {"Shift_JIS only in the charset", Feed("", kJapaneseSjis), "Shift_JIS"},
      {"Shift_JIS in the charset, declaration without encoding",
       Feed("<?xml version=\"1.0\"?>", kJapaneseSjis), "shift_jis"},
      {"EUC-JP only in the charset", Feed("", kJapaneseEuc), "EUC-JP"},
      {"UTF-8 charset", Feed("", kJapaneseUtf8), "utf-8"},
  };
  for (const EncodingCase& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(S_OK, Load(c.bytes, c.charset));
    EXPECT_EQ(std::wstring(kJapanese), Title());
  }
}

TEST_F(DomLoaderTest, LoadsWindowsCodePages) {
  // café € in windows-1252 (é 0xE9, € 0x80); Я in windows-1251 (0xDF).
  const EncodingCase cases[] = {
      {"windows-1252 declared", Feed(Declared("windows-1252"), "caf\xE9 \x80"), nullptr},
      {"windows-1252 only in the charset", Feed("", "caf\xE9 \x80"), "windows-1252"},
  };
  for (const EncodingCase& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(S_OK, Load(c.bytes, c.charset));
    EXPECT_EQ(std::wstring(L"caf\u00E9 \u20AC"), Title());
  }
  ASSERT_EQ(S_OK, Load(Feed(Declared("windows-1251"), "\xDF")));
  EXPECT_EQ(std::wstring(L"\u042F"), Title());
}

TEST_F(DomLoaderTest, RefusesMalformedDocuments) {
  const EncodingCase cases[] = {
      {"unclosed element", "<rss><channel><title>x</channel></rss>", nullptr},
      {"malformed Shift_JIS", Feed(Declared("Shift_JIS"), kJapaneseSjis) + "<", nullptr},
      {"malformed with charset", "<rss><title>" + std::string(kJapaneseSjis), "Shift_JIS"},
      {"empty", "", nullptr},
      {"not XML", "<html><body>page</body>", nullptr},
  };
  for (const EncodingCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(FAILED(Load(c.bytes, c.charset)));
  }
}

TEST_F(DomLoaderTest, ExternalEntitiesAndDtdsAreNeverRead) {
  LoopbackHttpServer server;
  server.Route("/rss-0.91.dtd", {200, "", "<!ENTITY copy \"(c)\">"});
  server.Route("/secret", {200, "", "from the server"});
  const std::string secretPath = TempFile("tidelark-secret.txt", "from the disk");
  const std::string documents[] = {
      "<?xml version=\"1.0\"?><!DOCTYPE rss [<!ENTITY s SYSTEM \"file:///" + secretPath +
          "\">]><rss><channel><title>a&s;b</title></channel></rss>",
      "<?xml version=\"1.0\"?><!DOCTYPE rss [<!ENTITY s SYSTEM \"" + secretPath +
          "\">]><rss><channel><title>a&s;b</title></channel></rss>",
      "<?xml version=\"1.0\"?><!DOCTYPE rss [<!ENTITY s SYSTEM \"" + server.Url("/secret") +
          "\">]><rss><channel><title>a&s;b</title></channel></rss>",
      "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?><!DOCTYPE rss [<!ENTITY s SYSTEM \"" +
          server.Url("/secret") + "\">]><rss><channel><title>a&s;b</title></channel></rss>",
  };
  for (const std::string& document : documents) {
    SCOPED_TRACE(document);
    if (SUCCEEDED(Load(document))) {
      EXPECT_EQ(std::wstring::npos, Title().find(L"from the"));
    }
  }
  EXPECT_TRUE(server.Requests().empty());
}

TEST_F(DomLoaderTest, FeedWithAPublicDoctypeLoadsWithoutFetchingIt) {
  LoopbackHttpServer server;
  server.Route("/rss-0.91.dtd", {200, "", "<!ENTITY copy \"(c)\">"});
  const std::string feed = "<?xml version=\"1.0\"?><!DOCTYPE rss PUBLIC "
                           "\"-//Netscape Communications//DTD RSS 0.91//EN\" \"" +
                           server.Url("/rss-0.91.dtd") +
                           "\"><rss version=\"0.91\"><channel><title>t</title></channel></rss>";
  ASSERT_EQ(S_OK, Load(feed));
  EXPECT_EQ(std::wstring(L"t"), Title());
  const std::string sjisFeed = Declared("Shift_JIS") + "<!DOCTYPE rss SYSTEM \"" +
                               server.Url("/rss-0.91.dtd") + "\">" + Feed("", kJapaneseSjis);
  ASSERT_EQ(S_OK, Load(sjisFeed));
  EXPECT_EQ(std::wstring(kJapanese), Title());
  EXPECT_TRUE(server.Requests().empty());
}

TEST(XmlCharset, ComesFromTheContentTypeParameter) {
  const struct {
    const char* contentType;
    const char* charset;
  } cases[] = {
      {"text/xml; charset=Shift_JIS", "Shift_JIS"},
      {"application/rss+xml;charset=\"EUC-JP\"", "EUC-JP"},
      {"text/html; version=1; CharSet = utf-8 ", "utf-8"},
      {"text/xml", ""},
      {"text/xml; format=flowed", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.contentType);
    EXPECT_EQ(std::string(c.charset), CharsetOfContentType(c.contentType));
  }
}

TEST(XmlCharset, NamesMapToCodePages) {
  const struct {
    const char* name;
    UINT codePage;
  } cases[] = {
      {"Shift_JIS", 932}, {"SHIFT-JIS", 932},   {"sjis", 932},         {"X-SJIS", 932},
      {"windows-31j", 932}, {"CP932", 932},     {"EUC-JP", 20932},     {"x-euc-jp", 20932},
      {"windows-1252", 1252}, {"Windows-1250", 1250}, {"windows-1258", 1258},
      {"ISO-8859-1", 28591}, {"UTF-8", 0},      {"ISO-2022-JP", 0},    {"shift_jisx", 0},
      {"", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.codePage, CodePageOfEncoding(c.name));
  }
}

class DomLoaderHttpTest : public DomLoaderTest {
protected:
  void SetUp() override {
    DomLoaderTest::SetUp();
    m_server.Route("/sjis-charset.xml",
                   {200, "Content-Type: text/xml; charset=Shift_JIS\r\n", Feed("", kJapaneseSjis)});
    m_server.Route("/euc.rdf", {200, "Content-Type: application/rdf+xml\r\n",
                                Feed(Declared("EUC-JP"), kJapaneseEuc)});
    m_server.Route("/page.html", {200, "Content-Type: text/html; charset=EUC-JP\r\n",
                                  std::string("<html>") + kJapaneseEuc + "</html>"});
  }

  LoopbackHttpServer m_server;
};

TEST_F(DomLoaderHttpTest, LoadsOverHttpWithTheServersCharset) {
  ASSERT_EQ(S_OK, LoadXmlUrl(m_document, m_server.Url("/sjis-charset.xml").c_str(), "Tidelark1.0"));
  EXPECT_EQ(std::wstring(kJapanese), Title());
  ASSERT_EQ(S_OK, LoadXmlDocument(m_document, m_server.Url("/euc.rdf").c_str(), "Tidelark1.0"));
  EXPECT_EQ(std::wstring(kJapanese), Title());
  EXPECT_EQ(E_FAIL, LoadXmlDocument(m_document, m_server.Url("/missing.xml").c_str(), NULL));
  const std::vector<std::string> requests = m_server.Requests();
  ASSERT_EQ(3u, requests.size());
  EXPECT_EQ("GET /sjis-charset.xml", requests[0]);
}

TEST_F(DomLoaderTest, LoadsLocalFilesAndRefusesOtherSchemes) {
  const std::string path = TempFile("tidelark-sjis.xml", Feed(Declared("Shift_JIS"), kJapaneseSjis));
  ASSERT_EQ(S_OK, LoadXmlDocument(m_document, path.c_str(), NULL));
  EXPECT_EQ(std::wstring(kJapanese), Title());
  ASSERT_EQ(S_OK, LoadXmlFile(m_document, path.c_str()));

  EXPECT_EQ(E_ACCESSDENIED, LoadXmlDocument(m_document, ("file:///" + path).c_str(), NULL));
  EXPECT_EQ(E_ACCESSDENIED, LoadXmlDocument(m_document, "ftp://127.0.0.1/a.xml", NULL));
  EXPECT_EQ(E_ACCESSDENIED, LoadXmlUrl(m_document, path.c_str(), NULL));
  EXPECT_EQ(E_ACCESSDENIED, LoadXmlFile(m_document, "http://127.0.0.1/a.xml"));
  EXPECT_TRUE(FAILED(LoadXmlFile(m_document, (path + ".missing").c_str())));
  DeleteFileA(path.c_str());
}

TEST_F(DomLoaderTest, AFileOverTheDocumentCapIsNotRead) {
  const std::string path = TempFile("tidelark-large.xml", "");
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, NULL, OPEN_EXISTING, 0, NULL);
  ASSERT_NE(INVALID_HANDLE_VALUE, file);
  LARGE_INTEGER size;
  size.QuadPart = HTTP_DOCUMENT_CAP + 1;
  SetFilePointerEx(file, size, NULL, FILE_BEGIN);
  SetEndOfFile(file);
  CloseHandle(file);
  std::vector<BYTE> bytes;
  EXPECT_EQ(HTTP_E_TOO_LARGE, ReadLocalFile(path.c_str(), bytes));
  EXPECT_TRUE(bytes.empty());
  EXPECT_EQ(HTTP_E_TOO_LARGE, LoadXmlDocument(m_document, path.c_str(), NULL));
  DeleteFileA(path.c_str());
}

TEST_F(DomLoaderHttpTest, ABodyOverTheDocumentCapFailsTheLoad) {
  m_server.Route("/huge.xml", {200, "", Feed("", std::string(HTTP_DOCUMENT_CAP, 'x'))});
  EXPECT_EQ(HTTP_E_TOO_LARGE, LoadXmlDocument(m_document, m_server.Url("/huge.xml").c_str(), NULL));
}

}  // namespace
