// The flash download of requests 0x313 and 0x314 against a recording link.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>

#include "SessionFixture.h"
#include "host/DownloadEvents.h"
#include "host/DriverState.h"
#include "host/FlashDownload.h"
#include "link/LinkEnvironment.h"
#include "settings/DriverSettings.h"

namespace vardek {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Every event as text: "start Loading...", "25", "end".
class RecordedEvents final : public DownloadEvents {
 public:
  // Each event becomes one string, so a whole run can be compared with a single ElementsAre.
  void Started(const char* label) override { events.push_back(std::string("start ") + label); }
  void Progressed(std::uint32_t percent) override { events.push_back(std::to_string(percent)); }
  void Ended() override { events.push_back("end"); }
  std::vector<std::string> events;
};

// Byte i is the seed plus 7 times i, wrapped to 8 bits. With seed 0 the bytes go 0, 7, 14 and so
// on.
std::vector<std::uint8_t> Pattern(std::size_t size, std::uint8_t seed) {
  std::vector<std::uint8_t> bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(seed + i * 7);
  return bytes;
}

class DownloadTest : public test::SessionFixture {
 protected:
  test::LinkJournal& link() { return *staticJournal; }
  void UseOptions(std::uint32_t options) { DriverSettings().block.Options = options; }
  // Blocks of the given sizes from 0x0100 on, one after the other, with the given total.
  void Blocks(std::vector<std::uint32_t> sizes, std::uint32_t total) {
    std::vector<DownloadBlock> blocks;
    std::uint32_t start = 0x0100;
    for (std::uint32_t size : sizes) {
      // The seed is the start's low byte, so 0x0100 and 0x0200 both give seed 0. Each image goes
      // into the deque before its pointer is taken. A deque keeps earlier elements in place as
      // more are pushed, so every block's data pointer stays valid.
      images_.push_back(Pattern(size, static_cast<std::uint8_t>(start)));
      // Every block carries the same total, and the percentages are taken from it.
      blocks.push_back(DownloadBlock{start, size, images_.back().data(), total});
      start += size;
    }
    host.SetDownloadBlocks(std::move(blocks));
  }
  // The progress records the host saw, as text.
  std::vector<std::string> Progress() const {
    std::vector<std::string> seen;
    // Only progress callbacks count. A start record shows its label and then percent over maximum,
    // as in "start Loading... 0/100".
    for (const auto& call : host.Callbacks()) {
      if (call.code != VARDEK_CB_PROGRESS) continue;
      const ProgressRecord& p = call.progress;
      if (p.kind == VARDEK_PROGRESS_START)
        seen.push_back("start " + std::string(p.label) + " " + std::to_string(p.percent) + "/" +
                       std::to_string(p.maximum));
      if (p.kind == VARDEK_PROGRESS_PERCENT) seen.push_back(std::to_string(p.percent));
      if (p.kind == VARDEK_PROGRESS_END) seen.push_back("end");
    }
    return seen;
  }
  std::deque<std::vector<std::uint8_t>> images_;
};

TEST_F(DownloadTest, EraseProgramAndVerifyReportCumulativePercentages) {
  UseOptions(kOptionDownloadAll);
  // Two 256-byte blocks out of a total of 1024 give 256/1024 = 25 after the first block and
  // 512/1024 = 50 after the second. Each step then reports 100 when it ends.
  Blocks({256, 256}, 1024);
  EXPECT_EQ(Init(0x313), 0U);
  EXPECT_EQ(Init(0x314), 0U);
  EXPECT_THAT(Progress(), ElementsAre("start Loading... 0/100", "25", "50", "100", "end",
                                      "start Verifying... 0/100", "25", "50", "100", "end"));
  EXPECT_THAT(host.PrintedTexts(),
              ElementsAre("Flash Erase Done.\n", "Flash Write Done: 512 bytes programmed.\n",
                          "Flash Verify Done: 512 bytes verified.\n"));
  // While the download is active every print goes with message 6.
  EXPECT_EQ(host.CountMessages(VARDEK_MSG_PRINT_DOWNLOAD), 3);
  EXPECT_EQ(HostState().downloadActive.load(), 0);
  // The recorded calls show addresses in hex and lengths in decimal. There is one erase, one
  // WriteCode per block, and then the 512 bytes are read back in four parts of 128 from 0x100.
  EXPECT_THAT(link().Calls(),
              ElementsAre("ExecCommand(38,0,0)", "WriteCode(100,256)", "WriteCode(200,256)",
                          "ExecCommand(33,100,128)", "ExecCommand(33,180,128)",
                          "ExecCommand(33,200,128)", "ExecCommand(33,280,128)"));
}

TEST_F(DownloadTest, VerifyReadsInPartsOf128AndNamesTheFirstDifferentByte) {
  UseOptions(kOptionVerifyFlash);
  // A single 300-byte block reads back as 128 bytes at 0x100, 128 at 0x180 and the remaining 44 at
  // 0x200.
  Blocks({300}, 300);
  const std::vector<std::uint8_t>& image = images_.front();
  // The flash is filled with the image so that only the flipped byte differs.
  std::copy(image.begin(), image.end(), link().flash.begin() + 0x100);
  // 0x181 lies in the second part, so the verify names it and never asks for the third part.
  link().flash[0x181] ^= 0x10;
  EXPECT_EQ(Init(0x314), 1U);
  EXPECT_THAT(host.PrintedTexts(), ElementsAre("*** Error: Flash Verify Failed at 0181\n"));
  EXPECT_THAT(Progress(), ElementsAre("start Verifying... 0/100", "end"));
  EXPECT_THAT(link().Calls(), ElementsAre("ExecCommand(33,100,128)", "ExecCommand(33,180,128)"));
  // Intact, the last part is the remainder.
  link().flash[0x181] ^= 0x10;
  link().calls.clear();
  EXPECT_EQ(Init(0x314), 0U);
  EXPECT_THAT(link().Calls(), ElementsAre("ExecCommand(33,100,128)", "ExecCommand(33,180,128)",
                                          "ExecCommand(33,200,44)"));
}

TEST_F(DownloadTest, AFailedOrShortReadBackFailsAtItsPart) {
  UseOptions(kOptionVerifyFlash);
  Blocks({200}, 200);
  const std::vector<std::uint8_t>& image = images_.front();
  std::copy(image.begin(), image.end(), link().flash.begin() + 0x100);
  // The first part then answers 125 bytes. The first byte not read back is 0x100 + 125 = 0x17D,
  // and that is the address printed.
  link().readFlashShortBy = 3;  // the first part answers 125 bytes
  EXPECT_EQ(Init(0x314), 1U);
  EXPECT_THAT(host.PrintedTexts(), ElementsAre("*** Error: Flash Verify Failed at 017D\n"));
  host.ClearRecords();
  link().readFlashShortBy = 0;
  // When the read command itself fails, the failure is named at the start of its part, 0x0100.
  link().execResult = 0;
  EXPECT_EQ(Init(0x314), 1U);
  EXPECT_THAT(host.PrintedTexts(), ElementsAre("*** Error: Flash Verify Failed at 0100\n"));
}

TEST_F(DownloadTest, AFailedWriteSkipsTheRestAndTheVerify) {
  UseOptions(kOptionProgramFlash | kOptionVerifyFlash);
  Blocks({256, 256}, 512);
  // The first write fails, so the second block is never written and the verify is skipped. The
  // active-download flag is still cleared afterwards.
  link().writeCodeResult = 0;
  EXPECT_EQ(Init(0x314), 1U);
  EXPECT_THAT(host.PrintedTexts(), ElementsAre("*** Error: Flash Write Failed at 0100\n"));
  EXPECT_THAT(Progress(), ElementsAre("start Loading... 0/100", "end"));
  EXPECT_THAT(link().Calls(), ElementsAre("WriteCode(100,256)"));
  EXPECT_EQ(HostState().downloadActive.load(), 0);
}

TEST_F(DownloadTest, AFailedEraseIsReported) {
  UseOptions(kOptionDownloadAll);
  // A failing command makes the erase of request 0x313 fail.
  link().execResult = 0;
  EXPECT_EQ(Init(0x313), 1U);
  EXPECT_THAT(host.PrintedTexts(), ElementsAre("*** Error: Flash Erase failed.\n"));
}

TEST_F(DownloadTest, SwitchedOffStepsDoNothingButEndTheReport) {
  // With no option set, neither request calls the link or prints, and the report holds a single
  // end.
  UseOptions(0);
  Blocks({256}, 256);
  EXPECT_EQ(Init(0x313), 0U);
  EXPECT_EQ(Init(0x314), 0U);
  EXPECT_THAT(host.PrintedTexts(), IsEmpty());
  EXPECT_THAT(link().Calls(), IsEmpty());
  EXPECT_THAT(Progress(), ElementsAre("end"));
  // Programming alone ends the report twice.
  host.ClearRecords();
  // One 256-byte block out of a total of 256 reaches 100 after the block and again when the step
  // ends. Two end records follow.
  UseOptions(kOptionProgramFlash);
  EXPECT_EQ(Init(0x314), 0U);
  EXPECT_THAT(Progress(), ElementsAre("start Loading... 0/100", "100", "100", "end", "end"));
}

TEST_F(DownloadTest, AnEmptyDownloadPrintsBothDoneLinesWithNoBytes) {
  UseOptions(kOptionProgramFlash | kOptionVerifyFlash);
  // An empty block list still prints both done lines, each counting 0 bytes.
  host.SetDownloadBlocks({});
  EXPECT_EQ(Init(0x314), 0U);
  EXPECT_THAT(host.PrintedTexts(), ElementsAre("Flash Write Done: 0 bytes programmed.\n",
                                               "Flash Verify Done: 0 bytes verified.\n"));
}

TEST_F(DownloadTest, ATotalOf0GivesNoPercentageAndABlockWithoutBytesFails) {
  UseOptions(kOptionProgramFlash);
  // A total of 0 gives no percentage for the block, only the 100 at the end of the step.
  Blocks({256}, 0);
  EXPECT_EQ(Init(0x314), 0U);
  EXPECT_THAT(Progress(), ElementsAre("start Loading... 0/100", "100", "end", "end"));
  host.ClearRecords();
  // A block without data fails at its own start, both when programming and when verifying only.
  host.SetDownloadBlocks({DownloadBlock{0x2000, 16, nullptr, 16}});
  EXPECT_EQ(Init(0x314), 1U);
  EXPECT_THAT(host.PrintedTexts(), ElementsAre("*** Error: Flash Write Failed at 2000\n"));
  host.ClearRecords();
  UseOptions(kOptionVerifyFlash);
  EXPECT_EQ(Init(0x314), 1U);
  EXPECT_THAT(host.PrintedTexts(), ElementsAre("*** Error: Flash Verify Failed at 2000\n"));
}

// A length beyond the code space cannot be what the host's buffer holds: the block fails at its
// start, nothing is written, and the verify reads none of it.
TEST_F(DownloadTest, ABlockLongerThanTheCodeSpaceFailsAtItsStart) {
  std::vector<std::uint8_t> bytes(64, 0x5A);
  struct Case {
    std::uint32_t options;
    std::uint32_t length;
    const char* printed;
  };
  // Every length here exceeds 0x10000, the size of the code space; 0x10001 exceeds it by one byte.
  // 0xFFFFFFFF plus the start 0x0100 overflows 32 bits.
  const Case cases[] = {
      {kOptionProgramFlash | kOptionVerifyFlash, 0x80000000U,
       "*** Error: Flash Write Failed at 0100\n"},
      {kOptionProgramFlash, 0xFFFFFFFFU, "*** Error: Flash Write Failed at 0100\n"},
      {kOptionProgramFlash, 0x10001U, "*** Error: Flash Write Failed at 0100\n"},
      {kOptionVerifyFlash, 0x80000000U, "*** Error: Flash Verify Failed at 0100\n"},
      {kOptionVerifyFlash, 0x10001U, "*** Error: Flash Verify Failed at 0100\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "options 0x" << std::hex << c.options << ", length 0x" << c.length);
    UseOptions(c.options);
    // Records and calls are cleared for each case so the checks see only that case.
    host.ClearRecords();
    link().calls.clear();
    // The buffer holds only 64 bytes. Each case must fail before the link is called at all.
    host.SetDownloadBlocks({DownloadBlock{0x0100, c.length, bytes.data(), c.length}});
    EXPECT_EQ(Init(0x314), 1U);
    EXPECT_THAT(host.PrintedTexts(), ElementsAre(c.printed));
    EXPECT_THAT(link().Calls(), IsEmpty());
  }
}

TEST_F(DownloadTest, ABlockOfTheWholeCodeSpaceIsProgrammedAndVerified) {
  UseOptions(kOptionProgramFlash | kOptionVerifyFlash);
  images_.push_back(Pattern(0x10000, 3));
  // One block of exactly 0x10000 bytes from address 0 fills the code space and is accepted, with
  // 65536 bytes programmed and verified.
  host.SetDownloadBlocks({DownloadBlock{0, 0x10000, images_.back().data(), 0x10000}});
  EXPECT_EQ(Init(0x314), 0U);
  EXPECT_THAT(host.PrintedTexts(), ElementsAre("Flash Write Done: 65536 bytes programmed.\n",
                                               "Flash Verify Done: 65536 bytes verified.\n"));
}

// A host callback that answers 0 to every request, so the first block asked for is null.
std::uintptr_t VARDEK_CALL NoBlocks(std::uint32_t, std::uintptr_t) { return 0; }

TEST_F(DownloadTest, ANullBlockEndsTheDownload) {
  UseOptions(kOptionProgramFlash | kOptionVerifyFlash);
  LinkEnvironment().hostCallback = &NoBlocks;
  RecordedEvents events;
  // Called directly with its own event sink. The null first block ends both steps at 100, with no
  // link call.
  EXPECT_TRUE(ProgramAndVerify(events));
  EXPECT_THAT(events.events,
              ElementsAre("start Loading...", "100", "end", "start Verifying...", "100", "end"));
  EXPECT_THAT(link().Calls(), IsEmpty());
}

// Blocks beyond or across the end of the 64 KiB flash: the link would program them at the
// wrapped address, over the reset vector.
struct PastFlashCase {
  const char* name;
  std::uint32_t start;
  std::uint32_t length;
  const char* failsAt;
};

class PastFlashTest : public DownloadTest, public ::testing::WithParamInterface<PastFlashCase> {};

// Across starts at 0xFFF0 with 32 bytes and crosses 0x10000, so it fails there. A block that
// starts beyond the flash fails at its own start.
TEST_P(PastFlashTest, IsRefusedAtTheFirstAddressPastTheFlash) {
  const PastFlashCase& c = GetParam();
  const std::vector<std::uint8_t> bytes = Pattern(c.length, 0x11);
  host.SetDownloadBlocks({DownloadBlock{c.start, c.length, bytes.data(), c.length}});
  // A copy of the flash taken before the request proves that no byte of the block was written.
  const std::vector<std::uint8_t> before = link().flash;
  UseOptions(kOptionProgramFlash | kOptionVerifyFlash);
  EXPECT_EQ(Init(0x314), 1U);
  EXPECT_THAT(host.PrintedTexts(),
              ElementsAre(std::string("*** Error: Flash Write Failed at ") + c.failsAt + "\n"));
  EXPECT_EQ(link().flash, before);
  EXPECT_THAT(link().Calls(), IsEmpty());
  host.ClearRecords();
  UseOptions(kOptionVerifyFlash);
  EXPECT_EQ(Init(0x314), 1U);
  EXPECT_THAT(host.PrintedTexts(),
              ElementsAre(std::string("*** Error: Flash Verify Failed at ") + c.failsAt + "\n"));
}

INSTANTIATE_TEST_SUITE_P(Blocks, PastFlashTest,
                         ::testing::Values(PastFlashCase{"Across", 0xFFF0, 32, "10000"},
                                           PastFlashCase{"JustBeyond", 0x10000, 16, "10000"},
                                           PastFlashCase{"FarBeyond", 0x12345, 4, "12345"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DownloadTest, ABlockEndingAtTheLastFlashByteIsProgrammed) {
  const std::vector<std::uint8_t> bytes = Pattern(16, 0x22);
  // 0xFFF0 plus 16 bytes ends at 0xFFFF, the last flash byte, and that block is still programmed
  // and verified.
  host.SetDownloadBlocks({DownloadBlock{0xFFF0, 16, bytes.data(), 16}});
  UseOptions(kOptionProgramFlash | kOptionVerifyFlash);
  EXPECT_EQ(Init(0x314), 0U);
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), link().flash.begin() + 0xFFF0));
}

TEST_F(DownloadTest, EraseAndProgramLeaveNoStaleCodeInTheCache) {
  // kOptionCacheCode lets code reads be served from the cache, so a cached byte left behind by the
  // download would show in the reads below.
  UseOptions(kOptionDownloadAll | kOptionCacheCode);
  const auto read = [this](std::uint32_t address) {
    std::uint8_t byte = 0;
    AddressRecord record{address, 0};
    EXPECT_EQ(exports.AG_MemAcc(1, &byte, &record, 1), 0);
    return byte;
  };
  const auto write = [this](std::uint32_t address, std::uint8_t byte) {
    AddressRecord record{address, 0};
    ASSERT_EQ(exports.AG_MemAcc(2, &byte, &record, 1), 0);
  };
  write(0xFF003000, 0xBB);
  ASSERT_EQ(read(0xFF003000), 0xBB);
  EXPECT_EQ(Init(0x313), 0U);
  // The erase must make this read give 0xFF rather than the 0xBB written and read back before it.
  EXPECT_EQ(read(0xFF003000), 0xFF);  // erased
  write(0xFF000200, 0xAA);
  Blocks({0x200}, 0x200);  // 0x0100 to 0x02FF
  EXPECT_EQ(Init(0x314), 0U);
  // 0xFF000200 is offset 0x100 into the block that starts at 0x0100. The image byte at 0x100 must
  // therefore replace the 0xAA written before.
  EXPECT_EQ(read(0xFF000200), images_.back()[0x100]);  // programmed
}

class NoLinkDownloadTest : public test::HostFixture {};

TEST_F(NoLinkDownloadTest, ADownloadWithoutALinkFailsWithAClearError) {
  // Written before Init(0x100) so the session starts without a link.
  prefix.WriteIni("[Settings]\r\nDebugType=7\r\n");  // no link of that type
  Init(0x100);
  DriverSettings().block.Options = kOptionDownloadAll;
  EXPECT_EQ(Init(0x313), 1U);
  EXPECT_EQ(Init(0x314), 1U);
  EXPECT_THAT(host.PrintedTexts(),
              ElementsAre("*** Error: No target connected: flash download not possible.\n",
                          "*** Error: No target connected: flash download not possible.\n"));
  // Both failures leave the active-download flag cleared.
  EXPECT_EQ(HostState().downloadActive.load(), 0);
  DriverSettings().block.Options = 0;
  // With no step switched on, the same requests succeed even without a link.
  EXPECT_EQ(Init(0x313), 0U);
  EXPECT_EQ(Init(0x314), 0U);
}

}  // namespace
}  // namespace vardek
