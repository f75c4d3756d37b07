// The frame every export shares: the refusal at entry and the target-lost tail.
#include <gtest/gtest.h>

#include <functional>

#include "HostFixture.h"
#include "host/DriverState.h"
#include "link/LinkEnvironment.h"

namespace vardek {
namespace {

// Holds one export called with fixed arguments, the value it returns when it refuses, and whether
// the running flag alone makes it refuse. Rows with refusedWhileRunning false must give the same
// answer whether the target is running or stopped.
struct ExportCall {
  const char* name;
  std::function<std::uintptr_t(hoststub::DriverExports&)> call;
  std::uintptr_t refused;    // what the export answers when it refuses
  bool refusedWhileRunning;  // the running gate applies to it
};

// Lets gtest name a failing case by its export instead of dumping the struct's bytes.
void PrintTo(const ExportCall& c, std::ostream* out) { *out << c.name; }

std::vector<ExportCall> ExportCalls() {
  // The arguments are static so the capture-free lambdas can reach them and the pointers stay
  // valid for every call in every test.
  static std::uint8_t buffer[16];
  static AddressRecord address{0xF0000030, 0};
  static AttributeRequest attribute{};
  static RegisterValue value{};
  static std::uint32_t encoded = 0xFF000000;
  static HostBreakpoint record{};
  return {
      {"AG_MemAcc", [](auto& e) { return e.AG_MemAcc(1, buffer, &address, 16); }, 1, true},
      {"AG_MemAtt", [](auto& e) { return e.AG_MemAtt(2, 0, &attribute); }, 1, true},
      {"AG_RegAcc", [](auto& e) { return e.AG_RegAcc(1, 0, &value); }, 1, true},
      {"AG_AllReg", [](auto& e) { return e.AG_AllReg(1, nullptr); }, 1, true},
      {"AG_BpInfo", [](auto& e) { return e.AG_BpInfo(1, &encoded); }, 0, false},
      {"AG_BreakFunc",
       [](auto& e) {
         // AG_BreakFunc answers a pointer. The cast lets all rows compare through one type, and
         // its refusal is expected as null.
         return reinterpret_cast<std::uintptr_t>(e.AG_BreakFunc(1, 0, &encoded, &record));
       },
       0, false},
      {"AG_GoStep", [](auto& e) { return e.AG_GoStep(0, 0, &encoded); }, 0, false},
      {"AG_HistFunc", [](auto& e) { return e.AG_HistFunc(0, 0, 0); }, 0, false},
      {"AG_Serial", [](auto& e) { return e.AG_Serial(2, 0, 0, nullptr); }, 0, false},
  };
}

class ExportFrameTest : public test::HostFixture, public ::testing::WithParamInterface<ExportCall> {
 protected:
  int Posted5() const { return host.CountMessages(VARDEK_MSG_TARGET_GONE); }
};

TEST_P(ExportFrameTest, AfterTheSessionEndedTheExportRefusesWithoutTail) {
  // 0x100 opens a session and 0x40C ends it, so the call below meets a driver with no session.
  Init(0x100);
  Init(0x40C);
  const int posted = Posted5();
  EXPECT_EQ(GetParam().call(exports), GetParam().refused);
  EXPECT_EQ(Posted5(), posted);  // a refused call runs no tail
  // A fresh session lifts the refusal. With the records cleared, the call must post no target-gone
  // message at all.
  Init(0x100);
  host.ClearRecords();
  GetParam().call(exports);
  EXPECT_EQ(Posted5(), 0);
}

TEST_P(ExportFrameTest, AfterALossTheExportRefusesUntilANewSession) {
  Init(0x100);
  // The prepare hook marks the target lost while request 0x321 holds the link, so the tail of that
  // request runs.
  staticJournal->onPrepare = [] { LinkEnvironment().targetLost = 1; };
  Init(0x321);  // the link loses the target; the tail drops it and posts message 5
  ASSERT_EQ(CurrentLink(), nullptr);
  const int posted = Posted5();
  EXPECT_EQ(GetParam().call(exports), GetParam().refused);
  EXPECT_EQ(Posted5(), posted);
}

TEST_P(ExportFrameTest, WhileTheTargetRunsOnlyMemoryAndRegisterAccessRefuse) {
  Init(0x100);
  HostState().running = 1;
  const std::uintptr_t whileRunning = GetParam().call(exports);
  HostState().running = 0;
  const std::uintptr_t whenStopped = GetParam().call(exports);
  // Only the memory and register exports check the running flag. They answer 1 while running and 0
  // once stopped.
  if (GetParam().refusedWhileRunning) {
    EXPECT_EQ(whileRunning, 1U);
    EXPECT_EQ(whenStopped, 0U);
  } else {
    EXPECT_EQ(whileRunning, whenStopped);
  }
}

INSTANTIATE_TEST_SUITE_P(Exports, ExportFrameTest, ::testing::ValuesIn(ExportCalls()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vardek
