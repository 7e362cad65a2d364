/*
 * Serves prepared HTTP responses on the loopback address, among them answers that stay silent,
 * trickle or go on until the client leaves. One thread accepts connections, reads each request and
 * looks up its path; small plain answers go out on that thread, the others on a thread per
 * connection. A mutex guards the routes, the request log and the list of connection threads, which
 * the serving thread and the test share. The endless answers stop when a send fails or the
 * stopping flag is set, so their loops wait in short steps.
 */
#include "loopback_http_server.h"

#include <algorithm>
#include <cstdio>

namespace {

const char* ReasonOf(int status) {
  switch (status) {
    case 200: return "OK";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 404: return "Not Found";
    default: return "Status";
  }
}

sockaddr_in LoopbackAddress(unsigned short port) {
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  return address;
}

}  // namespace

LoopbackHttpServer::LoopbackHttpServer() {
  WSADATA data;
  WSAStartup(MAKEWORD(2, 2), &data);
  m_listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  // Port 0 lets the system pick a free port; getsockname reads back which one, for Url to use.
  sockaddr_in address = LoopbackAddress(0);
  bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
  int size = sizeof address;
  getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &size);
  m_port = ntohs(address.sin_port);
  listen(m_listener, 8);
  m_thread = std::thread(&LoopbackHttpServer::Serve, this);
}

LoopbackHttpServer::~LoopbackHttpServer() {
  // Closing the listener ends the blocked accept, and with it the thread; the connections see
  // the flag within 100 ms.
  m_stopping.store(true);
  closesocket(m_listener);
  m_thread.join();
  // The serving thread is the one that adds to m_connections, so it is joined first and the list
  // can no longer grow during this loop.
  for (std::thread& connection : m_connections) connection.join();
  WSACleanup();
}

void LoopbackHttpServer::Route(const std::string& path, const Response& response) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // A path routed twice keeps the later response. The match is exact, so a query string counts as
  // part of the path.
  m_routes[path] = response;
}

std::string LoopbackHttpServer::Url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(m_port) + path;
}

std::vector<std::string> LoopbackHttpServer::Requests() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_requests;
}

// Binds to a port of the system's choosing and closes it again without listening. Winsock counts
// its startups, so this pair works with or without a server alive.
unsigned short LoopbackHttpServer::UnusedPort() {
  WSADATA data;
  WSAStartup(MAKEWORD(2, 2), &data);
  SOCKET probe = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in address = LoopbackAddress(0);
  bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
  int size = sizeof address;
  getsockname(probe, reinterpret_cast<sockaddr*>(&address), &size);
  closesocket(probe);
  WSACleanup();
  return ntohs(address.sin_port);
}

void LoopbackHttpServer::Serve() {
  for (;;) {
    SOCKET client = accept(m_listener, NULL, NULL);
    if (client == INVALID_SOCKET)
      return;
    Answer(client);
  }
}

// The socket does not block: a client that stops reading must not keep the server from ending.
bool LoopbackHttpServer::Send(SOCKET client, const char* data, size_t size) {
  size_t sent = 0;
  while (sent < size) {
    if (m_stopping.load())
      return false;
    const int n = send(client, data + sent, static_cast<int>(size - sent), 0);
    if (n > 0) {
      sent += static_cast<size_t>(n);
      continue;
    }
    if (n == 0 || WSAGetLastError() != WSAEWOULDBLOCK)
      return false;
    // The send buffer is full: wait up to 100 ms for room, then look at the stopping flag again.
    fd_set writable;
    FD_ZERO(&writable);
    FD_SET(client, &writable);
    timeval wait = {0, 100000};
    select(0, NULL, &writable, NULL, &wait);
  }
  return true;
}

void LoopbackHttpServer::WaitUntilStoppedOrClosed(SOCKET client) {
  char buffer[256];
  while (!m_stopping.load()) {
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(client, &readable);
    timeval wait = {0, 100000};
    // Whatever the client still sends is read and dropped; a result of 0 or less means that it
    // closed or the connection failed.
    if (select(0, &readable, NULL, NULL, &wait) > 0 && recv(client, buffer, sizeof buffer, 0) <= 0)
      return;
  }
}

void LoopbackHttpServer::Stream(SOCKET client, const Response& response) {
  const std::string block = response.behaviour == Behaviour::Trickle ? std::string(1, 'x')
                                                                     : std::string(65536, 'x');
  while (Send(client, block.data(), block.size())) {
    // Counts the bytes the socket accepted, which the client may not have read yet.
    m_streamed += block.size();
    if (response.behaviour == Behaviour::Trickle)
      Sleep(50);
  }
}

