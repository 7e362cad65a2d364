// The remote-control clients: which key command a button and its repeat count reach, as a table,
// and a loopback TCP sender on 127.0.0.1 speaking each server's line format to a client whose
// commands go to a real window.
// Winsock's header must come before windows.h.
#include <winsock2.h>

#include "playback/settings/remotectrlclient.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "classlib/wnd.h"

namespace {

// A window procedure receives no pointer to the fixture, so the commands are gathered in a global.
// The whole wParam is kept, so a command arriving with anything in its high word would not compare
// equal to its plain id.
std::vector<WPARAM> g_commands;

LRESULT CALLBACK RecordingWindowProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COMMAND) {
    g_commands.push_back(wParam);
    return 0;
  }
  return ::DefWindowProcA(hWnd, message, wParam, lParam);
}

// Pumps until isDone or the time is up; true when done.
bool PumpUntil(const std::function<bool()>& isDone, DWORD dwTimeoutMs = 5000) {
  const DWORD dwStart = ::GetTickCount();
  // The subtraction is unsigned and stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10
  // gives 32 ms.
  AfxPumpMessagesUntil([&] { return isDone() || ::GetTickCount() - dwStart > dwTimeoutMs; });
  // The pump also stops on a timeout, so the condition is asked once more. It must therefore be
  // free to be called repeatedly.
  return isDone();
}

// A remote-control server on a free port of 127.0.0.1: one client at a time.
class LoopbackSender {
public:
  LoopbackSender() {
    WSADATA data;
    ::WSAStartup(MAKEWORD(2, 2), &data);
    m_listener = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    // The port stays 0, which lets bind pick a free one; getsockname then reads back which one it
    // was.
    address.sin_addr.s_addr = ::htonl(INADDR_LOOPBACK);
    ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(m_listener, 1);
    int nLength = sizeof address;
    ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &nLength);
    m_nPort = ::ntohs(address.sin_port);
  }
  ~LoopbackSender() {
    // Both sockets are closed before WSACleanup, which ends this object's use of Winsock.
    Hang();
    ::closesocket(m_listener);
    ::WSACleanup();
  }

  UINT Port() const { return m_nPort; }
  // The client's connection is complete on loopback once it was started.
  bool Accept() {
    Hang();
    // This blocks until a connection is waiting, so the client must have started connecting before
    // Accept is called.
    m_client = ::accept(m_listener, NULL, NULL);
    return m_client != INVALID_SOCKET;
  }
  void Send(const std::string& text) {
    ::send(m_client, text.data(), static_cast<int>(text.size()), 0);
  }
  void Hang() {
    // The check and the reset below let Hang be called at any time, also twice in a row, as Accept
    // and the destructor do.
    if (m_client != INVALID_SOCKET)
      ::closesocket(m_client);
    m_client = INVALID_SOCKET;
  }

private:
  SOCKET m_listener = INVALID_SOCKET;
  SOCKET m_client = INVALID_SOCKET;
  UINT m_nPort = 0;
};

// ポーズ: the trail byte of ポ is "|".
const char kPause[] = "\x83\x7C\x81\x5B\x83\x59";

wmcmd Command(WORD id, const char* name, const char* button, int divisor) {
  wmcmd command;
  command.cmd = id;
  command.name = name;
  command.rmcmd = button;
  command.rmrepcnt = divisor;
  return command;
}

class RemoteCtrlClient : public ::testing::Test {
protected:
  void SetUp() override {
    // The class stays registered after a test. In later tests of the same process the registration
    // fails, and the window is created from the class that is already there.
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = RecordingWindowProc;
    windowClass.hInstance = ::GetModuleHandleA(NULL);
    windowClass.lpszClassName = "RemoteCommandTarget";
    ::RegisterClassA(&windowClass);
    m_hWnd = ::CreateWindowExA(0, "RemoteCommandTarget", "", WS_OVERLAPPED, 0, 0, 10, 10, NULL,
                               NULL, windowClass.hInstance, NULL);
    ASSERT_NE(nullptr, m_hWnd);
    g_commands.clear();
    // The order of the rows counts, as the first one that fits wins. The last argument is the
    // repeat divisor: 0 accepts only a repeat count of 0, while n accepts multiples of n. So
    // "Stop" stands here twice, as 102 for the first press and 104 for repeats.
    m_commands.AddTail(Command(100, "Play Pause", "", 0));
    m_commands.AddTail(Command(101, "Volume Up", "VOL+", 2));
    m_commands.AddTail(Command(102, "Stop", "", 0));
    m_commands.AddTail(Command(103, "Next", "skip", 0));
    m_commands.AddTail(Command(104, "Stop", "", 1));
    m_commands.AddTail(Command(12, "Twelve", "", 0));
    m_commands.AddTail(Command(105, kPause, "", 0));
  }
  void TearDown() override { ::DestroyWindow(m_hWnd); }

