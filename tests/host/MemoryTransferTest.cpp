// Reads and writes of every memory space through the current link: the chunks, the blocks of
// the link, the wrap of internal RAM, the cache and the error addresses.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <numeric>

#include "MemoryFixture.h"
#include "host/DriverState.h"
#include "host/MemoryCache.h"
#include "link/LinkEnvironment.h"

namespace vardek {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// Fills n bytes counting up from first and wrapping past 0xFF, so Ramp(600) holds 599 & 0xFF =
// 0x57 at index 599; tests compare the bytes the link received against it.
std::vector<std::uint8_t> Ramp(std::size_t n, std::uint8_t first = 0) {
  std::vector<std::uint8_t> v(n);
  std::iota(v.begin(), v.end(), first);
  return v;
}

// Calls() lists the link calls in order, each as its name with the address in hex and the byte
// count or value, and ClearCalls() empties that list between the steps of a test.
class MemoryTransferTest : public test::MemoryFixture {};

// Data 0x00–0x7F goes to the link as one block, while 0x80 and above are SFRs read one call each:
// 32 bytes at 0x70 become 16 bytes of RAM (0x70–0x7F) plus the SFRs 0x80–0x8F, and the SFR bytes
// land at buffer[16..31]. The write of the same 32 bytes is expected as one WriteInData of 32.
TEST_F(MemoryTransferTest, DataReadAcrossTheSfrBoundaryTakesOneBlockAndSixteenSfrReads) {
  for (int i = 0; i < 256; ++i) {
    staticJournal->idata[i] = static_cast<std::uint8_t>(i);
    staticJournal->sfr[i] = static_cast<std::uint8_t>(0xFF - i);
  }
  std::vector<std::uint8_t> buffer(32, 0xEE);
  EXPECT_EQ(Read(0xF0000070, buffer.data(), 32), 0);
  EXPECT_EQ(record.errorAddress, 0U);
  std::vector<std::string> expected{"ReadInData(F0000070,16)"};
  for (int a = 0x80; a <= 0x8F; ++a)
    expected.push_back("ReadSfr(" + test::RecordingLink::Hex(a) + ")");
  EXPECT_EQ(Calls(), expected);
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(buffer[i], 0x70 + i);
    EXPECT_EQ(buffer[16 + i], 0xFF - (0x80 + i));
  }
  ClearCalls();
  EXPECT_EQ(Write(0xF0000070, Ramp(32)), 0);
  EXPECT_THAT(Calls(), ElementsAre("WriteInData(F0000070,32)"));
}

// A read goes in chunks of 256 bytes and each chunk in link blocks of at most 255: the first chunk
// (0x000–0x0FF) becomes 255 + 1 bytes and the second holds the remaining 300 − 256 = 44.
TEST_F(MemoryTransferTest, CodeReadOf300BytesIsTwoChunksInBlocksOf255) {
  for (int i = 0; i < 0x200; ++i) staticJournal->flash[i] = static_cast<std::uint8_t>(i * 7);
  std::vector<std::uint8_t> buffer(300);
  EXPECT_EQ(Read(0xFF000000, buffer.data(), 300), 0);
  EXPECT_THAT(Calls(), ElementsAre("ReadCode(FF000000,255)", "ReadCode(FF0000FF,1)",
                                   "ReadCode(FF000100,44)"));
  for (int i = 0; i < 300; ++i) ASSERT_EQ(buffer[i], static_cast<std::uint8_t>(i * 7)) << i;
}

// Writes are not chunked: 600 bytes become blocks of 255, 255 and 600 − 510 = 90, each starting
// where the last ended (0x100, 0x1FF, 0x2FE).
TEST_F(MemoryTransferTest, LongWritesGoInBlocksOf255InOneRequest) {
  EXPECT_EQ(Write(0x01000100, Ramp(600)), 0);
  EXPECT_THAT(Calls(), ElementsAre("WriteExtData(1000100,255)", "WriteExtData(10001FF,255)",
                                   "WriteExtData(10002FE,90)"));
  EXPECT_EQ(staticJournal->xdata[0x100 + 599], static_cast<std::uint8_t>(599));
}

