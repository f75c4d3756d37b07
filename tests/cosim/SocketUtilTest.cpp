// The socket library through its C functions, over real loopback connections.
#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <malloc.h>
#include <pthread.h>
#include <signal.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <future>
#include <string>
#include <thread>
#include <utility>

#include "sim/cosim/CoSimPeer.h"
#include "socketutil/SocketUtil.h"

#if defined(__SANITIZE_ADDRESS__)
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace vardek {
namespace {

int OpenDescriptors() {
  int count = 0;
  if (DIR* dir = ::opendir("/proc/self/fd")) {
    while (::readdir(dir) != nullptr) ++count;
    ::closedir(dir);
  }
  return count;
}

int ConnectTo(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  return fd;
}

void SendAll(int fd, const std::string& text) {
  std::size_t sent = 0;
  while (sent < text.size()) {
    const ssize_t n = ::send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
    ASSERT_GT(n, 0);
    sent += static_cast<std::size_t>(n);
  }
}

// The longest line the library hands out.
constexpr std::size_t kLineLimit = 64 * 1024;

// Bytes the program has allocated and not freed.
std::size_t HeapInUse() {
#if defined(__SANITIZE_ADDRESS__)
  return __sanitizer_get_current_allocated_bytes();
#else
  return ::mallinfo2().uordblks;
#endif
}

// A listening server and one accepted connection; every handle closed at the end.
class SocketUtilTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::unsetenv("VARDEK_COSIM_LISTEN");
    port = sim::FreeLoopbackPort();
    server = sockMakeServer(port, 1);
    ASSERT_GE(server, 0) << sockLastError();
  }
  void TearDown() override {
    for (int fd : {client, accepted, server}) {
      if (fd >= 0) ::close(fd);
    }
    ::unsetenv("VARDEK_COSIM_LISTEN");
  }
  void Accept() {
    client = ConnectTo(port);
    char* name = nullptr;
    accepted = sockAcceptServer(server, &name);
    ASSERT_GE(accepted, 0) << sockLastError();
    ASSERT_NE(name, nullptr);
    peerName = name;
  }
  int port = 0;
  int server = -1;
  int client = -1;
  int accepted = -1;
  std::string peerName;
};

TEST_F(SocketUtilTest, ListensOnLoopbackAndNamesThePeer) {
  sockaddr_in local{};
  socklen_t size = sizeof local;
  ASSERT_EQ(::getsockname(server, reinterpret_cast<sockaddr*>(&local), &size), 0);
  EXPECT_EQ(ntohl(local.sin_addr.s_addr), INADDR_LOOPBACK);
  Accept();
  EXPECT_EQ(peerName.rfind("127.0.0.1:", 0), 0U) << peerName;
}

TEST_F(SocketUtilTest, TheListenSettingOpensTheServerToOtherAddressesOrIsRefused) {
  ::setenv("VARDEK_COSIM_LISTEN", "0.0.0.0", 1);
  const int everywhere = sockMakeServer(sim::FreeLoopbackPort(), 1);
  ASSERT_GE(everywhere, 0) << sockLastError();
  sockaddr_in local{};
  socklen_t size = sizeof local;
  ASSERT_EQ(::getsockname(everywhere, reinterpret_cast<sockaddr*>(&local), &size), 0);
  EXPECT_EQ(local.sin_addr.s_addr, htonl(INADDR_ANY));
  ::close(everywhere);

  ::setenv("VARDEK_COSIM_LISTEN", "every-host", 1);
  const int before = OpenDescriptors();
  EXPECT_EQ(sockMakeServer(sim::FreeLoopbackPort(), 1), -1);
  EXPECT_NE(std::string(sockLastError()).find("VARDEK_COSIM_LISTEN=every-host"), std::string::npos);
  EXPECT_EQ(OpenDescriptors(), before);
}

TEST_F(SocketUtilTest, APortInUseFailsWithAReasonAndLeavesNoHandle) {
  const int before = OpenDescriptors();
  EXPECT_EQ(sockMakeServer(port, 0), -1);
  EXPECT_NE(std::string(sockLastError()).find("bind to port"), std::string::npos);
  EXPECT_EQ(OpenDescriptors(), before);
}

TEST_F(SocketUtilTest, TheAcceptedConnectionSendsWithoutDelay) {
  Accept();
  int noDelay = 0;
  socklen_t size = sizeof noDelay;
  ASSERT_EQ(::getsockopt(accepted, IPPROTO_TCP, TCP_NODELAY, &noDelay, &size), 0);
  EXPECT_NE(noDelay, 0);
}

