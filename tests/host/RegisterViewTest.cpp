// The register view: its description at session start, the items' texts and changes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MemoryFixture.h"
#include "host/DriverState.h"
#include "host/RegisterView.h"
#include "host/Registers.h"
#include "link/LinkEnvironment.h"

namespace vardek {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// Request class for a snapshot of the register image into the view.
constexpr std::uint32_t kSnapshot = 0x80000000;
// Request class for an item's value text.
constexpr std::uint32_t kFormat = 0;

class RegisterViewTest : public test::MemoryFixture {
 protected:
  void SetUp() override {
    MemoryFixture::SetUp();
    // Keeps every register view callback; exactly one must have come at session start.
    for (const auto& call : host.Callbacks())
      if (call.code == VARDEK_CB_REGISTER_VIEW) views.push_back(call.view);
    ASSERT_EQ(views.size(), 1U);
    view = views[0];
  }
  // Linear search by name; an unknown name fails the test and returns null.
  RegisterViewItem* Item(const std::string& name) {
    for (std::uint32_t i = 0; i < view.itemCount; ++i)
      if (name == view.items[i].name) return &view.items[i];
    ADD_FAILURE() << "no item " << name;
    return nullptr;
  }
  // The target's registers as the image holds them after a stop, then a snapshot.
  void ShowRegisters(const RegisterRecord& registers, std::uint32_t pc) {
    // The recording link now holds these registers and this PC; registersValid is cleared before
    // RefreshRegisters so the image is taken anew, then the snapshot copies it for the view.
    staticJournal->registers = registers;
    staticJournal->pc = static_cast<int>(pc);
    HostState().registersValid = 0;
    RefreshRegisters();
    view.getValue(nullptr, kSnapshot);
  }
  // Asks the item for its formatted value and returns the text it wrote.
  std::string Text(const std::string& name) {
    RegisterViewItem* item = Item(name);
    view.getValue(item, kFormat);
    return item->valueText;
  }
  // Passes value as u32 to the item's setValue; the tests expect 1 when taken and 0 when refused.
  std::uint32_t Set(const std::string& name, std::uint32_t value) {
    RegisterValue v{};
    v.u32 = value;
    return view.setValue(Item(name), &v);
  }