// IDATA has 256 bytes, so 32 bytes at 0xF0 are cut to the 16 up to 0xFF; with kOptionCacheData
// those 16 come back without a link call, while byte 0x00, never written, is still fetched.
TEST_F(MemoryTransferTest, IdataWriteStopsAtTheEndOfTheSpaceAndCachesOnlyThoseBytes) {
  SetOptions(kOptionCacheData);
  EXPECT_EQ(Write(0xF30000F0, Ramp(32, 0x40)), 0);
  EXPECT_THAT(Calls(), ElementsAre("WriteInData(F30000F0,16)"));
  EXPECT_EQ(staticJournal->idata[0xFF], 0x4F);
  EXPECT_EQ(staticJournal->idata[0x00], 0x00);  // nothing wrapped round
  ClearCalls();
  std::vector<std::uint8_t> buffer(16);
  EXPECT_EQ(Read(0xF30000F0, buffer.data(), 16), 0);
  EXPECT_THAT(Calls(), IsEmpty());
  EXPECT_EQ(buffer, Ramp(16, 0x40));
  EXPECT_EQ(Read(0xF3000000, buffer.data(), 1), 0);  // IDATA 0x00 was never written
  EXPECT_THAT(Calls(), ElementsAre("ReadInData(F3000000,1)"));
}

// The second chunk begins 256 bytes after the start, at offset 0x1F0, which lands on 0xF0 of the
// 256-byte space again; the buffer bytes of each chunk that lie past the space end keep 0xEE.
TEST_F(MemoryTransferTest, InternalRamReadsLeaveTheRestOfTheirChunkAlone) {
  staticJournal->idata = Ramp(256);
  std::vector<std::uint8_t> buffer(300, 0xEE);
  EXPECT_EQ(Read(0xF30000F0, buffer.data(), 300), 0);
  // The first chunk ends with the space; the second starts again at 0xF0 of the space.
  EXPECT_THAT(Calls(), ElementsAre("ReadInData(F30000F0,16)", "ReadInData(F30000F0,16)"));
  for (int i = 0; i < 16; ++i) EXPECT_EQ(buffer[i], 0xF0 + i);
  for (int i = 16; i < 256; ++i) ASSERT_EQ(buffer[i], 0xEE) << i;
  for (int i = 256; i < 272; ++i) EXPECT_EQ(buffer[i], 0xF0 + i - 256);
  for (int i = 272; i < 300; ++i) ASSERT_EQ(buffer[i], 0xEE) << i;
}

// A count of zero returns 0 for codes 1 and 2 in every space without a link call, even with a null
// buffer.
TEST_F(MemoryTransferTest, CountZeroTouchesNothing) {
  std::uint8_t byte = 0xEE;
  for (std::uint32_t address : {0xF0000000U, 0xF0000080U, 0xF3000000U, 0x01000000U, 0xFF000000U}) {
    EXPECT_EQ(MemAcc(1, address, &byte, 0), 0);
    EXPECT_EQ(MemAcc(2, address, &byte, 0), 0);
  }
  EXPECT_EQ(MemAcc(1, 0xFF000000, nullptr, 0), 0);
  EXPECT_EQ(byte, 0xEE);
  EXPECT_THAT(Calls(), IsEmpty());
}

// The third byte would lie past 0xFF, so only two SFR writes go out. Even after SetAttributes over
// 0x80 bytes from 0xF0000080 and a fresh write, each SFR is read from the link again.
TEST_F(MemoryTransferTest, SfrsGoOneByteAtATimeAndNeverFromTheCache) {
  EXPECT_EQ(Write(0xF00000FE, {0x12, 0x34, 0x56}), 0);  // cut at the end of the space
  EXPECT_THAT(Calls(), ElementsAre("WriteSfr(FE,12)", "WriteSfr(FF,34)"));
  ClearCalls();
  SetAttributes(6, 0xF0000080, 0x80);
  EXPECT_EQ(Write(0xF00000FE, {0x12, 0x34}), 0);
  ClearCalls();
  std::uint8_t buffer[2] = {};
  EXPECT_EQ(Read(0xF00000FE, buffer, 2), 0);
  EXPECT_THAT(Calls(), ElementsAre("ReadSfr(FE)", "ReadSfr(FF)"));
  EXPECT_EQ(buffer[1], 0x34);
}

