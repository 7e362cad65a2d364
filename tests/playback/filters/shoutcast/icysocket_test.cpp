// The ICY socket against replies of the test's own, sent by a loopback server thread in this
// process: metadata blocks that come out of step or fill their 255 x 16 bytes, and a mutation run
// of damaged replies, none of which may crash or hang the socket.
#include <winsock2.h>

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>

#include "classlib/asyncsocket.h"
#include "playback/filters/shoutcast/icysocket.h"
#include "tests/support/mutationdriver.h"

namespace {

// Answers every connection with the reply of the moment, after reading the request, and closes.
class CReplyServer {
 public:
  CReplyServer() {
    // Room for any reply, taken before a mutation run watches the allocations.
    m_reply.reserve(1 << 16);
    AfxSocketInit();
    m_listener = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int cb = sizeof(address);
    if (::bind(m_listener, reinterpret_cast<sockaddr*>(&address), cb) != 0 || ::listen(m_listener, 4) != 0 ||
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &cb) != 0)
      return;
    m_port = ntohs(address.sin_port);
    m_thread = std::thread([this] { Serve(); });
  }
  ~CReplyServer() {
    m_bStopping = true;
    ::closesocket(m_listener);
    if (m_thread.joinable()) m_thread.join();
  }

  void SetReply(const BYTE* data, size_t size) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_reply.assign(reinterpret_cast<const char*>(data), size);
  }
  std::wstring Url() const { return L"http://127.0.0.1:" + std::to_wstring(m_port) + L"/radio"; }

 private:
  void Serve() {
    while (!m_bStopping) {
      SOCKET s = ::accept(m_listener, NULL, NULL);
      if (s == INVALID_SOCKET) return;
      DWORD timeout = 2000;
      ::setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout), sizeof(timeout));
      std::string request;
      char piece[512];
      for (int n; request.find("\r\n\r\n") == std::string::npos && (n = ::recv(s, piece, sizeof(piece), 0)) > 0;)
        request.append(piece, n);
      std::string reply;
      {
        std::lock_guard<std::mutex> lock(m_lock);
        reply = m_reply;
      }
      ::send(s, reply.data(), static_cast<int>(reply.size()), 0);
      // A close with the request unread would be a reset: the client's close is waited for.
      ::shutdown(s, SD_SEND);
      while (::recv(s, piece, sizeof(piece), 0) > 0) {
      }
      ::closesocket(s);
    }
  }

  SOCKET m_listener = INVALID_SOCKET;
  int m_port = 0;
  std::atomic<bool> m_bStopping{false};
  std::mutex m_lock;
  std::string m_reply;
  std::thread m_thread;
};