TEST_F(SocketUtilTest, AcceptWaitsNoLongerThanItsLimit) {
  ASSERT_EQ(sockSetTimeout(server, 50), 0);
  const auto start = std::chrono::steady_clock::now();
  char* name = nullptr;
  EXPECT_EQ(sockAcceptServer(server, &name), -1);
  EXPECT_EQ(errno, ETIMEDOUT);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  EXPECT_NE(std::string(sockLastError()).find("within 50 ms"), std::string::npos);
}

TEST_F(SocketUtilTest, LinesEndInNewlineOrCarriageReturnNewlineAndMayBeEmpty) {
  Accept();
  SendAll(client, "first\nsecond\r\n\r\n\nlast");
  for (const char* expected : {"first", "second", "", ""}) {
    const char* line = sockGetLine(accepted, 0);
    ASSERT_NE(line, nullptr) << sockLastError();
    EXPECT_STREQ(line, expected);
  }
  SendAll(client, " line\n");
  EXPECT_STREQ(sockGetLine(accepted, 0), "last line");
}

TEST_F(SocketUtilTest, ALineUpToTheLimitArrivesWholeALongerOneIsRefused) {
  Accept();
  std::string longest(kLineLimit, 'x');
  for (std::size_t i = 0; i < longest.size(); i += 997)
    longest[i] = static_cast<char>('a' + i % 26);
  // A peer that never ends its line must not make the host hold all it sends.
  const std::string endless(kLineLimit * 64, '7');
  std::thread writer([&] {
    const std::string text = longest + "\n" + endless + "\nafter\n";
    for (std::size_t sent = 0; sent < text.size();) {
      const ssize_t n = ::send(client, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) break;  // the library's side is closed before all is sent
      sent += static_cast<std::size_t>(n);
    }
  });
  const char* line = sockGetLine(accepted, 0);
  ASSERT_NE(line, nullptr) << sockLastError();
  EXPECT_EQ(std::string(line), longest);
  EXPECT_EQ(sockGetLine(accepted, 0), nullptr);
  EXPECT_EQ(errno, EMSGSIZE);
  EXPECT_NE(std::string(sockLastError()).find("line longer than"), std::string::npos);
  // What follows the refused line is no line of the peer's: the connection is done for.
  ASSERT_EQ(sockSetTimeout(accepted, 2000), 0);
  EXPECT_EQ(sockGetLine(accepted, 0), nullptr);
  // Closed with bytes unread, the connection is reset: the writer's send fails.
  ::close(std::exchange(accepted, -1));
  writer.join();
}

TEST_F(SocketUtilTest, AHandleClosedThroughTheLibraryLeavesNothingHeldForIt) {
  const std::size_t before = HeapInUse();
  for (int i = 0; i < 20; ++i) {
    Accept();
    SendAll(client, std::string(kLineLimit - 1, 'y') + "\n" + std::string(kLineLimit / 2, 'z'));
    ASSERT_NE(sockGetLine(accepted, 0), nullptr) << sockLastError();
    EXPECT_EQ(sockCloseSocket(std::exchange(accepted, -1)), 0);
    ::close(std::exchange(client, -1));
  }
  // Twenty connections that each held a long line and half of the next cost nothing lasting.
  EXPECT_LT(HeapInUse(), before + kLineLimit);
  EXPECT_EQ(sockCloseSocket(-1), -1);
}

