// The one HTTP GET against the loopback server, hostile servers included: each fetch ends within
// its time limits or its cap, and keeps nothing of a body it did not read whole.
// The server header first: winsock2.h must come before windows.h.
#include "tests/support/loopback_http_server.h"

#include "net/httpget.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "classlib/thread.h"
#include "tests/support/shorthttptimeouts.h"
#include "tests/support/tempfolder.h"

namespace {

using Behaviour = LoopbackHttpServer::Behaviour;

LoopbackHttpServer::Response Hostile(Behaviour behaviour) {
  LoopbackHttpServer::Response response;
  response.behaviour = behaviour;
  response.headers = "Content-Type: audio/mpeg\r\n";
  return response;
}

class HttpGetTest : public ::testing::Test {
protected:
  void SetUp() override {
    m_server.Route("/page.html", {200, "Content-Type: text/html; charset=EUC-JP\r\nLast-Modified: Tue, 01 Mar 2005 12:00:00 GMT\r\n",
                                  "<html>\xC6\xFC</html>"});
    m_server.Route("/endless", Hostile(Behaviour::Endless));
    m_server.Route("/trickle", Hostile(Behaviour::Trickle));
    m_server.Route("/silent", Hostile(Behaviour::Silent));
  }
  std::string Url(const char* path) const { return m_server.Url(path); }

  ShortHttpTimeouts m_timeouts;  // connect and receive 1 s, the whole fetch 3 s
  LoopbackHttpServer m_server;
};

// Milliseconds since start.
DWORD Since(DWORD start) { return GetTickCount() - start; }

TEST(HttpTimeouts, DefaultsSuitRealServers) {
  const HttpTimeouts timeouts;
  EXPECT_GE(timeouts.connect, 10000u);
  EXPECT_GE(timeouts.receive, 10000u);
  EXPECT_GE(timeouts.total, timeouts.receive);
}

TEST_F(HttpGetTest, ReadsTheStatusTheHeadersAndTheBody) {
  CHttpGet get("Tidelark1.0", HTTP_DOCUMENT_CAP);
  ASSERT_EQ(S_OK, get.Open(Url("/page.html").c_str()));
  EXPECT_EQ(200u, get.GetStatus());
  EXPECT_STREQ("text/html; charset=EUC-JP", get.GetHeader(HTTP_QUERY_CONTENT_TYPE));
  EXPECT_STREQ("Tue, 01 Mar 2005 12:00:00 GMT", get.GetHeader(HTTP_QUERY_LAST_MODIFIED));
  EXPECT_STREQ("", get.GetHeader(HTTP_QUERY_LOCATION));
  std::vector<BYTE> body;
  ASSERT_EQ(S_OK, get.ReadBody(body));
  EXPECT_EQ("<html>\xC6\xFC</html>", std::string(body.begin(), body.end()));

  ASSERT_EQ(S_OK, get.Open(Url("/missing").c_str())) << "an answer, whatever its status";
  EXPECT_EQ(404u, get.GetStatus());
  ASSERT_EQ(2u, m_server.Requests().size());
  EXPECT_EQ("GET /page.html", m_server.Requests()[0]);
}

TEST_F(HttpGetTest, OpensHttpAndHttpsOnly) {
  char windowsDir[MAX_PATH];
  GetWindowsDirectoryA(windowsDir, MAX_PATH);
  const std::string port = std::to_string(m_server.Port());
  const std::string refused[] = {
      std::string("file:///") + windowsDir + "\\win.ini",
      std::string(windowsDir) + "\\win.ini",
      "\\\\127.0.0.1\\c$\\win.ini",
      "ftp://127.0.0.1:" + port + "/page.html",
      "http://127.0.0.1:" + port + "x/page.html",
      "http:///page.html",
  };
  CHttpGet get("Tidelark1.0", HTTP_DOCUMENT_CAP);
  for (const std::string& url : refused) {
    SCOPED_TRACE(url);
    EXPECT_EQ(E_ACCESSDENIED, get.Open(url.c_str()));
  }
  EXPECT_TRUE(m_server.Requests().empty());
}

TEST_F(HttpGetTest, ANoServerPortFailsAsANetworkError) {
  CHttpGet get("Tidelark1.0", HTTP_DOCUMENT_CAP);
  const std::string url = "http://127.0.0.1:" + std::to_string(LoopbackHttpServer::UnusedPort()) + "/";
  EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_INTERNET_CANNOT_CONNECT), get.Open(url.c_str()));
}