std::string Audio() {
  std::ifstream file(std::string(ICY_FIXTURES) + "\\stereo128.mp3", std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::string Block(const std::string& text) {
  const size_t length = (text.size() + 15) / 16;
  std::string block(1, static_cast<char>(length));
  block += text;
  block.resize(1 + length * 16, '\0');
  return block;
}

const char kHeaders[] = "ICY 200 OK\r\nicy-br:128\r\nicy-metaint:1000\r\n\r\n";

// Everything the socket hands out as audio until the server's close.
std::string ReceiveAll(CIcySocket& socket) {
  std::string audio;
  BYTE buffer[CIcySocket::kReadSize];
  for (int n; (n = socket.Receive(buffer, sizeof(buffer))) > 0;) audio.append(reinterpret_cast<char*>(buffer), n);
  return audio;
}

bool Open(CReplyServer& server, const std::string& reply, CIcySocket& socket) {
  server.SetReply(reinterpret_cast<const BYTE*>(reply.data()), reply.size());
  IcyAddress address;
  return ResolveIcyAddress(server.Url(), address, 3000) && socket.OpenStream(address, 3000);
}

TEST(IcySocket, ABlockOutOfStepIsCutOutWithTheAudioBeforeIt) {
  CReplyServer server;
  const std::string audio = Audio();
  const std::string a = audio.substr(0, 1000), c = audio.substr(1000, 500);
  const std::string b(300, 'a');
  CIcySocket socket;
  ASSERT_TRUE(Open(server, kHeaders + a + Block("StreamTitle='Song 1';") + b + Block("StreamTitle='Y';") + c, socket));
  EXPECT_EQ(ReceiveAll(socket), a + c);
  EXPECT_EQ(socket.Title(), "Song 1");
}

TEST(IcySocket, TitleMarkersWithoutALengthByteOrEndingBeforeTheirTextAreAudio) {
  CReplyServer server;
  const std::string audio = Audio();
  // (Each second interval ends early, as a read that stops short of the interval does.)
  // The marker opens the read: no byte before it can be the block's length.
  const std::string first = audio.substr(0, 1000), opening = "StreamTitle='X';" + std::string(200, 'a');
  // A zero before the marker would end the block before its text.
  const std::string zero = std::string(100, 'a') + '\0' + "StreamTitle='Z';" + std::string(83, 'a');
  for (const std::string& second : {opening, zero}) {
    CIcySocket socket;
    ASSERT_TRUE(Open(server, kHeaders + first + Block("StreamTitle='Song 1';") + second, socket));
    EXPECT_EQ(ReceiveAll(socket), first + second);
  }
}

TEST(IcySocket, AFullBlockGivesItsWholeTitleAndAShortOneLeavesTheTitle) {
  CReplyServer server;
  const std::string audio = Audio();
  const std::string longest(255 * 16 - 14, 't');  // with the marker and the closing quote: 4080
  {
    CIcySocket socket;
    ASSERT_TRUE(Open(server, kHeaders + audio.substr(0, 1000) + Block("StreamTitle='" + longest + "'") +
                                 audio.substr(1000, 500), socket));
    EXPECT_EQ(ReceiveAll(socket), audio.substr(0, 1500));
    EXPECT_EQ(socket.Title(), longest);
  }
  {
    CIcySocket socket;
    const std::string block = Block("StreamTitle='cut short';");
    ASSERT_TRUE(Open(server, kHeaders + audio.substr(0, 1000) + block.substr(0, 20), socket));
    EXPECT_EQ(ReceiveAll(socket), audio.substr(0, 1000));
    EXPECT_EQ(socket.Title(), "");
  }
}

std::string Interleaved(const std::string& audio, size_t interval, int blocks) {
  std::string stream;
  for (int i = 0; i < blocks; ++i)
    stream += audio.substr(i * interval, interval) + Block("StreamTitle='Song " + std::to_string(i + 1) + "';");
  return stream;
}

// An out-of-step block that ends a read short of its interval (the socket's first read of the
// reply takes its first kReadSize bytes): the audio read afresh after it fills a whole interval,
// and the block after that is read in step, where the stream used to end.
TEST(IcySocket, AWholeIntervalAfterABlockOutOfStepIsFollowedByItsBlock) {
  CReplyServer server;
  const std::string audio = Audio();
  const std::string inStep = Interleaved(audio, 1000, 5), outOfStep = Block("StreamTitle='Y';");
  const std::string b(CIcySocket::kReadSize - sizeof(kHeaders) + 1 - inStep.size() - outOfStep.size(), 'a');
  ASSERT_LT(b.size(), 1000u);
  const std::string c = audio.substr(5000, 1000), d = audio.substr(6000, 500);
  CIcySocket socket;
  ASSERT_TRUE(Open(server, kHeaders + inStep + b + outOfStep + c + Block("StreamTitle='Song 6';") + d, socket));
  std::string expected;
  for (int i = 0; i < 5; ++i) expected += audio.substr(i * 1000, 1000);
  // The block is cut out with the audio before it, as ever.
  EXPECT_EQ(ReceiveAll(socket), expected + c + d);
  EXPECT_EQ(socket.Title(), "Song 6");
}

TEST(IcySocketMutation, TenThousandDamagedRepliesNeitherCrashNorHang) {
  CReplyServer server;
  const std::string audio = Audio();
  const std::vector<std::string> seeds = {
      std::string(kHeaders) + Interleaved(audio, 1000, 6),
      "ICY 200 OK\r\nicy-br:128\r\n\r\n" + audio.substr(0, 6000),
      "ICY 200 OK\r\nicy-metaint:64\r\nicy-br:128\r\n\r\n" + Interleaved(audio, 64, 40),
  };
  IcyAddress address;
  ASSERT_TRUE(ResolveIcyAddress(server.Url(), address, 3000));
  const mutation::Report report = mutation::Run(
      seeds, mutation::Runs(10000), 34,
      [](const std::string& seed, size_t, std::mt19937& random) {
        std::string bytes = seed;
        const size_t headerEnd = bytes.find("\r\n\r\n") + 4;
        switch (mutation::Pick(random, 5)) {
          case 0: mutation::FlipBits(bytes, 1 + mutation::Pick(random, 8), random); break;
          case 1: mutation::FlipBitsNear(bytes, {0, headerEnd - 20}, 20, 1 + mutation::Pick(random, 4), random); break;
          case 2: mutation::Truncate(bytes, random); break;
          case 3:  // a title marker where none belongs, after a byte that may pass for a length
            bytes.insert(mutation::Pick(random, bytes.size()),
                         std::string(1, static_cast<char>(mutation::Pick(random, 40))) + "StreamTitle='");
            break;
          default:  // a length byte of any value at a block's place
            bytes[std::min(bytes.size() - 1, headerEnd + 1000)] = static_cast<char>(mutation::Pick(random, 256));
            break;
        }
        return bytes;
      },
      [&](const BYTE* data, size_t size) {
        server.SetReply(data, size);
        CIcySocket socket;
        if (!socket.OpenStream(address, 3000)) return false;
        BYTE buffer[CIcySocket::kReadSize];
        for (int n; (n = socket.Receive(buffer, sizeof(buffer))) > 0;) EXPECT_LE(n, CIcySocket::kReadSize);
        return true;
      },
      8192);
  report.Print("ICY replies");
  EXPECT_EQ(report.runs, mutation::Runs(10000));
  EXPECT_GT(report.opened, 0);
  EXPECT_GT(report.refused, 0);
}

}  // namespace
