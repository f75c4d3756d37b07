// Fault injection: each kind as the driver sees it on the line, and how faults are counted.
#include <gtest/gtest.h>

#include "EmulatorTestSupport.h"
#include "sim/model/Sfr.h"

namespace vardek::sim::test {
namespace {

class FaultTest : public EmulatorTest {
 protected:
  // A request whose effect on the chip is visible: P1 = value.
  Bytes writeP1(std::uint8_t value) const {
    return encodeRequest(emucmd::kWriteSfr, sfr::kP1, 1, Bytes{value});
  }
  Bytes readP1() const { return encodeRequest(emucmd::kReadSfr, sfr::kP1, 1); }
  bool answersNormally() const { return client().exchange(emucmd::kReadPc, 0, 2).succeeded(); }
};

TEST_F(FaultTest, BadCrcSendsTheWholeAnswerWithAWrongCrc) {
  emulator().injectFault(Fault::of(FaultKind::BadCrc));
  client().send(readP1());
  const auto answer = client().readAnswer();
  EXPECT_EQ(answer.bytes.size(), 13u);
  EXPECT_EQ(answer.bytes[0], frame::kStart);
  EXPECT_FALSE(answer.crcOk);
  EXPECT_TRUE(client().staysQuiet());
  EXPECT_TRUE(answersNormally());
}

TEST_F(FaultTest, MissingStartSendsOnlyAHeadWithoutTheStartByte) {
  emulator().injectFault(Fault::of(FaultKind::MissingStart));
  client().send(readP1());
  const auto head = client().read(64, kQuietTime);
  ASSERT_EQ(head.size(), frame::kHeadSize);
  EXPECT_NE(head[0], frame::kStart);
  EXPECT_TRUE(answersNormally());
}

TEST_F(FaultTest, OversizedLengthSendsOnlyAHeadAnnouncing513Bytes) {
  emulator().injectFault(Fault::of(FaultKind::OversizedLength));
  client().send(readP1());
  const auto head = client().read(64, kQuietTime);
  ASSERT_EQ(head.size(), frame::kHeadSize);
  EXPECT_EQ(head[0], frame::kStart);
  EXPECT_EQ((head[6] << 8) | head[7], 513);
  EXPECT_TRUE(answersNormally());
}

// Damage on the line rather than in the emulator: the whole answer still goes out.
struct DamageCase {
  FaultKind kind;
  std::size_t byte;       // the damaged position
  std::uint8_t expected;  // its value on the line
};

class DamagedAnswerTest : public FaultTest, public testing::WithParamInterface<DamageCase> {};

TEST_P(DamagedAnswerTest, SendsTheWholeAnswerWithOneFieldDamaged) {
  emulator().injectFault(Fault::of(GetParam().kind));
  client().send(readP1());
  const auto bytes = client().read(64, kQuietTime);
  ASSERT_EQ(bytes.size(), 13u);
  EXPECT_EQ(bytes[GetParam().byte], GetParam().expected);
  EXPECT_EQ(bytes[8], 0xFF);  // P1's data byte follows all the same
  EXPECT_TRUE(answersNormally());
}

INSTANTIATE_TEST_SUITE_P(Kinds, DamagedAnswerTest,
                         testing::Values(DamageCase{FaultKind::DamagedStart, 0, 0x00},
                                         DamageCase{FaultKind::DamagedLength, 6, 0x02}));

TEST_F(FaultTest, TruncatedAnswerStopsAfterTheGivenBytes) {
  emulator().injectFault(Fault::of(FaultKind::Truncated).stoppingAfter(5));
  client().send(readP1());
  const auto bytes = client().read(64, kQuietTime);
  const auto whole = encodeAnswer([] {
    Answer answer;
    answer.command = emucmd::kReadSfr;
    answer.address = sfr::kP1;
    answer.data = {0xFF};
    return answer;
  }());
  EXPECT_EQ(bytes, Bytes(whole.begin(), whole.begin() + 5));
  EXPECT_TRUE(answersNormally());
}

TEST_F(FaultTest, TruncationPastTheEndStillLeavesTheLastByteOut) {
  emulator().injectFault(Fault::of(FaultKind::Truncated).stoppingAfter(1000));
  client().send(readP1());
  EXPECT_EQ(client().read(64, kQuietTime).size(), 12u);
}

struct StatusCase {
  const char* name;
  FaultKind kind;
  std::uint8_t statusA;
  std::uint8_t statusB;
};
void PrintTo(const StatusCase& c, std::ostream* out) { *out << c.name; }

class StatusFaultTest : public FaultTest, public testing::WithParamInterface<StatusCase> {};

TEST_P(StatusFaultTest, AnswersTheStatusWithAGoodCrcAndDoesNotCarryTheCommandOut) {
  const auto& c = GetParam();
  emulator().injectFault(Fault::of(c.kind));
  client().send(writeP1(0x12));
  const auto answer = client().readAnswer();
  EXPECT_TRUE(answer.crcOk);
  EXPECT_EQ(answer.statusA, c.statusA);
  EXPECT_EQ(answer.statusB, c.statusB);
  EXPECT_TRUE(answer.data.empty());
  EXPECT_EQ(readSfr(sfr::kP1), 0xFF);
}

INSTANTIATE_TEST_SUITE_P(Kinds, StatusFaultTest,
                         testing::Values(StatusCase{"NotDone", FaultKind::NotDone, 0,
                                                    frame::kStatusNotDone},
                                         StatusCase{"CircuitFailure", FaultKind::CircuitFailure,
                                                    frame::kStatusCircuitFailure, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FaultTest, StatusFaultOnAReadCarriesNoData) {
  emulator().injectFault(Fault::of(FaultKind::NotDone));
  const auto answer = client().exchange(emucmd::kReadIdata, 0x30, 8);
  EXPECT_EQ(answer.statusB, frame::kStatusNotDone);
  EXPECT_TRUE(answer.data.empty());
}

TEST_F(FaultTest, TransportFaultsStillCarryTheCommandOut) {
  for (const auto kind : {FaultKind::BadCrc, FaultKind::MissingStart, FaultKind::OversizedLength,
                          FaultKind::Truncated, FaultKind::Silence}) {
    const auto value = static_cast<std::uint8_t>(0x10 + static_cast<int>(kind));
    emulator().injectFault(Fault::of(kind));
    client().send(writeP1(value));
    client().read(64, kQuietTime);
    EXPECT_EQ(readSfr(sfr::kP1), value) << toString(kind);
  }
}

TEST_F(FaultTest, SilenceSendsNothingAndTheNextAnswerIsNormal) {
  emulator().injectFault(Fault::of(FaultKind::Silence));
  client().send(readP1());
  ASSERT_TRUE(emulator().waitForRequests(1, kAnswerTimeout));
  EXPECT_TRUE(client().staysQuiet());
  EXPECT_TRUE(answersNormally());
}

TEST_F(FaultTest, HangUpClosesTheLineButLeavesTheLink) {
  emulator().injectFault(Fault::of(FaultKind::HangUp));
  client().send(writeP1(0x42));
  EXPECT_TRUE(client().seesHangUp());
  EXPECT_TRUE(eventually([&] { return emulator().hungUp(); }));
  EXPECT_EQ(readSfr(sfr::kP1), 0xFF);
  EXPECT_TRUE(std::filesystem::is_symlink(emulator().linkPath()));
}

TEST_F(FaultTest, HangUpOnRequestClosesTheLineWithoutARequest) {
  emulator().hangUp();
  EXPECT_TRUE(client().seesHangUp());
  EXPECT_TRUE(eventually([&] { return emulator().hungUp(); }));
}

TEST_F(FaultTest, AppliesToTheNextKAnswersOnly) {
  emulator().injectFault(Fault::of(FaultKind::NotDone, 3));
  for (int attempt = 0; attempt < 3; ++attempt) {
    EXPECT_EQ(client().exchange(emucmd::kReadPc, 0, 2).statusB, frame::kStatusNotDone) << attempt;
  }
  EXPECT_TRUE(answersNormally());
}

TEST_F(FaultTest, AllFollowingKeepsFailingUntilCleared) {
  emulator().injectFault(Fault::of(FaultKind::CircuitFailure, Fault::kAllFollowing));
  for (int attempt = 0; attempt < 20; ++attempt) {
    ASSERT_EQ(client().exchange(emucmd::kReadPc, 0, 2).statusA, frame::kStatusCircuitFailure)
        << attempt;
  }
  emulator().clearFaults();
  EXPECT_TRUE(answersNormally());
}

TEST_F(FaultTest, CommandFilterLeavesOtherCommandsAlone) {
  emulator().injectFault(Fault::of(FaultKind::BadCrc, 2).onlyFor(emucmd::kReadSfr));
  EXPECT_TRUE(answersNormally());
  EXPECT_TRUE(client().write(emucmd::kWriteSfr, sfr::kP1, Bytes{1}).succeeded());
  client().send(readP1());
  EXPECT_FALSE(client().readAnswer().crcOk);
  EXPECT_TRUE(answersNormally());
  client().send(readP1());
  EXPECT_FALSE(client().readAnswer().crcOk);
  client().send(readP1());
  EXPECT_TRUE(client().readAnswer().succeeded());
}

TEST_F(FaultTest, FaultsApplyInTheOrderAdded) {
  emulator().injectFault(Fault::of(FaultKind::NotDone));
  emulator().injectFault(Fault::of(FaultKind::CircuitFailure));
  EXPECT_EQ(client().exchange(emucmd::kReadPc, 0, 2).statusB, frame::kStatusNotDone);
  EXPECT_EQ(client().exchange(emucmd::kReadPc, 0, 2).statusA, frame::kStatusCircuitFailure);
  EXPECT_TRUE(answersNormally());
}

TEST_F(FaultTest, RecordsTheFaultAndTheBytesThatWentOut) {
  emulator().injectFault(Fault::of(FaultKind::Truncated).stoppingAfter(3));
  client().send(readP1());
  ASSERT_TRUE(emulator().waitForRequests(1, kAnswerTimeout));
  const auto recorded = emulator().requests();
  ASSERT_EQ(recorded.size(), 1u);
  EXPECT_EQ(recorded[0].fault, FaultKind::Truncated);
  EXPECT_EQ(recorded[0].answer.size(), 3u);
  EXPECT_EQ(client().read(3), recorded[0].answer);
}

TEST_F(FaultTest, ConnectStateAnswerCombinesWithFaults) {
  emulator().setConnectAnswer(1);
  emulator().injectFault(Fault::of(FaultKind::BadCrc).onlyFor(emucmd::kConnect));
  EXPECT_FALSE(client().exchange(emucmd::kConnect, 0x10000000, 1).crcOk);
  const auto answer = client().exchange(emucmd::kConnect, 0x10000000, 1);
  EXPECT_TRUE(answer.succeeded());
  EXPECT_EQ(answer.data, Bytes{1});
}

TEST(FaultNameTest, EveryKindRoundTripsThroughItsName) {
  for (const auto kind :
       {FaultKind::BadCrc, FaultKind::MissingStart, FaultKind::OversizedLength, FaultKind::NotDone,
        FaultKind::CircuitFailure, FaultKind::Truncated, FaultKind::Silence, FaultKind::HangUp}) {
    EXPECT_EQ(faultKindFromString(toString(kind)), kind) << toString(kind);
  }
  EXPECT_EQ(faultKindFromString("gremlins"), std::nullopt);
}

}  // namespace
}  // namespace vardek::sim::test
