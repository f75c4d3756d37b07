/*
 * Tests the link base class CDebug through NullLink, with no target attached. They check the
 * command name table and its lookups, the state a new link starts in and what InitModule resets,
 * and the bounds StoreRomCache enforces. They also time Wait10Us on both the real counter and the
 * fake clock, and check what ShowMessage and Close print through the host's callback.
 */
#include "link/CDebug.h"

#include <gtest/gtest.h>

#include <chrono>

#include "DriverFixture.h"
#include "NullLink.h"
#include "link/LinkEnvironment.h"
#include "link/RomCache.h"

namespace vardek {
namespace {

using test::DriverFixture;

// The entries keep the table's order, each pairing a name with its code. Find matches the exact,
// case-sensitive name, so "WAITBP" gives 49 and "waitbp" finds nothing.
TEST(CommandNameTableTest, HoldsTheThirtyThreeNamesInOrder) {
  test::NullLink link;
  EXPECT_EQ(link.commandNames.size(), 33U);
  const auto& entries = CommandNameEntries();
  ASSERT_EQ(entries.size(), 33U);
  EXPECT_EQ(entries.front().first, "RESET");
  EXPECT_EQ(entries[7], (std::pair<std::string_view, int>{"SET_BP", 8}));
  EXPECT_EQ(entries[22], (std::pair<std::string_view, int>{"READ_PM_BURST", 29}));
  EXPECT_EQ(entries.back().first, "NO_CMD");
  EXPECT_EQ(link.commandNames.Find("BPT"), 165);
  EXPECT_EQ(link.commandNames.Find("NO_CMD"), 255);
  EXPECT_EQ(link.commandNames.Find("WAITBP"), 49);
  EXPECT_EQ(link.commandNames.Find("READ_IN_DM_BURST"), 25);
  EXPECT_FALSE(link.commandNames.Find("waitbp").has_value());
}

// pendingPC and pendingCode use -1 for "none". A link that was never opened reports itself
// disconnected with 1.
TEST(CDebugStateTest, NewLinkStartsReset) {
  test::NullLink link;
  EXPECT_EQ(link.stopAddress, 0);
  EXPECT_EQ(link.pendingPC, -1);
  EXPECT_EQ(link.pendingCode, -1);
  EXPECT_EQ(link.bpStopped, 0);
  EXPECT_TRUE(link.breakpoints.empty());
  EXPECT_EQ(link.IsDisconnected(), 1);
}

// InitModule clears the stop and pending state, the guard and the breakpoint map. It refills the
// cleared name table to all 33 names and empties the ROM cache, so the entry stored at 0x20 reads
// 0 again.
TEST(CDebugStateTest, InitModuleResetsCommonStateAndRomCache) {
  test::NullLink link;
  link.stopAddress = 0x1234;
  link.pendingPC = 0x100;
  link.pendingCode = 0x12;
  link.bpStopped = 1;
  link.registerReadGuard = 1;
  link.breakpoints[0x100] = 0x12;
  link.commandNames.Clear();
  link.StoreRomCache(0x20, 0x02);
  link.InitModule();
  EXPECT_EQ(link.stopAddress, 0);
  EXPECT_EQ(link.pendingPC, -1);
  EXPECT_EQ(link.pendingCode, -1);
  EXPECT_EQ(link.bpStopped, 0);
  EXPECT_EQ(link.registerReadGuard, 0);
  EXPECT_TRUE(link.breakpoints.empty());
  EXPECT_EQ(link.commandNames.size(), 33U);
  EXPECT_EQ(RomCache().Entry(0x20), 0);
}

struct RomStoreCase {
  int address;
  int expectedResult;
};

void PrintTo(const RomStoreCase& c, std::ostream* out) { *out << "address " << c.address; }

class StoreRomCacheTest : public ::testing::TestWithParam<RomStoreCase> {};

// Only addresses from 0 to 0xFFFF are stored, and those return 1. A stored byte 0x12 reads back as
// 0xFF12, while an untouched entry reads 0, so the two ends of the range are checked to stay empty
// when they were not the target.
TEST_P(StoreRomCacheTest, StoresOnlyInsideTheCodeSpace) {
  test::NullLink link;
  const RomStoreCase c = GetParam();
  EXPECT_EQ(link.StoreRomCache(c.address, 0x12), c.expectedResult);
  if (c.expectedResult == 1) {
    EXPECT_EQ(RomCache().Entry(c.address), 0xFF12);
  }
  for (int a : {0, 0xFFFF}) {
    if (a != c.address) {
      EXPECT_EQ(RomCache().Entry(a), 0) << a;
    }
  }
}

// The two ends of the code space, and one step past each of them.
INSTANTIATE_TEST_SUITE_P(Addresses, StoreRomCacheTest,
                         ::testing::Values(RomStoreCase{0xFFFF, 1}, RomStoreCase{0, 1},
                                           RomStoreCase{0x10000, 0}, RomStoreCase{-1, 0}));

// The argument counts 10-microsecond units, so 200 must last at least 2 ms.
TEST(Wait10UsTest, WaitsAtLeastTheGivenTimeOnTheRealCounter) {
  const auto start = std::chrono::steady_clock::now();
  CDebug::Wait10Us(200);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2));
}

TEST(Wait10UsTest, ZeroReturnsAtOnce) {
  test::FakeClock clock;
  CDebug::Wait10Us(0);
  // With a count of 0, only the start and end reads of the counter may pass.
  EXPECT_LE(clock.elapsedNanoseconds(), 2'000);  // two counter reads, no loop
}

TEST(Wait10UsTest, BusyWaitsOnTheCounterWithoutSleeping) {
  test::FakeClock clock;
  CDebug::Wait10Us(200);
  // 200 units must take from 2,000,000 up to just under 2,010,000 ns on the fake counter, with no
  // sleep calls, so the wait polls the counter.
  EXPECT_GE(clock.elapsedNanoseconds(), 2'000'000);
  EXPECT_LT(clock.elapsedNanoseconds(), 2'010'000);
  EXPECT_TRUE(clock.sleeps().empty());
}

class ShowMessageTest : public DriverFixture {};

// The output is a line of 48 spaces, then the text with its trailing tab, space, CR and LF
// removed.
TEST_F(ShowMessageTest, PrintsABlankLineThenTheTrimmedText) {
  SetUpHost();
  test::NullLink link;
  link.ShowMessage("Serving: 10.0.0.1...\t \r\n");
  EXPECT_EQ(host.OutputLines(),
            (std::vector<std::string>{std::string(48, ' '), "Serving: 10.0.0.1..."}));
}

// With no log open, Close prints "Target Closed." in the same two-line form.
TEST_F(ShowMessageTest, CloseWithoutAnOpenLogShowsTargetClosed) {
  SetUpHost();
  test::NullLink link;
  link.Close();
  EXPECT_EQ(host.OutputLines(), (std::vector<std::string>{std::string(48, ' '), "Target Closed."}));
}

// Without SetUpHost the host has given no callback yet, so the message is dropped rather than
// sent.
TEST_F(ShowMessageTest, NothingIsPrintedBeforeTheHostGaveItsCallback) {
  test::NullLink link;
  link.ShowMessage("text");
  EXPECT_TRUE(host.Callbacks().empty());
}

}  // namespace
}  // namespace vardek
