// A small HTTP/1.1 server on 127.0.0.1 for the tests: it answers the routes it is given, 404
// otherwise, one connection at a time, and records every request it reads.
#pragma once

#include <winsock2.h>

#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class LoopbackHttpServer {
public:
  struct Response {
    int status = 200;
    std::string headers;  // extra header lines, each ending in CR LF
    std::string body;
  };

  // Listens on a free port of 127.0.0.1 from construction until destruction.
  LoopbackHttpServer();
  ~LoopbackHttpServer();
  LoopbackHttpServer(const LoopbackHttpServer&) = delete;
  LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

  void Route(const std::string& path, const Response& response);
  unsigned short Port() const { return m_port; }
  std::string Url(const std::string& path) const;
  // "METHOD path" of each request, in order.
  std::vector<std::string> Requests() const;

  // A port of 127.0.0.1 on which nothing listens (it was free a moment ago).
  static unsigned short UnusedPort();

private:
  void Serve();
  void Answer(SOCKET client);

  SOCKET m_listener = INVALID_SOCKET;
  unsigned short m_port = 0;
  mutable std::mutex m_mutex;
  std::map<std::string, Response> m_routes;
  std::vector<std::string> m_requests;
  std::thread m_thread;
};
