// Memory and registers through a built deliverable, loaded as the host loads it, against the
// emulator stand-in: every byte that goes in comes back, and lands where the chip keeps it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <string>
#include <vector>

#include "TempPrefix.h"
#include "hoststub/DriverLibrary.h"
#include "hoststub/HostStandIn.h"
#include "sim/emu/EmulatorStandIn.h"

namespace vardek {
namespace {

using sim::MemorySpace;

// Drives the loaded 5 V driver's memory and register exports against the emulator's target model,
// and checks every answer against the bytes the model holds. Before each test the fixture starts
// the emulator, loads the driver, writes the ini file and starts a session, so each test begins
// with a live link; teardown ends that session. MemAcc goes through the driver, while ModelBytes
// and SetModelBytes reach the model directly, so a test writes on one side and reads on the other.
// A derived fixture turns every cache option on, and its tests check that cached answers still
// match the chip after writes across a space's end and after register writes.
std::vector<std::uint8_t> Pattern(std::size_t n, unsigned seed) {
  std::vector<std::uint8_t> v(n);
  // Each byte mixes the index, the seed and the index shifted right by three, then keeps the low
  // eight bits. For seed 1, index 0 gives 0x01 and index 8 gives (296+1)^1 = 0x128, kept as 0x28,
  // so buffers made with different seeds differ.
  for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::uint8_t>((i * 37 + seed) ^ (i >> 3));
  return v;
}

class DeliverableMemoryTest : public ::testing::Test {
 protected:
  // The emulator is built from options, so options is filled first. The emulator also has to exist
  // before StartSession, which connects to it.
  void SetUp() override {
    options.prefix = prefix.root();
    options.comPort = 5;
    emulator = std::make_unique<sim::EmulatorStandIn>(model, options);
    std::string error;
    driver = hoststub::DriverLibrary::Load(VARDEK_DRIVER_5V, true, &error);
    // If the load fails, this assertion ends SetUp with the loader's message, host is never made,
    // and TearDown skips EndSession.
    ASSERT_NE(driver, nullptr) << error;
    host = std::make_unique<hoststub::HostStandIn>(*driver);
    // The ini names port 5, the same port the emulator was given and the one -S5 in OptionText
    // names.
    prefix.WriteIni("[Settings]\r\nComPort=5\r\n");
    host->SetUp(prefix.project().string(), OptionText());
    // Every test relies on this session being open.
    ASSERT_EQ(host->StartSession(), 0U);
  }
  void TearDown() override {
    // host is null when SetUp stopped before making it.
    if (host) host->EndSession();
  }
  // This is virtual so that CachedMemoryTest can start the same session with other cache options;
  // SetUp reads it after the derived object is complete, so the override is used.
  virtual std::string OptionText() const { return "-S5 -B115200 -O0"; }

  std::uint16_t MemAcc(std::uint32_t code, std::uint32_t address, std::uint8_t* buffer,
                       std::uint32_t count) {
    // record is a member so tests can read errorAddress after the call. It starts non-zero, so an
    // expected 0 proves the driver wrote it.
    record = AddressRecord{address, 0xDEADBEEF};
    return driver->AG_MemAcc(code, buffer, &record, count);
  }
  std::vector<std::uint8_t> ModelBytes(MemorySpace space, std::uint32_t address, std::size_t n) {
    std::vector<std::uint8_t> bytes(n);
    emulator->WithModel([&](sim::TargetModel& m) { m.Read(space, address, bytes); });
    return bytes;
  }
  void SetModelBytes(MemorySpace space, std::uint32_t address, const std::vector<std::uint8_t>& b) {
    emulator->WithModel([&](sim::TargetModel& m) { m.Write(space, address, b); });
  }

