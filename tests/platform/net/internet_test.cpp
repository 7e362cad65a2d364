// The internet classes over the real WinInet, against a loopback server.
// The server header first: winsock2.h must come before windows.h.
#include "tests/support/loopback_http_server.h"

#include "classlib/internet.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>


namespace {

// On rows where ok is FALSE the server, object and port columns go unused, because the test
// demands empty strings there. A null object means that object and port are not compared, as in
// the file URL row.
struct ParseCase {
  const char* url;
  BOOL ok;
  DWORD service;
  const char* server;
  const char* object;
  INTERNET_PORT port;
};

const ParseCase kParseCases[] = {
    {"http://example.com/feed.xml", TRUE, AFX_INET_SERVICE_HTTP, "example.com", "/feed.xml", 80},
    {"http://example.com", TRUE, AFX_INET_SERVICE_HTTP, "example.com", "/", 80},
    {"https://example.com:8443/a/b.rdf?x=1&y=2", TRUE, AFX_INET_SERVICE_HTTPS, "example.com",
     "/a/b.rdf?x=1&y=2", 8443},
    {"https://example.com/", TRUE, AFX_INET_SERVICE_HTTPS, "example.com", "/", 443},
    {"http://127.0.0.1:8080/dir/", TRUE, AFX_INET_SERVICE_HTTP, "127.0.0.1", "/dir/", 8080},
    {"http://example.com/%E3%81%82.xml", TRUE, AFX_INET_SERVICE_HTTP, "example.com",
     "/%E3%81%82.xml", 80},
    {"ftp://ftp.example.com/pub/file.txt", TRUE, AFX_INET_SERVICE_FTP, "ftp.example.com",
     "/pub/file.txt", 21},
    {"file:///C:/feeds/a.xml", TRUE, AFX_INET_SERVICE_FILE, "", nullptr, 0},
    {"C:\\feeds\\a.xml", FALSE, AFX_INET_SERVICE_UNK, "", "", 0},
    {"feeds\\a.xml", FALSE, AFX_INET_SERVICE_UNK, "", "", 0},
    {"mailto:someone@example.com", FALSE, AFX_INET_SERVICE_UNK, "", "", 0},
    {"", FALSE, AFX_INET_SERVICE_UNK, "", "", 0},
};

TEST(AfxParseURL, SplitsServiceServerObjectAndPort) {
  for (const ParseCase& c : kParseCases) {
    SCOPED_TRACE(c.url);
    // The outputs start with stale values that no row expects, so a parser that returns without
    // writing them fails the comparisons.
    DWORD service = 12345;
    CString server = "old", object = "old";
    INTERNET_PORT port = 1;
    EXPECT_EQ(c.ok, AfxParseURL(c.url, service, server, object, port));
    EXPECT_EQ(c.service, service);
    if (!c.ok) {
      EXPECT_TRUE(server.IsEmpty());
      EXPECT_TRUE(object.IsEmpty());
      continue;
    }
    EXPECT_STREQ(c.server, server);
    if (c.object != nullptr) {
      EXPECT_STREQ(c.object, object);
      EXPECT_EQ(c.port, port);
    }
  }
}

// The route sends this text and the HEAD test compares it as a string and again field by field, so
// a new date here needs new numbers there.
const char kLastModified[] = "Wed, 09 Dec 2026 10:20:30 GMT";

// GoogleTest builds a fresh fixture for each test, so the server's request record starts empty.
// The tests that count requests rely on that.
class InternetTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The body mixes CR LF, a bare LF, an empty line and an unterminated last line, which must
    // come out as five lines.
    m_server.Route("/feed.xml", {200,
                                 std::string("Content-Type: text/xml; charset=UTF-8\r\n"
                                             "Last-Modified: ") + kLastModified + "\r\n",
                                 "<rss>\r\n<channel>\n\n<title>t</title>\r\n</channel></rss>"});
    m_server.Route("/plain", {200, "", "no header here"});
    std::string binary;
    // The cast wraps modulo 256: i = 37 gives 259, stored as 3. As 7 and 256 share no factor, the
    // pattern passes through all 256 byte values before it repeats.
    for (int i = 0; i < 10000; ++i)
      binary += static_cast<char>(i * 7);  // crosses the read buffer, holds 0 bytes
    m_server.Route("/picture.jpg", {200, "Content-Type: image/jpeg\r\n", binary});
  }

  // Returns a HEAD request that has already been sent. The connection goes back through the
  // parameter so that the caller owns it; callers declare it before the file, so it is destroyed
  // after the file.
  std::unique_ptr<CHttpFile> Head(CInternetSession& session, const char* object,
                                  std::unique_ptr<CHttpConnection>& connection) {
    connection.reset(session.GetHttpConnection("127.0.0.1", m_server.Port()));
    std::unique_ptr<CHttpFile> file(connection->OpenRequest(CHttpConnection::HTTP_VERB_HEAD, object,
                                                            NULL, 1, NULL, NULL,
                                                            INTERNET_FLAG_EXISTING_CONNECT));
    file->SendRequest();
    return file;
  }

  LoopbackHttpServer m_server;
};

