// The emulator link's memory, register and reset operations against the simulated chip.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "EmulatorFixture.h"

namespace vardek {
namespace {

using sim::MemorySpace;
using test::Bytes;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

class MemoryAccessTest : public test::EmulatorFixture {
 protected:
  // Turns on command logging so the tests can search the log file for the OK lines.
  MemoryAccessTest() { DriverSettings().LogCmd = 1; }
  std::string LogText() const {
    return test::TempPrefix::ReadFile(prefix.project() / "CmdLog_Tavmor Driver.txt");
  }
  // Reads the model directly, which bypasses the link and its requests.
  std::uint8_t ModelByte(MemorySpace space, std::uint32_t address) {
    return WithModel([&](sim::TargetModel& m) { return m.Read(space, address); });
  }
};

TEST_F(MemoryAccessTest, EachSpaceReachesItsMemory) {
  Connected();
  WithModel([](sim::TargetModel& m) {
    m.Write(MemorySpace::Idata, 0x90, Bytes{0xA1, 0xA2});
    m.Write(MemorySpace::Xdata, 0x1234, Bytes{0xB1, 0xB2});
    m.Write(MemorySpace::Data, 0x40, Bytes{0xC1});
  });
  std::uint8_t two[2] = {};
  // The high byte of the address tags the space: 0xF3 reaches Idata, 0x01 reaches Xdata and 0xF0
  // reaches Data, as the model writes above show.
  ASSERT_EQ(link.ReadInData(static_cast<int>(0xF3000090U), 2, two), 1);
  EXPECT_EQ(Bytes(two, two + 2), (Bytes{0xA1, 0xA2}));
  ASSERT_EQ(link.ReadExtData(0x01001234, 2, two), 1);
  EXPECT_EQ(Bytes(two, two + 2), (Bytes{0xB1, 0xB2}));
  ASSERT_EQ(link.ReadInData(static_cast<int>(0xF0000040U), 1, two), 1);
  EXPECT_EQ(two[0], 0xC1);
  const Bytes written = {0x11, 0x22, 0x33};
  ASSERT_EQ(link.WriteInData(static_cast<int>(0xF30000F0U), 3, written.data()), 1);
  ASSERT_EQ(link.WriteExtData(0x01000010, 3, written.data()), 1);
  // Three bytes written at 0xF0 put the last one, 0x33, at 0xF2. In Xdata, 0x10 + 2 = 0x12.
  EXPECT_EQ(ModelByte(MemorySpace::Idata, 0xF2), 0x33);
  EXPECT_EQ(ModelByte(MemorySpace::Xdata, 0x0012), 0x33);
  // The space tag goes out in the address field as the host interface passed it.
  EXPECT_EQ(emu().Requests().front().address, 0xF3000090U);
  // The log shows the address in lowercase hex without a prefix and the buffer as uppercase hex
  // pairs, followed by a tab and "(".
  EXPECT_THAT(LogText(), HasSubstr("Read In Mems OK! Addr=f3000090h,nCount=2,pBuf=A1A2\t("));
  EXPECT_THAT(LogText(), HasSubstr("Write Ext Mems OK! Addr=1000010h,nCount=3,pBuf=112233\t("));
}

TEST_F(MemoryAccessTest, CodeMovesInPiecesOf200AfterOneReset) {
  sim::EmulatorStandIn& emulator = Connected();
  Bytes code(450);
  // The i * 7 pattern makes each byte differ. Its first four bytes, 00 07 0E 15, appear in the
  // read log line.
  for (std::size_t i = 0; i < code.size(); ++i) code[i] = static_cast<std::uint8_t>(i * 7);
  ASSERT_EQ(link.WriteCode(0x1000, 450, code.data()), 1);
  std::vector<std::pair<int, std::uint32_t>> pieces;
  for (const auto& r : emulator.Requests()) {
    if (r.command == CMD_WRITE_CODE) pieces.emplace_back(r.length, r.address);
  }
  // 450 bytes split as 200 + 200 + 50, and each piece starts 200 (0xC8) bytes after the last:
  // 0x1000, 0x10C8, 0x1190.
  EXPECT_THAT(pieces, ElementsAre(std::pair{200, 0x1000U}, std::pair{200, 0x10C8U},
                                  std::pair{50, 0x1190U}));
  // The first code access halted and reset the target; the second does not.
  EXPECT_THAT(Commands(), ::testing::IsSupersetOf({CMD_HALT, CMD_BREAK_STATUS, CMD_RESET}));
  EXPECT_EQ(Commands().front(), CMD_HALT);
  // After the clear, the read issues only code reads, which shows that the halt and reset happen
  // just once per connection.
  emulator.ClearRequests();
  Bytes back(450);
  ASSERT_EQ(link.ReadCode(0x1000, 450, back.data()), 1);
  EXPECT_EQ(back, code);
  EXPECT_THAT(Commands(), ElementsAre(CMD_READ_CODE, CMD_READ_CODE, CMD_READ_CODE));
  EXPECT_THAT(LogText(), HasSubstr("-- Reset OK!\t("));
  EXPECT_THAT(LogText(), HasSubstr("Write PMs OK! Addr=1000h,nCount=450,pBuf="));
  EXPECT_THAT(LogText(), HasSubstr("Read PMs OK! Addr=1000h,nCount=450,pBuf=00070E15"));
}

TEST_F(MemoryAccessTest, ResetIsDoneAgainAfterANewConnect) {
  Connected();
  EXPECT_EQ(link.PrepareTarget(), 1);
  EXPECT_THAT(Commands(), ElementsAre(CMD_HALT, CMD_BREAK_STATUS, CMD_RESET, CMD_PREPARE));
  link.Close();
  // A new Open makes the next PrepareTarget repeat the halt, break status and reset.
  ASSERT_EQ(link.Open(kPort, kSpeed), 1);
  emu().ClearRequests();
  EXPECT_EQ(link.PrepareTarget(), 1);
  EXPECT_THAT(Commands(), ElementsAre(CMD_HALT, CMD_BREAK_STATUS, CMD_RESET, CMD_PREPARE));
}

TEST_F(MemoryAccessTest, ReadCodeByteLogsTheByte) {
  Connected();
  LoadCode(0x0123, {0xE4});
  int value = 0;
  ASSERT_EQ(link.ReadCodeByte(0x0123, value), 1);
  EXPECT_EQ(value, 0xE4);
  EXPECT_THAT(LogText(), HasSubstr("-- Read PM OK! Addr=123h,Code=e4H.\t("));
}

TEST_F(MemoryAccessTest, SfrsAndTheProgramCounter) {
  Connected();
  ASSERT_EQ(link.WriteSfr(0xB0, 0x5A), 1);
  int value = 0;
  ASSERT_EQ(link.ReadSfr(0xB0, value), 1);
  EXPECT_EQ(value, 0x5A);
  // SFR address 1 is routed to CMD_WRITE_PC with the value high byte first, and address 0 reads
  // the PC back. The PC write is the third request, after the write and read of 0xB0.
  ASSERT_EQ(link.WriteSfr(1, 0x1234), 1);
  EXPECT_EQ(WithModel([](sim::TargetModel& m) { return m.Pc(); }), 0x1234);
  ASSERT_EQ(link.ReadSfr(0, value), 1);
  EXPECT_EQ(value, 0x1234);
  const auto requests = emu().Requests();
  EXPECT_EQ(requests[2].command, CMD_WRITE_PC);
  EXPECT_EQ(requests[2].data, (Bytes{0x12, 0x34}));
  EXPECT_THAT(LogText(), HasSubstr("Write PC OK! PC=1234h.\t("));
  EXPECT_THAT(LogText(), HasSubstr("Write Reg OK! addr=1H,Value=1234H.\t("));
  EXPECT_LT(LogText().find("Write PC OK! PC=1234h."), LogText().find("addr=1H,Value=1234H"));
}

TEST_F(MemoryAccessTest, RegisterFileReadsTenSfrsAndTheSelectedBank) {
  Connected();
  WithModel([](sim::TargetModel& m) {
    // PSW 0x10 selects bank 2, whose R0 to R7 sit at Data 0x10 to 0x17.
    m.WriteSfr(0xD0, 0x10);  // bank 2
    m.WriteSfr(0x81, 0x2F);
    m.WriteSfr(0xE0, 0x99);
    m.WriteSfr(0x83, 0x12);
    m.Write(MemorySpace::Data, 0x10, Bytes{1, 2, 3, 4, 5, 6, 7, 8});
  });
  RegisterRecord record{};
  // The PC is preset to a marker value to show that the register file read leaves it alone.
  record.pc = 0xFF00ABCD;
  ASSERT_EQ(link.ReadRegisterFile(record), 1);
  std::vector<std::uint32_t> sfrs;
  for (const auto& r : emu().Requests()) {
    if (r.command == CMD_READ_SFR) sfrs.push_back(r.address);
  }
  // The ten SFRs are read in this fixed order, then the bank's eight bytes come in one final Idata
  // read.
  EXPECT_THAT(sfrs, ElementsAre(0x81, 0xD0, 0xF0, 0xE0, 0x82, 0x83, 0x80, 0x90, 0xA0, 0xB0));
  EXPECT_EQ(emu().Requests().back().command, CMD_READ_IDATA);
  EXPECT_EQ(emu().Requests().back().address, 0x10U);
  EXPECT_EQ(Bytes(record.r, record.r + 8), (Bytes{1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(record.sp, 0x2F);
  EXPECT_EQ(record.psw, 0x10);
  EXPECT_EQ(record.acc, 0x99);
  EXPECT_EQ(record.dph, 0x12);
  EXPECT_EQ(record.pc, 0xFF00ABCDU);  // the PC is not part of the register file
}

TEST_F(MemoryAccessTest, RegisterFileWriteGoesToTheBankOfTheRecord) {
  Connected();
  RegisterRecord record{};
  // PSW 0x18 selects bank 3, so R0 to R7 go to Data 0x18 to 0x1F.
  record.psw = 0x18;  // bank 3
  record.b = 0x42;
  record.p1 = 0x0F;
  for (int i = 0; i < 8; ++i) record.r[i] = static_cast<std::uint8_t>(0xE0 + i);
  ASSERT_EQ(link.WriteRegisterFile(record), 1);
  EXPECT_EQ(ModelByte(MemorySpace::Data, 0x18), 0xE0);
  EXPECT_EQ(ModelByte(MemorySpace::Data, 0x1F), 0xE7);
  // The SFR values land in the model's Data space at their own addresses: B at 0xF0 and P1 at
  // 0x90.
  EXPECT_EQ(ModelByte(MemorySpace::Data, 0xF0), 0x42);
  EXPECT_EQ(ModelByte(MemorySpace::Data, 0x90), 0x0F);
  std::vector<std::uint32_t> sfrs;
  for (const auto& r : emu().Requests()) {
    if (r.command == CMD_WRITE_SFR) sfrs.push_back(r.address);
  }
  EXPECT_THAT(sfrs, ElementsAre(0x81, 0xD0, 0xF0, 0xE0, 0x82, 0x83, 0x80, 0x90, 0xA0, 0xB0));
}

TEST_F(MemoryAccessTest, AFailingExchangeEndsTheOperationWithoutItsLogLine) {
  sim::EmulatorStandIn& emulator = Connected();
  // The emulator reports not-done for three exchanges, so the read returns 0 and writes no OK
  // line.
  emulator.InjectFault(sim::Fault::Of(sim::FaultKind::NotDone, 3));
  std::uint8_t buffer[4] = {};
  EXPECT_EQ(link.ReadInData(0x30, 4, buffer), 0);
  EXPECT_THAT(LogText(), ::testing::Not(HasSubstr("Read In Mems OK!")));
}

TEST_F(MemoryAccessTest, ResetHaltsPausesAndResets) {
  Connected();
  ASSERT_EQ(link.ResetTarget(0), 1);
  EXPECT_THAT(Commands(), ElementsAre(CMD_HALT, CMD_BREAK_STATUS, CMD_RESET));
  // The reset pauses with a sleep of 100 after the halt.
  EXPECT_EQ(clock.sleeps().back(), 100U);
  const std::string log = LogText();
  // The log lines keep the order of the steps: announce, stop, then reset.
  EXPECT_LT(log.find("RunReset..."), log.find("-- Stop OK!"));
  EXPECT_LT(log.find("-- Stop OK!"), log.find("-- Reset OK!"));
}

}  // namespace
}  // namespace vardek
