// Memory, SFR, PC and register-file operations of the co-simulation link().
#include "CoverDebugFixture.h"
#include "link/RomCache.h"

#include <algorithm>
#include <cstring>
#include <functional>

namespace vardek::test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

using MemoryTest = CoverDebugFixture;

// The peer's view of programming one flash byte: three fixed writes to 0xAAA and 0x555, the data
// write, then one READ_PM poll that reads the byte back.
std::vector<Seen> ProgramByte(int address, int data) {
  return {Seen{"WRITE_PM", 0xAAA, 0xAA}, Seen{"WRITE_PM", 0x555, 0x55},
          Seen{"WRITE_PM", 0xAAA, 0xA0}, Seen{"WRITE_PM", address, data},
          Seen{"READ_PM", address, 0}};
}

// EraseChip is six fixed writes, and afterwards the code memory reads 0xFF.
TEST_F(MemoryTest, WriteCodeOnFlashProgramsEachByteAndReadsItBack) {
  Connected();
  ASSERT_EQ(link().EraseChip(), 1);
  EXPECT_THAT(Commands(),
              ElementsAre(Seen{"WRITE_PM", 0xAAA, 0xAA}, Seen{"WRITE_PM", 0x555, 0x55},
                          Seen{"WRITE_PM", 0xAAA, 0x80}, Seen{"WRITE_PM", 0xAAA, 0xAA},
                          Seen{"WRITE_PM", 0x555, 0x55}, Seen{"WRITE_PM", 0xAAA, 0x10}));
  EXPECT_EQ(CodeAt(0x0AAA), 0xFF);
  peer->ClearRecords();
  const Bytes bytes{0xE4, 0x12};
  ASSERT_EQ(link().WriteCode(0x100, 2, bytes.data()), 1);
  // The data appears as a signed byte: 0xE4 is 228 - 256 = -28.
  std::vector<Seen> expected = ProgramByte(0x100, -28);
  for (const Seen& s : ProgramByte(0x101, 0x12)) expected.push_back(s);
  EXPECT_THAT(Commands(), ElementsAreArray(expected));
  EXPECT_EQ(CodeAt(0x100), 0xE4);
  EXPECT_EQ(CodeAt(0x101), 0x12);
  // The cache entry holds 0xFF above the written byte: 0xE4 gives 0xFFE4.
  EXPECT_EQ(RomCache().Entry(0x100), 0xFFE4);
}

TEST_F(MemoryTest, WriteCodeWithoutFlashIsOneBurst) {
  DriverSettings().bUseFlash = 0;
  Connected();
  const Bytes bytes{0xE4, 0x12, 0x80};
  ASSERT_EQ(link().WriteCode(0x200, 3, bytes.data()), 1);
  // A header with the address and count, then one command per byte with signed data, so 0x80
  // appears as -128.
  EXPECT_THAT(Commands(),
              ElementsAre(Seen{"WRITE_PM_BURST", 0x200, 3}, Seen{"WRITE_PM_BURST", 0, -28},
                          Seen{"WRITE_PM_BURST", 0, 0x12}, Seen{"WRITE_PM_BURST", 0, -128}));
  EXPECT_EQ(CodeAt(0x200), 0xE4);
  EXPECT_EQ(CodeAt(0x202), 0x80);
  EXPECT_EQ(RomCache().Entry(0x202), 0xFF80);
  Bytes back(3);
  ASSERT_EQ(link().ReadCode(0x200, 3, back.data()), 1);
  EXPECT_EQ(back, bytes);
}

TEST_F(MemoryTest, AFlashByteThatNeverReadsBackFailsInsteadOfPollingForEver) {
  // With a poll limit of 5, exactly five READ_PM polls go out before the write gives up.
  Relink({.flashPollLimit = 5});
  Connected();
  LoadCode(0x300, {0x00});  // not erased: programming cannot raise bits
  const Bytes bytes{0xFF};
  EXPECT_EQ(link().WriteCode(0x300, 1, bytes.data()), 0);
  const std::vector<std::string> names = CommandNames();
  EXPECT_EQ(std::count(names.begin(), names.end(), "READ_PM"), 5);
}