TEST_F(InternetTest, OpenUrlReadsTheBodyLineByLine) {
  CInternetSession session("Tidelark1.0");
  std::unique_ptr<CHttpFile> file(
      session.OpenURL(m_server.Url("/feed.xml").c_str(), 1, INTERNET_FLAG_TRANSFER_ASCII));
  ASSERT_NE(nullptr, file);
  DWORD status = 0;
  ASSERT_TRUE(file->QueryInfoStatusCode(status));
  EXPECT_EQ(200u, status);
  // CR LF and LF both end a line; an empty line is a line; the last needs no line feed.
  const char* const expected[] = {"<rss>", "<channel>", "", "<title>t</title>", "</channel></rss>"};
  // One string is reused for all the lines, so the empty third line must overwrite "<channel>".
  CString line;
  for (const char* want : expected) {
    ASSERT_TRUE(file->ReadString(line));
    EXPECT_STREQ(want, line);
  }
  // At the end of the body ReadString returns FALSE and also clears the last line from the string.
  EXPECT_FALSE(file->ReadString(line));
  EXPECT_TRUE(line.IsEmpty());
  file->Close();
  session.Close();
}

TEST_F(InternetTest, ALineWithoutEndFailsPastItsBound) {
  // The first long line is exactly at the bound, not counting its CR LF, and must be returned. The
  // second has one more character, the "y", and must throw.
  std::string longLine(CInternetFile::kMaxLineLength, 'x');
  m_server.Route("/line", {200, "", "short\n" + longLine + "\r\n" + longLine + "y\nnever read"});
  CInternetSession session("Tidelark1.0");
  std::unique_ptr<CHttpFile> file(session.OpenURL(m_server.Url("/line").c_str()));
  ASSERT_NE(nullptr, file);
  CString line;
  ASSERT_TRUE(file->ReadString(line));
  EXPECT_STREQ("short", line);
  ASSERT_TRUE(file->ReadString(line)) << "a line of the bound's length is read whole";
  EXPECT_EQ(CInternetFile::kMaxLineLength, line.GetLength());
  // Zero stands for "nothing was thrown", so a ReadString that merely returns fails the comparison
  // below.
  DWORD error = 0;
  try {
    file->ReadString(line);
  } catch (CInternetException* e) {
    error = e->m_dwError;
    e->Delete();
  }
  EXPECT_EQ(static_cast<DWORD>(ERROR_BUFFER_OVERFLOW), error);
  EXPECT_TRUE(line.IsEmpty());
}

