// The stop of a waiting go: from a second thread, on Ctrl-C or at the time limit.
#include <gtest/gtest.h>

#include <signal.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "debug/StopWatcher.h"

namespace vardek::debug {
namespace {

using namespace std::chrono_literals;

struct Stops {
  std::atomic<int> interrupts{0};
  std::atomic<int> limits{0};
  std::atomic<bool> otherThread{true};
};

bool WaitFor(const std::atomic<int>& counter, int value) {
  for (int i = 0; i < 500 && counter.load() < value; ++i) std::this_thread::sleep_for(10ms);
  return counter.load() >= value;
}

TEST(StopWatcherTest, CtrlCDuringAGoStopsFromAnotherThread) {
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

TEST(StopWatcherTest, OutsideAGoCtrlCIsIgnoredAndNotKeptForTheNextGo) {
  StopWatcher watcher;
  Stops stops;
  ::raise(SIGINT);
  watcher.Arm([&](bool) { ++stops.interrupts; }, 0ms);
  std::this_thread::sleep_for(50ms);
  watcher.Disarm();
  EXPECT_EQ(stops.interrupts, 0);
}

TEST(StopWatcherTest, TheTimeLimitStopsOnce) {
  StopWatcher watcher;
  Stops stops;
  watcher.Arm([&](bool timedOut) { ++(timedOut ? stops.limits : stops.interrupts); }, 20ms);
  ASSERT_TRUE(WaitFor(stops.limits, 1));
  std::this_thread::sleep_for(60ms);
  watcher.Disarm();
  EXPECT_EQ(stops.limits, 1);
}

}  // namespace
}  // namespace vardek::debug