TEST_F(HttpGetTest, ABodyPastTheCapFailsWhetherAnnouncedOrStreamed) {
  const size_t cap = 1024 * 1024;
  m_server.Route("/announced", {200, "", std::string(cap + 1, 'a')});
  m_server.Route("/exact", {200, "", std::string(cap, 'a')});
  CHttpGet get("Tidelark1.0", cap);
  std::vector<BYTE> body;
  ASSERT_EQ(S_OK, get.Open(Url("/exact").c_str()));
  EXPECT_EQ(S_OK, get.ReadBody(body));
  EXPECT_EQ(cap, body.size());

  ASSERT_EQ(S_OK, get.Open(Url("/announced").c_str()));
  EXPECT_EQ(HTTP_E_TOO_LARGE, get.ReadBody(body));
  EXPECT_TRUE(body.empty());

  ASSERT_EQ(S_OK, get.Open(Url("/endless").c_str()));
  EXPECT_EQ(HTTP_E_TOO_LARGE, get.ReadBody(body));
  EXPECT_TRUE(body.empty());
  EXPECT_EQ(0u, body.capacity()) << "the memory goes back at once";
}

TEST_F(HttpGetTest, EachCapHoldsForAnEndlessStream) {
  ShortHttpTimeouts timeouts(ShortHttpTimeouts::kForACap);
  for (size_t cap : {HTTP_DOCUMENT_CAP, HTTP_PICTURE_CAP}) {
    SCOPED_TRACE(cap);
    CHttpGet get("Tidelark1.0", cap);
    std::vector<BYTE> body;
    const size_t before = m_server.StreamedBytes();
    ASSERT_EQ(S_OK, get.Open(Url("/endless").c_str()));
    EXPECT_EQ(HTTP_E_TOO_LARGE, get.ReadBody(body));
    // What the server could send before the fetch stopped reading: the cap and the socket buffers.
    EXPECT_LT(m_server.StreamedBytes() - before, cap + 8 * 1024 * 1024);
  }
}

TEST_F(HttpGetTest, ASilentServerFailsWithinTheReceiveTimeout) {
  CHttpGet get("Tidelark1.0", HTTP_DOCUMENT_CAP);
  const DWORD start = GetTickCount();
  // Wine reports the receive timeout as a connection aborted.
  EXPECT_TRUE(FAILED(get.Open(Url("/silent").c_str())));
  EXPECT_EQ(0u, get.GetStatus());
  // Much room for a loaded machine: without the timeout the call would never return.
  EXPECT_LT(Since(start), 10000u);
  EXPECT_GE(Since(start), 900u);
}

TEST_F(HttpGetTest, ATrickleFailsWithinTheTotalTimeLimit) {
  CHttpGet get("Tidelark1.0", HTTP_DOCUMENT_CAP);
  const DWORD start = GetTickCount();
  ASSERT_EQ(S_OK, get.Open(Url("/trickle").c_str()));
  std::vector<BYTE> body;
  EXPECT_EQ(HTTP_E_TIMEOUT, get.ReadBody(body));
  EXPECT_TRUE(body.empty());
  EXPECT_LT(Since(start), 15000u);
  EXPECT_GE(Since(start), 2900u);
}

// The head of the answer is under the one deadline too, however the server sends it (under Wine,
// WinInet itself would wait for ever on a header that never ends), and so is a HEAD request.
// WinInet may take a head cut short for a whole one: a GET then fails in its body.
TEST_F(HttpGetTest, AHeadThatNeverEndsEndsAtTheDeadline) {
  m_server.Route("/trickle-header", Hostile(Behaviour::TrickleHeader));
  m_server.Route("/endless-header", Hostile(Behaviour::EndlessHeader));
  for (CHttpGet::Verb verb : {CHttpGet::VERB_GET, CHttpGet::VERB_HEAD}) {
    for (const char* path : {"/trickle-header", "/endless-header", "/silent"}) {
      SCOPED_TRACE(std::string(path) + (verb == CHttpGet::VERB_HEAD ? " HEAD" : " GET"));
      CHttpGet get("Tidelark1.0", HTTP_DOCUMENT_CAP);
      const DWORD start = GetTickCount();
      HRESULT hr = get.Open(Url(path).c_str(), verb);
      std::vector<BYTE> body;
      if (SUCCEEDED(hr) && verb == CHttpGet::VERB_GET) hr = get.ReadBody(body);
      if (verb == CHttpGet::VERB_GET) {
        EXPECT_TRUE(FAILED(hr)) << "no body of such an answer is taken";
      }
      EXPECT_TRUE(body.empty());
      EXPECT_LT(Since(start), 3000u + 1500u) << "the whole request's limit is 3 s";
    }
  }
}

