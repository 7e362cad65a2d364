// The XML loader with the real MSXML DOM: every encoding feeds come in, over the loopback server
// and from files, and documents that must not load or must not reach outside.
// The server header first: winsock2.h must come before windows.h.
#include "tests/support/loopback_http_server.h"

#include "xml/domloader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>

#include "comsupport/combstr.h"
#include "comsupport/comptr.h"

namespace {

// 日本語の表示ソフト: 表 and ソ have the trail byte 0x5C in Shift-JIS.
const wchar_t kJapanese[] = L"\u65E5\u672C\u8A9E\u306E\u8868\u793A\u30BD\u30D5\u30C8";
// The literal breaks in the middle of a three-byte character; the compiler joins adjacent
// literals, so the bytes stay whole.
const char kJapaneseUtf8[] =
    "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE8\xA1\xA8\xE7\xA4\xBA\xE3\x82\xBD\xE3\x83"
    "\x95\xE3\x83\x88";
// The byte 0x5C occurs twice as the second half of a pair. A reader that took bytes singly would
// see a backslash there.
const char kJapaneseSjis[] = "\x93\xFA\x96\x7B\x8C\xEA\x82\xCC\x95\x5C\x8E\xA6\x83\x5C\x83\x74\x83\x67";
// Each byte here has its high bit set, so none can be mistaken for ASCII markup.
const char kJapaneseEuc[] = "\xC6\xFC\xCB\xDC\xB8\xEC\xA4\xCE\xC9\xBD\xBC\xA8\xA5\xBD\xA5\xD5\xA5\xC8";

// The title's bytes go in unescaped and unconverted, so the caller must pass them in the encoding
// that the declaration or the charset names. An empty declaration makes the document start at the
// rss element.
std::string Feed(const std::string& declaration, const std::string& title) {
  return declaration + "<rss version=\"2.0\"><channel><title>" + title +
         "</title></channel></rss>";
}

std::string Declared(const char* encoding) {
  return std::string("<?xml version=\"1.0\" encoding=\"") + encoding + "\"?>";
}

// Writes the byte order mark FF FE and then the low byte of each unit first, so U+65E5 becomes E5
// 65.
std::string Utf16Le(const std::wstring& text) {
  std::string bytes = "\xFF\xFE";
  for (wchar_t ch : text) {
    bytes += static_cast<char>(ch & 0xFF);
    bytes += static_cast<char>(ch >> 8);
  }
  return bytes;
}

// The mirror of Utf16Le: the mark is FE FF and the high byte comes first, so U+65E5 becomes 65 E5.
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
    // COM must be running on this thread before the document is created. SUCCEEDED also accepts
    // S_FALSE, which means that the thread was already initialized.
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(NULL, COINIT_APARTMENTTHREADED)));
    ASSERT_EQ(S_OK, CreateXmlDocument(&m_document));
  }
  void TearDown() override {
    // The interface must go before CoUninitialize. Left to the member's destructor, which runs
    // after TearDown, the release would come when COM is already shut down.
    m_document.Release();
    CoUninitialize();
  }

  // A null charset stands for a Content-Type that names none. The length is passed along because
  // UTF-16 text contains zero bytes.
  HRESULT Load(const std::string& bytes, const char* charset = nullptr) {
    return LoadXmlBytes(m_document, reinterpret_cast<const BYTE*>(bytes.data()), bytes.size(),
                        charset);
  }

  std::wstring Text(const wchar_t* xpath) {
    CComPtr<IXMLDOMNode> node;
    CComBSTR query(xpath);
    // A query without a match answers S_FALSE, which counts as success, so the test is for S_OK
    // itself. The marker text keeps a missing node apart from an empty one.
    if (m_document->selectSingleNode(query, &node) != S_OK)
      return L"(no node)";
    CComBSTR text;
    node->get_text(&text);
    // A null BSTR is a valid empty string, but a std::wstring must not be built from a null
    // pointer.
    return text.m_str != nullptr ? std::wstring(text.m_str) : std::wstring();
  }

  std::wstring Title() { return Text(L"/rss/channel/title"); }

  // GetTempPathA returns a folder that ends in a backslash, so the name is appended directly.
  // CREATE_ALWAYS empties a file left by an earlier run.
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
  // Starting from VARIANT_TRUE makes a getter that writes nothing fail the first check.
  // Synchronous loading is what lets the other tests read the title as soon as a load returns.
  VARIANT_BOOL value = VARIANT_TRUE;
  ASSERT_EQ(S_OK, m_document->get_async(&value));
  EXPECT_EQ(VARIANT_FALSE, value);
  ASSERT_EQ(S_OK, m_document->get_validateOnParse(&value));
  EXPECT_EQ(VARIANT_FALSE, value);
  ASSERT_EQ(S_OK, m_document->get_resolveExternals(&value));
  EXPECT_EQ(VARIANT_FALSE, value);
}