// With the three cache options, written data, IDATA, XDATA and code bytes come back from the
// cache; after InvalidateAfterRun the first three are fetched again, but the code bytes are still
// answered with no ReadCode.
TEST_F(MemoryTransferTest, WrittenBytesComeFromTheCacheUntilTheNextRun) {
  SetOptions(kOptionCacheData | kOptionCacheXdata | kOptionCacheCode);
  const std::uint32_t addresses[] = {0xF0000030, 0xF3000090, 0x01001000};
  for (std::uint32_t a : addresses) ASSERT_EQ(Write(a, {9, 8, 7}), 0);
  ASSERT_EQ(Write(0xFF000400, {9, 8, 7}), 0);
  ClearCalls();
  std::uint8_t buffer[3] = {};
  for (std::uint32_t a : addresses) EXPECT_EQ(Read(a, buffer, 3), 0);
  EXPECT_EQ(Read(0xFF000400, buffer, 3), 0);
  EXPECT_THAT(Calls(), IsEmpty());
  EXPECT_THAT(buffer, ElementsAre(9, 8, 7));
  InvalidateAfterRun();
  for (std::uint32_t a : addresses) EXPECT_EQ(Read(a, buffer, 3), 0);
  EXPECT_EQ(Read(0xFF000400, buffer, 3), 0);
  EXPECT_THAT(Calls(), ElementsAre("ReadInData(F0000030,3)", "ReadInData(F3000090,3)",
                                   "ReadExtData(1001000,3)"));
}

// With no options set, only the data write at 0xF0000030 is answered from the cache; IDATA, XDATA
// and code are read from the link.
TEST_F(MemoryTransferTest, WithoutTheOptionsOnlyDataComesFromTheCache) {
  SetOptions(0);
  for (std::uint32_t a : {0xF0000030U, 0xF3000090U, 0x01001000U, 0xFF000400U})
    ASSERT_EQ(Write(a, {1}), 0);
  ClearCalls();
  std::uint8_t byte = 0;
  for (std::uint32_t a : {0xF0000030U, 0xF3000090U, 0x01001000U, 0xFF000400U})
    EXPECT_EQ(Read(a, &byte, 1), 0);
  EXPECT_THAT(Calls(), ElementsAre("ReadInData(F3000090,1)", "ReadExtData(1001000,1)",
                                   "ReadCode(FF000400,1)"));
}

// A write whose link call fails returns 5 with the request start as error address, and the bytes
// cached by the earlier good write at the same place are dropped, so the read goes to the link.
TEST_F(MemoryTransferTest, AFailedWriteForgetsTheCachedBytes) {
  ASSERT_EQ(Write(0xF0000030, {1, 2}), 0);
  staticJournal->fails = [](const std::string& call) { return call.starts_with("WriteInData"); };
  EXPECT_EQ(Write(0xF0000030, {3, 4}), 5);
  EXPECT_EQ(record.errorAddress, 0xF0000030U);
  staticJournal->fails = nullptr;
  ClearCalls();
  std::uint8_t buffer[2] = {};
  EXPECT_EQ(Read(0xF0000030, buffer, 2), 0);
  EXPECT_THAT(Calls(), ElementsAre("ReadInData(F0000030,2)"));
}

// One write address and whether that write is expected to zero registersValid.
struct BankCase {
  std::uint32_t address;
  bool clears;
};

class RegisterBankWriteTest : public test::MemoryFixture,
                              public ::testing::WithParamInterface<BankCase> {};

TEST_P(RegisterBankWriteTest, ClearsTheRegisterImageOnlyInsideTheBanks) {
  // Set first so that a write can be seen to clear it.
  HostState().registersValid = 1;
  EXPECT_EQ(Write(GetParam().address, {1}), 0);
  EXPECT_EQ(HostState().registersValid.load(), GetParam().clears ? 0 : 1);
}

// Bytes 0x00–0x1F of data and IDATA clear the register image, as do the SFRs 0x81, 0xB0, 0xD0 and
// 0xE0; 0x20 in either space, XDATA, SFR 0x99 and IDATA 0x81 (unlike data 0x81) leave it. Names
// are "At" plus the case index.
INSTANTIATE_TEST_SUITE_P(Addresses, RegisterBankWriteTest,
                         ::testing::Values(BankCase{0xF0000005, true}, BankCase{0xF300001F, true},
                                           BankCase{0xF0000020, false}, BankCase{0xF3000020, false},
                                           BankCase{0x01000005, false},
                                           // SFRs that the register record holds
                                           BankCase{0xF0000081, true}, BankCase{0xF00000D0, true},
                                           BankCase{0xF00000E0, true}, BankCase{0xF00000B0, true},
                                           BankCase{0xF0000099, false},
                                           BankCase{0xF3000081, false}),
                         [](const auto& info) { return "At" + std::to_string(info.index); });

// The error address of each space: the start of the failing request with its tag.
struct FailureCase {
  // Used as the test's name.
  const char* name;
  std::uint32_t address;
  const char* failingCall;  // prefix of the call that fails
  // Expected in record.errorAddress: the IDATA offset keeps only its low byte (0x1290 → 0x90), and
  // banked code gets the 0xFF tag over its bank (0x00051234 → 0xFF051234).
  std::uint32_t errorAddress;
};