// The answer's head is read from at most 64 KB, whatever the verb: a longer one is refused at
// once, not kept; one just inside the cap is read whole, its last header too.
TEST_F(HttpGetTest, AHeadPastItsCapIsRefusedAtOnce) {
  const std::string filler = "X-Filler: " + std::string(990, 'f') + "\r\n";  // 1002 bytes
  std::string inside, outside;
  for (int i = 0; i < 60; ++i) inside += filler;
  for (int i = 0; i < 66; ++i) outside += filler;
  m_server.Route("/inside", {200, inside + "X-Last: here\r\n", "body"});
  m_server.Route("/outside", {200, outside, "body"});
  m_server.Route("/endless-header", Hostile(Behaviour::EndlessHeader));
  struct Case {
    const char* path;
    HRESULT result;
  } cases[] = {{"/inside", S_OK}, {"/outside", HTTP_E_TOO_LARGE}, {"/endless-header", HTTP_E_TOO_LARGE}};
  for (CHttpGet::Verb verb : {CHttpGet::VERB_GET, CHttpGet::VERB_HEAD}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.path) + (verb == CHttpGet::VERB_HEAD ? " HEAD" : " GET"));
      CHttpGet get("Tidelark1.0", HTTP_DOCUMENT_CAP);
      const DWORD start = GetTickCount();
      EXPECT_EQ(c.result, get.Open(Url(c.path).c_str(), verb));
      EXPECT_LT(Since(start), 2000u) << "the cap, not the 3 s deadline, ends it";
      if (c.result != S_OK) {
        EXPECT_EQ(0u, get.GetStatus());
        continue;
      }
      EXPECT_EQ(200u, get.GetStatus());
      EXPECT_STREQ("4", get.GetHeader(HTTP_QUERY_CONTENT_LENGTH));
      std::vector<BYTE> body;
      EXPECT_EQ(S_OK, get.ReadBody(body));
      EXPECT_EQ(verb == CHttpGet::VERB_GET ? "body" : "", std::string(body.begin(), body.end()));
    }
  }
}

// Interim answers ("100 Continue") before the real one count towards the head's cap: a server that
// sends them without end is refused once they pass it, as a head that never ends is.
TEST_F(HttpGetTest, InterimAnswersCountTowardsTheHeadsCap) {
  const std::string interim = "HTTP/1.1 100 Continue\r\nX-Filler: " + std::string(970, 'f') + "\r\n\r\n";  // 1002 bytes
  const std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nbody";
  std::string inside, outside;
  for (int i = 0; i < 60; ++i) inside += interim;
  for (int i = 0; i < 66; ++i) outside += interim;
  // The route's own status line is one more interim answer; its body is what follows it.
  m_server.Route("/inside", {100, "", inside + answer});
  m_server.Route("/outside", {100, "", outside + answer});
  struct Case {
    const char* path;
    HRESULT result;
  } cases[] = {{"/inside", S_OK}, {"/outside", HTTP_E_TOO_LARGE}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    CHttpGet get("Tidelark1.0", HTTP_DOCUMENT_CAP);
    EXPECT_EQ(c.result, get.Open(Url(c.path).c_str()));
    if (c.result != S_OK) continue;
    EXPECT_EQ(200u, get.GetStatus());
    std::vector<BYTE> body;
    EXPECT_EQ(S_OK, get.ReadBody(body));
    EXPECT_EQ("body", std::string(body.begin(), body.end()));
  }
}