TEST_F(SocketUtilTest, PutLineSendsTheWholeText) {
  Accept();
  const std::string text = std::string(200'000, 'y') + "\n";
  std::string received;
  std::thread reader([&] {
    char buffer[65536];
    while (received.size() < text.size()) {
      const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      received.append(buffer, static_cast<std::size_t>(n));
    }
  });
  EXPECT_EQ(sockPutLine(accepted, text.c_str()), 0);
  reader.join();
  EXPECT_EQ(received, text);
}

TEST_F(SocketUtilTest, APeerThatLeavesGivesANullLineAndAnIncompleteLineIsNoLine) {
  Accept();
  SendAll(client, "whole\npartial");
  ::close(std::exchange(client, -1));
  EXPECT_STREQ(sockGetLine(accepted, 0), "whole");
  EXPECT_EQ(sockGetLine(accepted, 0), nullptr);
  EXPECT_NE(std::string(sockLastError()).find("closed"), std::string::npos);
}

TEST_F(SocketUtilTest, ASilentPeerEndsTheWaitForALineWithATimeout) {
  Accept();
  ASSERT_EQ(sockSetTimeout(accepted, 30), 0);
  EXPECT_EQ(sockGetLine(accepted, 0), nullptr);
  EXPECT_EQ(errno, ETIMEDOUT);
  EXPECT_NE(std::string(sockLastError()).find("no line from the peer within 30 ms"),
            std::string::npos);
  // The connection is still usable afterwards.
  SendAll(client, "late\n");
  EXPECT_STREQ(sockGetLine(accepted, 0), "late");
}

// The wait for a line is the socket's own receive wait, set once per limit: a limit changed
// between lines must be the one in force for the next line, longer or shorter.
TEST_F(SocketUtilTest, AWaitLimitChangedBetweenLinesHoldsForTheNextLine) {
  Accept();
  ASSERT_EQ(sockSetTimeout(accepted, 30), 0);
  EXPECT_EQ(sockGetLine(accepted, 0), nullptr);
  EXPECT_EQ(errno, ETIMEDOUT);

  ASSERT_EQ(sockSetTimeout(accepted, 5000), 0);
  std::thread late([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    SendAll(client, "after 300 ms\n");
  });
  const char* line = sockGetLine(accepted, 0);
  late.join();
  ASSERT_NE(line, nullptr) << sockLastError();
  EXPECT_STREQ(line, "after 300 ms");

  ASSERT_EQ(sockSetTimeout(accepted, 30), 0);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(sockGetLine(accepted, 0), nullptr);
  EXPECT_EQ(errno, ETIMEDOUT);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(3000))
      << "the 5000 ms wait was still in force";
}

void NoteSignal(int) {}

// A signal to the thread that waits for a line (the host's own, say) neither ends the wait
// nor loses the line that comes after it.
TEST_F(SocketUtilTest, ASignalDuringTheWaitForALineKeepsWaiting) {
  Accept();
  ASSERT_EQ(sockSetTimeout(accepted, 10000), 0);
  struct sigaction note {};
  note.sa_handler = &NoteSignal;  // no SA_RESTART: the waiting call is interrupted
  struct sigaction previous {};
  ASSERT_EQ(::sigaction(SIGUSR1, &note, &previous), 0);
  std::promise<pthread_t> waiter;
  std::atomic<bool> returned{false};
  std::string received;
  std::thread reader([&] {
    waiter.set_value(::pthread_self());
    const char* line = sockGetLine(accepted, 0);
    received = line != nullptr ? line : std::string("(none: ") + sockLastError() + ")";
    returned = true;
  });
  const pthread_t thread = waiter.get_future().get();
  for (int i = 0; i < 5; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    ::pthread_kill(thread, SIGUSR1);
  }
  EXPECT_FALSE(returned.load()) << received;
  SendAll(client, "after the signals\n");
  reader.join();
  ::sigaction(SIGUSR1, &previous, nullptr);
  EXPECT_EQ(received, "after the signals");
}

// A descriptor the library did not make is looked at on every call: when its number comes
// back for another socket, nothing of the first one's lines is handed out.
TEST_F(SocketUtilTest, ADescriptorMadeElsewhereWhoseNumberIsUsedAgainStartsWithNothingBuffered) {
  Accept();
  // The connecting side is made without the library; the library reads lines from it. Its
  // number is one that the library never handed out.
  const int foreign = ::fcntl(client, F_DUPFD_CLOEXEC, 700);
  ASSERT_GE(foreign, 700);
  SendAll(accepted, "one\nleft over\n");
  EXPECT_STREQ(sockGetLine(foreign, 0), "one");
  // Another connection, also made elsewhere, takes the same number.
  const int second = ConnectTo(port);
  char* name = nullptr;
  const int secondAccepted = sockAcceptServer(server, &name);
  ASSERT_GE(secondAccepted, 0) << sockLastError();
  ASSERT_EQ(::dup2(second, foreign), foreign);
  ::close(second);
  SendAll(secondAccepted, "fresh\n");
  EXPECT_STREQ(sockGetLine(foreign, 0), "fresh");
  ::close(secondAccepted);
  ::close(foreign);
}

TEST_F(SocketUtilTest, AHandleNumberUsedAgainStartsWithNothingBuffered) {
  Accept();
  SendAll(client, "one\nleft over\n");
  EXPECT_STREQ(sockGetLine(accepted, 0), "one");
  const int number = accepted;
  const int second = ConnectTo(port);
  // The caller closes handles itself; the next accept gets the same number back.
  ::close(std::exchange(accepted, -1));
  char* name = nullptr;
  accepted = sockAcceptServer(server, &name);
  ASSERT_EQ(accepted, number);
  SendAll(second, "fresh\n");
  EXPECT_STREQ(sockGetLine(accepted, 0), "fresh");
  ::close(second);
}

}  // namespace
}  // namespace vardek