  // Connects the client to the sender and waits for its connect notification.
  void Connect(CRemoteCtrlClient& client) {
    // The order is fixed: start the connection, accept it, then pump messages until the client has
    // noticed that it is connected.
    ASSERT_TRUE(client.ConnectTo(m_hWnd, "127.0.0.1", m_sender.Port()));
    ASSERT_TRUE(m_sender.Accept());
    ASSERT_TRUE(PumpUntil([&] { return client.GetStatus() == CRemoteCtrlClient::kConnected; }));
  }

  // Sends the lines, then a last line whose command marks that everything before it arrived.
  std::vector<WPARAM> CommandsFor(const std::string& lines, const std::string& marker) {
    g_commands.clear();
    m_sender.Send(lines);
    m_sender.Send(marker);
    // TCP keeps the order of the bytes, so once the marker's command 103 has come in, the lines
    // before it have been handled. This is how a case that expects no command can finish without
    // waiting for the time to run out.
    PumpUntil([] { return !g_commands.empty() && g_commands.back() == 103; });
    std::vector<WPARAM> commands = g_commands;
    // The marker's own command is taken off, so the result holds what the lines caused.
    if (!commands.empty() && commands.back() == 103)
      commands.pop_back();
    return commands;
  }

  HWND m_hWnd = NULL;
  CKeyCommandList m_commands;
  LoopbackSender m_sender;
};

TEST_F(RemoteCtrlClient, ButtonsReachTheFirstCommandTheirRepeatCountQualifiesFor) {
  CWinLircClient client(m_commands);
  Connect(client);
  // A button matches by command name, remote button name or numeric id, regardless of case, with
  // "_" standing for a blank and outer blanks ignored. "vol+" with 4 passes because 4 divides by
  // 2, and with 3 it does not. "Stop" with 5 is refused by 102 and goes on to 104, but "102" with
  // 1 names a single command and reaches nothing.
  const struct {
    const char* button;
    int repeat;
    WPARAM command;  // 0: none
  } cases[] = {
      {"Play Pause", 0, 100},   {"play_pause", 0, 100},  {"  Play Pause \t", 0, 100},
      {"PLAY PAUSE", 0, 100},   {"Play Pause", 1, 0},    {"VOL+", 0, 101},
      {"vol+", 3, 0},           {"vol+", 4, 101},        {"Volume Up", 2, 101},
      {"Volume_Up", 6, 101},    {"Stop", 0, 102},        {"Stop", 5, 104},
      {"SKIP", 0, 103},         {"102", 0, 102},         {"0102", 0, 102},
      {"102", 1, 0},            {"104", 3, 104},         {"12", 0, 12},
      {"12abc", 0, 0},          {"-12", 0, 0},           {"99999999999", 0, 0},
      {"Rewind", 0, 0},         {"", 0, 0},              {"   ", 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.button) + " " + std::to_string(c.repeat));
    g_commands.clear();
    client.DispatchButton(c.button, c.repeat);
    // The list is compared without pumping messages, so the command must have reached the window
    // by the time DispatchButton returns.
    EXPECT_EQ(c.command == 0 ? std::vector<WPARAM>() : std::vector<WPARAM>{c.command}, g_commands);
  }
}