  std::vector<RegisterViewDescriptor> views;
  RegisterViewDescriptor view{};
};

// 22 items: R0–R7 (ids 0–7, group 0) and, in group 1, six registers, seven PSW bits and a last
// item with an empty name and isNamed 0. Only PC (id 20) and PSW (id 256) start marked changed,
// and every value text starts empty.
TEST_F(RegisterViewTest, SessionStartDescribesTwoGroupsAndTwentyTwoItems) {
  EXPECT_EQ(view.groupCount, 2U);
  EXPECT_EQ(view.itemCount, 22U);
  EXPECT_STREQ(view.groups[0].name, "Regs");
  EXPECT_STREQ(view.groups[1].name, "Sys");
  for (int g = 0; g < 2; ++g) {
    EXPECT_EQ(view.groups[g].byte0, 0);
    EXPECT_EQ(view.groups[g].byte1, 3);
  }
  std::vector<std::string> names;
  std::vector<int> ids;
  for (std::uint32_t i = 0; i < view.itemCount; ++i) {
    const RegisterViewItem& item = view.items[i];
    names.emplace_back(item.name, strnlen(item.name, sizeof item.name));
    ids.push_back(item.id);
    EXPECT_EQ(item.one, 1);
    EXPECT_EQ(item.group, item.id < 8 ? 0 : 1);
    EXPECT_EQ(item.isPc, item.id == 20 ? 1 : 0);
    EXPECT_EQ(item.isNamed, i + 1 < view.itemCount ? 1 : 0);
    EXPECT_EQ(item.changed, item.id == 20 || item.id == 256 ? 1 : 0);
    EXPECT_EQ(item.valueText[0], '\0');
  }
  EXPECT_THAT(names,
              ElementsAre("R0", "R1", "R2", "R3", "R4", "R5", "R6", "R7", "A", "B", "SP", "DPTR",
                          "PC  $", "PSW", "p", "f1", "ov", "rs", "f0", "ac", "cy", ""));
  EXPECT_THAT(ids, ElementsAre(0, 1, 2, 3, 4, 5, 6, 7, 16, 17, 18, 19, 20, 256, 257, 258, 259, 260,
                               261, 262, 263, 264));
}

// openResult = 0 makes the session start fail: Init(0x100) returns 1 and no register view callback
// follows.
TEST_F(RegisterViewTest, AFailedSessionStartDescribesNoView) {
  staticJournal->openResult = 0;
  host.ClearRecords();
  EXPECT_EQ(Init(0x100), 1U);
  for (const auto& call : host.Callbacks()) EXPECT_NE(call.code, VARDEK_CB_REGISTER_VIEW);
}

TEST_F(RegisterViewTest, TheSnapshotCopiesTheImageAndGivesTheHostItsPC) {
  RegisterRecord r{};
  r.r[3] = 0x33;
  ShowRegisters(r, 0x0456);
  // The host's PC variable gets the 0xFF tag: 0x0456 → 0xFF000456.
  EXPECT_EQ(host.pcVariable, 0xFF000456U);
  EXPECT_EQ(RegisterViewSnapshot().r[3], 0x33);
  EXPECT_EQ(Text("R3"), "0x33");
  // A request of class 4 does nothing at all.
  RegisterViewItem* r4 = Item("R4");
  view.getValue(r4, 0x40000000);
  EXPECT_EQ(r4->valueText[0], '\0');
}

struct TextCase {
  const char* item;
  const char* text;
};

class RegisterTextTest : public RegisterViewTest, public ::testing::WithParamInterface<TextCase> {};

TEST_P(RegisterTextTest, FormatsTheValue) {
  RegisterRecord r{};
  // R0–R7 hold 0x00, 0x11, … 0x77.
  for (int i = 0; i < 8; ++i) r.r[i] = static_cast<std::uint8_t>(i * 0x11);
  r.acc = 0xAC;
  r.b = 0x0B;
  r.sp = 0x07;
  r.dph = 0x12;
  r.dpl = 0x3F;
  r.psw = 0xD5;  // cy ac - rs=2 - ov=1 - p=1
  // The PC text keeps only the low 16 bits: 0x00ABCDEF shows 0xcdef.
  ShowRegisters(r, 0x00ABCDEF);
  EXPECT_EQ(Text(GetParam().item), GetParam().text);
}

// Bytes and DPTR show as lowercase hex with 0x; each PSW bit, and rs as 0–3, is one digit padded
// to eight characters. From 0xD5: cy (bit 7) 1, ac (6) 1, f0 (5) 0, rs (4–3) binary 10 = 2, ov (2)
// 1, f1 (1) 0, p (0) 1.
INSTANTIATE_TEST_SUITE_P(Items, RegisterTextTest,
                         ::testing::Values(TextCase{"R0", "0x00"}, TextCase{"R7", "0x77"},
                                           TextCase{"A", "0xac"}, TextCase{"B", "0x0b"},
                                           TextCase{"SP", "0x07"}, TextCase{"DPTR", "0x123f"},
                                           TextCase{"PC  $", "0xcdef"}, TextCase{"PSW", "0xd5"},
                                           TextCase{"p", "1       "}, TextCase{"f1", "0       "},
                                           TextCase{"ov", "1       "}, TextCase{"rs", "2       "},
                                           TextCase{"f0", "0       "}, TextCase{"ac", "1       "},
                                           TextCase{"cy", "1       "}, TextCase{"", ""}),
                         [](const auto& info) {
                           // Test names can hold only letters and digits, so the empty item
                           // becomes "Empty" and "PC  $" becomes "PC".
                           std::string n = info.param.item;
                           return n.empty()      ? std::string("Empty")
                                  : n == "PC  $" ? std::string("PC")
                                                 : n;
                         });

// PSW 0x10 sets only bit 4, the high bit of rs, so rs reads 2.
TEST_F(RegisterViewTest, RsShowsTwoWhenPswIs0x10) {
  RegisterRecord r{};
  r.psw = 0x10;
  ShowRegisters(r, 0);
  EXPECT_EQ(Text("rs"), "2       ");
}

// A value that differs from lastValue sets changed and redraw and resets formatCookie to 0; the
// same value asked again clears changed but keeps redraw once more, and the third request clears
// redraw. PC starts marked changed, so its first text clears that and sets redraw.
TEST_F(RegisterViewTest, ChangedAndRedrawFollowTheValue) {
  RegisterRecord r{};
  ShowRegisters(r, 0);
  RegisterViewItem* acc = Item("A");
  view.getValue(acc, kFormat);  // 0 as before: first text, nothing changed
  EXPECT_EQ(acc->changed, 0);
  EXPECT_EQ(acc->redraw, 0);
  EXPECT_STREQ(acc->valueText, "0x00");
  r.acc = 5;
  ShowRegisters(r, 0);
  acc->formatCookie = 99;
  view.getValue(acc, kFormat);
  EXPECT_EQ(acc->changed, 1);
  EXPECT_EQ(acc->redraw, 1);
  EXPECT_EQ(std::uint32_t{acc->lastValue}, 5U);
  EXPECT_EQ(std::uint32_t{acc->formatCookie}, 0U);
  view.getValue(acc, kFormat);  // the same value again: the change mark goes
  EXPECT_EQ(acc->changed, 0);
  EXPECT_EQ(acc->redraw, 1);
  view.getValue(acc, kFormat);
  EXPECT_EQ(acc->redraw, 0);

  RegisterViewItem* pc = Item("PC  $");
  EXPECT_EQ(pc->changed, 1);
  view.getValue(pc, kFormat);
  EXPECT_EQ(pc->changed, 0);
  EXPECT_EQ(pc->redraw, 1);  // the first text
  view.getValue(pc, kFormat);
  EXPECT_EQ(pc->redraw, 0);
}

// A change first reads the stop address and the target's register file, then writes the whole file
// back with only R3 altered, so A keeps 0x5A; the driver's image takes the new R3 too.
TEST_F(RegisterViewTest, AChangeOfR3WritesTheWholeRecord) {
  RegisterRecord r{};
  r.acc = 0x5A;
  ShowRegisters(r, 0x100);
  ClearCalls();
  EXPECT_EQ(Set("R3", 0x33), 1U);
  // What the target holds now is read first, then the whole record written.
  EXPECT_THAT(Calls(), ElementsAre("GetStopAddress", "ReadRegisterFile", "WriteRegisterFile"));
  EXPECT_EQ(staticJournal->registers.r[3], 0x33);
  EXPECT_EQ(staticJournal->registers.acc, 0x5A);
  EXPECT_EQ(RegisterImage().r[3], 0x33);
}

// The register file read before the write brings in the R0 of 0x77 set through the memory window,
// so the write-back keeps it instead of the snapshot's 0x11.
TEST_F(RegisterViewTest, AChangeKeepsWhatTheMemoryWindowWroteSinceTheSnapshot) {
  RegisterRecord r{};
  r.r[0] = 0x11;
  r.acc = 0x5A;
  ShowRegisters(r, 0x100);
  // The user writes R0 of bank 0 through a memory window; the target now holds 0x77 there.
  ASSERT_EQ(Write(0xF0000000, {0x77}), 0);
  staticJournal->registers.r[0] = 0x77;
  EXPECT_EQ(Set("R3", 0x33), 1U);
  EXPECT_EQ(staticJournal->registers.r[0], 0x77);
  EXPECT_EQ(staticJournal->registers.r[3], 0x33);
  EXPECT_EQ(staticJournal->registers.acc, 0x5A);
  // The view shows what was written, not the older snapshot.
  EXPECT_EQ(Text("R0"), "0x77");
}

// An item, the value given it, and the PSW, DPL, DPH, SP and B the target must hold afterwards.
struct ChangeCase {
  const char* item;
  std::uint32_t value;
  std::uint8_t psw, dpl, dph, sp, b;
};

class RegisterChangeTest : public RegisterViewTest,
                           public ::testing::WithParamInterface<ChangeCase> {};

TEST_P(RegisterChangeTest, ChangesOnlyItsRegister) {
  RegisterRecord r{};
  // PSW 0x81 (cy and p set) lets each bit change be seen.
  r.psw = 0x81;
  ShowRegisters(r, 0);
  EXPECT_EQ(Set(GetParam().item, GetParam().value), 1U);
  const RegisterRecord& t = staticJournal->registers;
  EXPECT_EQ(t.psw, GetParam().psw);
  EXPECT_EQ(t.dpl, GetParam().dpl);
  EXPECT_EQ(t.dph, GetParam().dph);
  EXPECT_EQ(t.sp, GetParam().sp);
  EXPECT_EQ(t.b, GetParam().b);
}

// rs puts the value's low two bits in PSW bits 4–3 (3 → 0x81 | 0x18 = 0x99; 0x104 → 0, PSW
// unchanged); cy = 0 clears bit 7 (0x01); ov = 1 sets bit 2 (0x85); PSW, SP and B keep the low
// byte (0x1FF → 0xFF); DPTR splits its low 16 bits into DPH 0x12 and DPL 0x34.
INSTANTIATE_TEST_SUITE_P(Items, RegisterChangeTest,
                         ::testing::Values(ChangeCase{"rs", 3, 0x99, 0, 0, 0, 0},
                                           ChangeCase{"rs", 0x104, 0x81, 0, 0, 0, 0},
                                           ChangeCase{"cy", 0, 0x01, 0, 0, 0, 0},
                                           ChangeCase{"ov", 1, 0x85, 0, 0, 0, 0},
                                           ChangeCase{"PSW", 0x1FF, 0xFF, 0, 0, 0, 0},
                                           ChangeCase{"DPTR", 0xFF1234, 0x81, 0x34, 0x12, 0, 0},
                                           ChangeCase{"SP", 0x60, 0x81, 0, 0, 0x60, 0},
                                           ChangeCase{"B", 0x0B, 0x81, 0, 0, 0, 0x0B}),
                         [](const auto& info) {
                           return std::string(info.param.item) + std::to_string(info.index);
                         });

// After the register file, the PC goes out as WritePC of its low 16 bits; the image and LastStopPC
// both hold it with the 0xFF tag (0x12345678 → 0xFF005678).
TEST_F(RegisterViewTest, APCChangeReachesTheTargetAndTheNextGo) {
  ShowRegisters(RegisterRecord{}, 0);
  ClearCalls();
  EXPECT_EQ(Set("PC  $", 0x12345678), 1U);
  EXPECT_THAT(Calls(), ElementsAre("GetStopAddress", "ReadRegisterFile", "WriteRegisterFile",
                                   "WritePC(5678)"));
  EXPECT_EQ(std::uint32_t{RegisterImage().pc}, 0xFF005678U);
  EXPECT_EQ(LastStopPC().load(), 0xFF005678U);
}

// setValue returns 0, with no link call, for the empty item, an id with no rule, a null value, any
// change while running and any change once the target is lost.
TEST_F(RegisterViewTest, ChangesAreRefusedWhileRunningOrLostOrWithoutARule) {
  ShowRegisters(RegisterRecord{}, 0);
  ClearCalls();
  EXPECT_EQ(Set("", 1), 0U);
  // A copy of R0 given id 12, which no item of the view has.
  RegisterViewItem other = *Item("R0");
  other.id = 12;
  RegisterValue v{};
  EXPECT_EQ(view.setValue(&other, &v), 0U);
  EXPECT_EQ(view.setValue(Item("R0"), nullptr), 0U);
  HostState().running = 1;
  EXPECT_EQ(Set("PC  $", 0x10), 0U);
  EXPECT_EQ(Set("R0", 0x10), 0U);
  HostState().running = 0;
  LinkEnvironment().targetLost = 1;
  EXPECT_EQ(Set("R0", 0x10), 0U);
  EXPECT_THAT(Calls(), IsEmpty());
  // Nothing is shown of a lost target either.
  RegisterViewItem* r1 = Item("R1");
  view.getValue(r1, kFormat);
  EXPECT_EQ(r1->valueText[0], '\0');
}

}  // namespace
}  // namespace vardek