  test::TempPrefix prefix;
  sim::TargetModel model;
  sim::EmulatorOptions options;
  std::unique_ptr<sim::EmulatorStandIn> emulator;
  std::unique_ptr<hoststub::DriverLibrary> driver;
  std::unique_ptr<hoststub::HostStandIn> host;
  AddressRecord record{};
};

TEST_F(DeliverableMemoryTest, ExternalRamAndCodeComeBackByteForByte) {
  const auto xdata = Pattern(600, 1);
  std::vector<std::uint8_t> copy = xdata;
  // Code 2 writes and code 1 reads. The top byte of the address picks the space and the low bytes
  // give the chip address, so 0x01000F80 is external RAM 0xF80.
  ASSERT_EQ(MemAcc(2, 0x01000F80, copy.data(), 600), 0);
  EXPECT_EQ(ModelBytes(MemorySpace::Xdata, 0xF80, 600), xdata);
  std::vector<std::uint8_t> back(600);
  ASSERT_EQ(MemAcc(1, 0x01000F80, back.data(), 600), 0);
  EXPECT_EQ(record.errorAddress, 0U);
  EXPECT_EQ(back, xdata);

  const auto code = Pattern(300, 7);
  // Code memory is filled through the model, not through the driver, so the read below tests the
  // read path alone.
  SetModelBytes(MemorySpace::Code, 0x1000, code);
  std::vector<std::uint8_t> read(300);
  ASSERT_EQ(MemAcc(4, 0x00001000, read.data(), 300), 0);  // code 4: code space, any tag
  EXPECT_EQ(read, code);

  const auto patch = Pattern(20, 9);
  copy = patch;
  // Tag 0xFF writes reach code space; here 20 bytes land at 0x2000.
  ASSERT_EQ(MemAcc(2, 0xFF002000, copy.data(), 20), 0);
  EXPECT_EQ(ModelBytes(MemorySpace::Code, 0x2000, 20), patch);
}

TEST_F(DeliverableMemoryTest, InternalRamSfrsAndTheWrapOfTheSpace) {
  // These 16 bytes fill indirect RAM from 0x70 to 0x7F, just below where the direct read below
  // crosses into the SFRs.
  SetModelBytes(MemorySpace::Idata, 0x70, Pattern(16, 3));
  SetModelBytes(MemorySpace::Data, 0xB0, {0x5A});  // P3
  std::vector<std::uint8_t> data(32, 0xEE);
  // Tag 0xF0 reads 32 bytes from 0x70. The first 16 come from RAM 0x70..0x7F and the last 16 from
  // the SFRs at 0x80..0x8F, as direct addressing does on the chip.
  ASSERT_EQ(MemAcc(1, 0xF0000070, data.data(), 32), 0);
  EXPECT_EQ(std::vector<std::uint8_t>(data.begin(), data.begin() + 16), Pattern(16, 3));
  EXPECT_EQ(std::vector<std::uint8_t>(data.begin() + 16, data.end()),
            ModelBytes(MemorySpace::Data, 0x80, 16));
  std::uint8_t p3 = 0;
  // A one-byte read of 0xB0 with the same tag returns the SFR value set above.
  ASSERT_EQ(MemAcc(1, 0xF00000B0, &p3, 1), 0);
  EXPECT_EQ(p3, 0x5A);

  const auto high = Pattern(32, 5);
  std::vector<std::uint8_t> copy = high;
  const auto lowBefore = ModelBytes(MemorySpace::Idata, 0x00, 16);
  // Tag 0xF3 addresses indirect RAM, whose 256 bytes end at 0xFF. Of the 32 bytes written from
  // 0xF0 only 16 fit, and the call still returns 0.
  ASSERT_EQ(MemAcc(2, 0xF30000F0, copy.data(), 32), 0);
  EXPECT_EQ(ModelBytes(MemorySpace::Idata, 0xF0, 16),
            std::vector<std::uint8_t>(high.begin(), high.begin() + 16));
  EXPECT_EQ(ModelBytes(MemorySpace::Idata, 0x00, 16), lowBefore);  // nothing wrapped round
  std::vector<std::uint8_t> back(32, 0xEE);
  ASSERT_EQ(MemAcc(1, 0xF30000F0, back.data(), 32), 0);
  EXPECT_EQ(std::vector<std::uint8_t>(back.begin(), back.begin() + 16),
            std::vector<std::uint8_t>(high.begin(), high.begin() + 16));
  EXPECT_EQ(std::vector<std::uint8_t>(back.begin() + 16, back.end()),
            std::vector<std::uint8_t>(16, 0xEE));  // the host's bytes past the space stay
}

TEST_F(DeliverableMemoryTest, RegistersReadAndWrittenThroughTheExportsAndTheView) {
  emulator->WithModel([](sim::TargetModel& m) {
    m.WriteSfr(0xD0, 0x10);  // PSW: bank 2
    m.WriteSfr(0xE0, 0xAC);  // ACC
    m.WriteSfr(0x82, 0x34);  // DPL
    m.WriteSfr(0x83, 0x12);  // DPH
    // R0..R7 of bank 2 sit at 0x10..0x17 and are filled with 0x60..0x67.
    for (std::uint8_t i = 0; i < 8; ++i) m.Write(MemorySpace::Idata, 0x10 + i, 0x60 + i);
    m.SetPc(0x0123);
  });
  RegisterValue value{};
  // Register id 3 in bank 2 reads RAM 0x13, which holds 0x63.
  ASSERT_EQ(driver->AG_RegAcc(1, 3, &value), 0);
  EXPECT_EQ(value.u8, 0x63);
  // Id 0x14 reads ACC, 0x18 reads DPH:DPL as one 16-bit value, and 0x500 reads the PC with 0xFF in
  // its top byte, the same code-space tag MemAcc uses.
  ASSERT_EQ(driver->AG_RegAcc(1, 0x14, &value), 0);
  EXPECT_EQ(value.u8, 0xAC);
  ASSERT_EQ(driver->AG_RegAcc(1, 0x18, &value), 0);
  EXPECT_EQ(value.u16, 0x1234);
  ASSERT_EQ(driver->AG_RegAcc(1, 0x500, &value), 0);
  EXPECT_EQ(value.u32, 0xFF000123U);

  value.u8 = 0x99;
  // Id 5 writes R5 of the current bank, which is RAM 0x15.
  ASSERT_EQ(driver->AG_RegAcc(2, 5, &value), 0);
  EXPECT_EQ(ModelBytes(MemorySpace::Idata, 0x15, 1)[0], 0x99);
  value.u32 = 0xFF000456;
  // The PC is written with its tag, and the model keeps only the address 0x0456.
  ASSERT_EQ(driver->AG_RegAcc(2, 0x500, &value), 0);
  EXPECT_EQ(emulator->WithModel([](sim::TargetModel& m) { return m.Pc(); }), 0x0456);

  // The register view that the session start described.
  RegisterViewDescriptor view{};
  // When the host recorded more than one register-view callback, the last one wins.
  for (const auto& call : host->Callbacks())
    if (call.code == VARDEK_CB_REGISTER_VIEW) view = call.view;
  ASSERT_EQ(view.itemCount, 22U);
  // With a null item and 0x80000000, the getter stores the tagged PC in the host's pcVariable,
  // which already shows the PC written above.
  view.getValue(nullptr, 0x80000000);
  EXPECT_EQ(host->pcVariable, 0xFF000456U);
  RegisterViewItem* rs = nullptr;
  RegisterViewItem* r5 = nullptr;
  for (std::uint32_t i = 0; i < view.itemCount; ++i) {
    if (std::strcmp(view.items[i].name, "rs") == 0) rs = &view.items[i];
    if (std::strcmp(view.items[i].name, "R5") == 0) r5 = &view.items[i];
  }
  ASSERT_NE(rs, nullptr);
  ASSERT_NE(r5, nullptr);
  view.getValue(rs, 0);
  // rs shows bank 2, taken from PSW 0x10 and padded with spaces to eight characters.
  EXPECT_STREQ(rs->valueText, "2       ");
  view.getValue(r5, 0);
  EXPECT_STREQ(r5->valueText, "0x99");
  value.u8 = 0x42;
  // setValue returns 1 and writes R5 of bank 2 straight through to the model.
  EXPECT_EQ(view.setValue(r5, &value), 1U);
  EXPECT_EQ(ModelBytes(MemorySpace::Idata, 0x15, 1)[0], 0x42);

  // A PC change through the view reaches the chip too.
  RegisterViewItem* pc = nullptr;
  for (std::uint32_t i = 0; i < view.itemCount; ++i)
    if (view.items[i].isPc != 0) pc = &view.items[i];
  ASSERT_NE(pc, nullptr);
  value.u32 = 0x0777;
  // The untagged 0x0777 reaches the model unchanged.
  EXPECT_EQ(view.setValue(pc, &value), 1U);
  EXPECT_EQ(emulator->WithModel([](sim::TargetModel& m) { return m.Pc(); }), 0x0777);
}

// Every cache option on: what the driver answers from its cache must be what the chip holds.
class CachedMemoryTest : public DeliverableMemoryTest {
 protected:
  std::string OptionText() const override { return "-S5 -B115200 -O7"; }
  // This uses EXPECT rather than ASSERT because gtest's fatal assertions only work in functions
  // returning void. A failed read still returns the buffer, zero-filled.
  std::vector<std::uint8_t> DriverBytes(std::uint32_t address, std::size_t n) {
    std::vector<std::uint8_t> bytes(n);
    EXPECT_EQ(MemAcc(1, address, bytes.data(), static_cast<std::uint32_t>(n)), 0)
        << std::hex << address;
    return bytes;
  }
  // The bytes are taken by value so MemAcc gets a writable buffer.
  void Write(std::uint32_t address, std::vector<std::uint8_t> bytes) {
    ASSERT_EQ(MemAcc(2, address, bytes.data(), static_cast<std::uint32_t>(bytes.size())), 0)
        << std::hex << address;
  }
  // Only the low byte of the value is returned.
  std::uint8_t Register(std::uint32_t id) {
    RegisterValue value{};
    EXPECT_EQ(driver->AG_RegAcc(1, id, &value), 0);
    return value.u8;
  }
  void SetRegister(std::uint32_t id, std::uint8_t byte) {
    RegisterValue value{};
    value.u8 = byte;
    ASSERT_EQ(driver->AG_RegAcc(2, id, &value), 0);
  }
  std::uint8_t ModelSfr(std::uint8_t address) {
    return emulator->WithModel([address](sim::TargetModel& m) { return m.ReadSfr(address); });
  }
};

// A place where the driver's answer and the chip must agree.
struct Place {
  // The address exactly as passed to MemAcc, tag included.
  std::uint32_t encoded;
  MemorySpace space;
  // Where in the model's space the same bytes must be found.
  std::uint32_t chip;
  std::uint32_t count;
};

struct SpaceEndCase {
  const char* name;
  std::uint32_t address;  // a write that runs past the end of its space
  std::uint32_t count;
  // The value MemAcc must return for the crossing write.
  std::uint16_t result;
  // The errorAddress the record must hold after that write.
  std::uint32_t errorAddress;
  std::vector<Place> places;  // the space's end, its start, where the chip would go on
};

class SpaceEndTest : public CachedMemoryTest, public ::testing::WithParamInterface<SpaceEndCase> {};

TEST_P(SpaceEndTest, CacheAndChipAgreeAfterAWriteAcrossTheEnd) {
  const SpaceEndCase& c = GetParam();
  unsigned seed = 1;
  // Each place is written first with its own seed, so the driver's cache holds all of them before
  // the crossing write.
  for (const Place& place : c.places) Write(place.encoded, Pattern(place.count, seed++));  // cached
  std::vector<std::uint8_t> across = Pattern(c.count, 0x40);
  // For Xdata, only 8 of the 16 bytes fit from 0xFFF8. The call returns 5 and reports 0x01010000,
  // which is 0x0100FFF8 + 8, the first encoded address past the space.
  EXPECT_EQ(MemAcc(2, c.address, across.data(), c.count), c.result);
  EXPECT_EQ(record.errorAddress, c.errorAddress);
  // Every place read back through the driver must match the model. A cache that wrapped the extra
  // bytes to the start, or kept stale bytes, would differ here.
  for (const Place& place : c.places) {
    EXPECT_EQ(DriverBytes(place.encoded, place.count),
              ModelBytes(place.space, place.chip, place.count))
        << std::hex << place.encoded;
  }
  // The first place is the space's end, and it must hold the first bytes of the crossing write.
  const Place& end = c.places.front();
  EXPECT_EQ(ModelBytes(end.space, end.chip, end.count),
            std::vector<std::uint8_t>(across.begin(), across.begin() + end.count));
}

// Pdata addresses (tag 0xFE) map to external RAM 0x00..0xFF, so its third place is external RAM
// 0x100, where a write that ran past the page would land. Only the Idata case returns 0 with no
// error address.
INSTANTIATE_TEST_SUITE_P(
    Spaces, SpaceEndTest,
    ::testing::Values(SpaceEndCase{"Xdata",
                                   0x0100FFF8,
                                   16,
                                   5,
                                   0x01010000,
                                   {{0x0100FFF8, MemorySpace::Xdata, 0xFFF8, 8},
                                    {0x01000000, MemorySpace::Xdata, 0x0000, 16}}},
                      SpaceEndCase{"Pdata",
                                   0xFE0000F0,
                                   32,
                                   5,
                                   0xFE000100,
                                   {{0xFE0000F0, MemorySpace::Xdata, 0x00F0, 16},
                                    {0xFE000000, MemorySpace::Xdata, 0x0000, 16},
                                    {0x01000100, MemorySpace::Xdata, 0x0100, 16}}},
                      SpaceEndCase{"Code",
                                   0xFF00FFF0,
                                   32,
                                   5,
                                   0xFF010000,
                                   {{0xFF00FFF0, MemorySpace::Code, 0xFFF0, 16},
                                    {0xFF000000, MemorySpace::Code, 0x0000, 16}}},
                      SpaceEndCase{"Idata",
                                   0xF30000F0,
                                   32,
                                   0,
                                   0,
                                   {{0xF30000F0, MemorySpace::Idata, 0xF0, 16},
                                    {0xF3000000, MemorySpace::Idata, 0x00, 16}}}),
    [](const auto& info) { return std::string(info.param.name); });

// Reading a register loads a register image. The memory writes to R3 and SP made after that read
// must survive the later ACC write, instead of being put back from the older image.
TEST_F(CachedMemoryTest, ARegisterWriteKeepsTheMemoryWritesMadeSinceTheRegistersWereRead) {
  emulator->WithModel([](sim::TargetModel& m) {
    m.WriteSfr(0xD0, 0x00);  // PSW: bank 0, R3 is internal RAM 0x03
    m.WriteSfr(0x81, 0x07);  // SP
  });
  EXPECT_EQ(Register(0x14), 0x00);  // the registers as they are now
  Write(0xF0000003, {0x1F});        // R3
  Write(0xF0000081, {0x55});        // SP
  SetRegister(0x14, 0x42);
  // With bank 0 selected, R3 is RAM 0x03.
  EXPECT_EQ(ModelBytes(MemorySpace::Data, 0x03, 1)[0], 0x1F);
  EXPECT_EQ(ModelSfr(0x81), 0x55);
  EXPECT_EQ(ModelSfr(0xE0), 0x42);

  // An image the host made current is current only until an SFR of it is written.
  ASSERT_EQ(driver->AG_AllReg(1, nullptr), 0);
  ASSERT_EQ(driver->AG_AllReg(2, nullptr), 0);
  // This SP write must make the image stale; otherwise the ACC write below would restore SP to
  // 0x55.
  Write(0xF0000081, {0x66});
  SetRegister(0x14, 0x43);
  EXPECT_EQ(ModelSfr(0x81), 0x66);
  EXPECT_EQ(ModelSfr(0xE0), 0x43);
}

TEST_F(CachedMemoryTest, ARegisterWriteAndAMemoryReadAgreeOnTheBankBytes) {
  // PSW 0x08 selects bank 1, whose R3 is RAM 0x0B.
  emulator->WithModel([](sim::TargetModel& m) { m.WriteSfr(0xD0, 0x08); });  // bank 1
  Write(0xF000000B, {0x1F});  // R3 of bank 1, now cached
  // The register write must also update the cached memory byte; otherwise the driver read below
  // would still return 0x1F.
  SetRegister(3, 0x77);
  EXPECT_EQ(ModelBytes(MemorySpace::Data, 0x0B, 1)[0], 0x77);
  EXPECT_EQ(DriverBytes(0xF000000B, 1)[0], 0x77);
}

}  // namespace
}  // namespace vardek