class FailureTest : public test::MemoryFixture,
                    public ::testing::WithParamInterface<FailureCase> {};

// The predicate fails the space's read call and every Write call, and writeCodeResult = 0 makes
// code writes fail too; a failed read returns 2 and a failed write 5, both naming the same error
// address.
TEST_P(FailureTest, ReadsAndWritesReportTheTaggedStart) {
  const std::string failing = GetParam().failingCall;
  staticJournal->fails = [failing](const std::string& call) {
    return call.starts_with(failing) || call.starts_with("Write");
  };
  std::vector<std::uint8_t> buffer(8);
  EXPECT_EQ(MemAcc(1, GetParam().address, buffer.data(), 8), 2);
  EXPECT_EQ(record.errorAddress, GetParam().errorAddress);
  staticJournal->writeCodeResult = 0;
  EXPECT_EQ(MemAcc(3, GetParam().address, buffer.data(), 8), 5);
  EXPECT_EQ(record.errorAddress, GetParam().errorAddress);
}

INSTANTIATE_TEST_SUITE_P(
    Spaces, FailureTest,
    ::testing::Values(FailureCase{"Data", 0xF0000010, "ReadInData", 0xF0000010},
                      FailureCase{"Sfr", 0xF0000090, "ReadSfr", 0xF0000090},
                      FailureCase{"Idata", 0xF3001290, "ReadInData", 0xF3000090},
                      FailureCase{"Xdata", 0x01021234, "ReadExtData", 0x01021234},
                      FailureCase{"Pdata", 0xFE000012, "ReadExtData", 0xFE000012},
                      FailureCase{"Code", 0xFF001234, "ReadCode", 0xFF001234},
                      FailureCase{"BankedCode", 0x00051234, "ReadCode", 0xFF051234}),
    [](const auto& info) { return std::string(info.param.name); });

// A request that runs past the end of its space: the link would carry the rest round to the
// start of the space. It is cut at the end, and the part cut is reported by the address of
// its first byte; internal RAM is cut without an error.
struct SpaceEndCase {
  const char* name;
  std::uint32_t address;
  // Each XDATA space is 64 KB with its page in bits 16–23, so 0x0100FFF8 + 16 keeps 8 bytes and
  // reports 0x01010000, the byte after 0x0100FFFF.
  std::uint32_t count;
  const char* written;         // the link call that carries the part inside the space
  std::uint32_t errorAddress;  // 0: nothing to report
};

class SpaceEndTest : public test::MemoryFixture,
                     public ::testing::WithParamInterface<SpaceEndCase> {};

// A cut read returns 2 and a cut write 5, each with the same error address; one link call carries
// the part inside the space, and the buffer's last byte, past the end in every case, keeps 0xEE.
TEST_P(SpaceEndTest, RequestsStopAtTheEndOfTheirSpace) {
  const SpaceEndCase& c = GetParam();
  const bool cut = c.errorAddress != 0;
  std::vector<std::uint8_t> buffer(c.count, 0xEE);
  EXPECT_EQ(Read(c.address, buffer.data(), c.count), cut ? 2 : 0);
  EXPECT_EQ(record.errorAddress, c.errorAddress);
  EXPECT_THAT(Calls(), ElementsAre(std::string("Read") + c.written));
  EXPECT_EQ(buffer.back(), 0xEE);  // the host's bytes past the end stay
  ClearCalls();
  EXPECT_EQ(Write(c.address, Ramp(c.count)), cut ? 5 : 0);
  EXPECT_EQ(record.errorAddress, c.errorAddress);
  EXPECT_THAT(Calls(), ElementsAre(std::string("Write") + c.written));
}

// PDATA ends after 256 bytes and code after 64 KB per bank; the banked-code error address carries
// the 0xFF tag and the next bank (0x0005FFFF → 0xFF060000).
INSTANTIATE_TEST_SUITE_P(
    Spaces, SpaceEndTest,
    ::testing::Values(SpaceEndCase{"Xdata", 0x0100FFF8, 16, "ExtData(100FFF8,8)", 0x01010000},
                      SpaceEndCase{"XdataOfPage2", 0x0102FFFF, 2, "ExtData(102FFFF,1)", 0x01030000},
                      SpaceEndCase{"Pdata", 0xFE0000F0, 32, "ExtData(FE0000F0,16)", 0xFE000100},
                      SpaceEndCase{"Code", 0xFF00FFF0, 32, "Code(FF00FFF0,16)", 0xFF010000},
                      SpaceEndCase{"BankedCode", 0x0005FFFF, 4, "Code(5FFFF,1)", 0xFF060000},
                      SpaceEndCase{"Idata", 0xF30000F0, 32, "InData(F30000F0,16)", 0}),
    [](const auto& info) { return std::string(info.param.name); });