// This compares constants alone, so it is a plain TEST without COM or a document.
TEST(DomInterfaceIds, MatchTheSystemLibrary) {
  EXPECT_TRUE(IsEqualGUID(IID_IXMLDOMNode, __uuidof(IXMLDOMNode)));
  EXPECT_TRUE(IsEqualGUID(IID_IXMLDOMDocument, __uuidof(IXMLDOMDocument)));
  EXPECT_TRUE(IsEqualGUID(IID_IXMLDOMNodeList, __uuidof(IXMLDOMNodeList)));
  EXPECT_TRUE(IsEqualGUID(IID_IXMLDOMNamedNodeMap, __uuidof(IXMLDOMNamedNodeMap)));
  EXPECT_TRUE(IsEqualGUID(IID_IXMLDOMAttribute, __uuidof(IXMLDOMAttribute)));
  EXPECT_TRUE(IsEqualGUID(IID_IXMLDOMElement, __uuidof(IXMLDOMElement)));
  EXPECT_TRUE(IsEqualGUID(IID_IXMLDOMParseError, __uuidof(IXMLDOMParseError)));
}

// Asks the live object for the interface, since matching identifiers would not show that the
// object supports it.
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
  // The same text serves both byte orders. The declaration says just UTF-16, so the byte order
  // mark has to settle which one it is.
  std::wstring wideFeed = L"<?xml version=\"1.0\" encoding=\"UTF-16\"?><rss version=\"2.0\">"
                          L"<channel><title>";
  wideFeed += kJapanese;
  wideFeed += L"</title></channel></rss>";
  // Besides spellings, the rows fix the precedence. Shift_JIS bytes declared as such must load
  // although the charset says EUC-JP; the charset counts when the declaration is absent or names
  // no encoding.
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
    // The document is reused and the rows expect the same title, so text left over from the
    // previous row would pass the comparison below. This check on the result guards against that.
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
    // The byte 0x80 tells windows-1252 from ISO-8859-1: the first has the euro sign there, the
    // second a control character.
    EXPECT_EQ(std::wstring(L"caf\u00E9 \u20AC"), Title());
  }
  ASSERT_EQ(S_OK, Load(Feed(Declared("windows-1251"), "\xDF")));
  EXPECT_EQ(std::wstring(L"\u042F"), Title());
}

TEST_F(DomLoaderTest, RefusesMalformedDocuments) {
  // The second byte of a JIS X 0208 pair runs from 0x21 to 0x7E, so 0x7F breaks the pair. The pair
  // ")!" lies in row 9, which that set leaves unassigned. The row with the charset never returns
  // to ASCII, so its closing tags fall into the two-byte text.
  const EncodingCase cases[] = {
      {"unclosed element", "<rss><channel><title>x</channel></rss>", nullptr},
      {"malformed Shift_JIS", Feed(Declared("Shift_JIS"), kJapaneseSjis) + "<", nullptr},
      {"malformed with charset", "<rss><title>" + std::string(kJapaneseSjis), "Shift_JIS"},
      {"ISO-2022-JP with an unknown escape", Feed(Declared("ISO-2022-JP"), "\x1B$(DF|\x1B(B"),
       nullptr},
      {"ISO-2022-JP with a cut escape", Feed(Declared("ISO-2022-JP"), "F|\x1B$"), nullptr},
      {"ISO-2022-JP pair outside JIS X 0208", Feed(Declared("ISO-2022-JP"), "\x1B$BF\x7F\x1B(B"),
       nullptr},
      {"ISO-2022-JP with an 8-bit byte", Feed(Declared("ISO-2022-JP"), "caf\xE9"), nullptr},
      {"ISO-2022-JP pair with no character", Feed(Declared("ISO-2022-JP"), "\x1B$B)!\x1B(B"),
       nullptr},
      {"ISO-2022-JP in the charset, broken", Feed("", "\x1B$BF|K"), "ISO-2022-JP"},
      {"empty", "", nullptr},
      {"not XML", "<html><body>page</body>", nullptr},
  };
  for (const EncodingCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Any failure code will do, because the rows fail for different reasons.
    EXPECT_TRUE(FAILED(Load(c.bytes, c.charset)));
  }
}

