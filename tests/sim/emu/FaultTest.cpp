// Fault injection: each kind as the driver sees it on the line, and how faults are counted.
#include <gtest/gtest.h>

#include "EmulatorTestSupport.h"
#include "sim/model/Sfr.h"

namespace vardek::sim::test {
namespace {

// The helpers build raw request bytes instead of exchanging, so a test can send one request and
// then read whatever the injected fault lets onto the line.
class FaultTest : public EmulatorTest {
 protected:
  // A request whose effect on the chip is visible: P1 = value.
  Bytes WriteP1(std::uint8_t value) const {
    return EncodeRequest(emucmd::kWriteSfr, sfr::kP1, 1, Bytes{value});
  }
  Bytes ReadP1() const { return EncodeRequest(emucmd::kReadSfr, sfr::kP1, 1); }
  // A two-byte kReadPc exchange used as a probe that the answer after a fault is back to normal.
  bool AnswersNormally() const { return Client().Exchange(emucmd::kReadPc, 0, 2).Succeeded(); }
};

TEST_F(FaultTest, BadCrcSendsTheWholeAnswerWithAWrongCrc) {
  // Fault::Of with only a kind affects a single answer; the AnswersNormally check after it depends
  // on that.
  Emulator().InjectFault(Fault::Of(FaultKind::BadCrc));
  Client().Send(ReadP1());
  const auto answer = Client().ReadAnswer();
  // A one-byte read answers 13 bytes in full; only the CRC is wrong.
  EXPECT_EQ(answer.bytes.size(), 13u);
  EXPECT_EQ(answer.bytes[0], frame::kStart);
  EXPECT_FALSE(answer.crcOk);
  EXPECT_TRUE(Client().StaysQuiet());
  EXPECT_TRUE(AnswersNormally());
}

TEST_F(FaultTest, MissingStartSendsOnlyAHeadWithoutTheStartByte) {
  Emulator().InjectFault(Fault::Of(FaultKind::MissingStart));
  Client().Send(ReadP1());
  // Reading up to 64 bytes within kQuietTime collects everything the emulator sent for this
  // request.
  const auto head = Client().Read(64, kQuietTime);
  ASSERT_EQ(head.size(), frame::kHeadSize);
  EXPECT_NE(head[0], frame::kStart);
  EXPECT_TRUE(AnswersNormally());
}

TEST_F(FaultTest, OversizedLengthSendsOnlyAHeadAnnouncing513Bytes) {
  Emulator().InjectFault(Fault::Of(FaultKind::OversizedLength));
  Client().Send(ReadP1());
  const auto head = Client().Read(64, kQuietTime);
  ASSERT_EQ(head.size(), frame::kHeadSize);
  EXPECT_EQ(head[0], frame::kStart);
  // The length field sits at bytes 6 and 7, high byte first. It announces 513 while no data
  // follows the head.
  EXPECT_EQ((head[6] << 8) | head[7], 513);
  EXPECT_TRUE(AnswersNormally());
}

// Damage on the line rather than in the emulator: the whole answer still goes out.
struct DamageCase {
  FaultKind kind;
  std::size_t byte;       // the damaged position
  std::uint8_t expected;  // its value on the line
};

// Parameterised by fault kind, the damaged byte index and the value expected there.
class DamagedAnswerTest : public FaultTest, public testing::WithParamInterface<DamageCase> {};

TEST_P(DamagedAnswerTest, SendsTheWholeAnswerWithOneFieldDamaged) {
  Emulator().InjectFault(Fault::Of(GetParam().kind));
  Client().Send(ReadP1());
  const auto bytes = Client().Read(64, kQuietTime);
  ASSERT_EQ(bytes.size(), 13u);
  EXPECT_EQ(bytes[GetParam().byte], GetParam().expected);
  EXPECT_EQ(bytes[8], 0xFF);  // P1's data byte follows all the same
  EXPECT_TRUE(AnswersNormally());
}

INSTANTIATE_TEST_SUITE_P(Kinds, DamagedAnswerTest,
                         testing::Values(DamageCase{FaultKind::DamagedStart, 0, 0x00},
                                         DamageCase{FaultKind::DamagedLength, 6, 0x02}));

TEST_F(FaultTest, TruncatedAnswerStopsAfterTheGivenBytes) {
  Emulator().InjectFault(Fault::Of(FaultKind::Truncated).StoppingAfter(5));
  Client().Send(ReadP1());
  const auto bytes = Client().Read(64, kQuietTime);
  // The expected bytes are the first five of the exact answer a fault-free kReadSfr of P1 would
  // produce.
  const auto whole = EncodeAnswer([] {
    Answer answer;
    answer.command = emucmd::kReadSfr;
    answer.address = sfr::kP1;
    answer.data = {0xFF};
    return answer;
  }());
  EXPECT_EQ(bytes, Bytes(whole.begin(), whole.begin() + 5));
  EXPECT_TRUE(AnswersNormally());
}

TEST_F(FaultTest, TruncationPastTheEndStillLeavesTheLastByteOut) {
  Emulator().InjectFault(Fault::Of(FaultKind::Truncated).StoppingAfter(1000));
  Client().Send(ReadP1());
  // A cut beyond the 13-byte answer still drops the final byte, giving 12, so a Truncated answer
  // is never complete.
  EXPECT_EQ(Client().Read(64, kQuietTime).size(), 12u);
}

struct StatusCase {
  const char* name;
  FaultKind kind;
  std::uint8_t statusA;
  std::uint8_t statusB;
};
// Makes gtest print the case name instead of the raw struct bytes.
void PrintTo(const StatusCase& c, std::ostream* out) { *out << c.name; }

class StatusFaultTest : public FaultTest, public testing::WithParamInterface<StatusCase> {};

TEST_P(StatusFaultTest, AnswersTheStatusWithAGoodCrcAndDoesNotCarryTheCommandOut) {
  const auto& c = GetParam();
  Emulator().InjectFault(Fault::Of(c.kind));
  Client().Send(WriteP1(0x12));
  const auto answer = Client().ReadAnswer();
  EXPECT_TRUE(answer.crcOk);
  EXPECT_EQ(answer.statusA, c.statusA);
  EXPECT_EQ(answer.statusB, c.statusB);
  EXPECT_TRUE(answer.data.empty());
  // P1 still reads 0xFF rather than the written 0x12, so a status fault stops the command from
  // running.
  EXPECT_EQ(ReadSfr(sfr::kP1), 0xFF);
}

// NotDone reports through statusB and CircuitFailure through statusA; the lambda names each
// instance after its case.
INSTANTIATE_TEST_SUITE_P(Kinds, StatusFaultTest,
                         testing::Values(StatusCase{"NotDone", FaultKind::NotDone, 0,
                                                    frame::kStatusNotDone},
                                         StatusCase{"CircuitFailure", FaultKind::CircuitFailure,
                                                    frame::kStatusCircuitFailure, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FaultTest, StatusFaultOnAReadCarriesNoData) {
  Emulator().InjectFault(Fault::Of(FaultKind::NotDone));
  // Even a read answers without its data while the status fault applies.
  const auto answer = Client().Exchange(emucmd::kReadIdata, 0x30, 8);
  EXPECT_EQ(answer.statusB, frame::kStatusNotDone);
  EXPECT_TRUE(answer.data.empty());
}

TEST_F(FaultTest, TransportFaultsStillCarryTheCommandOut) {
  for (const auto kind : {FaultKind::BadCrc, FaultKind::MissingStart, FaultKind::OversizedLength,
                          FaultKind::Truncated, FaultKind::Silence}) {
    // Each kind writes a different value, 0x10 plus the enum value, so a value left by the
    // previous iteration cannot make the check pass.
    const auto value = static_cast<std::uint8_t>(0x10 + static_cast<int>(kind));
    Emulator().InjectFault(Fault::Of(kind));
    Client().Send(WriteP1(value));
    // Drains whatever the fault let out before the next request is sent.
    Client().Read(64, kQuietTime);
    EXPECT_EQ(ReadSfr(sfr::kP1), value) << ToString(kind);
  }
}

TEST_F(FaultTest, SilenceSendsNothingAndTheNextAnswerIsNormal) {
  Emulator().InjectFault(Fault::Of(FaultKind::Silence));
  Client().Send(ReadP1());
  // Confirms the request arrived first; otherwise StaysQuiet could pass only because nothing had
  // been received yet.
  ASSERT_TRUE(Emulator().WaitForRequests(1, kAnswerTimeout));
  EXPECT_TRUE(Client().StaysQuiet());
  EXPECT_TRUE(AnswersNormally());
}

TEST_F(FaultTest, HangUpClosesTheLineButLeavesTheLink) {
  Emulator().InjectFault(Fault::Of(FaultKind::HangUp));
  Client().Send(WriteP1(0x42));
  EXPECT_TRUE(Client().SeesHangUp());
  EXPECT_TRUE(Eventually([&] { return Emulator().HungUp(); }));
  // The write sent with the hang-up fault is not applied, unlike the transport faults above.
  EXPECT_EQ(ReadSfr(sfr::kP1), 0xFF);
  EXPECT_TRUE(std::filesystem::is_symlink(Emulator().LinkPath()));
}

TEST_F(FaultTest, HangUpOnRequestClosesTheLineWithoutARequest) {
  Emulator().HangUp();
  EXPECT_TRUE(Client().SeesHangUp());
  EXPECT_TRUE(Eventually([&] { return Emulator().HungUp(); }));
}

TEST_F(FaultTest, AppliesToTheNextKAnswersOnly) {
  // A count of 3: exactly three not-done answers, then the probe answers normally.
  Emulator().InjectFault(Fault::Of(FaultKind::NotDone, 3));
  for (int attempt = 0; attempt < 3; ++attempt) {
    EXPECT_EQ(Client().Exchange(emucmd::kReadPc, 0, 2).statusB, frame::kStatusNotDone) << attempt;
  }
  EXPECT_TRUE(AnswersNormally());
}

TEST_F(FaultTest, AllFollowingKeepsFailingUntilCleared) {
  Emulator().InjectFault(Fault::Of(FaultKind::CircuitFailure, Fault::kAllFollowing));
  for (int attempt = 0; attempt < 20; ++attempt) {
    // ASSERT stops at the first answer that is not a circuit failure. The fault does not wear out
    // until ClearFaults.
    ASSERT_EQ(Client().Exchange(emucmd::kReadPc, 0, 2).statusA, frame::kStatusCircuitFailure)
        << attempt;
  }
  Emulator().ClearFaults();
  EXPECT_TRUE(AnswersNormally());
}

TEST_F(FaultTest, CommandFilterLeavesOtherCommandsAlone) {
  // Only kReadSfr answers use up the count of 2. The kReadPc and kWriteSfr answers, and the
  // kReadPc between the two faulty reads, pass untouched. The third kReadSfr is normal again.
  Emulator().InjectFault(Fault::Of(FaultKind::BadCrc, 2).OnlyFor(emucmd::kReadSfr));
  EXPECT_TRUE(AnswersNormally());
  EXPECT_TRUE(Client().Write(emucmd::kWriteSfr, sfr::kP1, Bytes{1}).Succeeded());
  Client().Send(ReadP1());
  EXPECT_FALSE(Client().ReadAnswer().crcOk);
  EXPECT_TRUE(AnswersNormally());
  Client().Send(ReadP1());
  EXPECT_FALSE(Client().ReadAnswer().crcOk);
  Client().Send(ReadP1());
  EXPECT_TRUE(Client().ReadAnswer().Succeeded());
}

TEST_F(FaultTest, FaultsApplyInTheOrderAdded) {
  // Faults queue: the first added applies to the next answer and the second to the one after.
  Emulator().InjectFault(Fault::Of(FaultKind::NotDone));
  Emulator().InjectFault(Fault::Of(FaultKind::CircuitFailure));
  EXPECT_EQ(Client().Exchange(emucmd::kReadPc, 0, 2).statusB, frame::kStatusNotDone);
  EXPECT_EQ(Client().Exchange(emucmd::kReadPc, 0, 2).statusA, frame::kStatusCircuitFailure);
  EXPECT_TRUE(AnswersNormally());
}

TEST_F(FaultTest, RecordsTheFaultAndTheBytesThatWentOut) {
  Emulator().InjectFault(Fault::Of(FaultKind::Truncated).StoppingAfter(3));
  Client().Send(ReadP1());
  ASSERT_TRUE(Emulator().WaitForRequests(1, kAnswerTimeout));
  const auto recorded = Emulator().Requests();
  ASSERT_EQ(recorded.size(), 1u);
  EXPECT_EQ(recorded[0].fault, FaultKind::Truncated);
  // The record holds the fault kind and exactly the 3 bytes that went out, which match what the
  // client then reads.
  EXPECT_EQ(recorded[0].answer.size(), 3u);
  EXPECT_EQ(Client().Read(3), recorded[0].answer);
}

TEST_F(FaultTest, ConnectStateAnswerCombinesWithFaults) {
  // The connect answer set here and the connect-only fault both apply: the first connect has a bad
  // CRC, the second answers normally with data 1.
  Emulator().SetConnectAnswer(1);
  Emulator().InjectFault(Fault::Of(FaultKind::BadCrc).OnlyFor(emucmd::kConnect));
  EXPECT_FALSE(Client().Exchange(emucmd::kConnect, 0x10000000, 1).crcOk);
  const auto answer = Client().Exchange(emucmd::kConnect, 0x10000000, 1);
  EXPECT_TRUE(answer.Succeeded());
  EXPECT_EQ(answer.data, Bytes{1});
}

TEST(FaultNameTest, EveryKindRoundTripsThroughItsName) {
  for (const auto kind :
       {FaultKind::BadCrc, FaultKind::MissingStart, FaultKind::OversizedLength, FaultKind::NotDone,
        FaultKind::CircuitFailure, FaultKind::Truncated, FaultKind::Silence, FaultKind::HangUp}) {
    // ToString and FaultKindFromString invert each other for the eight kinds listed; an unknown
    // name gives nullopt.
    EXPECT_EQ(FaultKindFromString(ToString(kind)), kind) << ToString(kind);
  }
  EXPECT_EQ(FaultKindFromString("gremlins"), std::nullopt);
}

}  // namespace
}  // namespace vardek::sim::test
