// A small HTTP/1.1 server on 127.0.0.1 for the tests: it answers the routes it is given, 404
// otherwise, one connection at a time, and records every request it reads. A route may also
// behave as a hostile server does (stream without end, trickle, never answer); such answers and
// large bodies go out on threads of their own, beside the others.
#pragma once

#include <winsock2.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class LoopbackHttpServer {
public:
  enum class Behaviour {
    Answer,         // the status, the headers and the body, then the connection closes
    Endless,        // the status and the headers without a length, then data as fast as it goes, for ever
    Trickle,        // the same, one byte every 50 ms
    Silent,         // reads the request and never answers
    TrickleHeader,  // the status line, then one header line a second, for ever
    EndlessHeader,  // the status line, then header lines as fast as they go, for ever
  };
  struct Response {
    int status = 200;
    std::string headers;  // extra header lines, each ending in CR LF
    std::string body;
    Behaviour behaviour = Behaviour::Answer;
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
  // The bytes sent on connections that stream (Endless, Trickle), all together.
  size_t StreamedBytes() const { return m_streamed.load(); }

  // A port of 127.0.0.1 on which nothing listens (it was free a moment ago).
  static unsigned short UnusedPort();

private:
  void Serve();
  void Answer(SOCKET client);
  void Respond(SOCKET client, const std::string& method, const Response& response);
  bool Send(SOCKET client, const char* data, size_t size);
  void Stream(SOCKET client, const Response& response);
  void StreamHeader(SOCKET client, const Response& response);
  void WaitUntilStoppedOrClosed(SOCKET client);

  SOCKET m_listener = INVALID_SOCKET;
  unsigned short m_port = 0;
  mutable std::mutex m_mutex;
  std::map<std::string, Response> m_routes;
  std::vector<std::string> m_requests;
  std::atomic<bool> m_stopping{false};
  std::atomic<size_t> m_streamed{0};
  std::thread m_thread;
  std::vector<std::thread> m_connections;  // under m_mutex
};