// PSW 0x18 has bits 3 and 4 set, which selects bank 3, so R0–R7 are read from idata 24 to 31. The
// 0xEE bytes in bank 0 are there to show that bank 0 is not read.
TEST_F(MemoryTest, TheRegisterFileComesFromTheBankThePswSelects) {
  Connected();
  WithModel([](sim::TargetModel& m) {
    m.WriteSfr(0xD0, 0x18);
    m.WriteSfr(0x81, 0x30);
    m.WriteSfr(0xE0, 0xA1);
    m.WriteSfr(0x83, 0x12);
    m.Write(sim::MemorySpace::Idata, 0, Bytes(8, 0xEE));
    m.Write(sim::MemorySpace::Idata, 24, Bytes{1, 2, 3, 4, 5, 6, 7, 8});
  });
  RegisterRecord record{};
  ASSERT_EQ(link().ReadRegisterFile(record), 1);
  EXPECT_EQ(record.psw & 0xF8, 0x18);  // the low bit is the parity of ACC
  EXPECT_EQ(record.sp, 0x30);
  EXPECT_EQ(record.acc, 0xA1);
  EXPECT_EQ(record.dph, 0x12);
  EXPECT_THAT(record.r, ElementsAre(1, 2, 3, 4, 5, 6, 7, 8));
  std::vector<Seen> expected;
  for (int sfr : {0x81, 0xD0, 0xF0, 0xE0, 0x82, 0x83, 0x80, 0x90, 0xA0, 0xB0})
    expected.push_back(Seen{"READ_SFR", sfr, 0});
  for (int address = 24; address < 32; ++address)
    expected.push_back(Seen{"READ_IN_DM", address, 0});
  EXPECT_THAT(Commands(), ElementsAreArray(expected));
  // The guard is back at 0 after a successful read.
  EXPECT_EQ(link().registerReadGuard, 0);
}

// The peer drops the connection before the read, so the read fails partway, yet the guard is still
// cleared.
TEST_F(MemoryTest, AFailedRegisterReadClearsItsGuard) {
  sim::CoSimPeer& p = Connected();
  p.DropConnection();
  ASSERT_TRUE(p.WaitUntilFinished(std::chrono::seconds(5)));
  RegisterRecord record{};
  EXPECT_EQ(link().ReadRegisterFile(record), 0);
  EXPECT_EQ(link().registerReadGuard, 0);
}

// PC 0x1234 goes out first, as PCL 0x34 and then PCH 0x12. PSW 0x08 selects bank 1, so R0 lands in
// idata 8 and R7 in idata 15.
TEST_F(MemoryTest, TheRegisterFileIsWrittenBackWithThePc) {
  Connected();
  RegisterRecord record{};
  record.pc = 0x1234;
  record.psw = 0x08;
  record.acc = 0x77;
  record.sp = 0x40;
  for (int i = 0; i < 8; ++i) record.r[i] = static_cast<std::uint8_t>(0x10 + i);
  ASSERT_EQ(link().WriteRegisterFile(record), 1);
  const std::vector<Seen> commands = Commands();
  ASSERT_GE(commands.size(), 2U);
  EXPECT_EQ(commands[0], (Seen{"WRITE_PCL", 0, 0x34}));
  EXPECT_EQ(commands[1], (Seen{"WRITE_PCH", 0, 0x12}));
  WithModel([](sim::TargetModel& m) {
    EXPECT_EQ(m.Pc(), 0x1234);
    EXPECT_EQ(m.ReadSfr(0xE0), 0x77);
    EXPECT_EQ(m.Read(sim::MemorySpace::Idata, 8), 0x10);
    EXPECT_EQ(m.Read(sim::MemorySpace::Idata, 15), 0x17);
  });
  RegisterRecord back{};
  ASSERT_EQ(link().ReadRegisterFile(back), 1);
  EXPECT_EQ(0, std::memcmp(back.r, record.r, sizeof back.r));
}