// A request whose last byte is the space's last byte is not cut: 0x0100FFF0 + 16 ends at 0xFFFF,
// and 256 code bytes from 0xFF00 still go as 255 + 1.
TEST_F(MemoryTransferTest, ARequestEndingAtTheLastByteIsWhole) {
  EXPECT_EQ(Write(0x0100FFF0, Ramp(16)), 0);
  EXPECT_EQ(Write(0xFE0000F0, Ramp(16)), 0);
  EXPECT_EQ(Write(0xFF00FF00, Ramp(256)), 0);
  EXPECT_THAT(Calls(), ElementsAre("WriteExtData(100FFF0,16)", "WriteExtData(FE0000F0,16)",
                                   "WriteCode(FF00FF00,255)", "WriteCode(FF00FFFF,1)"));
}

// The failed RAM block makes the result 2 with the request start, yet the sixteen SFR reads still
// follow: 1 + 16 = 17 calls.
TEST_F(MemoryTransferTest, AFailedInDataReadStillReadsTheSfrPart) {
  staticJournal->fails = [](const std::string& call) { return call.starts_with("ReadInData"); };
  std::vector<std::uint8_t> buffer(32);
  EXPECT_EQ(Read(0xF0000070, buffer.data(), 32), 2);
  EXPECT_EQ(record.errorAddress, 0xF0000070U);
  EXPECT_EQ(Calls().size(), 17U);
}

// The failing SFR read at 0x84, the fifth of them, is the last call, and the error address is the
// request start 0xF0000070, not that SFR's.
TEST_F(MemoryTransferTest, AFailedSfrReadEndsTheRead) {
  staticJournal->fails = [](const std::string& call) { return call == "ReadSfr(84)"; };
  std::vector<std::uint8_t> buffer(32);
  EXPECT_EQ(Read(0xF0000070, buffer.data(), 32), 2);
  EXPECT_EQ(record.errorAddress, 0xF0000070U);
  EXPECT_EQ(Calls().back(), "ReadSfr(84)");
}

// Only the first block of the first chunk fails: its remaining byte at 0x100010F is skipped, the
// chunks at +256 and +512 are still read, and the result stays 2 with the first chunk's start.
TEST_F(MemoryTransferTest, LaterChunksAreReadAfterAFailureAndTheFirstErrorCounts) {
  staticJournal->fails = [](const std::string& call) {
    return call.starts_with("ReadExtData(1000010");
  };
  std::vector<std::uint8_t> buffer(600);
  EXPECT_EQ(Read(0x01000010, buffer.data(), 600), 2);
  EXPECT_EQ(record.errorAddress, 0x01000010U);
  EXPECT_THAT(Calls(), ElementsAre("ReadExtData(1000010,255)", "ReadExtData(1000110,255)",
                                   "ReadExtData(100020F,1)", "ReadExtData(1000210,88)"));
}

// With DisValidOnly, code reads make no link call: without the code cache the bytes are zeros,
// with it the four written bytes come back, and a range only half cached is answered with eight
// zeros.
TEST_F(MemoryTransferTest, CodeReadsWithDisValidOnlyAnswerFromTheCacheOrWithZeros) {
  staticJournal->flash[0x500] = 0x99;
  DriverSettings().DisValidOnly = 1;
  std::vector<std::uint8_t> buffer(8, 0xEE);
  EXPECT_EQ(Read(0xFF000500, buffer.data(), 8), 0);
  EXPECT_EQ(buffer, std::vector<std::uint8_t>(8, 0));
  EXPECT_THAT(Calls(), IsEmpty());

  SetOptions(kOptionCacheCode);
  ASSERT_EQ(Write(0xFF000500, {1, 2, 3, 4}), 0);
  ClearCalls();
  EXPECT_EQ(Read(0xFF000500, buffer.data(), 4), 0);
  EXPECT_THAT(std::vector<std::uint8_t>(buffer.begin(), buffer.begin() + 4),
              ElementsAre(1, 2, 3, 4));
  std::fill(buffer.begin(), buffer.end(), 0xEE);
  EXPECT_EQ(Read(0xFF000500, buffer.data(), 8), 0);  // half of it was never written
  EXPECT_EQ(buffer, std::vector<std::uint8_t>(8, 0));
  EXPECT_THAT(Calls(), IsEmpty());
}

}  // namespace
}  // namespace vardek