// A chunked body is put together from its chunks (extensions and the trailer skipped); one that
// breaks off before its last chunk is no body.
TEST_F(HttpGetTest, AChunkedBodyIsReadWholeOrNotAtAll) {
  const std::string chunked = "Transfer-Encoding: chunked\r\n";
  m_server.Route("/chunked", {200, chunked, "5\r\n<rss>\r\n3;name=value\r\nabc\r\nA\r\n0123456789\r\n0\r\nX-Trailer: 1\r\n\r\n"});
  m_server.Route("/cut", {200, chunked, "5\r\n<rss>\r\n10\r\nabc"});
  m_server.Route("/no-size", {200, chunked, "zz\r\nabc\r\n0\r\n\r\n"});
  CHttpGet get("Tidelark1.0", HTTP_DOCUMENT_CAP);
  std::vector<BYTE> body;
  ASSERT_EQ(S_OK, get.Open(Url("/chunked").c_str()));
  ASSERT_EQ(S_OK, get.ReadBody(body));
  EXPECT_EQ("<rss>abc0123456789", std::string(body.begin(), body.end()));
  for (const char* path : {"/cut", "/no-size"}) {
    SCOPED_TRACE(path);
    ASSERT_EQ(S_OK, get.Open(Url(path).c_str()));
    EXPECT_EQ(HTTP_E_BAD_ANSWER, get.ReadBody(body));
    EXPECT_TRUE(body.empty());
  }
}

TEST_F(HttpGetTest, AHeadRequestReadsTheHeadOnly) {
  CHttpGet get("Tidelark1.0", HTTP_DOCUMENT_CAP);
  ASSERT_EQ(S_OK, get.Open(Url("/page.html").c_str(), CHttpGet::VERB_HEAD));
  EXPECT_EQ(200u, get.GetStatus());
  SYSTEMTIME modified = {};
  ASSERT_TRUE(get.GetHeaderTime(HTTP_QUERY_LAST_MODIFIED, modified));
  EXPECT_EQ(2005, modified.wYear);
  EXPECT_EQ(3, modified.wMonth);
  EXPECT_FALSE(get.GetHeaderTime(HTTP_QUERY_EXPIRES, modified));
  EXPECT_EQ("HEAD /page.html", m_server.Requests().back());
}

// A worker asked to stop sends no further request; the one under way ends
// as it would.
TEST_F(HttpGetTest, TheThreadsStopEventSendsNoFurtherRequest) {
  CHandle stop(CreateEventA(NULL, TRUE, FALSE, NULL));
  const CHttpStopScope scope(stop);
  CHttpGet page("Tidelark1.0", HTTP_DOCUMENT_CAP);
  ASSERT_EQ(S_OK, page.Open(Url("/page.html").c_str()));
  SetEvent(stop);
  std::vector<BYTE> body;
  EXPECT_EQ(S_OK, page.ReadBody(body)) << "the request under way is read whole";
  EXPECT_FALSE(body.empty());
  const size_t before = m_server.Requests().size();
  CHttpGet get("Tidelark1.0", HTTP_DOCUMENT_CAP);
  EXPECT_EQ(E_ABORT, get.Open(Url("/page.html").c_str())) << "the event is still set";
  EXPECT_EQ(before, m_server.Requests().size());
}

LoopbackHttpServer::Response RedirectTo(const std::string& location, int status = 302) {
  LoopbackHttpServer::Response response;
  response.status = status;
  response.headers = "Location: " + location + "\r\n";
  return response;
}