TEST_F(InternetTest, OpenUrlReadsBinaryBlocksToTheEnd) {
  CInternetSession session("Tidelark1.0", 0);
  std::unique_ptr<CHttpFile> file(
      session.OpenURL(m_server.Url("/picture.jpg").c_str(), 1, INTERNET_FLAG_TRANSFER_BINARY));
  ASSERT_NE(nullptr, file);
  std::string got;
  char block[512];
  UINT n;
  // A short block ends the loop, so Read must fill the block until the body runs out. 10000 bytes
  // make 19 blocks of 512 and a last one of 272.
  while ((n = file->Read(block, sizeof block)) > 0) {
    got.append(block, n);
    if (n < sizeof block)
      break;
  }
  EXPECT_EQ(10000u, got.size());
  std::string want;
  for (int i = 0; i < 10000; ++i)
    want += static_cast<char>(i * 7);
  // Comparing inside EXPECT_TRUE keeps a failure from printing both 10000-byte strings.
  EXPECT_TRUE(got == want);
  // Another read after the end gives 0 again and must not throw.
  EXPECT_EQ(0u, file->Read(block, sizeof block));
}

TEST_F(InternetTest, OpenUrlOfAMissingPageAnswers404) {
  CInternetSession session("Tidelark1.0");
  std::unique_ptr<CHttpFile> file(session.OpenURL(m_server.Url("/missing.xml").c_str()));
  // An HTTP error status is still an answer: OpenURL returns a file, and the caller has to ask for
  // the status code.
  ASSERT_NE(nullptr, file);
  DWORD status = 0;
  ASSERT_TRUE(file->QueryInfoStatusCode(status));
  EXPECT_EQ(404u, status);
}

TEST_F(InternetTest, OpenUrlRefusesEveryOtherScheme) {
  char windowsDir[MAX_PATH];
  GetWindowsDirectoryA(windowsDir, MAX_PATH);
  const std::string localPath = std::string(windowsDir) + "\\win.ini";
  // The same local file is named as two file URLs and as a bare path. The ftp and gopher URLs
  // carry the test server's port, so a request that got there would show in its record.
  const std::string refused[] = {
      "file:///" + localPath,
      "file://" + localPath,
      localPath,
      "ftp://127.0.0.1:" + std::to_string(m_server.Port()) + "/feed.xml",
      "gopher://127.0.0.1:" + std::to_string(m_server.Port()) + "/feed.xml",
  };
  CInternetSession session("Tidelark1.0");
  for (const std::string& url : refused) {
    SCOPED_TRACE(url);
    // Refusal is a null return, not an exception, unlike the failed connection in the next test.
    EXPECT_EQ(nullptr, session.OpenURL(url.c_str()));
  }
  EXPECT_TRUE(m_server.Requests().empty());
}

TEST_F(InternetTest, FailedConnectionThrowsInternetException) {
  CInternetSession session("Tidelark1.0");
  const std::string url =
      "http://127.0.0.1:" + std::to_string(LoopbackHttpServer::UnusedPort()) + "/feed.xml";
  CException* thrown = nullptr;
  try {
    // The context value 7 must come back in the exception's m_dwContext. The delete frees the file
    // should the call succeed after all.
    delete session.OpenURL(url.c_str(), 7);
  } catch (CException* e) {  // what "any exception is caught" catches
    thrown = e;
  }
  ASSERT_NE(nullptr, thrown);
  // The handler catches the base class, so the cast checks which type was really thrown.
  CInternetException* caught = dynamic_cast<CInternetException*>(thrown);
  ASSERT_NE(nullptr, caught);
  EXPECT_EQ(7u, caught->m_dwContext);
  EXPECT_EQ(static_cast<DWORD>(ERROR_INTERNET_CANNOT_CONNECT), caught->m_dwError);
  char message[256] = "";
  EXPECT_TRUE(caught->GetErrorMessage(message, sizeof message));  // WinInet's own text
  EXPECT_NE('\0', message[0]);
  // Four bytes hold at most three characters and the terminator, so a length below 4 shows that
  // the terminator lies inside the buffer.
  char tiny[4];
  caught->GetErrorMessage(tiny, sizeof tiny);  // a short buffer holds a terminated piece, or nothing
  EXPECT_LT(strlen(tiny), sizeof tiny);
  caught->Delete();
}