// SFR numbers 0 and 1 map to READ_PCL and READ_PCH: PC 0xBEEF gives 0xEF and 0xBE. 0xE0 (224) goes
// out as a plain READ_SFR.
TEST_F(MemoryTest, SfrNumbersZeroAndOneAreThePcHalves) {
  Connected();
  WithModel([](sim::TargetModel& m) { m.SetPc(0xBEEF); });
  int low = 0, high = 0, acc = 0;
  ASSERT_EQ(link().ReadSfr(0, low), 1);
  ASSERT_EQ(link().ReadSfr(1, high), 1);
  ASSERT_EQ(link().ReadSfr(0xE0, acc), 1);
  EXPECT_EQ(low, 0xEF);
  EXPECT_EQ(high, 0xBE);
  EXPECT_THAT(Commands(), ElementsAre(Seen{"READ_PCL", 0, 0}, Seen{"READ_PCH", 0, 0},
                                      Seen{"READ_SFR", 224, 0}));
}

TEST_F(MemoryTest, ExternalDataMovesInBursts) {
  Connected();
  const Bytes bytes{1, 0xFE, 3};
  ASSERT_EQ(link().WriteExtData(0x8000, 3, bytes.data()), 1);
  Bytes back(3);
  ASSERT_EQ(link().ReadExtData(0x8000, 3, back.data()), 1);
  EXPECT_EQ(back, bytes);
  // Each three-byte burst is one header plus three data commands, 4 + 4 = 8 in total.
  EXPECT_EQ(Commands().size(), 8U);
}

// A zero count with a buffer succeeds with no traffic, and a null buffer fails even when the count
// is zero.
TEST_F(MemoryTest, EmptyAndBufferlessTransfersNeedNoTraffic) {
  Connected();
  Bytes buffer(1);
  EXPECT_EQ(link().ReadInData(0x30, 0, buffer.data()), 1);
  EXPECT_EQ(link().WriteInData(0x30, 0, buffer.data()), 1);
  EXPECT_EQ(link().ReadInData(0x30, 4, nullptr), 0);
  EXPECT_EQ(link().ReadCode(0x30, 0, nullptr), 0);
  EXPECT_TRUE(peer->Exchanges().empty());
}

// The host hands over its encoded addresses (space tag in the top byte); the link sends only
// the bits of the space's width and keeps its own records under the same address.
struct TaggedAccess {
  // Used as the instance name through PrintTo and the name generator below.
  const char* name;
  // Copied into DriverSettings before connecting, since it decides between flash programming and a
  // plain burst write.
  int useFlash;
  std::function<int(CCoverDebug&)> operation;
  // The exact command sequence the peer must record.
  std::vector<Seen> wire;
};
void PrintTo(const TaggedAccess& access, std::ostream* out) { *out << access.name; }

class TaggedAddressTest : public CoverDebugFixture,
                          public ::testing::WithParamInterface<TaggedAccess> {};

TEST_P(TaggedAddressTest, ReachesThePeerInTheWidthOfItsSpace) {
  // Set before Connected so that the link is opened with this setting in place.
  DriverSettings().bUseFlash = GetParam().useFlash;
  Connected();
  // Gives the code reads a known byte at 0x103.
  LoadCode(0x0103, {0x5C});
  ASSERT_EQ(GetParam().operation(link()), 1);
  EXPECT_THAT(Commands(), ElementsAreArray(GetParam().wire));
}

