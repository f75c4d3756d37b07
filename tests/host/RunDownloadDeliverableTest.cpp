// A program built with SDCC, downloaded, run to a breakpoint, stepped and stopped through the
// built deliverable, as the host drives it, against the emulator stand-in on a pseudo-terminal.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include "TempPrefix.h"
#include "hoststub/DriverLibrary.h"
#include "hoststub/HostStandIn.h"
#include "sim/emu/EmulatorStandIn.h"
#include "formats/IntelHex.h"

namespace vardek {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;

// The same port number goes into the ini file and the emulator options, so the driver and the
// emulator meet on one pseudo-terminal.
constexpr int kPort = 5;
const std::filesystem::path kProgramDir = VARDEK_HOST_PROGRAM_DIR;

// The address of a symbol in an SDCC .map file ("C:   00000062  _mark").
std::optional<std::uint32_t> Symbol(const std::string& name) {
  std::ifstream map(kProgramDir / "target.map");
  for (std::string line; std::getline(map, line);) {
    std::istringstream fields(line);
    std::string previous;
    for (std::string field; fields >> field; previous = field) {
      if (field != name || previous.empty()) continue;
      std::uint32_t address = 0;
      std::istringstream number(previous);
      if (number >> std::hex >> address && number.eof()) return address;
    }
  }
  return std::nullopt;
}

// The program's image as the host hands it out: one block per run of adjacent bytes.
struct Image {
  std::vector<formats::HexSegment> segments;
  // Each block points into the byte vector of its segment and carries the whole image's byte
  // count, not its own length.
  std::vector<DownloadBlock> blocks;
  std::uint32_t total = 0;
};

// If reading fails, the reader's message is reported and an empty image is returned. The test then
// stops on its empty-blocks assertion.
Image LoadImage() {
  const formats::HexRead read = formats::ReadIntelHexFile(kProgramDir / "target.ihx");
  Image image;
  const auto* hex = std::get_if<formats::HexImage>(&read);
  if (hex == nullptr) {
    ADD_FAILURE() << std::get<std::string>(read) << " (is sdcc installed?)";
    return image;
  }
  image.segments = hex->segments;
  image.total = static_cast<std::uint32_t>(hex->ByteCount());
  for (const auto& segment : image.segments)
    image.blocks.push_back(DownloadBlock{segment.start,
                                         static_cast<std::uint32_t>(segment.bytes.size()),
                                         segment.bytes.data(), image.total});
  return image;
}

class RunDownloadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(std::filesystem::exists(kProgramDir / "target.ihx")) << "sdcc missing?";
    emulator_ = std::make_unique<sim::EmulatorStandIn>(model_, Options());
    std::string error;
    driver_ = hoststub::DriverLibrary::Load(VARDEK_DRIVER_5V, true, &error);
    ASSERT_NE(driver_, nullptr) << error;
    host_ = std::make_unique<hoststub::HostStandIn>(*driver_);
    prefix_.WriteIni("[Settings]\r\nComPort=" + std::to_string(kPort) + "\r\nbUseFlash=1\r\n");
  }
  void TearDown() override {
    if (host_) host_->EndSession();
  }
  sim::EmulatorOptions Options() const {
    sim::EmulatorOptions options;
    options.prefix = prefix_.root();
    options.comPort = kPort;
    options.recordRequests = false;
    return options;
  }
  // Records are cleared after the session starts, so later checks see only what the test itself
  // caused.
  void StartSession(const std::string& optionText) {
    host_->SetUp(prefix_.project().string(), optionText);
    ASSERT_EQ(host_->StartSession(), 0U);
    host_->ClearRecords();
  }
  std::vector<std::uint8_t> Read(std::uint32_t address, std::uint32_t count) {
    std::vector<std::uint8_t> bytes(count);
    AddressRecord record{address, 0};
    EXPECT_EQ(driver_->AG_MemAcc(1, bytes.data(), &record, count), 0U) << std::hex << address;
    return bytes;
  }
  std::uint32_t Register(std::uint32_t id) {
    RegisterValue value{};
    EXPECT_EQ(driver_->AG_RegAcc(1, id, &value), 0U);
    return value.u32;
  }
  // The symbol's address is tagged 0xF0000000 for internal data. If the symbol is missing, a
  // failure is recorded and address 0 is read.
  std::uint8_t DataByte(const char* symbol) {
    const auto address = Symbol(symbol);
    EXPECT_TRUE(address) << symbol;
    return Read(0xF0000000 | address.value_or(0), 1)[0];
  }

  test::TempPrefix prefix_;
  sim::TargetModel model_;
  std::unique_ptr<sim::EmulatorStandIn> emulator_;
  std::unique_ptr<hoststub::DriverLibrary> driver_;
  std::unique_ptr<hoststub::HostStandIn> host_;
};

