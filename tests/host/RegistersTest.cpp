// The register image: its refresh, the PC, AG_RegAcc and AG_AllReg.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>

#include "MemoryFixture.h"
#include "host/DriverState.h"
#include "host/MemoryCache.h"
#include "host/Registers.h"
#include "link/LinkEnvironment.h"

namespace vardek {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Builds a register file in which every byte is distinct, so each read shows which field it came
// from. R0 to R7 hold 0x10 to 0x17, so id 3 reads 0x13. PSW is 0x18, which selects bank 3.
RegisterRecord TargetRegisters() {
  RegisterRecord r{};
  for (int i = 0; i < 8; ++i) r.r[i] = static_cast<std::uint8_t>(0x10 + i);
  r.sp = 0x07;
  r.psw = 0x18;
  r.b = 0xBB;
  r.acc = 0xAC;
  r.dpl = 0x34;
  r.dph = 0x12;
  r.p0 = 0xF0;
  r.p3 = 0xF3;
  return r;
}

class RegistersTest : public test::MemoryFixture {
 protected:
  void SetUp() override {
    MemoryFixture::SetUp();
    staticJournal->registers = TargetRegisters();
    staticJournal->pc = 0x00231234;
  }
  // Result codes as the tests use them: 0 served, 1 refused while the target runs or is lost, 3
  // for an unknown code or a null value.
  std::uint16_t RegAcc(std::uint32_t code, std::uint32_t id, RegisterValue& value) {
    return exports.AG_RegAcc(code, id, &value);
  }
  // All eight bytes hold 0xA5, so a read that stores only the register's width leaves the
  // remaining bytes visibly untouched.
  static RegisterValue Filled() {
    RegisterValue v;
    v.u64 = 0xA5A5A5A5A5A5A5A5ULL;
    return v;
  }
};

// The stop address must be fetched before the register file. The tagged PC has to appear in all
// three places: the image, LastStopPC and ImagePC.
TEST_F(RegistersTest, RefreshReadsTheStopAddressAndTheRegisterFile) {
  RefreshRegisters();
  EXPECT_THAT(Calls(), ElementsAre("GetStopAddress", "ReadRegisterFile"));
  const RegisterRecord& image = RegisterImage();
  EXPECT_EQ(std::uint32_t{image.pc}, 0xFF231234U);
  EXPECT_EQ(LastStopPC().load(), 0xFF231234U);
  EXPECT_EQ(ImagePC(), 0xFF231234U);
  EXPECT_EQ(std::memcmp(image.r, TargetRegisters().r, 8), 0);
  EXPECT_EQ(image.acc, 0xAC);
  EXPECT_EQ(image.p3, 0xF3);
}

// The top byte 0x7E is dropped and 0xFF is put in its place: 0x7E00ABCD keeps 0x00ABCD and becomes
// 0xFF00ABCD. With no link, the stop address reads as 0xFFFFFFFF, and a refresh stores that value
// in the image.
TEST_F(RegistersTest, TheStopAddressKeepsItsLow24BitsTaggedAsCode) {
  staticJournal->pc = static_cast<int>(0x7E00ABCD);
  EXPECT_EQ(ReadStopPC(), 0xFF00ABCDU);
  ForgetLinkForTests();
  EXPECT_EQ(ReadStopPC(), 0xFFFFFFFFU);
  RefreshRegisters();
  EXPECT_EQ(std::uint32_t{RegisterImage().pc}, 0xFFFFFFFFU);
}

// Each case sets one host state in which a refresh must make no link calls; its name becomes the
// test name.
struct GuardCase {
  const char* name;
  void (*set)();
};

class RefreshGuardTest : public RegistersTest, public ::testing::WithParamInterface<GuardCase> {};

// A refresh must make no link calls and must leave LastStopPC at 0 in each of three states: the
// image already valid, the target running, or the target lost.
TEST_P(RefreshGuardTest, NoRefreshWhileTheImageNeedsNone) {
  GetParam().set();
  RefreshRegisters();
  EXPECT_THAT(Calls(), IsEmpty());
  EXPECT_EQ(LastStopPC().load(), 0U);
}

INSTANTIATE_TEST_SUITE_P(
    States, RefreshGuardTest,
    ::testing::Values(GuardCase{"Valid", [] { HostState().registersValid = 1; }},
                      GuardCase{"Running", [] { HostState().running = 1; }},
                      GuardCase{"Lost", [] { LinkEnvironment().targetLost = 1; }}),
    [](const auto& info) { return std::string(info.param.name); });

// The hook runs before each link call, and returning false lets the call succeed. During
// ReadRegisterFile it starts a second refresh, standing for the stop thread. That nested refresh
// must add no link calls. A later refresh must read again, which shows the guard was released.
TEST_F(RegistersTest, ARefreshThatStartsDuringARefreshDoesNothing) {
  staticJournal->fails = [](const std::string& call) {
    if (call == "ReadRegisterFile") RefreshRegisters();  // the stop thread's turn
    return false;
  };
  RefreshRegisters();
  EXPECT_THAT(Calls(), ElementsAre("GetStopAddress", "ReadRegisterFile"));
  staticJournal->fails = nullptr;
  RefreshRegisters();  // the guard is free again
  EXPECT_EQ(staticJournal->Count("ReadRegisterFile"), 2);
}

// Only the low 16 bits, 0xABCD, reach the target, but the image keeps the whole 0xFF12ABCD.
// Without a link, SetPC leaves the image as it was.
TEST_F(RegistersTest, SetPCWritesTheLow16BitsAndKeepsTheWholeValue) {
  SetPC(0xFF12ABCD);
  EXPECT_THAT(Calls(), ElementsAre("WritePC(ABCD)"));
  EXPECT_EQ(std::uint32_t{RegisterImage().pc}, 0xFF12ABCDU);
  ForgetLinkForTests();
  SetPC(0xFF000001);
  EXPECT_EQ(std::uint32_t{RegisterImage().pc}, 0xFF12ABCDU);
}

struct ReadCase {
  std::uint32_t id;
  // The value starts as Filled(), so this is the full 64 bits after the read.
  std::uint64_t expected;  // the whole value field afterwards
};

class RegAccReadTest : public RegistersTest, public ::testing::WithParamInterface<ReadCase> {};

// Code 1 replaces only as many low bytes as the register has. R3 replaces one byte (…A513), DPTR
// id 0x18 replaces two (…1234), and PC id 0x500 replaces four (…FF231234). Ids 8 and 0x15 change
// nothing, yet the call still returns 0.
TEST_P(RegAccReadTest, StoresOnlyTheRegistersWidth) {
  RegisterValue value = Filled();
  EXPECT_EQ(RegAcc(1, GetParam().id, value), 0);
  EXPECT_EQ(value.u64, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Ids, RegAccReadTest,
    ::testing::Values(ReadCase{3, 0xA5A5A5A5A5A5A513ULL}, ReadCase{0x14, 0xA5A5A5A5A5A5A5ACULL},
                      ReadCase{0x18, 0xA5A5A5A5A5A51234ULL}, ReadCase{0x500, 0xA5A5A5A5FF231234ULL},
                      ReadCase{8, 0xA5A5A5A5A5A5A5A5ULL}, ReadCase{0x15, 0xA5A5A5A5A5A5A5A5ULL}),
    [](const auto& info) { return "Id" + std::to_string(info.param.id); });

// A write re-reads the target first and then sends the whole register file. Id 0x18 splits 0xBEEF
// into DPH 0xBE and DPL 0xEF. Id 0x16 returns 0 without any link call.
TEST_F(RegistersTest, RegAccWritesTheImageToTheTarget) {
  RefreshRegisters();
  ClearCalls();
  RegisterValue value{};
  value.u8 = 0x99;
  EXPECT_EQ(RegAcc(2, 3, value), 0);
  // The image is not known to be current: it is read afresh before it goes out.
  EXPECT_THAT(Calls(), ElementsAre("GetStopAddress", "ReadRegisterFile", "WriteRegisterFile"));
  EXPECT_EQ(staticJournal->registers.r[3], 0x99);
  EXPECT_EQ(staticJournal->registers.acc, 0xAC);  // the rest of the image went along
  value.u16 = 0xBEEF;
  EXPECT_EQ(RegAcc(2, 0x18, value), 0);
  EXPECT_EQ(staticJournal->registers.dph, 0xBE);
  EXPECT_EQ(staticJournal->registers.dpl, 0xEF);
  value.u8 = 0x42;
  EXPECT_EQ(RegAcc(2, 0x14, value), 0);
  EXPECT_EQ(staticJournal->registers.acc, 0x42);
  ClearCalls();
  value.u32 = 0x00004321;
  EXPECT_EQ(RegAcc(2, 0x16, value), 0);  // no such register: nothing changes
  EXPECT_THAT(Calls(), IsEmpty());
}

// An image that was only refreshed is not trusted for a write. The target is read again first, so
// SP and R2, changed behind the image, survive the accumulator write. After AG_AllReg(2) the image
// counts as current, and a write sends WriteRegisterFile alone.
TEST_F(RegistersTest, ARegisterWriteKeepsWhatTheTargetHoldsNow) {
  RefreshRegisters();
  // The target changed since the image was read (memory writes of SP and R2, say).
  staticJournal->registers.sp = 0x55;
  staticJournal->registers.r[2] = 0x22;
  RegisterValue value{};
  value.u8 = 0x42;
  EXPECT_EQ(RegAcc(2, 0x14, value), 0);
  EXPECT_EQ(staticJournal->registers.acc, 0x42);
  EXPECT_EQ(staticJournal->registers.sp, 0x55);
  EXPECT_EQ(staticJournal->registers.r[2], 0x22);
  // An image that the host made current goes out as it is.
  EXPECT_EQ(exports.AG_AllReg(2, nullptr), 0);
  ClearCalls();
  value.u8 = 0x43;
  EXPECT_EQ(RegAcc(2, 0x14, value), 0);
  EXPECT_THAT(Calls(), ElementsAre("WriteRegisterFile"));
}

// The memory write puts 0x1F into the cached byte for internal RAM 0x1B. A register write of R3
// must then update that cached byte, so the later read returns 0x77 with no link call.
TEST_F(RegistersTest, ARegisterWriteKeepsTheCachedBankBytesInStep) {
  // PSW 0x18 selects bank 3: R3 is internal RAM 0x1B.
  ASSERT_EQ(Write(0xF000001B, {0x1F}), 0);
  RegisterValue value{};
  value.u8 = 0x77;
  EXPECT_EQ(RegAcc(2, 3, value), 0);
  ClearCalls();
  std::uint8_t byte = 0;
  EXPECT_EQ(Read(0xF000001B, &byte, 1), 0);
  EXPECT_EQ(byte, 0x77);
  EXPECT_THAT(Calls(), IsEmpty());
  // After a failed register write the bank is read from the target again.
  staticJournal->fails = [](const std::string& call) { return call == "WriteRegisterFile"; };
  value.u8 = 0x88;
  RegAcc(2, 3, value);
  staticJournal->fails = nullptr;
  ClearCalls();
  EXPECT_EQ(Read(0xF000001B, &byte, 1), 0);
  EXPECT_THAT(Calls(), ElementsAre("ReadInData(F000001B,1)"));
}

// A PC write goes out only as WritePC with the low 16 bits 0x5678. The full 0x7F015678 is stored
// untagged in both the image and LastStopPC.
TEST_F(RegistersTest, RegAccPCWriteGoesToWritePCAndLastStopPC) {
  RegisterValue value{};
  value.u32 = 0x7F015678;
  EXPECT_EQ(RegAcc(2, 0x500, value), 0);
  EXPECT_THAT(Calls(), ElementsAre("WritePC(5678)"));
  EXPECT_EQ(std::uint32_t{RegisterImage().pc}, 0x7F015678U);
  EXPECT_EQ(LastStopPC().load(), 0x7F015678U);
}

// Only the low 16 bits of the code count: 0x10001 acts as code 1. A null value returns 3. While
// the target runs or is lost, both exports return 1 before any link call.
TEST_F(RegistersTest, RegAccCodesAndRefusals) {
  RegisterValue value = Filled();
  EXPECT_EQ(RegAcc(3, 0, value), 3);
  EXPECT_EQ(RegAcc(0x10001, 0, value), 0);  // low 16 bits
  EXPECT_EQ(exports.AG_RegAcc(1, 0, nullptr), 3);
  HostState().running = 1;
  ClearCalls();
  EXPECT_EQ(RegAcc(1, 0, value), 1);
  EXPECT_EQ(exports.AG_AllReg(1, nullptr), 1);
  HostState().running = 0;
  LinkEnvironment().targetLost = 1;
  EXPECT_EQ(RegAcc(2, 0, value), 1);
  EXPECT_EQ(exports.AG_AllReg(2, nullptr), 1);
  EXPECT_THAT(Calls(), IsEmpty());
}

// AG_AllReg accepts codes 1 and 2 and returns 3 for code 7. Only code 2 writes the register file
// and sets registersValid. While the image is valid, reads make no link calls. InvalidateAfterRun
// ends that state. So does a one-byte memory write at internal RAM 0x08, inside the register bank
// area, so each time the next read refreshes.
TEST_F(RegistersTest, AllRegWriteMakesTheImageCurrentUntilARunOrABankWrite) {
  EXPECT_EQ(exports.AG_AllReg(1, nullptr), 0);
  EXPECT_EQ(exports.AG_AllReg(2, nullptr), 0);
  EXPECT_EQ(exports.AG_AllReg(7, nullptr), 3);
  EXPECT_EQ(staticJournal->Count("WriteRegisterFile"), 1);
  EXPECT_EQ(HostState().registersValid.load(), 1);
  ClearCalls();
  RegisterValue value{};
  EXPECT_EQ(RegAcc(1, 0, value), 0);
  EXPECT_EQ(exports.AG_AllReg(1, nullptr), 0);
  EXPECT_THAT(Calls(), IsEmpty());
  InvalidateAfterRun();
  EXPECT_EQ(RegAcc(1, 0, value), 0);
  EXPECT_EQ(staticJournal->Count("ReadRegisterFile"), 1);
  exports.AG_AllReg(2, nullptr);
  std::uint8_t byte = 1;
  AddressRecord address{0xF0000008, 0};
  exports.AG_MemAcc(2, &byte, &address, 1);
  EXPECT_EQ(RegAcc(1, 0, value), 0);
  EXPECT_EQ(staticJournal->Count("ReadRegisterFile"), 2);
}

// Init(0x40D) resets the target and then refreshes, even though AG_AllReg(2) made the image
// current. The new PC 0 becomes 0xFF000000, and the cleared accumulator is read back.
TEST_F(RegistersTest, ATargetResetRefreshesEvenACurrentImage) {
  RefreshRegisters();
  exports.AG_AllReg(2, nullptr);
  staticJournal->registers.acc = 0x00;  // the reset cleared it
  staticJournal->pc = 0;
  ClearCalls();
  Init(0x40D);
  EXPECT_THAT(Calls(), ElementsAre("ResetTarget", "GetStopAddress", "ReadRegisterFile"));
  EXPECT_EQ(RegisterImage().acc, 0x00);
  EXPECT_EQ(std::uint32_t{RegisterImage().pc}, 0xFF000000U);
}

}  // namespace
}  // namespace vardek
