// Shared by the update-worker and search tests: a hidden window on the test thread that records
// the worker's messages, a message pump with a time bound, feeds built for the loopback server,
// and the service addresses pointed at it through a profile file.
#pragma once

// The server header first: winsock2.h must come before windows.h.
#include "tests/support/loopback_http_server.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "../support/tempfolder.h"
#include "feedcore/servicesettings.h"

// A message-only window of the test thread; every message of the worker's ranges is recorded.
class MessageRecorder {
public:
  MessageRecorder() {
    static const ATOM atom = [] {
      WNDCLASSA wc = {};
      wc.lpfnWndProc = WindowProc;
      wc.hInstance = GetModuleHandleA(NULL);
      wc.lpszClassName = "TidelarkTestRecorder";
      return RegisterClassA(&wc);
    }();
    m_hWnd = CreateWindowExA(0, MAKEINTATOM(atom), "", 0, 0, 0, 0, 0, HWND_MESSAGE, NULL,
                             GetModuleHandleA(NULL), this);
  }
  ~MessageRecorder() { DestroyWindow(m_hWnd); }
  MessageRecorder(const MessageRecorder&) = delete;
  MessageRecorder& operator=(const MessageRecorder&) = delete;

  HWND Handle() const { return m_hWnd; }
  const std::vector<UINT>& Messages() const { return m_messages; }
  // The wParam of each message, in the order of Messages().
  const std::vector<WPARAM>& WParams() const { return m_wParams; }
  int Count(UINT message) const {
    int n = 0;
    for (UINT m : m_messages) n += m == message;
    return n;
  }
  // Runs on the test thread while the worker waits in SendMessage.
  std::function<void()> OnFirstItems;

  // Dispatches messages until the given message has arrived `count` times; false after 60 s.
  bool PumpUntil(UINT message, int count = 1) {
    DWORD start = GetTickCount();
    while (Count(message) < count) {
      if (GetTickCount() - start > 60000) return false;
      MsgWaitForMultipleObjects(0, NULL, FALSE, 50, QS_ALLINPUT);
      MSG msg;
      while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    }
    return true;
  }
  // Handles what is queued now (posted messages included).
  void Drain() {
    MSG msg;
    while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
  }

private:
  static LRESULT CALLBACK WindowProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
      auto* create = reinterpret_cast<CREATESTRUCTA*>(lParam);
      SetWindowLongPtrA(hWnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* self = reinterpret_cast<MessageRecorder*>(GetWindowLongPtrA(hWnd, GWLP_USERDATA));
    bool ours = (message >= 0x8001 && message <= 0x8003) || (message >= 0xC34 && message <= 0xC36);
    if (self && ours) {
      self->m_messages.push_back(message);
      self->m_wParams.push_back(wParam);
      if (message == 0xC34 && self->OnFirstItems) self->OnFirstItems();
      return 0;
    }
    return DefWindowProcA(hWnd, message, wParam, lParam);
  }

  HWND m_hWnd = NULL;
  std::vector<UINT> m_messages;
  std::vector<WPARAM> m_wParams;
};

// An RSS 2.0 feed of `count` items titled "<prefix> 1".. with dates one hour apart in 2024.
inline std::string MakeFeed(const std::string& prefix, int count) {
  std::string feed = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rss version=\"2.0\"><channel><title>" +
                     prefix + "</title>\n";
  for (int i = 1; i <= count; ++i) {
    char date[64];
    snprintf(date, sizeof date, "Mon, 01 Jan 2024 %02d:%02d:00 +0000", i / 60 % 24, i % 60);
    feed += "<item><title>" + prefix + " " + std::to_string(i) + "</title><link>http://127.0.0.1/" + prefix +
            "/" + std::to_string(i) + "</link><pubDate>" + date + "</pubDate></item>\n";
  }
  return feed + "</channel></rss>\n";
}

inline LoopbackHttpServer::Response Ok(const std::string& body, const std::string& headers = "") {
  LoopbackHttpServer::Response response;
  response.body = body;
  response.headers = headers;
  return response;
}

// How many requests of the server had this "METHOD path".
inline int CountRequests(const LoopbackHttpServer& server, const std::string& request) {
  int n = 0;
  for (const std::string& r : server.Requests()) n += r == request;
  return n;
}

// A profile file whose services are all on the loopback server.
inline CServiceSettings LoopbackServices(const TestTempFolder& folder, const LoopbackHttpServer& server) {
  std::string host = "127.0.0.1:" + std::to_string(server.Port());
  std::string ini = "[Services]\r\nDirectoryHost=" + host + "\r\nRestrictedBlogHost=blog.test\r\n";
  for (int i = 0; i < BLOG_SEARCH_SERVICE_COUNT; ++i) ini += "BlogSearchHost" + std::to_string(i) + "=" + host + "\r\n";
  folder.WriteBytes("services.ini", ini);
  return CServiceSettings(folder.PathOf("services.ini").c_str());
}
