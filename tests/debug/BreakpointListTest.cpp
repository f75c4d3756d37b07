// The host's breakpoint list: the linked records the driver walks, and the marks asked for.
#include <gtest/gtest.h>

#include <vector>

#include "debug/BreakpointList.h"

namespace vardek::debug {
namespace {

struct MarkCall {
  std::uint32_t code;
  std::uint32_t address;
  HostBreakpoint* record;
};
std::vector<MarkCall> calls;
bool refuseNext = false;

HostBreakpoint* VARDEK_CALL FakeBreakFunc(std::uint32_t code, std::uint32_t, std::uint32_t* address,
                                          HostBreakpoint* record) {
  calls.push_back({code, *address, record});
  if (code == 5 && refuseNext) return nullptr;
  return record;
}

class BreakpointListTest : public testing::Test {
 protected:
  void SetUp() override {
    calls.clear();
    refuseNext = false;
    list.SetLive(true);
  }
  std::vector<std::uint32_t> WalkedAddresses() const {
    std::vector<std::uint32_t> addresses;
    for (const HostBreakpoint* r = head; r != nullptr; r = r->next) addresses.push_back(r->address);
    return addresses;
  }
  HostBreakpoint* head = reinterpret_cast<HostBreakpoint*>(0x1);  // the list must reset it
  BreakpointList list{head, &FakeBreakFunc};
};

TEST_F(BreakpointListTest, NewRecordsAreEnabledExecutionBreakpointsLinkedInOrder) {
  EXPECT_EQ(std::get<int>(list.Add(0xFF00007A, 1, "", "done")), 1);
  EXPECT_EQ(std::get<int>(list.Add(0xFF000100, 3, "print rounds", "0x0100")), 2);
  EXPECT_EQ(WalkedAddresses(), (std::vector<std::uint32_t>{0xFF00007A, 0xFF000100}));
  EXPECT_EQ(head->flags, static_cast<std::uint32_t>(VARDEK_BP_ENABLED | VARDEK_BP_EXECUTION));
  EXPECT_EQ(head->passCount, 1);
  EXPECT_EQ(head->command, nullptr);
  EXPECT_EQ(head->next->passCount, 3);
  // The debugger runs a breakpoint's command while the target is halted at the hit; handed to
  // the driver it would come back only after the whole go.
  EXPECT_EQ(head->next->command, nullptr);
  EXPECT_EQ(list.Get(2)->command, "print rounds");
  // Each was first offered (5), then marked (1).
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls[0].code, 5u);
  EXPECT_EQ(calls[1].code, 1u);
  EXPECT_EQ(calls[1].address, 0xFF00007Au);
}

TEST_F(BreakpointListTest, ARefusedBreakpointIsNotLinkedAndTakesNoNumber) {
  refuseNext = true;
  auto refused = list.Add(0xFF00007A, 1, "", "done");
  ASSERT_TRUE(std::holds_alternative<std::string>(refused));
  EXPECT_NE(std::get<std::string>(refused).find("refuses a breakpoint at done"), std::string::npos);
  EXPECT_EQ(head, nullptr);
  refuseNext = false;
  EXPECT_EQ(std::get<int>(list.Add(0xFF00007A, 1, "", "done")), 1);
}

TEST_F(BreakpointListTest, RemovingRelinksAndClearsTheMarks) {
  list.Add(0xFF000001, 1, "", "a");
  list.Add(0xFF000002, 1, "", "b");
  list.Add(0xFF000003, 1, "", "c");
  calls.clear();
  EXPECT_FALSE(list.Remove(2));
  EXPECT_EQ(WalkedAddresses(), (std::vector<std::uint32_t>{0xFF000001, 0xFF000003}));
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].code, 2u);
  EXPECT_EQ(calls[0].address, 0xFF000002u);
  EXPECT_EQ(*list.Remove(2), "no breakpoint 2");
  list.RemoveAll();
  EXPECT_EQ(head, nullptr);
}

TEST_F(BreakpointListTest, DisablingClearsTheEnabledBitAndHidesItFromStopLookups) {
  list.Add(0xFF00007A, 1, "", "done");
  ASSERT_NE(list.At(0xFF00007A), nullptr);
  EXPECT_FALSE(list.SetEnabled(1, false));
  EXPECT_EQ(head->flags & VARDEK_BP_ENABLED, 0u);
  EXPECT_EQ(list.At(0xFF00007A), nullptr);
  EXPECT_EQ(calls.back().code, 1u);  // the record decides the mark
  EXPECT_FALSE(list.SetEnabled(1, true));
  EXPECT_NE(list.At(0xFF00007A), nullptr);
  EXPECT_EQ(*list.SetEnabled(9, true), "no breakpoint 9");
}

TEST_F(BreakpointListTest, OutsideASessionTheDriverIsNotAskedAndTheStartMarksAll) {
  list.SetLive(false);
  calls.clear();
  list.Add(0xFF000010, 1, "", "x");
  list.Add(0xFF000020, 1, "", "y");
  EXPECT_TRUE(calls.empty());
  list.SetLive(true);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].code, 1u);
  EXPECT_EQ(calls[1].address, 0xFF000020u);
}

TEST_F(BreakpointListTest, DescribeShowsTheTargetsAddressPassesLeftAndCommands) {
  list.Add(0xFF00007A, 3, "print rounds", "0x007A <done>");
  head->passCount = 2;  // as the driver counts down
  const std::string text = list.Describe();
  EXPECT_NE(text.find("1    y    0x007A   2/3   0x007A <done>  do \"print rounds\""),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("0xFF"), std::string::npos) << "the driver's space tag is not the user's";
  // The driver let one pass go by: a hit without a stop.
  EXPECT_NE(text.find("(hit 1 time)"), std::string::npos) << text;
  head->passCount = 1;
  list.Get(1)->hits = 1;  // and the debugger saw the stop at the third
  EXPECT_NE(list.Describe().find("(hit 3 times)"), std::string::npos) << list.Describe();
}

TEST_F(BreakpointListTest, IgnoreCountsInTheDriverOrWithAConditionInTheDebugger) {
  list.Add(0xFF00007A, 1, "", "done");
  list.Add(0xFF000080, 1, "", "loop");
  EXPECT_FALSE(list.Ignore(1, 4));
  EXPECT_EQ(list.Get(1)->record->passCount, 5) << "the driver stops at the fifth hit";
  EXPECT_EQ(list.Get(1)->ignore, 0);
  // Hits where the condition fails must not count: the driver stops at each, the debugger counts.
  list.Get(2)->condition = "i == 3";
  EXPECT_FALSE(list.Ignore(2, 4));
  EXPECT_EQ(list.Get(2)->record->passCount, 1);
  EXPECT_EQ(list.Get(2)->ignore, 4);
  EXPECT_EQ(*list.Ignore(9, 1), "no breakpoint 9");
  EXPECT_EQ(list.EnabledCount(), 2);
  list.SetEnabled(2, false);
  EXPECT_EQ(list.EnabledCount(), 1);
}

}  // namespace
}  // namespace vardek::debug
