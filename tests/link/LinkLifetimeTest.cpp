// The current link shared by the go thread and the stop thread: the target-lost tail on one
// thread must not destroy the link under an operation running on the other.
#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <memory>
#include <thread>

#include "DriverFixture.h"
#include "host/LinkHandling.h"
#include "link/CDebug.h"
#include "link/LinkEnvironment.h"
#include "settings/DriverSettings.h"

namespace vardek {
namespace {

// What happened to the link, as seen from outside it.
struct Probe {
  std::atomic<int> inside{0};
  std::atomic<bool> closed{false};
  std::atomic<bool> destroyed{false};
  std::atomic<bool> destroyedWhileInside{false};
  std::latch entered{1};
  std::latch release{1};
};

// A link whose GoTarget waits inside until the test releases it, as a go waits for a
// breakpoint.
class WaitingLink final : public CDebug {
 public:
  explicit WaitingLink(Probe& probe) : probe_(probe) {}
  ~WaitingLink() override {
    if (probe_.inside.load() != 0) probe_.destroyedWhileInside = true;
    probe_.destroyed = true;
  }
  int IsDisconnected() override { return probe_.closed.load() ? 1 : 0; }
  void Close() override {
    probe_.closed = true;
    CDebug::Close();
  }
  int GoTarget() override {
    ++probe_.inside;
    CDebug::GoTarget();
    probe_.entered.count_down();
    probe_.release.wait();
    --probe_.inside;
    return 1;
  }
  int EraseChip() override { return 0; }
  int WriteFlash(int, int) override { return 0; }
  int ReadCodeByte(int, int&) override { return 0; }
  int ExecCommand(int, int, int&, std::uint8_t*, int&) override { return 0; }

 private:
  Probe& probe_;
};

class LinkLifetimeTest : public test::DriverFixture {
 protected:
  LinkLifetimeTest() {
    SetUpHost();
    DriverSettings().LogCmd = 1;
    DriverSettings().DebugType = kLinkCoSimulation;  // a link made with new
    SetLinksForTests([this](int) { return std::make_unique<WaitingLink>(probe); }, nullptr);
  }
  Probe probe;
};

TEST_F(LinkLifetimeTest, TheTailOnTheStopThreadLeavesTheLinkAliveUntilTheGoReturns) {
  ASSERT_EQ(InitTarget(), 0);
  std::atomic<int> goResult{-1};
  std::thread going([&] {
    const LinkUse link = UseCurrentLink();
    goResult = link->GoTarget();
    link->LogLine("after the go\r\n");  // still a live object, its log closed
  });
  probe.entered.wait();
  // The stop thread finds the target lost and runs the tail.
  LinkEnvironment().targetLost = 1;
  HandleTargetLost();
  EXPECT_TRUE(probe.closed.load());
  EXPECT_EQ(CurrentLink(), nullptr);
  EXPECT_FALSE(UseCurrentLink());
  EXPECT_FALSE(probe.destroyed.load());
  probe.release.count_down();
  going.join();
  EXPECT_EQ(goResult.load(), 1);
  EXPECT_TRUE(probe.destroyed.load());
  EXPECT_FALSE(probe.destroyedWhileInside.load());
}

TEST_F(LinkLifetimeTest, ALinkNobodyHoldsIsDestroyedWhenDropped) {
  ASSERT_EQ(InitTarget(), 0);
  DropLink();
  EXPECT_TRUE(probe.closed.load());
  EXPECT_TRUE(probe.destroyed.load());
  probe.release.count_down();
}

}  // namespace
}  // namespace vardek
