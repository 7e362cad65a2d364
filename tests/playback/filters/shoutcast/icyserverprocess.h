// The loopback ICY server (icyserver.py) for one test: started through Wine as the Linux program
// it is, found by the port it writes into a file, asked to stop when the test ends (and it stops
// by itself after its lifetime in any case).
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <string>

class CIcyServerProcess {
public:
  // The server over the MP3 files of a folder (its Linux path), serving `mp3` unless a path
  // names another file; the port file is written there too.
  explicit CIcyServerProcess(const std::string& unixFolder, const std::string& mp3 = "stereo128.mp3") {
    static int s_started = 0;
    const std::string name = "icyport-" + std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(++s_started);
    const std::string portFile = unixFolder + "/" + name;
    const std::string windowsPortFile = "Z:" + portFile;
    ::DeleteFileA(windowsPortFile.c_str());
    std::string commandLine = "/bin/sh -c \"exec /usr/bin/python3 '" ICY_SERVER_SCRIPT "' --folder '" + unixFolder +
                              "' --mp3 " + mp3 + " --port-file '" + portFile + "' --lifetime 110 --connections 60\"";
    STARTUPINFOA startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    if (!::CreateProcessA("Z:\\bin\\sh", &commandLine[0], NULL, NULL, FALSE, 0, NULL, NULL, &startup, &process))
      return;
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    for (int waited = 0; waited < 20000 && m_port == 0; waited += 20) {
      ::Sleep(20);
      HANDLE file = ::CreateFileA(windowsPortFile.c_str(), GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
      if (file == INVALID_HANDLE_VALUE) continue;
      char text[16] = {};
      DWORD got = 0;
      ::ReadFile(file, text, sizeof(text) - 1, &got, NULL);
      ::CloseHandle(file);
      m_port = atoi(text);
    }
    ::DeleteFileA(windowsPortFile.c_str());
  }
  ~CIcyServerProcess() {
    if (m_port != 0) Ask("/quit/");
  }
  CIcyServerProcess(const CIcyServerProcess&) = delete;
  CIcyServerProcess& operator=(const CIcyServerProcess&) = delete;

  int Port() const { return m_port; }
  std::wstring Url(const std::string& path) const {
    const std::string url = "http://127.0.0.1:" + std::to_string(m_port) + path;
    return std::wstring(url.begin(), url.end());
  }

private:
  // A request whose answer nobody waits for.
  void Ask(const std::string& path) const {
    SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<u_short>(m_port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(s, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0) {
      const std::string request = "GET " + path + " HTTP/1.0\r\n\r\n";
      ::send(s, request.data(), static_cast<int>(request.size()), 0);
    }
    ::closesocket(s);
  }

  int m_port = 0;
};
