// Loading the socket library, the server, the wait for the peer and the opening exchange.
#include <arpa/inet.h>
#include <dlfcn.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "CoverDebugFixture.h"
#include "socketutil/LineChannel.h"

namespace vardek::test {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Tries a TCP connect to the loopback address on the port and reports whether it succeeded. A
// listening socket with backlog room completes the connect even if nobody calls accept. If
// socket() fails, connect on -1 fails too, so the answer is false. The tests use it after a failed
// or dropped Open to show the link gave its server socket back.
bool SomethingListensOn(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return connected;
}

using OpeningTest = CoverDebugFixture;

// The socket library is mapped into this process.
bool SocketLibraryMapped() {
  // On Linux every mapped file appears in /proc/self/maps with its path at the end of the line.
  // The match is on the file name libSocketUtil.so in any folder, so it also finds the library
  // when it was loaded from a test folder.
  std::ifstream maps("/proc/self/maps");
  for (std::string line; std::getline(maps, line);)
    if (line.ends_with("/libSocketUtil.so")) return true;
  return false;
}

// Open with this port and 9600 returns 1 only after the whole opening. The four shown lines come
// in a fixed order: the wait, the accepted peer address, the signal counts (5 and 3 for the
// default declarations), and a line starting with "Serving: ".
TEST_F(OpeningTest, GreetsThePeerReadsItsDeclarationsResetsTheTargetThenServes) {
  sim::CoSimPeer& p = StartPeer();
  EXPECT_EQ(link().IsDisconnected(), 1);
  ASSERT_EQ(link().Open(port, 9600), 1);
  EXPECT_EQ(link().IsDisconnected(), 0);
  EXPECT_EQ(p.Greeting(), "Hello");
  const std::vector<std::string> shown = Shown();
  ASSERT_EQ(shown.size(), 4U);
  EXPECT_EQ(shown[0], "Waiting for client ...");
  EXPECT_THAT(shown[1], HasSubstr("Accepted: 127.0.0.1:"));
  EXPECT_EQ(shown[2], "ToClient:5 - FromClient:3");
  // rfind from position 0 finds the text only at the very start, so this is a starts-with check.
  EXPECT_EQ(shown[3].rfind("Serving: ", 0), 0U);
  // The opening resets the target with three commands, always in this order.
  EXPECT_THAT(CommandNames(), ElementsAre("RESET", "RESET", "STOP"));
  // The command log is named after the driver and written into the project folder during Open.
  EXPECT_TRUE(std::filesystem::exists(prefix.project() / "CmdLog_Tavmor Driver.txt"));
}

// The link is pointed at a folder that holds no socket library. Open must fail with one stop-icon
// message box giving the full path it tried. It must also stay disconnected without starting a
// server.
TEST_F(OpeningTest, AMissingLibraryIsNamedWithItsFullPath) {
  const std::filesystem::path folder = prefix.root() / "empty";
  std::filesystem::create_directories(folder);
  Relink({}, folder.string());
  EXPECT_EQ(link().Open(port, 0), 0);
  ASSERT_EQ(host.MessageBoxes().size(), 1U);
  EXPECT_EQ(host.MessageBoxes()[0].text,
            "File not found:  \r\n\r\n    " + folder.string() + "/libSocketUtil.so");
  EXPECT_EQ(host.MessageBoxes()[0].type,
            static_cast<std::uint32_t>(VARDEK_MB_OK | VARDEK_MB_ICONSTOP));
  EXPECT_EQ(link().IsDisconnected(), 1);
  EXPECT_FALSE(SomethingListensOn(port));
}

TEST_F(OpeningTest, ALibraryWithoutTheEntryPointsIsNotKeptLoaded) {
  Dl_info info{};
  // dladdr on cos names the shared object that defines it. That real library is copied under the
  // expected name, so loading it works but the link's entry points are missing.
  ASSERT_NE(::dladdr(reinterpret_cast<void*>(static_cast<double (*)(double)>(&::cos)), &info), 0);
  const std::filesystem::path folder = prefix.root() / "wrong";
  std::filesystem::create_directories(folder);
  std::filesystem::copy_file(info.dli_fname, folder / "libSocketUtil.so");
  Relink({}, folder.string());
  EXPECT_EQ(link().Open(port, 0), 0);
  // Unlike a missing file, a library without the entry points fails Open without any message box.
  EXPECT_TRUE(host.MessageBoxes().empty());
  // The probe shows the link dropped its handle again instead of keeping an unusable library
  // loaded.
  EXPECT_FALSE(test::LinkProbe::LibraryLoaded(link()));
  EXPECT_EQ(link().IsDisconnected(), 1);
}

TEST_F(OpeningTest, WithoutAPeerOpenGivesUpAfterItsBoundAndStopsListening) {
  // Gives a short peer wait split into 100 ms accept slices. Open must then return well inside 3
  // s, report the timeout, and release the port.
  Relink({.peerWaitMs = 300, .acceptSliceMs = 100});
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(link().Open(port, 0), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
  // A wait that runs out is no failure: the user is told once that the link waits.
  EXPECT_THAT(Shown(), ElementsAre("Waiting for client ...", "No client within 1 s."));
  EXPECT_EQ(link().IsDisconnected(), 1);
  EXPECT_FALSE(SomethingListensOn(port));
}

TEST_F(OpeningTest, AFailingAcceptIsRetriedAfterAPauseNotInATightLoop) {
  // Uses a socket library whose accept always fails, with a 1000 ms peer wait and a 100 ms pause
  // after each failure.
  Relink({.peerWaitMs = 1000, .acceptRetryPauseMs = 100}, VARDEK_FAILING_SOCKET_DIR);
  // Opening the same path the link loads gives this handle the same loaded copy, so the counter
  // read through it is the one the link's accepts increase.
  void* failing = ::dlopen(VARDEK_FAILING_SOCKET_DIR "/libSocketUtil.so", RTLD_NOW);
  ASSERT_NE(failing, nullptr);
  const auto calls = reinterpret_cast<int (*)()>(::dlsym(failing, "failingAcceptCalls"));
  EXPECT_EQ(link().Open(port, 0), 0);
  // 10 failures each followed by a 100 ms pause fill the 1000 ms wait exactly. The count of 100 ms
  // sleeps recorded by the fixture's clock must match, and the waiting line is shown again on each
  // retry.
  EXPECT_EQ(calls(), 10);
  std::vector<std::uint32_t> pauses;
  for (std::uint32_t ms : clock.sleeps()) {
    if (ms == 100) pauses.push_back(ms);
  }
  EXPECT_EQ(pauses.size(), 10U);
  const std::vector<std::string> shown = Shown();
  EXPECT_EQ(std::count(shown.begin(), shown.end(), "Waiting for client ..."), 10);
  // The link releases its own reference first; dlclose then drops the reference this test took
  // with dlopen.
  link().Close();
  ::dlclose(failing);
}

TEST_F(OpeningTest, APortInUseIsReportedWithTheReason) {
  const int blocker = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Another socket holds the port as a listener, so the link's bind must fail. Open must then show
  // the failing bind and its reason.
  ASSERT_EQ(::bind(blocker, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(blocker, 1), 0);
  EXPECT_EQ(link().Open(port, 0), 0);
  EXPECT_THAT(Shown(), Contains(HasSubstr("Server not started: bind to port")));
  EXPECT_EQ(link().IsDisconnected(), 1);
  ::close(blocker);
}

TEST_F(OpeningTest, CloseEndsTheConnectionAndCanOpenAgain) {
  // Close ends a live connection. It sends no farewell line: the peer finishes having recorded no
  // exchange. It also unloads the library and shows two lines.
  sim::CoSimPeer& first = Connected();
  link().Close();
  EXPECT_EQ(link().IsDisconnected(), 1);
  EXPECT_FALSE(test::LinkProbe::LibraryLoaded(link()));
  EXPECT_THAT(Shown(), ElementsAre("Target Closed.", "Server stopped."));
  EXPECT_TRUE(first.WaitUntilFinished(std::chrono::seconds(5)));
  EXPECT_TRUE(first.Exchanges().empty());  // no farewell line
  // A second Connected on the same link object must succeed, so Close leaves the link ready to
  // open again.
  Connected();
  EXPECT_EQ(link().IsDisconnected(), 0);
}

// Close unloads the socket library: it must leave the process, not only the link's handle.
TEST_F(OpeningTest, CloseTakesTheSocketLibraryOutOfTheProcess) {
  // No earlier test may leave the library mapped, or the final check could not tell whether Close
  // unmapped it.
  ASSERT_FALSE(SocketLibraryMapped());
  Connected();
  EXPECT_TRUE(SocketLibraryMapped());
  link().Close();
  EXPECT_FALSE(SocketLibraryMapped());
}

TEST_F(OpeningTest, ALinkDroppedWithoutCloseStillGivesItsSocketsBack) {
  sim::CoSimPeer& p = StartPeer();
  {
    // A second link object on the same port is opened and destroyed at the end of the block
    // without Close. Its destructor must end the peer's connection and free the listening port.
    CCoverDebug dropped;
    ASSERT_EQ(dropped.Open(port, 0), 1);
  }
  EXPECT_TRUE(p.WaitUntilFinished(std::chrono::seconds(5)));
  EXPECT_FALSE(SomethingListensOn(port));
}

TEST_F(OpeningTest, ClosingALinkThatNeverConnectedStillSaysSo) {
  // Close on a link that was never opened still shows both lines and leaves it disconnected.
  link().Close();
  EXPECT_THAT(Shown(), ElementsAre("Target Closed.", "Server stopped."));
  EXPECT_EQ(link().IsDisconnected(), 1);
}

// Connects, takes the greeting and then says nothing until the link closes.
class SilentClient {
 public:
  // The thread retries the connect up to 500 times, 10 ms apart (about 5 s), until the link
  // listens. fd_ is atomic because the destructor reads it from the test's thread.
  explicit SilentClient(int port)
      : thread_([this, port] {
          sockaddr_in address{};
          address.sin_family = AF_INET;
          address.sin_port = htons(static_cast<std::uint16_t>(port));
          address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
          for (int attempt = 0; attempt < 500 && fd_ < 0; ++attempt) {
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
              fd_ = fd;
              break;
            }
            ::close(fd);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
          }
          if (fd_ < 0) return;
          // The client never writes, so the link never gets declarations. It reads with a 5 minute
          // limit, so only the link closing or the destructor's shutdown ends the loop.
          socketutil::LineChannel lines(fd_);
          lines.SetLimit(std::chrono::minutes(5));
          while (lines.GetLine()) {
          }
        }) {}
  ~SilentClient() {
    // shutdown wakes the blocked read so join can return. The descriptor is closed only after
    // join, so the thread never reads a closed descriptor. If no connect ever succeeded, fd_ stays
    // -1 and the thread has already returned.
    if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
    thread_.join();
    if (fd_ >= 0) ::close(fd_);
  }

 private:
  std::atomic<int> fd_{-1};
  std::thread thread_;
};

struct SlowOpening {
  const char* name;
  // Chooses between a peer that stays silent after the greeting and one that declares but is slow
  // in the reset commands.
  bool declares;  // false: the peer never sends its declarations
};
// Lets the test framework print the case by its name.
void PrintTo(const SlowOpening& opening, std::ostream* out) { *out << opening.name; }

class SlowOpeningTest : public CoverDebugFixture,
                        public ::testing::WithParamInterface<SlowOpening> {};

TEST_P(SlowOpeningTest, EndsWithinTheOpeningsLimit) {
  // The peer wait is set to 400 ms. The slow cases below must then hit the opening's own limit,
  // not the peer wait.
  Relink({.peerWaitMs = 400});
  std::unique_ptr<SilentClient> silent;
  if (GetParam().declares) {
    // Declares at once, then answers the reset commands late and never finishes one.
    StartPeer().InjectFault(
        sim::PeerFault::Of(sim::PeerFaultKind::Slow, sim::PeerFault::kAllFollowing).Delayed(20));
  } else {
    silent = std::make_unique<SilentClient>(port);
  }
  // Open runs on another thread so that a hanging opening fails the 10 s wait_for instead of
  // stalling the test.
  std::future<int> open = std::async(std::launch::async, [this] { return link().Open(port, 0); });
  ASSERT_EQ(open.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(open.get(), 0);
  EXPECT_THAT(Shown(), Contains("Opening not finished within 1 s."));
  EXPECT_EQ(link().IsDisconnected(), 1);
  // Whichever step stalled, the opening must end with Open returning 0, the link disconnected and
  // the port released.
  EXPECT_FALSE(SomethingListensOn(port));
}

INSTANTIATE_TEST_SUITE_P(Peers, SlowOpeningTest,
                         ::testing::Values(SlowOpening{"silent_after_the_greeting", false},
                                           SlowOpening{"slow_to_reset", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(OpeningTest, APeerThatLeavesDuringTheOpeningFailsTheOpen) {
  sim::CoSimOptions options;
  StartPeer(options);
  // The Drop fault is injected before Open, so the peer leaves during the opening itself. Open
  // must then fail and the link stay disconnected.
  peer->InjectFault(sim::PeerFault::Of(sim::PeerFaultKind::Drop));
  EXPECT_EQ(link().Open(port, 0), 0);
  EXPECT_EQ(link().IsDisconnected(), 1);
}

}  // namespace
}  // namespace vardek::test
