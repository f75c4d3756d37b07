// The marks AG_BpInfo and AG_BreakFunc keep in the code attribute words.
#include <gtest/gtest.h>

#include "HostFixture.h"
#include "host/MemoryCache.h"

namespace vardek {
namespace {

// Mark bits in a code attribute word: 0x08 shows an enabled breakpoint, 0x40 a disabled one. The
// word's other bits must survive every call.
constexpr std::uint16_t kEnabled = 0x08;
constexpr std::uint16_t kDisabled = 0x40;
constexpr std::uint16_t kMarks = kEnabled | kDisabled;

// Builds a zero-initialised host record, so next is null, with a pass count of 1.
HostBreakpoint Record(std::uint32_t address, std::uint32_t flags) {
  HostBreakpoint record{};
  record.flags = flags;
  record.address = address;
  record.passCount = 1;
  return record;
}

class MarksTest : public test::HostFixture {
 protected:
  void SetUp() override {
    HostFixture::SetUp();
    // A started session is what creates the cache pages, and with them the attribute words.
    ASSERT_EQ(Init(0x100), 0U);
  }
  std::uint16_t& Word(std::uint32_t address) {
    // When there is no word, a failure is recorded and a shared static dummy is returned, so
    // callers never dereference null.
    std::uint16_t* word = AttributeWord(address);
    EXPECT_NE(word, nullptr);
    static std::uint16_t none = 0;
    return word != nullptr ? *word : none;
  }
  std::uint16_t MarksAt(std::uint32_t address) { return Word(address) & kMarks; }
  void SetMarks(std::uint32_t address, std::uint16_t marks) {
    // Replaces only the two mark bits and keeps the rest of the word.
    Word(address) = static_cast<std::uint16_t>((Word(address) & ~kMarks) | marks);
  }
  // Links the records into the host's list in the order given.
  void HostList(std::vector<HostBreakpoint*> records) {
    // The last record keeps the null next it was built with, which ends the list.
    for (std::size_t i = 0; i + 1 < records.size(); ++i) records[i]->next = records[i + 1];
    host.breakpointList = records.empty() ? nullptr : records.front();
  }
};

// One AG_BpInfo case: the request code, the marks set first, the expected answer and the marks
// expected afterwards.
struct BpInfoCase {
  std::uint32_t code;
  std::uint16_t marksBefore;
  std::uint32_t result;
  std::uint16_t marksAfter;
};

// Lets gtest name a failing case by its code and starting marks.
void PrintTo(const BpInfoCase& c, std::ostream* out) {
  *out << "code " << c.code << " on marks 0x" << std::hex << c.marksBefore;
}

class BpInfoTest : public MarksTest, public ::testing::WithParamInterface<BpInfoCase> {};

TEST_P(BpInfoTest, AnswersAndChangesTheMarksOfOneAddress) {
  const BpInfoCase& c = GetParam();
  std::uint32_t address = 0xFF000123;
  SetMarks(address, c.marksBefore);
  // Captured so the check below can prove that only the marks changed.
  const std::uint16_t others = Word(address) & ~kMarks;
  EXPECT_EQ(exports.AG_BpInfo(c.code, &address), c.result);
  EXPECT_EQ(MarksAt(address), c.marksAfter);
  EXPECT_EQ(Word(address) & ~kMarks, others);  // nothing but the marks changes
  // The request code counts by its low 16 bits only.
  SetMarks(address, c.marksBefore);
  // Adding 0x50000 must give the same answer and the same marks.
  EXPECT_EQ(exports.AG_BpInfo(c.code | 0x50000, &address), c.result);
  EXPECT_EQ(MarksAt(address), c.marksAfter);
}

// Codes 1 and 7 answer the current mark. Codes 2, 3, 4 and 12 answer 0 and leave the mark alone. 8
// turns a disabled mark enabled and 9 turns an enabled mark disabled; each leaves no mark
// unmarked. 10 clears both marks, and 11 sets enabled from either state.
INSTANTIATE_TEST_SUITE_P(
    EveryCode, BpInfoTest,
    ::testing::Values(BpInfoCase{1, kEnabled, kEnabled, kEnabled}, BpInfoCase{1, 0, 0, 0},
                      BpInfoCase{7, kDisabled, kDisabled, kDisabled},
                      BpInfoCase{2, kEnabled, 0, kEnabled}, BpInfoCase{3, kDisabled, 0, kDisabled},
                      BpInfoCase{4, kEnabled, 0, kEnabled}, BpInfoCase{8, kDisabled, 0, kEnabled},
                      BpInfoCase{8, 0, 0, 0}, BpInfoCase{9, kEnabled, 0, kDisabled},
                      BpInfoCase{9, 0, 0, 0}, BpInfoCase{10, kMarks, 0, 0},
                      BpInfoCase{11, kDisabled, 0, kEnabled}, BpInfoCase{11, 0, 0, kEnabled},
                      BpInfoCase{12, kEnabled, 0, kEnabled}));

class NoPagesTest : public test::HostFixture {};  // no session: no cache pages yet

// Without a word, BpInfo answers 0x80000000 for these codes, whether given an address or null.
// BreakFunc codes 1 to 4 answer null.
TEST_F(NoPagesTest, WithoutAnAttributeWordBpInfoAnswersTheMarkAndBreakFuncNull) {
  std::uint32_t address = 0xFF000010;
  HostBreakpoint record = Record(address, VARDEK_BP_ENABLED);
  for (std::uint32_t code : {1U, 7U, 8U, 9U, 11U}) {
    EXPECT_EQ(exports.AG_BpInfo(code, &address), 0x80000000U) << code;
    EXPECT_EQ(exports.AG_BpInfo(code, nullptr), 0x80000000U) << code;
  }
  for (std::uint32_t code : {1U, 2U, 3U, 4U}) {
    EXPECT_EQ(exports.AG_BreakFunc(code, 0, &address, &record), nullptr) << code;
  }
  // Codes that need no attribute word of the address.
  EXPECT_EQ(exports.AG_BpInfo(5, nullptr), 0U);
  EXPECT_EQ(exports.AG_BreakFunc(5, 0, nullptr, &record), &record);
}

TEST_F(MarksTest, BpInfo5DisablesTheMarksOfEnabledExecutionBreakpoints) {
  HostBreakpoint enabled = Record(0xFF000100, VARDEK_BP_ENABLED);
  HostBreakpoint alreadyShownDisabled = Record(0xFF000110, VARDEK_BP_ENABLED);
  HostBreakpoint disabled = Record(0xFF000120, 0);
  HostBreakpoint conditional = Record(0xFF000130, VARDEK_BP_ENABLED | VARDEK_BP_CONDITIONAL);
  HostList({&enabled, &alreadyShownDisabled, &disabled, &conditional});
  SetMarks(enabled.address, kEnabled);
  SetMarks(alreadyShownDisabled.address, kDisabled);
  SetMarks(disabled.address, kEnabled);
  SetMarks(conditional.address, kEnabled);
  // Two records are enabled and unconditional, counting the one whose mark already shows disabled.
  // Only those are marked disabled. The disabled and conditional records keep their enabled marks.
  EXPECT_EQ(exports.AG_BpInfo(5, nullptr), 2U);
  EXPECT_EQ(MarksAt(enabled.address), kDisabled);
  EXPECT_EQ(MarksAt(alreadyShownDisabled.address), kDisabled);
  EXPECT_EQ(MarksAt(disabled.address), kEnabled);
  EXPECT_EQ(MarksAt(conditional.address), kEnabled);
}

TEST_F(MarksTest, BpInfo6ClearsTheMarksOfAllExecutionBreakpoints) {
  HostBreakpoint enabled = Record(0xFF000100, VARDEK_BP_ENABLED);
  HostBreakpoint disabled = Record(0xFF000120, 0);
  HostBreakpoint access = Record(0xFF000130, VARDEK_BP_ACCESS);
  HostList({&enabled, &disabled, &access});
  SetMarks(enabled.address, kEnabled);
  SetMarks(disabled.address, kDisabled);
  SetMarks(access.address, kMarks);
  // Code 6 clears the marks of the two execution records and answers 2. The access record's marks
  // are left set.
  EXPECT_EQ(exports.AG_BpInfo(6, nullptr), 2U);
  EXPECT_EQ(MarksAt(enabled.address), 0);
  EXPECT_EQ(MarksAt(disabled.address), 0);
  EXPECT_EQ(MarksAt(access.address), kMarks);
  host.breakpointList = nullptr;
  // An empty host list answers 0.
  EXPECT_EQ(exports.AG_BpInfo(5, nullptr), 0U);
}

// One AG_BreakFunc case: whether the record pointer comes back, and the marks afterwards.
struct BreakFuncCase {
  std::uint32_t code;
  std::uint32_t flags;  // of the record
  std::uint16_t marksBefore;
  bool returnsRecord;
  std::uint16_t marksAfter;
};

void PrintTo(const BreakFuncCase& c, std::ostream* out) {
  *out << "code " << c.code << " flags 0x" << std::hex << c.flags << " marks 0x" << c.marksBefore;
}

class BreakFuncTest : public MarksTest, public ::testing::WithParamInterface<BreakFuncCase> {};

TEST_P(BreakFuncTest, ChangesOnlyTheMarks) {
  const BreakFuncCase& c = GetParam();
  std::uint32_t address = 0xFF000200;
  HostBreakpoint record = Record(address, c.flags);
  SetMarks(address, c.marksBefore);
  const auto callsBefore = staticJournal->Calls();
  HostBreakpoint* result = exports.AG_BreakFunc(c.code, 0, &address, &record);
  EXPECT_EQ(result, c.returnsRecord ? &record : nullptr);
  EXPECT_EQ(MarksAt(address), c.marksAfter);
  // Compares the link journal before and after, to show that the call only edits marks.
  EXPECT_EQ(staticJournal->Calls(), callsBefore);  // the target is not touched
}

constexpr std::uint32_t kOn = VARDEK_BP_ENABLED;

// Codes 1 and 4 mark enabled or disabled from the record's flag, and 2 clears both marks. Codes 3
// and 6 leave the marks. Code 5 answers null for an access breakpoint, answers the record for
// conditional and plain ones, and changes no mark. 0x10001 acts as 1.
INSTANTIATE_TEST_SUITE_P(EveryCode, BreakFuncTest,
                         ::testing::Values(BreakFuncCase{1, kOn, kDisabled, true, kEnabled},
                                           BreakFuncCase{1, 0, kEnabled, true, kDisabled},
                                           BreakFuncCase{4, kOn, 0, true, kEnabled},
                                           BreakFuncCase{4, 0, 0, true, kDisabled},
                                           BreakFuncCase{2, kOn, kMarks, true, 0},
                                           BreakFuncCase{3, kOn, kDisabled, true, kDisabled},
                                           BreakFuncCase{6, kOn, kDisabled, true, kDisabled},
                                           BreakFuncCase{5, kOn | VARDEK_BP_ACCESS, 0, false, 0},
                                           BreakFuncCase{5, kOn | VARDEK_BP_CONDITIONAL, 0, true,
                                                         0},
                                           BreakFuncCase{5, kOn, kEnabled, true, kEnabled},
                                           BreakFuncCase{0x10001, kOn, kDisabled, true, kEnabled}));

TEST_F(MarksTest, BreakFuncWithoutAnAttributeWordAnswersNull) {
  HostBreakpoint record = Record(0xFF000200, kOn);
  // With no address, codes 1 and 2 answer null.
  EXPECT_EQ(exports.AG_BreakFunc(1, 0, nullptr, &record), nullptr);
  EXPECT_EQ(exports.AG_BreakFunc(2, 0, nullptr, &record), nullptr);
  // Code 5 needs no attribute word, but a record.
  EXPECT_EQ(exports.AG_BreakFunc(5, 0, nullptr, &record), &record);
  // Code 5 with a null record answers null.
  EXPECT_EQ(exports.AG_BreakFunc(5, 0, nullptr, nullptr), nullptr);
}

}  // namespace
}  // namespace vardek