TEST_F(RemoteCtrlClient, WinLircLinesFromTheSenderReachTheWindow) {
  CWinLircClient client(m_commands);
  Connect(client);
  const std::string marker = "0 0 Next r\n";
  // The second word is the repeat count in hexadecimal and the third is the button. 0a is 10 and
  // divides by Volume Up's 2; 0b is 11 and does not.
  const struct {
    const char* name;
    std::string lines;
    std::vector<WPARAM> commands;
  } cases[] = {
      {"one line", "000000037ff07bee 00 Stop myremote\n", {102}},
      {"hexadecimal repeat", "000000037ff07bee 0a Volume_Up myremote\n", {101}},
      {"repeat not divisible", "000000037ff07bee 0b VOL+ myremote\r\n", {}},
      {"two lines in one piece", "1 00 Stop r\n1 05 stop r\n", {102, 104}},
      {"blanks between the words", "1  \t00   Play_Pause   r\n", {100}},
      {"repeat not hexadecimal", "1 0g Stop r\n1 +1 Stop r\n1 -1 Stop r\n", {}},
      {"too few words", "1 00\n\n   \n", {}},
      {"no command of that name", "1 00 Rewind r\n", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.commands, CommandsFor(c.lines, marker));
  }
}

TEST_F(RemoteCtrlClient, UIceLinesFromTheSenderReachTheWindow) {
  CUIceClient client(m_commands);
  Connect(client);
  const std::string marker = "Next|0\n";
  // Here the button comes first and the repeat count follows the bar. The Shift-JIS case fails if
  // the line is split byte by byte, since the bar inside the first character would cut the name.
  const struct {
    const char* name;
    std::string lines;
    std::vector<WPARAM> commands;
  } cases[] = {
      {"one line", "Stop|0\n", {102}},
      {"name with blanks", "Play Pause|00\n", {100}},
      {"remote button name", "VOL+|4\r\n", {101}},
      {"numeric name", "102|0\n", {102}},
      {"repeat with blanks around", "Stop| 5 \n", {104}},
      {"repeat not hexadecimal", "Stop|x\nStop|\nStop\n", {}},
      {"extra fields", "Stop|0|remote\n", {102}},
      {"empty name", "|0\n", {}},
      {"Shift-JIS name with a trail byte \"|\"", std::string(kPause) + "|0\n", {105}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.commands, CommandsFor(c.lines, marker));
  }
}

// A line longer than one receive is taken in pieces, none of which is a command; the line after
// it still is.
TEST_F(RemoteCtrlClient, ALineLongerThanTheBufferIsHandledInPieces) {
  CWinLircClient client(m_commands);
  Connect(client);
  const std::string longLine = "1 00 " + std::string(2000, 'S') + "\n";
  EXPECT_EQ(std::vector<WPARAM>(), CommandsFor(longLine, "1 00 Next r\n"));
  // The same connection must still work, with no rest of the long line stuck to the front of this
  // one.
  EXPECT_EQ(std::vector<WPARAM>{102}, CommandsFor("1 00 Stop r\n", "1 00 Next r\n"));
}

TEST_F(RemoteCtrlClient, CloseAndReconnectChangeTheStatus) {
  CUIceClient client(m_commands);
  EXPECT_EQ(CRemoteCtrlClient::kNotConnected, client.GetStatus());
  Connect(client);
  m_sender.Hang();
  EXPECT_TRUE(PumpUntil([&] { return client.GetStatus() == CRemoteCtrlClient::kNotConnected; }));
  // The same client object connects again, and a command has to get through to show that the new
  // connection carries data.
  Connect(client);
  EXPECT_EQ(std::vector<WPARAM>{102}, CommandsFor("Stop|0\n", "Next|0\n"));
}

TEST_F(RemoteCtrlClient, AServerThatIsNotThereLeavesItNotConnected) {
  // Binding this socket finds a free port, and closing it leaves a port number where a connection
  // finds no server.
  SOCKET probe = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = ::htonl(INADDR_LOOPBACK);
  ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
  int nLength = sizeof address;
  ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &nLength);
  ::closesocket(probe);  // nothing listens on that port now

  CWinLircClient client(m_commands);
  // True means only that the attempt was started; its outcome shows later in the status.
  ASSERT_TRUE(client.ConnectTo(m_hWnd, "127.0.0.1", ::ntohs(address.sin_port)));
  // The condition is never true, so messages are pumped for the whole 500 ms.
  PumpUntil([] { return false; }, 500);
  EXPECT_EQ(CRemoteCtrlClient::kNotConnected, client.GetStatus());
  // The port is that of the running sender, so the refusal comes from the host name and not from a
  // missing server.
  EXPECT_FALSE(client.ConnectTo(m_hWnd, "localhost", m_sender.Port())) << "names are not looked up";
}

}  // namespace
