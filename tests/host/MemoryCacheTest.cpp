// The cache pages, their attribute words and valid marks.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "host/DriverState.h"
#include "host/MemoryCache.h"
#include "host/TestHooks.h"
#include "settings/DriverSettings.h"

namespace vardek {
namespace {

class CacheTest : public ::testing::Test {
 protected:
  // The cache pages and settings are shared driver state, so each test starts from a reset and
  // leaves one behind.
  CacheTest() { ResetDriverForTests(); }
  ~CacheTest() override { ResetDriverForTests(); }
  void SetOptions(std::uint32_t options) { DriverSettings().block.Options = options; }
};

struct SlotCase {
  std::uint32_t address;
  int slot;
  std::uint32_t entry;
};

class CacheSlotTest : public ::testing::TestWithParam<SlotCase> {};

// Per the cases, the slot is the byte below the tag for code, and that byte plus 256 for external
// RAM. The 8-bit spaces use 512 for SFR from 0x80 upward and 513 for DATA and IDATA. The entry is
// the low 16 bits for code and external RAM, and the low byte for the 8-bit spaces.
TEST_P(CacheSlotTest, NamesPageAndEntry) {
  EXPECT_EQ(CacheSlot(GetParam().address), GetParam().slot);
  EXPECT_EQ(CacheEntry(GetParam().address), GetParam().entry);
}

INSTANTIATE_TEST_SUITE_P(
    Spaces, CacheSlotTest,
    ::testing::Values(SlotCase{0x01123456, 256 + 0x12, 0x3456},  // external RAM page 0x12
                      SlotCase{0xFE050012, 256 + 0x05, 0x12},    // paged external RAM
                      SlotCase{0xF000007F, 513, 0x7F},           // DATA
                      SlotCase{0xF0000080, 512, 0x80},           // SFR
                      SlotCase{0xF30000FF, 513, 0xFF},           // IDATA shares DATA's page
                      SlotCase{0xFF8A1234, 0x8A, 0x1234},        // code bank
                      SlotCase{0x00051234, 0x05, 0x1234},        // banked code, tag 0
                      SlotCase{0x42000010, 0x00, 0x0010}));      // any other tag is code

TEST_F(CacheTest, SessionPagesAreInternalExternalAndTheCodeBanks) {
  // A new session has page 0, banks 0x80 to 0xBF, external page 256 and the DATA page 513, found
  // here in slot order.
  CreateCachePages();
  std::vector<int> present;
  for (int slot = 0; slot < kCachePageCount; ++slot)
    if (CachePageExists(slot)) present.push_back(slot);
  std::vector<int> expected{0};
  for (int bank = 0x80; bank <= 0xBF; ++bank) expected.push_back(bank);
  expected.push_back(256);
  expected.push_back(513);
  EXPECT_EQ(present, expected);
  EXPECT_EQ(*AttributeWord(0xF3000000), kAttrDataAccess);
  EXPECT_EQ(*AttributeWord(0xF30000FF), kAttrDataAccess);
  EXPECT_EQ(*AttributeWord(0x0100FFFF), kAttrDataAccess);
  EXPECT_EQ(*AttributeWord(0xFF000000), kAttrCodeAccess);
  EXPECT_EQ(*AttributeWord(0xFFBFFFFF), kAttrCodeAccess);
  // Bank 0x7F has no page, and neither does SFR, so both give null rather than a word.
  EXPECT_EQ(AttributeWord(0xFF7F0000), nullptr);
  EXPECT_EQ(AttributeWord(0xF0000080), nullptr);  // no SFR page
  // Once freed, pages give null even where a page existed.
  FreeCachePages();
  EXPECT_EQ(AttributeWord(0xFF000000), nullptr);
  EXPECT_EQ(AttributeWord(0xF3000000), nullptr);
}

TEST_F(CacheTest, ANewSessionKeepsWhatTheCacheHolds) {
  CreateCachePages();
  const std::uint8_t byte = 0x5A;
  // Stored before the second CreateCachePages. The byte survives it, while the breakpoint mark on
  // the other word does not.
  CacheStore(&byte, 0xFF000100, 1);
  *AttributeWord(0xFF000200) |= kAttrEnabledBp;
  CreateCachePages();
  std::uint8_t read = 0;
  SetOptions(kOptionCacheCode);
  // Code is served only with kOptionCacheCode, as the gate cases show, so the option is set before
  // this lookup.
  EXPECT_EQ(CacheLookup(&read, 0xFF000100, 1), 1);
  EXPECT_EQ(read, 0x5A);
  EXPECT_EQ(*AttributeWord(0xFF000200), kAttrCodeAccess);  // the mark is cleared
}

TEST_F(CacheTest, SetAttributesOrsTheAccessBitsAndClearsTheMarks) {
  CreateCachePages();
  std::uint16_t* word = AttributeWord(0xFF001000);
  *word = kAttrEnabledBp | kAttrReported | kAttrDisabledBp | kAttrKept | kAttrValid | 0x0400 | 1;
  // Attribute 0 drops the three marks and bit 0x0400, keeps kAttrKept and kAttrValid, and leaves 7
  // in the low bits.
  SetAttributes(0, 0xFF001000, 1);
  EXPECT_EQ(*word, kAttrKept | kAttrValid | 7);
  // 0x10020 adds only 0x20 to the word.
  SetAttributes(0x10020, 0xFF001000, 1);  // only the low 16 bits count
  EXPECT_EQ(*word, kAttrKept | kAttrValid | 7 | 0x20);
}

TEST_F(CacheTest, SetAttributesCreatesAMissingPage) {
  EXPECT_EQ(AttributeWord(0xF0000090), nullptr);
  // A missing SFR page is created on demand. Count 2 sets 0x90 and 0x91 and leaves 0x92 at 0.
  SetAttributes(5, 0xF0000090, 2);
  ASSERT_NE(AttributeWord(0xF0000090), nullptr);
  EXPECT_EQ(*AttributeWord(0xF0000090), 5);
  EXPECT_EQ(*AttributeWord(0xF0000091), 5);
  EXPECT_EQ(*AttributeWord(0xF0000092), 0);
}

TEST_F(CacheTest, SetAttributesEndsTheRangeAtTheLastEntry) {
  // 0x1000 entries from 0xFFF0 would pass 0xFFFF, so the range stops at the page's last entry.
  SetAttributes(2, 0xFF07FFF0, 0x1000);
  const std::uint16_t* last = AttributeWord(0xFF07FFFF);
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(*AttributeWord(0xFF07FFF0), 2);
  EXPECT_EQ(*last, 2);
  // The words after the last entry stay 0, showing that nothing is written past it.
  for (int spare = 1; spare <= 4; ++spare) EXPECT_EQ(last[spare], 0) << spare;
  EXPECT_EQ(AttributeWord(0xFF080000), nullptr);  // the next bank is not touched either
  // A count of 0xFFFFFFFF from the last entry still sets that one word only.
  SetAttributes(2, 0xFF09FFFF, 0xFFFFFFFF);
  EXPECT_EQ(*AttributeWord(0xFF09FFFF), 2);
  EXPECT_EQ(AttributeWord(0xFF09FFFF)[1], 0);
}

struct GateCase {
  const char* name;
  std::uint32_t address;
  std::uint32_t options;
  int served;
};

class CacheGateTest : public CacheTest, public ::testing::WithParamInterface<GateCase> {};

TEST_P(CacheGateTest, LookupFollowsTheOptions) {
  CreateCachePages();
  // The SFR page exists with attributes, so a refused SFR lookup cannot be blamed on a missing
  // page.
  SetAttributes(6, 0xF0000080, 0x80);  // an SFR page, to show it is never used
  const std::array<std::uint8_t, 4> bytes{1, 2, 3, 4};
  CacheStore(bytes.data(), GetParam().address, 4);
  SetOptions(GetParam().options);
  std::array<std::uint8_t, 4> read{};
  // The options decide per space. DATA and banked code are served with no option, and SFR never
  // is. Four bytes from 0xF000007E reach 0x80 and 0x81, which are SFR, so that range is refused.
  EXPECT_EQ(CacheLookup(read.data(), GetParam().address, 4), GetParam().served);
  if (GetParam().served != 0) {
    EXPECT_EQ(read, bytes);
  }
}

INSTANTIATE_TEST_SUITE_P(Spaces, CacheGateTest,
                         ::testing::Values(GateCase{"DataWithoutOption", 0xF0000010, 0, 1},
                                           GateCase{"DataRunningIntoSfr", 0xF000007E, 0x7, 0},
                                           GateCase{"Sfr", 0xF0000090, 0x7, 0},
                                           GateCase{"IdataOff", 0xF3000090, 0x6, 0},
                                           GateCase{"IdataOn", 0xF3000090, kOptionCacheData, 1},
                                           GateCase{"XdataOff", 0x01001000, 0x5, 0},
                                           GateCase{"XdataOn", 0x01001000, kOptionCacheXdata, 1},
                                           GateCase{"CodeOff", 0xFF001000, 0x3, 0},
                                           GateCase{"CodeOn", 0xFF001000, kOptionCacheCode, 1},
                                           GateCase{"BankedCodeWithoutOption", 0x00801000, 0, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CacheTest, LookupStopsAtTheFirstInvalidByte) {
  CreateCachePages();
  const std::array<std::uint8_t, 2> bytes{0x11, 0x22};
  CacheStore(bytes.data(), 0xF0000010, 2);
  std::array<std::uint8_t, 4> read{0xEE, 0xEE, 0xEE, 0xEE};
  // Only two of the four bytes are valid. The lookup answers 0 but has already copied the two
  // valid bytes, leaving the rest of the buffer untouched.
  EXPECT_EQ(CacheLookup(read.data(), 0xF0000010, 4), 0);
  EXPECT_EQ(read, (std::array<std::uint8_t, 4>{0x11, 0x22, 0xEE, 0xEE}));
  // A null buffer answers 0.
  EXPECT_EQ(CacheLookup(nullptr, 0xF0000010, 2), 0);
  FreeCachePages();
  EXPECT_EQ(CacheLookup(read.data(), 0xF0000010, 1), 0);
}

TEST_F(CacheTest, InvalidateAfterRunForgetsTheRamButNotTheCode) {
  CreateCachePages();
  // Creates a second external page, slot 257, to show that the run leaves it alone.
  SetAttributes(6, 0x01010000, 0x10000);  // a second external page
  SetOptions(kOptionCacheData | kOptionCacheXdata | kOptionCacheCode);
  const std::uint8_t byte = 0x77;
  const std::uint32_t kept[] = {0xFF000000, 0xFF80FFFF, 0x01010000};
  const std::uint32_t forgotten[] = {0xF0000000, 0xF000007F, 0xF3000080,
                                     0xF30000FF, 0x01000000, 0x0100FFFF};
  for (std::uint32_t a : kept) CacheStore(&byte, a, 1);
  for (std::uint32_t a : forgotten) CacheStore(&byte, a, 1);
  HostState().registersValid = 1;
  // Clears registersValid and the valid marks of DATA, IDATA and external page 256. Code pages and
  // the second external page keep theirs.
  InvalidateAfterRun();
  EXPECT_EQ(HostState().registersValid.load(), 0);
  std::uint8_t read = 0;
  for (std::uint32_t a : kept) EXPECT_EQ(CacheLookup(&read, a, 1), 1) << std::hex << a;
  for (std::uint32_t a : forgotten) EXPECT_EQ(CacheLookup(&read, a, 1), 0) << std::hex << a;
  // The access bits stay; only the valid mark is removed.
  EXPECT_EQ(*AttributeWord(0xF3000080), kAttrDataAccess);  // only the valid mark went
}

}  // namespace
}  // namespace vardek
