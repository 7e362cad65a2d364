// The one HTTP GET against the loopback server, hostile servers included: each fetch ends within
// its time limits or its cap, and keeps nothing of a body it did not read whole.
// The server header first: winsock2.h must come before windows.h.
#include "loopback_http_server.h"

#include "net/httpget.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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