TEST_F(DomLoaderTest, ExternalEntitiesAndDtdsAreNeverRead) {
  LoopbackHttpServer server;
  server.Route("/rss-0.91.dtd", {200, "", "<!ENTITY copy \"(c)\">"});
  server.Route("/secret", {200, "", "from the server"});
  const std::string secretPath = TempFile("tidelark-secret.txt", "from the disk");
  // The entity points outside by file URL, by bare path and by HTTP, and by HTTP once more from a
  // Shift_JIS document.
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
    // Refusing the document and loading it without the entity's text are both acceptable. "from
    // the" occurs in the file and in the server's answer, so one search covers both.
    if (SUCCEEDED(Load(document))) {
      EXPECT_EQ(std::wstring::npos, Title().find(L"from the"));
    }
  }
  // Catches a fetch whose result was thrown away and so never showed in the title.
  EXPECT_TRUE(server.Requests().empty());
}

TEST_F(DomLoaderTest, FeedWithAPublicDoctypeLoadsWithoutFetchingIt) {
  LoopbackHttpServer server;
  server.Route("/rss-0.91.dtd", {200, "", "<!ENTITY copy \"(c)\">"});
  const std::string feed = "<?xml version=\"1.0\"?><!DOCTYPE rss PUBLIC "
                           "\"-//Netscape Communications//DTD RSS 0.91//EN\" \"" +
                           server.Url("/rss-0.91.dtd") +
                           "\"><rss version=\"0.91\"><channel><title>t</title></channel></rss>";
  // Here the load must succeed, where the previous test also accepts a refusal: naming an external
  // DTD is no reason to reject a feed that does not need it.
  ASSERT_EQ(S_OK, Load(feed));
  EXPECT_EQ(std::wstring(L"t"), Title());
  // The DOCTYPE must stand between the XML declaration and the root element, so Feed() gets an
  // empty declaration and the real one is put in front.
  const std::string sjisFeed = Declared("Shift_JIS") + "<!DOCTYPE rss SYSTEM \"" +
                               server.Url("/rss-0.91.dtd") + "\">" + Feed("", kJapaneseSjis);
  ASSERT_EQ(S_OK, Load(sjisFeed));
  EXPECT_EQ(std::wstring(kJapanese), Title());
  EXPECT_TRUE(server.Requests().empty());
}

TEST(XmlCharset, ComesFromTheContentTypeParameter) {
  // The parameter name matches in any case, spaces around the value and quotes are dropped, and
  // the value keeps its own case. A missing charset gives an empty string.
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
  // Names match regardless of case but as a whole: "shift_jisx" gives 0, not 932. Zero means that
  // no code page is given, not that the feed is refused; UTF-8 maps to 0 and still loads in the
  // tests above.
  const struct {
    const char* name;
    UINT codePage;
  } cases[] = {
      {"Shift_JIS", 932}, {"SHIFT-JIS", 932},   {"sjis", 932},         {"X-SJIS", 932},
      {"windows-31j", 932}, {"CP932", 932},     {"EUC-JP", 20932},     {"x-euc-jp", 20932},
      {"windows-1252", 1252}, {"Windows-1250", 1250}, {"windows-1258", 1258},
      {"ISO-8859-1", 28591}, {"UTF-8", 0},      {"shift_jisx", 0},     {"", 0},
      {"ISO-2022-JP", 50220}, {"csISO2022JP", 50220}, {"ISO-2022-JP-2", 0},
      {"GB2312", 936},        {"gb_2312-80", 936},  {"EUC-CN", 936},       {"GBK", 936},
      {"cp936", 936},         {"GB18030", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.codePage, CodePageOfEncoding(c.name));
  }
}