TEST_F(RunDownloadTest, DownloadsTheProgramRunsToABreakpointStepsAndStops) {
  const Image image = LoadImage();
  ASSERT_FALSE(image.blocks.empty());
  const auto mark = Symbol("_mark");
  const auto main = Symbol("_main");
  const auto table = Symbol("_table");
  ASSERT_TRUE(mark && main && table);
  StartSession("-O1792");  // erase, program, verify

  // The two Init codes must print the erase, write and verify messages in that order. The byte
  // counts must equal the image total.
  host_->SetDownloadBlocks(image.blocks);
  EXPECT_EQ(host_->Init(0x313), 0U);
  EXPECT_EQ(host_->Init(0x314), 0U);
  EXPECT_THAT(
      host_->PrintedTexts(),
      ElementsAre("Flash Erase Done.\n",
                  "Flash Write Done: " + std::to_string(image.total) + " bytes programmed.\n",
                  "Flash Verify Done: " + std::to_string(image.total) + " bytes verified.\n"));
  // Each block, read back through the 0xFF000000 code space, must match the bytes that were
  // downloaded.
  for (const DownloadBlock& block : image.blocks) {
    EXPECT_EQ(Read(0xFF000000 | block.start, block.length),
              std::vector<std::uint8_t>(block.bytes, block.bytes + block.length));
  }

  host_->Init(0x40D);  // reset, as the host does after a download
  HostBreakpoint atMark{};
  atMark.flags = VARDEK_BP_EXECUTION | VARDEK_BP_ENABLED;
  atMark.address = 0xFF000000 | *mark;
  atMark.passCount = 1;
  host_->breakpointList = &atMark;
  // Setting the breakpoint returns the same record pointer, and the test expects AG_BpInfo to
  // report 0x08 for that address.
  EXPECT_EQ(driver_->AG_BreakFunc(1, 0, &atMark.address, &atMark), &atMark);
  EXPECT_EQ(driver_->AG_BpInfo(1, &atMark.address), 0x08U);

  // Code 4 runs until the breakpoint, and the stop PC must appear both in the host's PC variable
  // and in register 0x500.
  EXPECT_EQ(driver_->AG_GoStep(4, 0, nullptr), 0U);
  EXPECT_EQ(host_->pcVariable, 0xFF000000 | *mark);
  EXPECT_EQ(Register(0x500), 0xFF000000 | *mark);
  EXPECT_EQ(Register(24) & 0xFF, 0x5AU);  // mark's argument arrives in DPL
  // The table is read with the 0x01000000 tag, and its eight entries must count up from 1 in steps
  // of 3.
  EXPECT_EQ(Read(0x01000000 | *table, 8), (std::vector<std::uint8_t>{1, 4, 7, 10, 13, 16, 19, 22}));

  // One step: "mov _seen,dpl" is three bytes.
  EXPECT_EQ(driver_->AG_GoStep(2, 1, nullptr), 0U);
  EXPECT_EQ(host_->pcVariable, 0xFF000000 | (*mark + 3));
  EXPECT_EQ(DataByte("_seen"), 0x5A);

  // Free run into the endless loop; the user stops it from another thread.
  const auto tick = Symbol("_tick");
  ASSERT_TRUE(tick);
  atMark.flags = VARDEK_BP_EXECUTION;  // disabled
  const std::uint8_t countedBefore = DataByte("_counter");
  // The run blocks on its own thread. After 300 ms, code 1 from this thread must return 1 and end
  // it, and join waits for the run to finish. The stop PC must then lie between the lower of tick
  // and main and 0x40 past the higher, and the counter must have moved.
  std::thread run([&] { driver_->AG_GoStep(4, 0, nullptr); });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(driver_->AG_GoStep(1, 0, nullptr), 1U);
  run.join();
  EXPECT_GE(host_->pcVariable, 0xFF000000 | std::min(*tick, *main));
  EXPECT_LT(host_->pcVariable, 0xFF000000 | (std::max(*tick, *main) + 0x40));
  EXPECT_NE(DataByte("_counter"), countedBefore);

  // A breakpoint on tick() with pass count 3: the first run ends on it, the second one steps
  // off it and lets it pass twice, so tick() runs exactly three times.
  atMark.flags = VARDEK_BP_EXECUTION | VARDEK_BP_ENABLED;
  atMark.address = 0xFF000000 | *tick;
  atMark.passCount = 3;
  driver_->AG_GoStep(4, 0, nullptr);
  EXPECT_EQ(host_->pcVariable, 0xFF000000 | *tick);
  // The record's pass count reads 1 after the stop, so it is set back to 3 and the counter is
  // sampled before the second run.
  EXPECT_EQ(atMark.passCount, 1);
  atMark.passCount = 3;
  const std::uint8_t ticked = DataByte("_counter");
  driver_->AG_GoStep(4, 0, nullptr);
  EXPECT_EQ(host_->pcVariable, 0xFF000000 | *tick);
  EXPECT_EQ(DataByte("_counter"), static_cast<std::uint8_t>(ticked + 3));

  // Go till tick() once more, the breakpoint disabled: one pass of the loop.
  atMark.flags = VARDEK_BP_EXECUTION;
  std::uint32_t till = 0xFF000000 | *tick;
  // Code 3 runs until the given address. The counter must rise by exactly one, and no target-gone
  // message or message box may have appeared during the whole test.
  driver_->AG_GoStep(3, 0, &till);
  EXPECT_EQ(host_->pcVariable, till);
  EXPECT_EQ(DataByte("_counter"), static_cast<std::uint8_t>(ticked + 4));
  EXPECT_EQ(host_->CountMessages(VARDEK_MSG_TARGET_GONE), 0);
  EXPECT_TRUE(host_->MessageBoxes().empty());
}

TEST_F(RunDownloadTest, VerifyFindsTheFlashByteThatDidNotKeepItsValue) {
  const Image image = LoadImage();
  const auto main = Symbol("_main");
  ASSERT_TRUE(main);
  const std::uint32_t corrupt = *main + 5;
  // The model keeps this one flash byte from taking its programmed value, so verify has a known
  // address to report.
  emulator_->WithModel([&](sim::TargetModel& m) { m.Flash().SetUnprogrammableByte(corrupt); });
  StartSession("-O1536");  // program and verify
  host_->SetDownloadBlocks(image.blocks);
  // Program and verify must fail with 1. The error line gives the address as four hex digits and
  // must be the last text printed.
  EXPECT_EQ(host_->Init(0x314), 1U);
  char expected[64];
  std::snprintf(expected, sizeof expected, "*** Error: Flash Verify Failed at %04X\n", corrupt);
  EXPECT_THAT(host_->PrintedTexts(), Contains(std::string(expected)));
  EXPECT_EQ(host_->PrintedTexts().back(), expected);
}

}  // namespace
}  // namespace vardek