// Redirects are followed by hand: the scheme is checked at every hop, and for media and pictures
// the hosts as well, so that an outside address cannot lead the program to an inside one.
TEST_F(HttpGetTest, RedirectsAreCheckedAtEveryHop) {
  const std::string port = std::to_string(m_server.Port());
  m_server.Route("/to-page", RedirectTo("/page.html", 301));
  m_server.Route("/to-loopback", RedirectTo("http://127.0.0.1:" + port + "/page.html", 307));
  m_server.Route("/to-127-0-0-2", RedirectTo("http://127.0.0.2:" + port + "/page.html"));
  m_server.Route("/to-localhost", RedirectTo("http://localhost:" + port + "/page.html", 303));
  m_server.Route("/to-private", RedirectTo("http://192.168.1.1/admin"));
  m_server.Route("/to-file", RedirectTo("file:///C:/windows/win.ini"));
  m_server.Route("/to-ftp", RedirectTo("ftp://127.0.0.1:" + port + "/page.html"));
  m_server.Route("/no-location", {302, "", "moved"});
  for (int i = 1; i <= 6; ++i)
    m_server.Route("/chain" + std::to_string(i), RedirectTo("/chain" + std::to_string(i - 1), 308));
  m_server.Route("/chain0", {200, "", "end of the chain"});

  using Hosts = HttpRedirectHosts;
  const HRESULT kRefused = E_ACCESSDENIED;
  struct Case {
    const char* path;
    Hosts hosts;
    HRESULT result;
    DWORD status;  // when S_OK
    const char* lastRequest;
  } cases[] = {
      {"/to-page", Hosts::Any, S_OK, 200, "GET /page.html"},
      {"/to-loopback", Hosts::Any, S_OK, 200, "GET /page.html"},
      {"/to-loopback", Hosts::PublicOrLoopback, S_OK, 200, "GET /page.html"},
      {"/to-loopback", Hosts::Public, kRefused, 0, "GET /to-loopback"},
      {"/to-page", Hosts::Public, kRefused, 0, "GET /to-page"},  // a relative target is the same host
      {"/to-localhost", Hosts::Public, kRefused, 0, "GET /to-localhost"},
      {"/to-127-0-0-2", Hosts::Public, kRefused, 0, "GET /to-127-0-0-2"},
      {"/to-private", Hosts::PublicOrLoopback, kRefused, 0, "GET /to-private"},
      {"/to-private", Hosts::Public, kRefused, 0, "GET /to-private"},
      {"/to-file", Hosts::Any, kRefused, 0, "GET /to-file"},
      {"/to-ftp", Hosts::Any, kRefused, 0, "GET /to-ftp"},
      {"/no-location", Hosts::Any, S_OK, 302, "GET /no-location"},
      {"/chain5", Hosts::Any, S_OK, 200, "GET /chain0"},
      {"/chain6", Hosts::Any, HTTP_E_TOO_MANY_REDIRECTS, 0, "GET /chain1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " hosts " + std::to_string(static_cast<int>(c.hosts)));
    CHttpGet get("Tidelark1.0", HTTP_DOCUMENT_CAP);
    get.LimitRedirects(c.hosts);
    EXPECT_EQ(c.result, get.Open(Url(c.path).c_str()));
    EXPECT_EQ(c.status, get.GetStatus());
    EXPECT_EQ(c.lastRequest, m_server.Requests().back());
    if (c.status == 200) {
      std::vector<BYTE> body;
      EXPECT_EQ(S_OK, get.ReadBody(body));
      EXPECT_FALSE(body.empty());
    }
  }
}

TEST_F(HttpGetTest, ARedirectOfAHeadRequestStaysAHeadRequest) {
  m_server.Route("/old.xml", RedirectTo("/page.html", 301));
  CHttpGet get("Tidelark1.0", HTTP_DOCUMENT_CAP);
  ASSERT_EQ(S_OK, get.Open(Url("/old.xml").c_str(), CHttpGet::VERB_HEAD));
  EXPECT_EQ(200u, get.GetStatus());
  const std::vector<std::string> requests = m_server.Requests();
  ASSERT_EQ(2u, requests.size());
  EXPECT_EQ("HEAD /old.xml", requests[0]);
  EXPECT_EQ("HEAD /page.html", requests[1]);
}

TEST_F(HttpGetTest, SaveBodyReplacesTheFileOnlyWhenTheBodyIsWhole) {
  TestTempFolder folder;
  const std::string path = folder.PathOf("a.jpg");
  std::string picture;
  for (int i = 0; i < 70000; ++i) picture += static_cast<char>(i * 7 % 251);
  m_server.Route("/a.jpg", {200, "", picture});

  CHttpGet get("Tidelark1.0", HTTP_PICTURE_CAP);
  ASSERT_EQ(S_OK, get.Open(Url("/a.jpg").c_str()));
  ASSERT_EQ(S_OK, get.SaveBody(path.c_str()));
  EXPECT_EQ(picture, folder.ReadBytes("a.jpg"));

  for (const char* failing : {"/endless", "/trickle"}) {
    SCOPED_TRACE(failing);
    ASSERT_EQ(S_OK, get.Open(Url(failing).c_str()));
    EXPECT_TRUE(FAILED(get.SaveBody(path.c_str())));
    EXPECT_EQ(picture, folder.ReadBytes("a.jpg")) << "the old file stays whole";
    EXPECT_FALSE(folder.Exists("a.jpg.tmp"));
  }
}

}  // namespace