class DomLoaderHttpTest : public DomLoaderTest {
protected:
  void SetUp() override {
    // The override replaces the base SetUp, so it must be called here; without it COM would not be
    // started and m_document would stay null.
    DomLoaderTest::SetUp();
    // This feed has its encoding in the HTTP header alone, while the next one has it in the XML
    // alone.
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
  // A 404 fails the load, but the request was still sent and counts among the three below.
  EXPECT_EQ(E_FAIL, LoadXmlDocument(m_document, m_server.Url("/missing.xml").c_str(), NULL));
  const std::vector<std::string> requests = m_server.Requests();
  // Three loads make exactly three requests, so a load neither asks twice nor probes first.
  ASSERT_EQ(3u, requests.size());
  EXPECT_EQ("GET /sjis-charset.xml", requests[0]);
}

// The same feed in the encodings that the loader decodes itself under Wine, each as the server
// sends it: declared in the XML or named only by the Content-Type.
struct ServedEncodingCase {
  const char* name;
  const char* declared;  // nullptr: no encoding in the declaration
  const char* charset;   // nullptr: a Content-Type without charset
  // These are the bytes as served; the wide strings below are the text that they must turn into.
  std::string title, description;
  std::wstring wideTitle, wideDescription;
};

// ESC $ B switches to two-byte characters and ESC ( B back to ASCII. Without the second escape the
// tag that follows would be read as pairs.
std::string Jis(const std::string& pairs) { return "\x1B$B" + pairs + "\x1B(B"; }

TEST_F(DomLoaderHttpTest, ReadsIso2022JpAndGb2312AsServed) {
  // 日本語の表示ソフト and 記事の説明：新しい版です in JIS X 0208: the pairs hold "<", "\\" and
  // "?", which must not be read as ASCII.
  const std::string jisTitle = Jis("F|K\\8l$NI=<(%=%U%H");
  // Twelve pairs for twelve characters. The pair "?7" is one of them, and its first byte would
  // pass for a question mark if it were read alone.
  const std::string jisDescription = Jis("5-;v$N@bL@!'?7$7$$HG$G$9");
  const std::wstring japaneseDescription =
      L"\u8A18\u4E8B\u306E\u8AAC\u660E\uFF1A\u65B0\u3057\u3044\u7248\u3067\u3059";
  // Half-width katakana (ESC ( I), JIS-Roman (ESC ( J) and the JIS X 0208 escape of 1978.
  const std::string kanaAndRoman = "\x1B(I6@6E\x1B(B v\x1B(J1.0\x1B(B \x1B$@F|\x1B(B";
  // A katakana byte maps to U+FF61 plus its distance from 0x21: "6" is 0x36, so it gives U+FF61 +
  // 0x15 = U+FF76.
  const std::wstring wideKanaAndRoman = L"\uFF76\uFF80\uFF76\uFF85 v1.0 \u65E5";
  // 中文标题 and 新闻摘要：简体中文 in GB2312; 丂 is GBK's own, outside GB2312.
  const std::string gbTitle = "\xD6\xD0\xCE\xC4\xB1\xEA\xCC\xE2";
  const std::string gbDescription =
      "\xD0\xC2\xCE\xC5\xD5\xAA\xD2\xAA\xA3\xBA\xBC\xF2\xCC\xE5\xD6\xD0\xCE\xC4";
  const std::wstring chineseTitle = L"\u4E2D\u6587\u6807\u9898";
  const std::wstring chineseDescription =
      L"\u65B0\u95FB\u6458\u8981\uFF1A\u7B80\u4F53\u4E2D\u6587";
  // Each row names the encoding in the declaration, in the charset or in both. One charset is sent
  // in quotes, which must be stripped before the name is looked up. The GBK rows add a pair whose
  // second byte is "@", an ASCII character that must not be split off.
  const ServedEncodingCase cases[] = {
      {"ISO-2022-JP", "ISO-2022-JP", nullptr, jisTitle, jisDescription, kJapanese,
       japaneseDescription},
      {"iso-2022-jp", "iso-2022-jp", "iso-2022-jp", jisTitle, jisDescription, kJapanese,
       japaneseDescription},
      {"csISO2022JP", "csISO2022JP", nullptr, jisTitle, jisDescription, kJapanese,
       japaneseDescription},
      {"ISO-2022-JP only in the charset", nullptr, "ISO-2022-JP", jisTitle, jisDescription,
       kJapanese, japaneseDescription},
      {"ISO-2022-JP katakana and JIS-Roman", "ISO-2022-JP", nullptr, kanaAndRoman, jisTitle,
       wideKanaAndRoman, kJapanese},
      {"katakana and JIS-Roman in the charset", nullptr, "\"ISO-2022-JP\"", kanaAndRoman,
       jisDescription, wideKanaAndRoman, japaneseDescription},
      {"GB2312", "GB2312", nullptr, gbTitle, gbDescription, chineseTitle, chineseDescription},
      {"gb2312", "gb2312", "gb2312", gbTitle, gbDescription, chineseTitle, chineseDescription},
      {"GB_2312-80", "GB_2312-80", nullptr, gbTitle, gbDescription, chineseTitle,
       chineseDescription},
      {"EUC-CN", "EUC-CN", nullptr, gbTitle, gbDescription, chineseTitle, chineseDescription},
      {"GBK", "GBK", nullptr, gbTitle + "\x81@", gbDescription, chineseTitle + L"\u4E02",
       chineseDescription},
      {"GB2312 only in the charset", nullptr, "GB2312", gbTitle, gbDescription, chineseTitle,
       chineseDescription},
      {"GBK only in the charset", nullptr, "GBK", "\x81@", gbDescription, L"\u4E02",
       chineseDescription},
  };
  for (const ServedEncodingCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The reference points into the array, so the subtraction gives the row's index and the first
    // path is /served0.xml. A path of its own keeps a row from being served another row's body.
    const std::string path = "/served" + std::to_string(&c - cases) + ".xml";
    const std::string contentType = std::string("Content-Type: text/xml") +
                                    (c.charset ? std::string("; charset=") + c.charset : "") + "\r\n";
    // Without a declared encoding the document still has an XML declaration, so the loader must
    // notice that the encoding is missing from it.
    const std::string declaration =
        c.declared ? Declared(c.declared) : std::string("<?xml version=\"1.0\"?>");
    m_server.Route(path, {200, contentType,
                          declaration + "<rss version=\"2.0\"><channel><title>c</title><item><title>" +
                              c.title + "</title><description>" + c.description +
                              "</description></item></channel></rss>"});
    ASSERT_EQ(S_OK, LoadXmlUrl(m_document, m_server.Url(path).c_str(), "Tidelark1.0"));
    // Title and description are both checked, so decoding must stay correct after the switch back
    // to ASCII between them.
    EXPECT_EQ(c.wideTitle, Text(L"/rss/channel/item/title"));
    EXPECT_EQ(c.wideDescription, Text(L"/rss/channel/item/description"));
  }
}

TEST_F(DomLoaderHttpTest, RefusesABrokenIso2022JpFeedAndKeepsItsBody) {
  // The markup is well formed and the first pair is valid; what must make the load fail is the
  // escape ESC ( Q.
  const std::string body = Feed(Declared("ISO-2022-JP"), "\x1B$BF|\x1B(Q\x1B(B");
  m_server.Route("/broken.xml", {200, "Content-Type: text/xml\r\n", body});
  XmlUrlReply notLoaded;
  EXPECT_TRUE(FAILED(LoadXmlUrl(m_document, m_server.Url("/broken.xml").c_str(), "Tidelark1.0",
                                &notLoaded)));
  // The reply holds the body byte for byte as served, not decoded, even though the load failed.
  EXPECT_EQ(body, std::string(notLoaded.body.begin(), notLoaded.body.end()));
}

// An array rather than a call to Declared(), so that sizeof gives its length where the damage test
// cuts it off.
const char kIso2022JpDeclaration[] = "<?xml version=\"1.0\" encoding=\"ISO-2022-JP\"?>";

std::string Iso2022JpFeed(const std::string& title) {
  return std::string(kIso2022JpDeclaration) + "<rss version=\"2.0\"><channel><title>" + title +
         "</title></channel></rss>";
}

// A title of runs in each set with the text it stands for: hiragana (row 4) and katakana (row 5)
// of JIS X 0208, whose code points follow their pairs in order, half-width katakana, and ASCII
// letters in both single-byte sets.
void RandomTitle(std::mt19937& random, std::string& jis, std::wstring& wide) {
  // A title has 1 to 12 runs of 1 to 6 characters. Two of the four cases below share a branch, so
  // about half the runs are two-byte text.
  const int runs = 1 + static_cast<int>(random() % 12);
  for (int r = 0; r < runs; ++r) {
    const int length = 1 + static_cast<int>(random() % 6);
    switch (random() % 4) {
      case 0:
      case 1: {
        const bool bHiragana = random() % 2 == 0;
        // The two escapes name the 1983 and 1978 editions of the set; the kana sit at the same
        // pairs in both.
        jis += random() % 2 ? "\x1B$B" : "\x1B$@";
        for (int i = 0; i < length; ++i) {
          // The limits keep to assigned characters: 83 hiragana from U+3041 to U+3093 and 86
          // katakana from U+30A1 to U+30F6. Hiragana cell 1 is written as 0x24 0x22 and expected
          // as U+3042.
          const int cell = static_cast<int>(random() % (bHiragana ? 83 : 86));
          jis += bHiragana ? '\x24' : '\x25';
          jis += static_cast<char>(0x21 + cell);
          wide += static_cast<wchar_t>((bHiragana ? 0x3041 : 0x30A1) + cell);
        }
        break;
      }
      case 2:
        jis += "\x1B(I";
        for (int i = 0; i < length; ++i) {
          // The 63 cells cover the bytes 0x21 to 0x5F, which are U+FF61 to U+FF9F.
          const int cell = static_cast<int>(random() % 63);
          jis += static_cast<char>(0x21 + cell);
          wide += static_cast<wchar_t>(0xFF61 + cell);
        }
        break;
      default:
        jis += random() % 2 ? "\x1B(J" : "\x1B(B";
        for (int i = 0; i < length; ++i) {
          // Letters have the same codes in ASCII and JIS-Roman. The backslash and the tilde do
          // not, so they would need different expected text for each set.
          const char letter = static_cast<char>('a' + random() % 26);
          jis += letter;
          wide += static_cast<wchar_t>(letter);
        }
    }
  }
  // Returns to ASCII whatever the last run was, so that the closing tag after the title is read as
  // markup.
  jis += "\x1B(B";
}

TEST_F(DomLoaderTest, Iso2022JpTitlesOfEverySetReadExactly) {
  // A fixed seed gives the same 300 titles on each run, so a failure can be repeated.
  std::mt19937 random(2022);
  for (int n = 0; n < 300; ++n) {
    std::string jis;
    std::wstring wide;
    RandomTitle(random, jis, wide);
    SCOPED_TRACE(jis);
    ASSERT_EQ(S_OK, Load(Iso2022JpFeed(jis)));
    EXPECT_EQ(wide, Title());
  }
}

// Damage of the kinds that break ISO-2022-JP: escapes cut or changed, stray 8-bit and control
// bytes, lost bytes that split a pair, cut files.
std::string DamageIso2022Jp(const std::string& seed, std::mt19937& random) {
  static const char* const kInserts[] = {"\x1B", "\x1B$", "\x1B(", "\x1B$B", "\x1B(I", "\x1B(J",
                                         "\x1B(B", "\x1B$(D", "\x80", "\xFF", "\x8E", "\x0E",
                                         "\x0F", "<", "&", "$"};
  std::string bytes = seed;
  const int edits = 1 + static_cast<int>(random() % 4);
  // Cutting or erasing can leave nothing, and the modulo below would then divide by zero.
  for (int e = 0; e < edits && !bytes.empty(); ++e) {
    const size_t at = random() % bytes.size();
    switch (random() % 4) {
      case 0: bytes[at] = static_cast<char>(random()); break;
      // Loses one to three bytes, fewer at the end of the string. An odd loss inside two-byte text
      // shifts the pairs after it.
      case 1: bytes.erase(at, 1 + random() % 3); break;
      case 2: bytes.insert(at, kInserts[random() % (sizeof(kInserts) / sizeof(kInserts[0]))]); break;
      // Cuts the file at this point; position 0 leaves it empty.
      default: bytes.resize(at); break;
    }
  }
  return bytes;
}

// A damaged feed loads or is refused; when it loads, no escape and no byte of another set has
// leaked into the text as a character.
TEST_F(DomLoaderTest, DamagedIso2022JpFeedsAreReadOrRefusedNeverMisread) {
  std::mt19937 random(50220);
  int loaded = 0, refused = 0;
  for (int n = 0; n < 3000; ++n) {
    std::string jis;
    std::wstring wide;
    RandomTitle(random, jis, wide);
    const std::string damaged = DamageIso2022Jp(Iso2022JpFeed(jis), random);
    const bool bDeclared = n % 2 == 0;
    // Half the feeds name their encoding only as the server would.
    const std::string bytes =
        bDeclared ? damaged : damaged.substr(std::min(damaged.size(), sizeof kIso2022JpDeclaration - 1));
    if (FAILED(Load(bytes, bDeclared ? nullptr : "ISO-2022-JP"))) {
      ++refused;
      continue;
    }
    ++loaded;
    SCOPED_TRACE(damaged);
    // The checks look for signs of misreading, not for the original title, which the damage may
    // have changed. A loaded feed without a title yields the "(no node)" marker, which passes.
    for (wchar_t ch : Title()) {
      EXPECT_NE(L'\x1B', ch);
      EXPECT_FALSE(ch >= 0x80 && ch < 0xA0) << "a C1 control from a stray byte";
      EXPECT_NE(L'\xFFFD', ch);
    }
  }
  printf("damaged ISO-2022-JP feeds: %d loaded, %d refused\n", loaded, refused);
  // Refusals must occur, or the damage tested nothing. The number of feeds that loaded is just
  // printed.
  EXPECT_GT(refused, 0);
}

TEST_F(DomLoaderTest, LoadsLocalFilesAndRefusesOtherSchemes) {
  const std::string path = TempFile("tidelark-sjis.xml", Feed(Declared("Shift_JIS"), kJapaneseSjis));
  ASSERT_EQ(S_OK, LoadXmlDocument(m_document, path.c_str(), NULL));
  EXPECT_EQ(std::wstring(kJapanese), Title());
  ASSERT_EQ(S_OK, LoadXmlFile(m_document, path.c_str()));

  // The very file that has just loaded by its path is refused as a file URL.
  EXPECT_EQ(E_ACCESSDENIED, LoadXmlDocument(m_document, ("file:///" + path).c_str(), NULL));
  EXPECT_EQ(E_ACCESSDENIED, LoadXmlDocument(m_document, "ftp://127.0.0.1/a.xml", NULL));
  // The two specific loaders do not stand in for each other: the URL loader rejects a path, and
  // the file loader rejects a URL.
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
  // Moving the end of the file sets its size to one byte over the cap without writing that much
  // data.
  size.QuadPart = HTTP_DOCUMENT_CAP + 1;
  SetFilePointerEx(file, size, NULL, FILE_BEGIN);
  SetEndOfFile(file);
  CloseHandle(file);
  std::vector<BYTE> bytes;
  EXPECT_EQ(HTTP_E_TOO_LARGE, ReadLocalFile(path.c_str(), bytes));
  // A refusal for size must leave the caller's buffer empty rather than partly filled.
  EXPECT_TRUE(bytes.empty());
  // The general loader must pass on the same code rather than turn it into a plain E_FAIL.
  EXPECT_EQ(HTTP_E_TOO_LARGE, LoadXmlDocument(m_document, path.c_str(), NULL));
  DeleteFileA(path.c_str());
}

TEST_F(DomLoaderHttpTest, ABodyOverTheDocumentCapFailsTheLoad) {
  // The title alone fills the cap, so the tags around it push the body over. The feed is well
  // formed, which leaves its size as the reason to fail.
  m_server.Route("/huge.xml", {200, "", Feed("", std::string(HTTP_DOCUMENT_CAP, 'x'))});
  EXPECT_EQ(HTTP_E_TOO_LARGE, LoadXmlDocument(m_document, m_server.Url("/huge.xml").c_str(), NULL));
}

}  // namespace
