// AG_MemAcc and AG_MemAtt as the host calls them: codes, refusals and the host's records.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "MemoryFixture.h"
#include "host/DriverState.h"
#include "host/MemoryCache.h"
#include "link/LinkEnvironment.h"

namespace vardek {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class MemAccTest : public test::MemoryFixture {};

// Holds the code passed to AG_MemAcc, the expected answer and the one expected link call.
struct CodeCase {
  std::uint32_t code;
  std::uint16_t result;
  const char* call;  // the link call, or empty for none
};

class MemAccCodeTest : public test::MemoryFixture,
                       public ::testing::WithParamInterface<CodeCase> {};

TEST_P(MemAccCodeTest, ServesEachCode) {
  std::uint8_t buffer[2] = {0x12, 0x34};
  // The fixture sets errorAddress to 0xDEADBEEF, so the checks below show whether the export wrote
  // it.
  EXPECT_EQ(MemAcc(GetParam().code, 0xF3000010, buffer, 2), GetParam().result);
  if (GetParam().call[0] == '\0') {
    EXPECT_THAT(Calls(), IsEmpty());
    // A rejected code answers 3 without calling the link or writing errorAddress, while a served
    // code sets it to 0.
    EXPECT_EQ(record.errorAddress, 0xDEADBEEF);  // left alone
  } else {
    EXPECT_THAT(Calls(), ElementsAre(GetParam().call));
    EXPECT_EQ(record.errorAddress, 0U);
  }
}

// Codes 1 to 4 are served. Code 4 reads the code space even for this IDATA address, and code 3
// writes like code 2. Only the low 16 bits of the code count, so 0x10001 acts as 1 and 0x10005 as
// 5.
INSTANTIATE_TEST_SUITE_P(
    Codes, MemAccCodeTest,
    ::testing::Values(CodeCase{1, 0, "ReadInData(F3000010,2)"},
                      CodeCase{2, 0, "WriteInData(F3000010,2)"},
                      CodeCase{3, 0, "WriteInData(F3000010,2)"},
                      CodeCase{4, 0, "ReadCode(FF000010,2)"},  // code space whatever the tag
                      CodeCase{0x10001, 0, "ReadInData(F3000010,2)"},  // low 16 bits only
                      CodeCase{0, 3, ""}, CodeCase{5, 3, ""}, CodeCase{0x10005, 3, ""}),
    [](const auto& info) { return "Code" + std::to_string(info.param.code); });

TEST_F(MemAccTest, RefusedWhileTheTargetRunsOrIsLost) {
  std::uint8_t buffer[2] = {0xEE, 0xEE};
  HostState().running = 1;
  // The running check comes before the code check, so even the unknown code 5 answers 1.
  EXPECT_EQ(MemAcc(1, 0xF0000000, buffer, 2), 1);
  EXPECT_EQ(MemAcc(5, 0xF0000000, buffer, 2), 1);
  HostState().running = 0;
  LinkEnvironment().targetLost = 1;
  EXPECT_EQ(MemAcc(2, 0xF0000000, buffer, 2), 1);
  EXPECT_THAT(Calls(), IsEmpty());
  EXPECT_EQ(buffer[0], 0xEE);
  EXPECT_EQ(host.CountMessages(VARDEK_MSG_TARGET_GONE), 0);  // a refusal runs no tail
}

TEST_F(MemAccTest, RefusedWhileARequestOfTheHostHoldsTheLink) {
  // The prepare request (like a download or a reset) talks to the target; a memory request
  // from a second host thread meanwhile would need the link in the middle of it.
  std::atomic<int> during{-1};
  // The hook runs inside Init(0x321) while that request holds the link. Joining the thread there
  // means the answer is stored before Init returns.
  staticJournal->onPrepare = [&] {
    std::thread poll([&] {
      std::uint8_t byte = 0;
      AddressRecord address{0xF3000010, 0};
      during = exports.AG_MemAcc(1, &byte, &address, 1);
    });
    poll.join();
  };
  Init(0x321);
  // The memory request is refused with 1 and never reaches the link, so the journal shows only
  // PrepareTarget.
  EXPECT_EQ(during.load(), 1);
  EXPECT_THAT(Calls(), ElementsAre("PrepareTarget"));
}

TEST_F(MemAccTest, DoesNothingBeforeTheHostGaveItsWindow) {
  HostState().hostWindow = nullptr;
  std::uint8_t buffer[2] = {0xEE, 0xEE};
  // Without a host window the export answers 0, calls no link and leaves the buffer as it was.
  EXPECT_EQ(MemAcc(1, 0xF0000000, buffer, 2), 0);
  EXPECT_THAT(Calls(), IsEmpty());
  EXPECT_EQ(buffer[0], 0xEE);
}

TEST_F(MemAccTest, MissingRecordsFailWithoutTouchingTheLink) {
  // A missing buffer answers 2 for a read and 5 for a write, the same as a missing address record
  // below, and leaves errorAddress alone.
  EXPECT_EQ(MemAcc(1, 0xF0000000, nullptr, 4), 2);
  EXPECT_EQ(record.errorAddress, 0xDEADBEEF);
  EXPECT_EQ(MemAcc(2, 0xF0000000, nullptr, 4), 5);
  std::uint8_t buffer[4] = {};
  EXPECT_EQ(exports.AG_MemAcc(1, buffer, nullptr, 4), 2);
  EXPECT_EQ(exports.AG_MemAcc(2, buffer, nullptr, 4), 5);
  EXPECT_THAT(Calls(), IsEmpty());
}

TEST_F(MemAccTest, ATargetLostDuringTheReadRunsTheTail) {
  // The hook loses the target and fails the link call. The read answers 2 and its tail posts one
  // target-gone message, after which the export refuses with 1.
  staticJournal->fails = [](const std::string&) {
    LinkEnvironment().targetLost = 1;
    return true;
  };
  std::uint8_t buffer[2] = {};
  EXPECT_EQ(MemAcc(1, 0x01000000, buffer, 2), 2);
  EXPECT_EQ(host.CountMessages(VARDEK_MSG_TARGET_GONE), 1);
  EXPECT_EQ(MemAcc(1, 0x01000000, buffer, 2), 1);
}

// With no link every space reports its error at once, and no link is ever called.
class NoLinkTest : public test::HostFixture,
                   public ::testing::WithParamInterface<std::pair<std::uint32_t, std::uint32_t>> {
 protected:
  void SetUp() override {
    // Written before HostFixture::SetUp and Init(0x100), so the session starts with DebugType=7
    // and no link.
    prefix.WriteIni("[Settings]\r\nDebugType=7\r\n");
    HostFixture::SetUp();
    Init(0x100);
  }
};

TEST_P(NoLinkTest, ReportsTheErrorOfTheSpace) {
  const auto [address, error] = GetParam();
  std::uint8_t buffer[4] = {0xEE, 0xEE, 0xEE, 0xEE};
  AddressRecord rec{address, 0};
  EXPECT_EQ(exports.AG_MemAcc(1, buffer, &rec, 4), 2);
  // Every space names the requested address as errorAddress, with reads answering 2 and writes 5.
  EXPECT_EQ(rec.errorAddress, error);
  rec = {address, 0};
  EXPECT_EQ(exports.AG_MemAcc(2, buffer, &rec, 4), 5);
  EXPECT_EQ(rec.errorAddress, error);
  // Neither the static journal nor the other journal records a call.
  EXPECT_THAT(staticJournal->calls, IsEmpty());
  EXPECT_THAT(journal->calls, IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(Spaces, NoLinkTest,
                         ::testing::Values(std::pair{0xF0000010U, 0xF0000010U},
                                           std::pair{0xF0000090U, 0xF0000090U},
                                           std::pair{0xF3000010U, 0xF3000010U},
                                           std::pair{0x01000010U, 0x01000010U},
                                           std::pair{0xFF000010U, 0xFF000010U}),
                         [](const auto& info) { return "Space" + std::to_string(info.index); });

TEST_F(MemAccTest, ACodeReadWithNoLinkStillAnswersZerosWhenDisValidOnlyIsSet) {
  // With the link forgotten and DisValidOnly set, a code read answers 0 and fills the buffer with
  // zeros.
  ForgetLinkForTests();
  DriverSettings().DisValidOnly = 1;
  std::uint8_t buffer[4] = {0xEE, 0xEE, 0xEE, 0xEE};
  EXPECT_EQ(Read(0xFF000010, buffer, 4), 0);
  EXPECT_THAT(buffer, ElementsAre(0, 0, 0, 0));
}

class MemAttTest : public test::MemoryFixture {
 protected:
  std::uint16_t MemAtt(std::uint32_t code, std::uint32_t attribute, std::uint32_t address,
                       std::uint32_t count = 0) {
    // The request is rebuilt for each call, and result starts at 0xDEAD so a check can tell
    // whether the export wrote it.
    request = AttributeRequest{};
    request.at.address = address;
    request.result = 0xDEAD;
    request.count = count;
    return exports.AG_MemAtt(code, attribute, &request);
  }
  AttributeRequest request{};
};

TEST_F(MemAttTest, Code1SetsAttributesAndClearsTheMarks) {
  *AttributeWord(0xFF000100) |= kAttrEnabledBp;
  *AttributeWord(0xFF000101) |= kAttrDisabledBp;
  // Code 1 writes attribute 0 over two entries, which clears both breakpoint marks and leaves 7.
  // The third word keeps kAttrCodeAccess.
  EXPECT_EQ(MemAtt(1, 0, 0xFF000100, 2), 0);
  EXPECT_EQ(request.result, 0U);
  EXPECT_EQ(*AttributeWord(0xFF000100), 7);
  EXPECT_EQ(*AttributeWord(0xFF000101), 7);
  EXPECT_EQ(*AttributeWord(0xFF000102), kAttrCodeAccess);
  // Bank 0x20 has no page in the session, so code 1 creates it.
  EXPECT_EQ(MemAtt(1, 0x20, 0xFF200000, 1), 0);  // a page the session did not have
  EXPECT_EQ(*AttributeWord(0xFF200000), 0x20);
}

TEST_F(MemAttTest, Code2HandsOutTheAttributeWordOrNull) {
  EXPECT_EQ(MemAtt(2, 0, 0xFF001234), 0);
  // Code 2 hands out the cache's own word, so a mark set through it shows up in AttributeWord.
  EXPECT_EQ(request.at.attributeWord, AttributeWord(0xFF001234));
  ASSERT_NE(request.at.attributeWord, nullptr);
  *request.at.attributeWord |= kAttrEnabledBp;  // the host marks through it
  EXPECT_EQ(*AttributeWord(0xFF001234) & kAttrEnabledBp, kAttrEnabledBp);
  // Only the low 16 bits count, so 0x10002 acts as 2. Bank 0x7F has no page, so the pointer is
  // null.
  EXPECT_EQ(MemAtt(0x10002, 0, 0xFF7F0000), 0);
  EXPECT_EQ(request.at.attributeWord, nullptr);
}

TEST_F(MemAttTest, OtherCodesAndRefusals) {
  // Code 3 answers 0 and leaves result untouched, and a null request also answers 0.
  EXPECT_EQ(MemAtt(3, 0, 0xFF001234, 1), 0);
  EXPECT_EQ(request.result, 0xDEADU);
  EXPECT_EQ(exports.AG_MemAtt(1, 0, nullptr), 0);
  HostState().running = 1;
  // While running the export answers 1 without touching result, and a lost target also gives 1.
  EXPECT_EQ(MemAtt(1, 0, 0xFF001234, 1), 1);
  EXPECT_EQ(request.result, 0xDEADU);
  HostState().running = 0;
  LinkEnvironment().targetLost = 1;
  EXPECT_EQ(MemAtt(2, 0, 0xFF001234), 1);
}

TEST_F(MemAttTest, EndOfSessionFreesThePages) {
  ASSERT_NE(AttributeWord(0xFF000000), nullptr);
  // 0x40C ends the session, and the pages are freed with it.
  Init(0x40C);
  EXPECT_EQ(AttributeWord(0xFF000000), nullptr);
}

}  // namespace
}  // namespace vardek
