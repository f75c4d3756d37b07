// The register view as the debugger shows and changes it, against a driver-like view.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "debug/RegisterDisplay.h"

namespace vardek::debug {
namespace {

// A view that formats like a driver: a snapshot copies the registers, a format writes the text
// and sets the changed flag when the value moved.
struct FakeTarget {
  // acc, dptr and pc can be written through SetValue; refuse makes every write fail. requests logs
  // each request that reaches GetValue, in order.
  std::uint8_t r0 = 0, acc = 0, psw = 0;
  std::uint16_t dptr = 0;
  std::uint32_t pc = 0;
  bool refuse = false;
  std::vector<std::uint32_t> requests;
  FakeTarget snapshotOf() const { return *this; }
};
// GetValue and SetValue are plain functions handed to the view, so they reach the fake through
// these globals. target is the live chip; snapshot is the copy taken by the last snapshot request.
FakeTarget target;
FakeTarget snapshot;

// Values come from the snapshot, not the live target, so a format shows the registers as of the
// last snapshot. Id 260 takes bits 3 and 4 of PSW: 0x10 & 0x18 = 0x10, shifted right by 3, gives
// 2. Unknown ids read as 0.
std::uint32_t ValueOf(const RegisterViewItem& item) {
  switch (item.id) {
    case 0: return snapshot.r0;
    case 16: return snapshot.acc;
    case 19: return snapshot.dptr;
    case 20: return snapshot.pc;
    case 256: return snapshot.psw;
    case 260: return (snapshot.psw & 0x18) >> 3;
    default: return 0;
  }
}

// A request whose top four bits are 0x8 copies the live registers into the snapshot and formats
// nothing. Any other request formats this one item.
void VARDEK_CALL GetValue(RegisterViewItem* item, std::uint32_t request) {
  target.requests.push_back(request);
  if ((request >> 28) == 0x8) {
    snapshot = target;
    return;
  }
  const std::uint32_t value = ValueOf(*item);
  // Id 260 is printed in decimal, padded with spaces. The expected text shows rs=2 with no spaces,
  // so rendering drops them.
  std::snprintf(item->valueText, sizeof item->valueText, item->id == 260 ? "%u       " : "0x%02x",
                value);
  // lastValue starts at 0 because Item zeroes the whole item. The first render therefore marks
  // only the registers that are not zero.
  item->changed = value != item->lastValue;
  item->lastValue = value;
}

// Returns 1 when the write was done and 0 when the target refuses or the id has no writable
// register. Each register takes the union member of its own width.
std::uint32_t VARDEK_CALL SetValue(RegisterViewItem* item, const RegisterValue* value) {
  if (target.refuse) return 0;
  switch (item->id) {
    case 16: target.acc = value->u8; break;
    case 19: target.dptr = value->u16; break;
    case 20: target.pc = value->u32; break;
    default: return 0;
  }
  return 1;
}

// Starts from a zeroed item. An empty name leaves isNamed false, and such an item appears in no
// rendered line.
RegisterViewItem Item(std::uint8_t group, std::uint16_t id, const char* name,
                      std::uint8_t isPc = 0) {
  RegisterViewItem item{};
  item.one = 1;
  item.group = group;
  item.id = id;
  std::strncpy(item.name, name, sizeof item.name);
  item.isPc = isPc;
  item.isNamed = name[0] != '\0';
  return item;
}

class RegisterDisplayTest : public testing::Test {
 protected:
  void SetUp() override {
    target = {};
    snapshot = {};
    // Built in SetUp after the globals are reset, so every test starts with zero registers and no
    // logged requests.
    view = {2,        static_cast<std::uint32_t>(items.size()), groups, items.data(), &GetValue,
            &SetValue};
  }
  RegisterViewGroup groups[2] = {{0, 3, "Regs"}, {0, 3, "Sys"}};
  // Items of group 0 print under Regs and those of group 1 under Sys. The item named "PC  $" shows
  // as PC in the output.
  std::vector<RegisterViewItem> items{
      Item(0, 0, "R0"),    Item(1, 16, "A"),   Item(1, 19, "DPTR"), Item(1, 20, "PC  $", 1),
      Item(1, 256, "PSW"), Item(1, 260, "rs"), Item(1, 264, "")};
  RegisterViewDescriptor view{};
};

// One snapshot request comes first, then one request per item, the unnamed one included: 1 + 7 =
// 8. On the second render only A moved, so only A keeps its mark; PSW and rs lose theirs.
TEST_F(RegisterDisplayTest, SnapshotFirstThenEveryItemFormattedGroupedWithChangeMarks) {
  target.acc = 0x12;
  target.psw = 0x10;
  const std::string first = RenderRegisters(view);
  ASSERT_FALSE(target.requests.empty());
  EXPECT_EQ(target.requests.front(), kViewSnapshot);
  EXPECT_EQ(target.requests.size(), 1 + items.size());
  EXPECT_EQ(first, "Regs: R0=0x00\nSys: A=0x12* DPTR=0x00 PC=0x00 PSW=0x10* rs=2*\n");
  target.acc = 0x13;
  EXPECT_EQ(RenderRegisters(view), "Regs: R0=0x00\nSys: A=0x13* DPTR=0x00 PC=0x00 PSW=0x10 rs=2\n");
}

// ChangeRegister returns no message when the write worked, and it matches names without regard to
// case. A value wider than the item is refused before any write: 0x100 for the one-byte A, and
// 0x10000 for the 16-bit DPTR.
TEST_F(RegisterDisplayTest, ChangesGoThroughTheViewWithTheItemsWidth) {
  EXPECT_FALSE(ChangeRegister(view, "a", 0x5A));
  EXPECT_EQ(target.acc, 0x5A);
  EXPECT_FALSE(ChangeRegister(view, "DPTR", 0x1234));
  EXPECT_EQ(target.dptr, 0x1234);
  EXPECT_FALSE(ChangeRegister(view, "pc", 0x00EB));
  EXPECT_EQ(target.pc, 0x00EBu);
  EXPECT_EQ(*ChangeRegister(view, "A", 0x100), "A takes one byte");
  EXPECT_EQ(*ChangeRegister(view, "DPTR", 0x10000), "DPTR takes 16 bits");
  EXPECT_EQ(*ChangeRegister(view, "R9", 1), "no register 'R9'");
  target.refuse = true;
  // A target that refuses the write produces a message saying the register did not change.
  EXPECT_NE(ChangeRegister(view, "A", 1)->find("did not change A"), std::string::npos);
}

TEST_F(RegisterDisplayTest, WithoutAViewItSaysSo) {
  const RegisterViewDescriptor none{};
  // With an empty descriptor, rendering gives a fixed sentence and a name lookup finds nothing.
  EXPECT_EQ(RenderRegisters(none), "The driver has described no register view.\n");
  EXPECT_EQ(FindRegister(none, "A"), nullptr);
}

}  // namespace
}  // namespace vardek::debug