INSTANTIATE_TEST_SUITE_P(
    Spaces, TaggedAddressTest,
    ::testing::Values(
        TaggedAccess{"data_read",
                     1,
                     [](CCoverDebug& l) {
                       Bytes b{0x3C};
                       // Tag 0xF0 in the top byte; only 0x30 reaches the peer.
                       return l.ReadInData(0xF0000030, 1, b.data());
                     },
                     {{"READ_IN_DM_BURST", 0x30, 1}, {"READ_IN_DM_BURST", 0, 0}}},
        TaggedAccess{"idata_write",
                     1,
                     [](CCoverDebug& l) {
                       Bytes b{0x3C};
                       // Tag 0xF3; 0x90 is sent.
                       return l.WriteInData(0xF3000090, 1, b.data());
                     },
                     {{"WRITE_IN_DM_BURST", 0x90, 1}, {"WRITE_IN_DM_BURST", 0, 0x3C}}},
        TaggedAccess{"xdata_read",
                     1,
                     [](CCoverDebug& l) {
                       Bytes b{0x3C};
                       // Tag 0x01; xdata keeps 16 bits, so 0xFFF0 is sent.
                       return l.ReadExtData(0x0100FFF0, 1, b.data());
                     },
                     {{"READ_EXT_DM_BURST", 0xFFF0, 1}, {"READ_EXT_DM_BURST", 0, 0}}},
        TaggedAccess{"pdata_write",
                     1,
                     [](CCoverDebug& l) {
                       Bytes b{0x3C};
                       // Tag 0xFE; only 0xF0 is sent.
                       return l.WriteExtData(0xFE0000F0, 1, b.data());
                     },
                     {{"WRITE_EXT_DM_BURST", 0xF0, 1}, {"WRITE_EXT_DM_BURST", 0, 0x3C}}},
        TaggedAccess{"code_read",
                     1,
                     [](CCoverDebug& l) {
                       Bytes b{0x3C};
                       // Tag 0xFF; 0x103 is sent as a single READ_PM.
                       return l.ReadCode(0xFF000103, 1, b.data());
                     },
                     {{"READ_PM", 0x103, 0}}},
        TaggedAccess{"code_byte_read",
                     1,
                     [](CCoverDebug& l) {
                       int value = 0;
                       return l.ReadCodeByte(0xFF000103, value);
                     },
                     {{"READ_PM", 0x103, 0}}},
        TaggedAccess{"flash_write", 1,
                     [](CCoverDebug& l) {
                       Bytes b{0x3C};
                       return l.WriteCode(0xFF000104, 1, b.data());
                     },
                     ProgramByte(0x104, 0x3C)},
        TaggedAccess{"code_ram_write",
                     0,
                     [](CCoverDebug& l) {
                       Bytes b{0x3C};
                       return l.WriteCode(0xFF000104, 1, b.data());
                     },
                     {{"WRITE_PM_BURST", 0x104, 1}, {"WRITE_PM_BURST", 0, 0x3C}}},
        TaggedAccess{"planted_breakpoint",
                     0,
                     [](CCoverDebug& l) {
                       int saved = 0;
                       // Without flash, the breakpoint reads the original byte at 0x103 and then
                       // writes 0xA5 there directly.
                       return l.SetBreakpoint(0xFF000103, saved);
                     },
                     {{"READ_PM", 0x103, 0}, {"WRITE_PM", 0x103, 0xA5}}}),
    [](const auto& info) { return std::string(info.param.name); });

// The cache is keyed by the untagged address 0x140 or 0x141, whether the byte goes through flash
// programming or a plain write.
TEST_F(MemoryTest, CodeWrittenAtAHostAddressIsKeptInTheRomCache) {
  Connected();
  const Bytes bytes{0x12};
  ASSERT_EQ(link().WriteCode(0xFF000140, 1, bytes.data()), 1);
  EXPECT_EQ(RomCache().Entry(0x140), 0xFF12);
  DriverSettings().bUseFlash = 0;
  ASSERT_EQ(link().WriteCode(0xFF000141, 1, bytes.data()), 1);
  EXPECT_EQ(RomCache().Entry(0x141), 0xFF12);
}

// No Connected call: every operation fails and there is no peer to reach.
TEST_F(MemoryTest, ADisconnectedLinkFailsBeforeAnyTraffic) {
  Bytes buffer(2);
  RegisterRecord record{};
  int value = 0;
  EXPECT_EQ(link().ReadInData(0, 2, buffer.data()), 0);
  EXPECT_EQ(link().ReadSfr(0x81, value), 0);
  EXPECT_EQ(link().ReadRegisterFile(record), 0);
  EXPECT_EQ(link().EraseChip(), 0);
}

}  // namespace
}  // namespace vardek::test
