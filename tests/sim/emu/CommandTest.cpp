// Every command through the pseudo-terminal, answered from the simulated chip.
#include <gtest/gtest.h>

#include "EmulatorTestSupport.h"
#include "sim/model/Sfr.h"

namespace vardek::sim::test {
namespace {

// Connect addresses as the driver sends them: the 5 V deliverable is 0x10000000 and the 3.3 V one
// is 0.
constexpr std::uint32_t kConnect5V = 0x10000000;
constexpr std::uint32_t kConnect3V3 = 0;

using CommandTest = EmulatorTest;

// The request is 10 bytes: 0xFE, command 0x0B, a big-endian address 0x00000030, length 0x0008, and
// two CRC bytes. The answer echoes the 8-byte head, then carries 8 data bytes, two status bytes
// and two CRC bytes: 20 in all.
TEST_F(CommandTest, ReadOfInternalDataExampleAnswersTheRamWithTheFrameEchoed) {
  WithModel([](TargetModel& model) {
    for (std::uint8_t i = 0; i < 8; ++i)
      model.Write(MemorySpace::Data, 0x30 + i, static_cast<std::uint8_t>(0xA0 + i));
  });
  Client().Send(Bytes{0xFE, 0x0B, 0x00, 0x00, 0x00, 0x30, 0x00, 0x08, 0xDC, 0x1E});
  const auto answer = Client().ReadAnswer();
  ASSERT_EQ(answer.bytes.size(), 20u);
  EXPECT_TRUE(answer.Succeeded());
  EXPECT_EQ(answer.command, 0x0B);
  EXPECT_EQ(answer.address, 0x30u);
  EXPECT_EQ(answer.data, (Bytes{0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7}));
}

TEST_F(CommandTest, WriteOfSfrExampleReachesPort1AndAnswersNoData) {
  // Address 0x90 with one data byte 0x55 makes an 11-byte request. The 12-byte answer is the head,
  // no data, two status bytes and the CRC.
  Client().Send(Bytes{0xFE, 0x0C, 0x00, 0x00, 0x00, 0x90, 0x00, 0x01, 0x55, 0x89, 0x57});
  const auto answer = Client().ReadAnswer();
  EXPECT_TRUE(answer.Succeeded());
  EXPECT_EQ(answer.bytes.size(), 12u);
  EXPECT_EQ(ReadSfr(sfr::kP1), 0x55);
}

// Address 0x10000000, which is kConnect5V, asks for one byte; right after power-up that byte is 0.
TEST_F(CommandTest, FiveVoltConnectExampleAnswersStateZeroAfterPowerUp) {
  Client().Send(Bytes{0xFE, 0xFE, 0x10, 0x00, 0x00, 0x00, 0x00, 0x01, 0xC4, 0x29});
  const auto answer = Client().ReadAnswer();
  EXPECT_TRUE(answer.Succeeded());
  EXPECT_EQ(answer.data, Bytes{0});
  EXPECT_EQ(Emulator().LastConnectAddress(), kConnect5V);
}

class ConnectTest : public EmulatorTest, public testing::WithParamInterface<std::uint32_t> {};

// Before any connect, no address is recorded. Connect, then init, then done latches a nonzero
// state, so a later connect answers a nonzero byte, still so after a disconnect.
TEST_P(ConnectTest, HandshakeRecordsTheDeliverableAndLatchesTheState) {
  const std::uint32_t address = GetParam();
  EXPECT_EQ(Emulator().LastConnectAddress(), std::nullopt);
  EXPECT_EQ(Client().Exchange(emucmd::kConnect, address, 1).data, Bytes{0});
  EXPECT_TRUE(Client().Order(emucmd::kConnectInit).Succeeded());
  EXPECT_TRUE(Client().Order(emucmd::kConnectDone).Succeeded());
  EXPECT_EQ(Emulator().LastConnectAddress(), address);
  EXPECT_NE(Emulator().ConnectState(), 0);

  const auto again = Client().Exchange(emucmd::kConnect, address, 1);
  ASSERT_EQ(again.data.size(), 1u);
  EXPECT_NE(again.data[0], 0);
  // The emulator stays initialised across a disconnect, as the hardware does.
  EXPECT_TRUE(Client().Order(emucmd::kDisconnect).Succeeded());
  EXPECT_NE(Client().Exchange(emucmd::kConnect, address, 1).data, Bytes{0});
}

INSTANTIATE_TEST_SUITE_P(Deliverables, ConnectTest, testing::Values(kConnect5V, kConnect3V3),
                         [](const auto& info) {
                           return info.param == kConnect5V ? "FiveVolt" : "ThreeVolt3";
                         });

// The answer normally follows the connect state, so state 1 gives 1. SetConnectAnswer overrides it
// with a fixed byte, even 0, and nullopt goes back to following the state.
TEST_F(CommandTest, ConnectAnswerCanBeForcedEitherWay) {
  Emulator().SetConnectState(1);
  EXPECT_EQ(Client().Exchange(emucmd::kConnect, kConnect5V, 1).data, Bytes{1});
  Emulator().SetConnectAnswer(0);
  EXPECT_EQ(Client().Exchange(emucmd::kConnect, kConnect5V, 1).data, Bytes{0});
  Emulator().SetConnectAnswer(0x42);
  EXPECT_EQ(Client().Exchange(emucmd::kConnect, kConnect5V, 1).data, Bytes{0x42});
  Emulator().SetConnectAnswer(std::nullopt);
  EXPECT_EQ(Client().Exchange(emucmd::kConnect, kConnect5V, 1).data, Bytes{1});
}

struct MemoryCase {
  const char* name;
  std::uint8_t writeCommand;
  std::uint8_t readCommand;
  std::uint32_t address;  // as the driver sends it, space tag included
  MemorySpace space;      // where the bytes must land
  std::uint32_t modelAddress;
};
void PrintTo(const MemoryCase& c, std::ostream* out) { *out << c.name; }

class MemoryTest : public EmulatorTest, public testing::WithParamInterface<MemoryCase> {};

// Round trip: a write command, then a direct look into the model's space at the expected address,
// then a read command at the same driver address.
TEST_P(MemoryTest, WrittenBytesLandInTheirSpaceAndReadBack) {
  const auto& c = GetParam();
  const Bytes bytes{0x11, 0x22, 0x33, 0x44};
  EXPECT_TRUE(Client().Write(c.writeCommand, c.address, bytes).Succeeded());

  Bytes inModel(bytes.size());
  WithModel([&](TargetModel& model) { model.Read(c.space, c.modelAddress, inModel); });
  EXPECT_EQ(inModel, bytes);

  const auto answer =
      Client().Exchange(c.readCommand, c.address, static_cast<std::uint16_t>(bytes.size()));
  EXPECT_TRUE(answer.Succeeded());
  EXPECT_EQ(answer.data, bytes);
}

// The high address byte picks the space. F0 and untagged addresses go to Data; F3 goes to Idata;
// tags 01 and FE both go to Xdata at the low 16 bits; code writes land in Code whatever the tag.
INSTANTIATE_TEST_SUITE_P(
    Spaces, MemoryTest,
    testing::Values(MemoryCase{"DirectTagged", emucmd::kWriteIdata, emucmd::kReadIdata, 0xF0000040,
                               MemorySpace::Data, 0x40},
                    MemoryCase{"DirectUntagged", emucmd::kWriteIdata, emucmd::kReadIdata,
                               0x00000010, MemorySpace::Data, 0x10},
                    MemoryCase{"IndirectUpperRam", emucmd::kWriteIdata, emucmd::kReadIdata,
                               0xF30000C0, MemorySpace::Idata, 0xC0},
                    MemoryCase{"ExternalTag01", emucmd::kWriteXdata, emucmd::kReadXdata, 0x01001234,
                               MemorySpace::Xdata, 0x1234},
                    MemoryCase{"ExternalTagFE", emucmd::kWriteXdata, emucmd::kReadXdata, 0xFE00FF00,
                               MemorySpace::Xdata, 0xFF00},
                    MemoryCase{"CodeTagFF", emucmd::kWriteCode, emucmd::kReadCode, 0xFF000400,
                               MemorySpace::Code, 0x400},
                    MemoryCase{"CodeOtherTag", emucmd::kWriteCode, emucmd::kReadCode, 0x00002000,
                               MemorySpace::Code, 0x2000}),
    [](const auto& info) { return std::string(info.param.name); });

// At 0x90, tag F0 reaches the SFR P1, while tag F3 reaches indirect RAM at 0x90. Each read returns
// its own byte.
TEST_F(CommandTest, DirectAndIndirectAddressesAbove0x7FAreDifferentPlaces) {
  EXPECT_TRUE(Client().Write(emucmd::kWriteIdata, 0xF0000090, Bytes{0x5A}).Succeeded());
  EXPECT_TRUE(Client().Write(emucmd::kWriteIdata, 0xF3000090, Bytes{0xC3}).Succeeded());
  EXPECT_EQ(ReadSfr(sfr::kP1), 0x5A);
  EXPECT_EQ(WithModel([](TargetModel& model) { return model.Read(MemorySpace::Idata, 0x90); }),
            0xC3);
  EXPECT_EQ(Client().Exchange(emucmd::kReadIdata, 0xF0000090, 1).data, Bytes{0x5A});
  EXPECT_EQ(Client().Exchange(emucmd::kReadIdata, 0xF3000090, 1).data, Bytes{0xC3});
}

// ACC 0x01 has one set bit, an odd count, so the P bit read back through the bus must be 1.
TEST_F(CommandTest, SfrCommandsGoThroughTheSfrBus) {
  EXPECT_TRUE(Client().Write(emucmd::kWriteSfr, sfr::kB, Bytes{0x3C}).Succeeded());
  EXPECT_EQ(ReadSfr(sfr::kB), 0x3C);
  WithModel([](TargetModel& model) { model.WriteSfr(sfr::kAcc, 0x01); });
  // PSW parity follows ACC, which only the bus computes.
  const auto psw = Client().Exchange(emucmd::kReadSfr, sfr::kPsw, 1);
  ASSERT_EQ(psw.data.size(), 1u);
  EXPECT_EQ(psw.data[0] & sfr::psw::kP, 1);
}

// A second code write of 0xF0 over 0x0F leaves 0xF0, not 0x0F & 0xF0 = 0x00, so this path stores
// bytes rather than clearing bits.
TEST_F(CommandTest, CodeWriteOverwritesRatherThanProgramsBits) {
  EXPECT_TRUE(Client().Write(emucmd::kWriteCode, 0xFF000100, Bytes{0x0F}).Succeeded());
  EXPECT_TRUE(Client().Write(emucmd::kWriteCode, 0xFF000100, Bytes{0xF0}).Succeeded());
  EXPECT_EQ(Client().Exchange(emucmd::kReadCode, 0xFF000100, 1).data, Bytes{0xF0});
}

// Data bytes 0x12, 0x34 become PC 0x1234, high byte first, and read back in the same order.
TEST_F(CommandTest, ProgramCounterWritesAndReadsBigEndian) {
  EXPECT_TRUE(Client().Write(emucmd::kWritePc, 0, Bytes{0x12, 0x34}).Succeeded());
  EXPECT_EQ(WithModel([](TargetModel& model) { return model.Pc(); }), 0x1234);
  EXPECT_EQ(Client().Exchange(emucmd::kReadPc, 0, 2).data, (Bytes{0x12, 0x34}));
}

// The answer length follows the request. Asking 1 byte of PC gives only the high byte 0xAB; asking
// 4 gives 0xAB, 0xCD padded with two zeros; asking 0 gives no data.
TEST_F(CommandTest, ReadsAnswerExactlyTheLengthAsked) {
  Client().Write(emucmd::kWritePc, 0, Bytes{0xAB, 0xCD});
  EXPECT_EQ(Client().Exchange(emucmd::kReadPc, 0, 1).data, Bytes{0xAB});
  EXPECT_EQ(Client().Exchange(emucmd::kReadPc, 0, 4).data, (Bytes{0xAB, 0xCD, 0, 0}));
  EXPECT_EQ(Client().Exchange(emucmd::kBreakStatus, 0, 1).data.size(), 1u);
  EXPECT_EQ(Client().Exchange(emucmd::kReadXdata, 0x01000000, 255).data.size(), 255u);
  EXPECT_TRUE(Client().Exchange(emucmd::kReadXdata, 0x01000000, 0).data.empty());
}

// 600 bytes are asked, but the answer holds only frame::kMaxAnswerData bytes and still succeeds.
TEST_F(CommandTest, ReadsLongerThanAnAnswerCarriesStopAt512Bytes) {
  const auto answer = Client().Exchange(emucmd::kReadXdata, 0x01000000, 600);
  EXPECT_TRUE(answer.Succeeded());
  EXPECT_EQ(answer.data.size(), frame::kMaxAnswerData);
}

// The address field picks the slot and the two data bytes give the breakpoint address, high byte
// first. Slot 1 stays empty because it was never set, and ClearBreaks empties every slot.
TEST_F(CommandTest, BreakpointSlotsAreSetAndClearedInTheModel) {
  EXPECT_TRUE(Client().Write(emucmd::kSetBreak, 0, Bytes{0x01, 0x23}).Succeeded());
  EXPECT_TRUE(Client().Write(emucmd::kSetBreak, 3, Bytes{0xFE, 0xDC}).Succeeded());
  WithModel([](TargetModel& model) {
    EXPECT_EQ(model.Breakpoint(0), 0x0123);
    EXPECT_EQ(model.Breakpoint(1), std::nullopt);
    EXPECT_EQ(model.Breakpoint(3), 0xFEDC);
  });
  EXPECT_TRUE(Client().Order(emucmd::kClearBreaks).Succeeded());
  WithModel([](TargetModel& model) {
    for (std::size_t slot = 0; slot < TargetModel::kBreakpointSlots; ++slot)
      EXPECT_EQ(model.Breakpoint(slot), std::nullopt);
  });
}

// After reset, PC reads 0x0000 and SP is back to 0x07, undoing both writes.
TEST_F(CommandTest, ResetPutsTheChipBackToItsResetState) {
  Client().Write(emucmd::kWritePc, 0, Bytes{0x04, 0x00});
  Client().Write(emucmd::kWriteSfr, sfr::kSp, Bytes{0x50});
  EXPECT_TRUE(Client().Order(emucmd::kReset).Succeeded());
  EXPECT_EQ(Client().Exchange(emucmd::kReadPc, 0, 2).data, (Bytes{0, 0}));
  EXPECT_EQ(ReadSfr(sfr::kSp), 0x07);
}

TEST_F(CommandTest, PrepareAndDisconnectAreAcknowledged) {
  EXPECT_TRUE(Client().Order(emucmd::kPrepare).Succeeded());
  EXPECT_TRUE(Client().Order(emucmd::kDisconnect).Succeeded());
}

struct RefusedCase {
  const char* name;
  std::uint8_t command;
  std::uint32_t address;
  std::uint16_t length;
  Bytes data;
};
void PrintTo(const RefusedCase& c, std::ostream* out) { *out << c.name; }

class RefusedCommandTest : public EmulatorTest, public testing::WithParamInterface<RefusedCase> {};

// A refused command still gets a well-formed answer: a valid CRC, statusA set to circuit failure,
// statusB 0, no data, and the command byte echoed.
TEST_P(RefusedCommandTest, AnswersCircuitFailureWithoutData) {
  const auto& c = GetParam();
  const auto answer = Client().Exchange(c.command, c.address, c.length, c.data);
  EXPECT_TRUE(answer.crcOk);
  EXPECT_EQ(answer.statusA, frame::kStatusCircuitFailure);
  EXPECT_EQ(answer.statusB, 0);
  EXPECT_TRUE(answer.data.empty());
  EXPECT_EQ(answer.command, c.command);
  // The line is still in step: the next request gets its own answer.
  EXPECT_TRUE(Client().Exchange(emucmd::kReadPc, 0, 2).Succeeded());
}

// Refused requests: command numbers 23, 0, 31 and 200 are unknown; a PC write carries one byte
// instead of two; SetBreak names slot 4, while slot 3 is accepted elsewhere; and a SetBreak comes
// with no address bytes.
INSTANTIATE_TEST_SUITE_P(
    Malformed, RefusedCommandTest,
    testing::Values(RefusedCase{"UnknownRead", 23, 0, 4, {}},
                    RefusedCase{"UnknownReadZero", 0, 0, 1, {}},
                    RefusedCase{"UnknownWrite", 31, 0, 2, {1, 2}},
                    RefusedCase{"UnknownHigh", 200, 0, 0, {}},
                    RefusedCase{"PcWithOneByte", emucmd::kWritePc, 0, 1, {0x12}},
                    RefusedCase{"BreakSlotFour", emucmd::kSetBreak, 4, 2, {0x00, 0x10}},
                    RefusedCase{"BreakWithoutAddress", emucmd::kSetBreak, 1, 0, {}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vardek::sim::test
