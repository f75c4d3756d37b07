// The stop of a waiting go: from a second thread, on Ctrl-C or at the time limit; the lines
// typed meanwhile.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "debug/Interrupts.h"
#include "debug/StopWatcher.h"

namespace vardek::debug {
namespace {

using namespace std::chrono_literals;

// These are written by the stop callback, which runs on the watcher's thread, hence the atomics.
// otherThread stays true unless a callback runs on the test's thread.
struct Stops {
  std::atomic<int> interrupts{0};
  std::atomic<int> limits{0};
  std::atomic<bool> otherThread{true};
};

// Polls every 10 ms, up to 500 times (about 5 s). Returns whether counter reached value.
bool WaitFor(const std::atomic<int>& counter, int value) {
  for (int i = 0; i < 500 && counter.load() < value; ++i) std::this_thread::sleep_for(10ms);
  return counter.load() >= value;
}

class StopWatcherTest : public testing::Test {
 protected:
  // Installed before each test, so a raised SIGINT reaches the handler and does not end the
  // process.
  void SetUp() override { interrupts::Install(); }
};

// Each of two Ctrl-Cs calls the callback with timedOut false, and neither call runs on the test's
// thread. A 0 ms limit never times out.
TEST_F(StopWatcherTest, CtrlCDuringAGoStopsFromAnotherThread) {
  StopWatcher watcher;
  Stops stops;
  const auto self = std::this_thread::get_id();
  watcher.Arm(
      [&](bool timedOut) {
        if (std::this_thread::get_id() == self) stops.otherThread = false;
        ++(timedOut ? stops.limits : stops.interrupts);
      },
      0ms);
  ::raise(SIGINT);  // would end the process without the watcher's handler
  ASSERT_TRUE(WaitFor(stops.interrupts, 1));
  ::raise(SIGINT);
  ASSERT_TRUE(WaitFor(stops.interrupts, 2));
  watcher.Disarm();
  EXPECT_TRUE(stops.otherThread);
  EXPECT_EQ(stops.limits, 0);
}

// A SIGINT taken while the prompt owns Ctrl-C must not reach a watcher armed afterwards, even
// after 50 ms.
TEST_F(StopWatcherTest, ACtrlCFromBeforeTheGoIsNotKeptForIt) {
  StopWatcher watcher;
  Stops stops;
  // As the prompt takes Ctrl-C: it only interrupts, and the go that follows must not see it.
  interrupts::SetPromptTakesCtrlC(true);
  ::raise(SIGINT);
  interrupts::SetPromptTakesCtrlC(false);
  watcher.Arm([&](bool) { ++stops.interrupts; }, 0ms);
  std::this_thread::sleep_for(50ms);
  watcher.Disarm();
  EXPECT_EQ(stops.interrupts, 0);
}

// With a 20 ms limit the callback fires once with timedOut true. It does not fire again in the 60
// ms after that.
TEST_F(StopWatcherTest, TheTimeLimitStopsOnce) {
  StopWatcher watcher;
  Stops stops;
  watcher.Arm([&](bool timedOut) { ++(timedOut ? stops.limits : stops.interrupts); }, 20ms);
  ASSERT_TRUE(WaitFor(stops.limits, 1));
  std::this_thread::sleep_for(60ms);
  watcher.Disarm();
  EXPECT_EQ(stops.limits, 1);
}

// Standard input replaced by a pipe the test writes, for one test.
class TypedInput {
 public:
  // Keeps a duplicate of the real stdin and puts the read end of a pipe in its place. The
  // destructor restores stdin and closes every descriptor still open.
  TypedInput() : saved_(::dup(STDIN_FILENO)) {
    EXPECT_EQ(::pipe(pipe_), 0);
    ::dup2(pipe_[0], STDIN_FILENO);
  }
  ~TypedInput() {
    ::dup2(saved_, STDIN_FILENO);
    for (int fd : {saved_, pipe_[0], pipe_[1]})
      if (fd >= 0) ::close(fd);
  }
  void Type(const std::string& text) const {
    EXPECT_EQ(::write(pipe_[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }
  // Closing the write end makes the reader see end of input. Setting it to -1 keeps the destructor
  // from closing it a second time.
  void End() {
    ::close(pipe_[1]);
    pipe_[1] = -1;
  }

 private:
  int saved_;
  int pipe_[2] = {-1, -1};
};

// The handler runs on another thread, so lines is only touched under the mutex. Each line arrives
// without its \r\n. A partial line is held back until its newline comes, and the end of input
// arrives as an empty optional, shown here as "(end)".
TEST_F(StopWatcherTest, LinesTypedDuringAGoArriveAtOnceAndWhole) {
  TypedInput input;
  StopWatcher watcher;
  std::mutex mutex;
  std::vector<std::string> lines;
  std::atomic<int> count{0};
  watcher.Arm([](bool) {}, 0ms,
              [&](const std::optional<std::string>& line) {
                const std::lock_guard lock(mutex);
                lines.push_back(line.value_or("(end)"));
                ++count;
              });
  input.Type("stop\r\n");
  ASSERT_TRUE(WaitFor(count, 1)) << "a line must be read while the go runs";
  input.Type("uart \"x\"\nhalf a li");
  ASSERT_TRUE(WaitFor(count, 2));
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(count, 2) << "half a line is no line";
  input.End();
  ASSERT_TRUE(WaitFor(count, 3)) << "the end of the input is news too";
  watcher.Disarm();
  EXPECT_EQ(lines, (std::vector<std::string>{"stop", "uart \"x\"", "(end)"}));
}

// With no line handler the watcher leaves stdin unread. After Disarm, a non-blocking read, which
// cannot hang if nothing is waiting, still finds all 5 bytes of "regs\n".
TEST_F(StopWatcherTest, WithoutALineHandlerTheInputIsLeftForThePrompt) {
  const TypedInput input;
  StopWatcher watcher;
  watcher.Arm([](bool) {}, 0ms);
  input.Type("regs\n");
  std::this_thread::sleep_for(50ms);
  watcher.Disarm();
  char buffer[16] = {};
  ::fcntl(STDIN_FILENO, F_SETFL, O_NONBLOCK);
  EXPECT_EQ(::read(STDIN_FILENO, buffer, sizeof buffer), 5);
  EXPECT_EQ(std::string(buffer, 5), "regs\n");
}

}  // namespace
}  // namespace vardek::debug
