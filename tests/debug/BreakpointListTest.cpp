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
  EXPECT_STREQ(head->next->command, "print rounds");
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

TEST_F(BreakpointListTest, DescribeShowsPassesLeftAndCommands) {
  list.Add(0xFF00007A, 3, "print rounds", "0x007A <done>");
  head->passCount = 2;  // as the driver counts down
  const std::string text = list.Describe();
  EXPECT_NE(text.find("1    y    0x007A   2/3   0x007A <done>  do \"print rounds\""),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("0xFF"), std::string::npos) << "the host's tagged form: " << text;
}

}  // namespace
}  // namespace vardek::debug