TEST_F(InternetTest, HeadGoesToTheNamedPortAndReadsLastModified) {
  CInternetSession session("Tidelark1.0");
  std::unique_ptr<CHttpConnection> connection;
  std::unique_ptr<CHttpFile> file = Head(session, "/feed.xml", connection);
  DWORD status = 0;
  ASSERT_TRUE(file->QueryInfoStatusCode(status));
  EXPECT_EQ(200u, status);

  CString text;
  // The same header is read through two overloads, first as the text sent and then parsed into a
  // SYSTEMTIME.
  ASSERT_TRUE(file->QueryInfo(HTTP_QUERY_LAST_MODIFIED, text));
  EXPECT_STREQ(kLastModified, text);
  SYSTEMTIME time = {};
  ASSERT_TRUE(file->QueryInfo(HTTP_QUERY_LAST_MODIFIED, &time));
  EXPECT_EQ(2026, time.wYear);
  EXPECT_EQ(12, time.wMonth);
  EXPECT_EQ(9, time.wDay);
  EXPECT_EQ(10, time.wHour);
  EXPECT_EQ(20, time.wMinute);
  EXPECT_EQ(30, time.wSecond);
  CString type;
  ASSERT_TRUE(file->QueryInfo(HTTP_QUERY_CONTENT_TYPE, type));
  EXPECT_STREQ("text/xml; charset=UTF-8", type);

  // Handles are closed from the inside out: request, connection, session.
  file->Close();
  connection->Close();
  session.Close();
  // The HEAD must be the sole request; opening the connection sends none of its own.
  ASSERT_EQ(1u, m_server.Requests().size());
  EXPECT_EQ("HEAD /feed.xml", m_server.Requests()[0]);
}

TEST_F(InternetTest, MissingHeaderAndMissingPageAreReportedNotThrown) {
  CInternetSession session("Tidelark1.0");
  std::unique_ptr<CHttpConnection> connection;
  std::unique_ptr<CHttpFile> plain = Head(session, "/plain", connection);
  // The old text shows that a failed QueryInfo empties the string.
  CString text = "old";
  EXPECT_FALSE(plain->QueryInfo(HTTP_QUERY_LAST_MODIFIED, text));
  EXPECT_TRUE(text.IsEmpty());
  SYSTEMTIME time;
  EXPECT_FALSE(plain->QueryInfo(HTTP_QUERY_LAST_MODIFIED, &time));
  // The first request is released before the second is sent, as the server handles one connection
  // at a time.
  plain.reset();

  std::unique_ptr<CHttpConnection> second;
  std::unique_ptr<CHttpFile> missing = Head(session, "/missing.xml", second);
  DWORD status = 0;
  ASSERT_TRUE(missing->QueryInfoStatusCode(status));
  EXPECT_EQ(404u, status);
}

TEST_F(InternetTest, OpenRequestByVerbNameSendsThatVerb) {
  CInternetSession session("Tidelark1.0");
  std::unique_ptr<CHttpConnection> connection(
      session.GetHttpConnection("127.0.0.1", m_server.Port()));
  // This overload takes the verb as text, where Head() passes a verb constant.
  std::unique_ptr<CHttpFile> file(connection->OpenRequest("GET", "/plain"));
  file->SendRequest("X-Probe: 1\r\n");
  CString line;
  ASSERT_TRUE(file->ReadString(line));
  EXPECT_STREQ("no header here", line);
  // at() throws on an empty record, so a missing request fails the test instead of reading out of
  // bounds.
  EXPECT_EQ("GET /plain", m_server.Requests().at(0));
}

}  // namespace