void LoopbackHttpServer::StreamHeader(SOCKET client, const Response& response) {
  const std::string line = "X-Filler: " + std::string(64, 'x') + "\r\n";
  while (Send(client, line.data(), line.size())) {
    m_streamed += line.size();
    // Ten naps of 100 ms space the lines about a second apart, yet a stop is noticed after one
    // nap.
    for (int i = 0; response.behaviour == Behaviour::TrickleHeader && i < 10 && !m_stopping.load(); ++i)
      Sleep(100);
  }
}

// Reads the request on the serving thread; a hostile answer or a large one goes on on a thread of
// its own, so that it holds up no other connection.
void LoopbackHttpServer::Answer(SOCKET client) {
  DWORD timeout = 5000;  // a silent client must not hold the server for ever
  setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout),
             sizeof timeout);
  std::string request;
  char buffer[4096];
  // The blank line may arrive split between two reads, so the whole request so far is searched
  // each time. The size limit ends the loop for a client whose header has no end.
  while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
    int n = recv(client, buffer, sizeof buffer, 0);
    if (n <= 0) {
      closesocket(client);
      return;
    }
    request.append(buffer, static_cast<size_t>(n));
  }
  // For "GET /a HTTP/1.1" the spaces are at 3 and 6, so the method is "GET" and the path the 2
  // characters from 4, "/a".
  const size_t methodEnd = request.find(' ');
  const size_t pathEnd = request.find(' ', methodEnd + 1);
  if (methodEnd == std::string::npos || pathEnd == std::string::npos) {
    closesocket(client);
    return;
  }
  const std::string method = request.substr(0, methodEnd);
  const std::string path = request.substr(methodEnd + 1, pathEnd - methodEnd - 1);

  // A copy of the route's response, so that the lock is not held while sending and a later Route
  // cannot change an answer under way.
  Response response;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_requests.push_back(method + " " + path);
    auto route = m_routes.find(path);
    if (route != m_routes.end()) {
      response = route->second;
    } else {
      response.status = 404;
      response.body = "not found";
    }
  }
  // The request was read with blocking calls under the timeout; from here Send relies on
  // WSAEWOULDBLOCK to get its turn at the stopping flag.
  u_long nonBlocking = 1;
  ioctlsocket(client, FIONBIO, &nonBlocking);
  // A client may stop reading a large body and keep its connection open (WinInet under Wine does
  // when it gives up on one): that body goes on beside the others too.
  const size_t kLargeBody = 1024 * 1024;
  if (response.behaviour == Behaviour::Answer && response.body.size() <= kLargeBody) {
    Respond(client, method, response);
    closesocket(client);
    return;
  }
  std::lock_guard<std::mutex> lock(m_mutex);
  // Everything is captured by value because Answer returns while the thread still runs. A finished
  // thread stays in the list until the destructor joins it.
  m_connections.emplace_back([this, client, method, response] {
    if (response.behaviour == Behaviour::Silent) {
      WaitUntilStoppedOrClosed(client);
    } else {
      Respond(client, method, response);
    }
    closesocket(client);
  });
}

void LoopbackHttpServer::Respond(SOCKET client, const std::string& method, const Response& response) {
  char statusLine[128];
  snprintf(statusLine, sizeof statusLine, "HTTP/1.1 %d %s\r\n", response.status,
           ReasonOf(response.status));
  std::string answer = statusLine;
  if (response.behaviour == Behaviour::TrickleHeader || response.behaviour == Behaviour::EndlessHeader) {
    if (Send(client, answer.data(), answer.size()))
      StreamHeader(client, response);
    return;
  }
  const bool streams = response.behaviour != Behaviour::Answer;
  // A streamed body has no length to announce; it lasts until the connection closes.
  if (!streams)
    answer += "Content-Length: " + std::to_string(response.body.size()) + "\r\n";
  // The last line break makes the blank line that ends the head, so response.headers must be empty
  // or end each of its lines with its own break.
  answer += "Connection: close\r\n" + response.headers + "\r\n";
  if (!Send(client, answer.data(), answer.size()))
    return;
  // The body in blocks, as a server sends a large one: Wine's send of many megabytes at once
  // holds back even the head before it.
  const size_t kBlock = 65536;
  // A body of 150000 bytes goes out as 65536, 65536 and 18928. HEAD gets the same head, length
  // included, and no body.
  for (size_t sent = 0; method != "HEAD" && !streams && sent < response.body.size(); sent += kBlock) {
    if (!Send(client, response.body.data() + sent, std::min(kBlock, response.body.size() - sent)))
      return;
  }
  if (streams && method != "HEAD")
    Stream(client, response);
  // Tells the client that nothing more follows, before the caller closes the socket.
  shutdown(client, SD_SEND);
}
