// Frames, retries and loss reports of the exchange with the emulator.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <numeric>
#include <tuple>

#include "EmulatorFixture.h"
#include "LinkProbe.h"
#include "PtyPort.h"
#include "emulator/FrameProtocol.h"
#include "host/LinkHandling.h"

namespace vardek {
namespace {

using sim::Fault;
using sim::FaultKind;
using test::Bytes;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Exec hands its arguments straight to ExecCommand. length is the request's data count going in
// and the answer's data count coming out, result receives the outcome code, and the return value
// is 1 on success and 0 on failure.
class ExecCommandTest : public test::EmulatorFixture {
 protected:
  int Exec(int command, int address, int& length, std::uint8_t* data, int& result) {
    return link.ExecCommand(command, address, length, data, result);
  }
};

TEST_F(ExecCommandTest, SendsTheKnownFrames) {
  sim::EmulatorStandIn& emulator = StartEmulator();
  ASSERT_EQ(link.Open(kPort, kSpeed), 1);
  ASSERT_FALSE(emulator.Requests().empty());
  EXPECT_EQ(emulator.Requests().front().raw,
            (Bytes{0xFE, 0xFE, 0x10, 0x00, 0x00, 0x00, 0x00, 0x01, 0xC4, 0x29}));
  emulator.ClearRequests();
  std::uint8_t buffer[8];
  ASSERT_EQ(link.ReadInData(0x30, 8, buffer), 1);
  ASSERT_EQ(link.WriteSfr(0x90, 0x55), 1);
  // An answer's head is 8 bytes, as AnswerWith builds it below. The 8-byte read therefore expects
  // 8 + 8 data + 2 status + 2 CRC = 20 bytes.
  const auto requests = emulator.Requests();
  ASSERT_EQ(requests.size(), 2U);
  EXPECT_EQ(requests[0].raw, (Bytes{0xFE, 0x0B, 0x00, 0x00, 0x00, 0x30, 0x00, 0x08, 0xDC, 0x1E}));
  EXPECT_EQ(requests[1].raw,
            (Bytes{0xFE, 0x0C, 0x00, 0x00, 0x00, 0x90, 0x00, 0x01, 0x55, 0x89, 0x57}));
  // The answer to the 8-byte read: head, 8 data bytes, both status bytes and the CRC.
  EXPECT_EQ(requests[0].answer.size(), 20U);
}

TEST_F(ExecCommandTest, TheThreeVoltDeliverableConnectsWithAddressZero) {
  sim::EmulatorStandIn& emulator = StartEmulator();
  CHardDebug link3v3(kConnectAddress3V3);
  ASSERT_EQ(link3v3.Open(kPort, kSpeed), 1);
  EXPECT_EQ(emulator.LastConnectAddress(), 0U);
  link3v3.Close();
  ASSERT_EQ(link.Open(kPort, kSpeed), 1);
  EXPECT_EQ(emulator.LastConnectAddress(), 0x10000000U);
}

// The fault to inject, and the result code expected once every attempt has failed.
struct RetryCase {
  FaultKind fault;
  int finalResult;
};

// Gives gtest the fault's name for the parameter shown in test output.
void PrintTo(const RetryCase& c, std::ostream* out) { *out << sim::ToString(c.fault); }

class BadAnswerTest : public ExecCommandTest, public ::testing::WithParamInterface<RetryCase> {};

// The fault hits the first two answers and the third is clean. So there are three requests, each
// one the same frame resent, the data comes back whole, and no box is shown.
TEST_P(BadAnswerTest, IsAskedAgainAndSucceedsOnTheNextAnswer) {
  sim::EmulatorStandIn& emulator = Connected();
  WithModel([](sim::TargetModel& m) { m.Write(sim::MemorySpace::Data, 0x30, Bytes{1, 2, 3, 4}); });
  emulator.InjectFault(Fault::Of(GetParam().fault, 2));
  std::uint8_t buffer[4] = {};
  int length = 4;
  int result = -1;
  EXPECT_EQ(Exec(CMD_READ_IDATA, 0x30, length, buffer, result), 1);
  EXPECT_EQ(result, kResultSuccess);
  EXPECT_EQ(Bytes(buffer, buffer + 4), (Bytes{1, 2, 3, 4}));
  const auto requests = emulator.Requests();
  ASSERT_EQ(requests.size(), 3U);
  for (const auto& r : requests) EXPECT_EQ(r.raw, requests.front().raw);  // the same frame
  EXPECT_THAT(host.MessageBoxes(), IsEmpty());
}

// The fault hits three answers, which uses up every attempt; RequestCount of 3 shows that the
// limit is three sends. The buffer keeps its 9s, so data is copied only from a good answer.
// NotDone ends in kResultNotDone and the other kinds in kResultBadAnswer.
TEST_P(BadAnswerTest, ThreeBadAnswersFailWithoutAMessage) {
  sim::EmulatorStandIn& emulator = Connected();
  emulator.InjectFault(Fault::Of(GetParam().fault, 3));
  std::uint8_t buffer[4] = {9, 9, 9, 9};
  int length = 4;
  int result = -1;
  EXPECT_EQ(Exec(CMD_READ_IDATA, 0x30, length, buffer, result), 0);
  EXPECT_EQ(result, GetParam().finalResult);
  EXPECT_EQ(emulator.RequestCount(), 3U);
  EXPECT_EQ(Bytes(buffer, buffer + 4), (Bytes{9, 9, 9, 9}));  // untouched
  EXPECT_THAT(host.MessageBoxes(), IsEmpty());
  EXPECT_EQ(LinkEnvironment().targetLost, 0);
}

INSTANTIATE_TEST_SUITE_P(Kinds, BadAnswerTest,
                         ::testing::Values(RetryCase{FaultKind::BadCrc, kResultBadAnswer},
                                           RetryCase{FaultKind::MissingStart, kResultBadAnswer},
                                           RetryCase{FaultKind::OversizedLength, kResultBadAnswer},
                                           RetryCase{FaultKind::NotDone, kResultNotDone}));

// On a real line the rest of a bad answer is still arriving when its head has been judged;
// it must be gone before the request goes out again, or the next attempt reads it as its head.
class PacedBadAnswerTest : public ExecCommandTest,
                           public ::testing::WithParamInterface<FaultKind> {};

// At 9600 baud the 64-byte answer takes a while to arrive, so its tail is still coming in when the
// damaged head is judged. The data are 1 to 64, so any leftover byte read as a new head would
// shift the buffer. RequestCount of 2 shows that one retry was enough.
TEST_P(PacedBadAnswerTest, TheRestOfTheBadAnswerIsDiscardedBeforeTheRetry) {
  constexpr unsigned kLineBaud = 9600;
  sim::EmulatorStandIn& emulator = Connected(kLineBaud);
  Bytes data(64);
  std::iota(data.begin(), data.end(), 1);
  WithModel([&](sim::TargetModel& m) { m.Write(sim::MemorySpace::Xdata, 0x100, data); });
  emulator.InjectFault(Fault::Of(GetParam()));
  Bytes buffer(data.size());
  int length = static_cast<int>(data.size());
  int result = -1;
  EXPECT_EQ(Exec(CMD_READ_XDATA, 0x100, length, buffer.data(), result), 1);
  EXPECT_EQ(result, kResultSuccess);
  EXPECT_EQ(buffer, data);
  EXPECT_EQ(emulator.RequestCount(), 2U);
}

// Turns the fault's string name into a test name; any name other than "damaged-start" becomes
// DamagedLength.
INSTANTIATE_TEST_SUITE_P(Kinds, PacedBadAnswerTest,
                         ::testing::Values(FaultKind::DamagedStart, FaultKind::DamagedLength),
                         [](const auto& info) {
                           return std::string(sim::ToString(info.param)) == "damaged-start"
                                      ? "DamagedStart"
                                      : "DamagedLength";
                         });

// An exchange that finds the port held by another thread's exchange is refused; it must not
// purge the line on its retries and throw away the other thread's answer.
TEST_F(ExecCommandTest, AnExchangeRefusedForABusyPortLeavesTheOtherThreadsAnswerAlone) {
  sim::EmulatorStandIn& emulator = Connected();
  test::LinkProbe::SetTransferLimit(link.serial(), 300);
  Bytes data(255);
  std::iota(data.begin(), data.end(), 0);
  WithModel([&](sim::TargetModel& m) { m.Write(sim::MemorySpace::Xdata, 0x200, data); });
  for (int round = 0; round < 30; ++round) {
    emulator.ClearRequests();
    auto reading = std::async(std::launch::async, [&] {
      Bytes buffer(data.size());
      int length = static_cast<int>(data.size());
      int result = -1;
      const int done = link.ExecCommand(CMD_READ_XDATA, 0x200, length, buffer.data(), result);
      return std::make_tuple(done, result, buffer);
    });
    // Its request is in and its answer on the way.
    ASSERT_TRUE(emulator.WaitForRequests(1, std::chrono::milliseconds(2000)));
    int length = 1;
    int result = -1;
    std::uint8_t value = 0;
    Exec(CMD_READ_SFR, 0x81, length, &value, result);
    const auto [done, readResult, buffer] = reading.get();
    ASSERT_EQ(done, 1) << "round " << round << ", result " << readResult;
    ASSERT_EQ(buffer, data) << "round " << round;
    // Cleared each round so that no round starts with the flag left by an earlier one.
    LinkEnvironment().lostMessageShown = 0;
  }
}

// The fault to inject, the result code expected, and the text of the single box expected.
struct LossCase {
  Fault fault;
  int result;
  std::string box;
};

void PrintTo(const LossCase& c, std::ostream* out) { *out << sim::ToString(c.fault.kind); }

class LossTest : public ExecCommandTest, public ::testing::WithParamInterface<LossCase> {};

// Exactly one request is sent, so a loss is never retried. targetLost becomes 1 and one box
// appears. The second failing Exec leaves the box count at 1 because lostMessageShown is still
// set.
TEST_P(LossTest, IsNotRetriedShowsOneBoxAndLosesTheTarget) {
  sim::EmulatorStandIn& emulator = Connected();
  test::LinkProbe::SetTransferLimit(link.serial(), 100);
  emulator.InjectFault(GetParam().fault);
  int length = 1;
  int result = -1;
  std::uint8_t value = 0;
  EXPECT_EQ(Exec(CMD_READ_SFR, 0x81, length, &value, result), 0);
  EXPECT_EQ(result, GetParam().result);
  EXPECT_EQ(emulator.RequestCount(), 1U);
  EXPECT_EQ(LinkEnvironment().targetLost, 1);
  EXPECT_THAT(BoxTexts(), ElementsAre(GetParam().box));
  // A second failure before the host has handled the loss shows no second box.
  EXPECT_EQ(Exec(CMD_READ_SFR, 0x81, length, &value, result), 0);
  EXPECT_EQ(host.MessageBoxes().size(), 1U);
}

// Silence and truncation both end in the timeout box with kResultNoAnswer; a circuit failure gives
// its own result code and box.
INSTANTIATE_TEST_SUITE_P(
    Kinds, LossTest,
    ::testing::Values(LossCase{Fault::Of(FaultKind::Silence, Fault::kAllFollowing), kResultNoAnswer,
                               test::kTimeoutBox},
                      LossCase{
                          Fault::Of(FaultKind::Truncated, Fault::kAllFollowing).StoppingAfter(5),
                          kResultNoAnswer, test::kTimeoutBox},
                      LossCase{Fault::Of(FaultKind::CircuitFailure, Fault::kAllFollowing),
                               kResultCircuitFailure, test::kCircuitBox}));

// Silence is set for two answers, so both ReadSfr calls fail. Clearing lostMessageShown between
// them lets the second failure show its own box, which makes two timeout boxes.
TEST_F(ExecCommandTest, HandledLossAllowsTheNextBox) {
  sim::EmulatorStandIn& emulator = Connected();
  test::LinkProbe::SetTransferLimit(link.serial(), 100);
  emulator.InjectFault(Fault::Of(FaultKind::Silence, 2));
  int value = 0;
  EXPECT_EQ(link.ReadSfr(0x81, value), 0);
  LinkEnvironment().lostMessageShown = 0;  // the host's tail has handled the loss
  EXPECT_EQ(link.ReadSfr(0x81, value), 0);
  EXPECT_THAT(BoxTexts(), ElementsAre(test::kTimeoutBox, test::kTimeoutBox));
}

// A hang-up is reported like silence: the target is lost and the timeout box is shown.
TEST_F(ExecCommandTest, AHungUpEmulatorIsALostTarget) {
  sim::EmulatorStandIn& emulator = Connected();
  emulator.HangUp();
  int value = 0;
  EXPECT_EQ(link.ReadSfr(0x81, value), 0);
  EXPECT_EQ(LinkEnvironment().targetLost, 1);
  EXPECT_THAT(BoxTexts(), ElementsAre(test::kTimeoutBox));
}

TEST_F(ExecCommandTest, CodeReadOfNothingNeedsNoTraffic) {
  Connected();
  std::uint8_t buffer[1] = {};
  int none = 0;
  int result = -1;
  EXPECT_EQ(Exec(CMD_READ_CODE, 0x100, none, buffer, result), 1);
  EXPECT_EQ(result, kResultSuccess);
  EXPECT_THAT(emu().Requests(), IsEmpty());
}

// One byte over kMaxRequestData is refused before anything is sent. The result is kResultNoAnswer,
// yet there is no box and targetLost stays 0.
TEST_F(ExecCommandTest, RequestTooLongForTheFrameIsRefusedBeforeSending) {
  Connected();
  Bytes data(kMaxRequestData + 1, 0x11);
  int length = static_cast<int>(data.size());
  int result = -1;
  EXPECT_EQ(Exec(CMD_WRITE_CODE, 0, length, data.data(), result), 0);
  EXPECT_EQ(result, kResultNoAnswer);
  EXPECT_THAT(emu().Requests(), IsEmpty());
  EXPECT_THAT(host.MessageBoxes(), IsEmpty());
  EXPECT_EQ(LinkEnvironment().targetLost, 0);
}

// The sleeps recorded before the call are skipped, so only the erase's own waits are compared:
// exactly one sleep of 3000 ms. The length is 0, so no data pointer is needed.
TEST_F(ExecCommandTest, EraseWaitsThreeSecondsBeforeReadingItsAnswer) {
  Connected();
  int length = 0;
  int result = -1;
  const std::size_t sleepsBefore = clock.sleeps().size();
  EXPECT_EQ(Exec(CMD_ERASE_FLASH, 0, length, nullptr, result), 1);
  const auto sleeps = clock.sleeps();
  EXPECT_THAT(std::vector<std::uint32_t>(sleeps.begin() + static_cast<std::ptrdiff_t>(sleepsBefore),
                                         sleeps.end()),
              ElementsAre(3000U));
}

// A far end that answers every request with the same hand-made frame.
class HandMadeAnswerTest : public ::testing::Test {
 protected:
  HandMadeAnswerTest() {
    link.serial().SetLineParams(115200, 0, 0, 8, 0);
    test::LinkProbe::SetTransferLimit(link.serial(), 300);
    EXPECT_EQ(link.serial().Open(2), 1);
  }
  // The port is closed before the join. The responder returns once Receive has had nothing for 500
  // ms, or once it has answered `times` requests.
  ~HandMadeAnswerTest() override {
    link.serial().Close();
    if (responder.joinable()) responder.join();
  }
  // Answers up to `times` requests with `data` as the answer's data.
  void AnswerWith(const Bytes& data, int times) {
    // The head is 0xFE, six zero bytes and the data length. Then come the data, two zero status
    // bytes, and the CRC over all of these, high byte first. For example, {0x12} gives 8 + 1 + 2 =
    // 11 bytes plus 2 CRC bytes, 13 in all.
    Bytes answer = {0xFE, 0, 0, 0, 0, 0, 0, static_cast<std::uint8_t>(data.size())};
    answer.insert(answer.end(), data.begin(), data.end());
    answer.insert(answer.end(), {0, 0});
    const std::uint16_t crc = FrameCrc(answer.data(), answer.size());
    answer.push_back(static_cast<std::uint8_t>(crc >> 8));
    answer.push_back(static_cast<std::uint8_t>(crc));
    // The frame is copied into the thread, so it stays valid after AnswerWith returns.
    responder = std::thread([this, answer, times] {
      for (int i = 0; i < times; ++i) {
        if (pty.Receive(500).empty()) return;
        pty.Send(answer);
      }
    });
  }
  test::TempPrefix prefix;
  test::FakeClock clock;
  test::PtyPort pty{prefix.root(), 2};
  CHardDebug link{kConnectAddress5V};
  std::thread responder;
};

// One byte is asked for and the answer carries two, so the exchange fails as a bad answer. Three
// answers cover every attempt. Both bytes of value keep 0x55, so nothing is copied past the
// request's length.
TEST_F(HandMadeAnswerTest, LongerAnswerThanAskedIsABadAnswer) {
  AnswerWith({0x07, 0x08}, 3);
  std::uint8_t value[2] = {0x55, 0x55};
  int length = 1;
  int result = -1;
  EXPECT_EQ(link.ExecCommand(CMD_READ_SFR, 0x81, length, value, result), 0);
  EXPECT_EQ(result, kResultBadAnswer);
  EXPECT_EQ(value[0], 0x55);
  EXPECT_EQ(value[1], 0x55);
}

// Two bytes are asked for and the answer carries one. The call succeeds, length is cut to 1, and
// only pc[0] is written.
TEST_F(HandMadeAnswerTest, ShorterAnswerThanAskedSucceedsWithItsLength) {
  AnswerWith({0x12}, 1);
  std::uint8_t pc[2] = {0x55, 0x55};
  int length = 2;
  int result = -1;
  EXPECT_EQ(link.ExecCommand(CMD_READ_PC, 0, length, pc, result), 1);
  EXPECT_EQ(length, 1);
  EXPECT_EQ(pc[0], 0x12);
  EXPECT_EQ(pc[1], 0x55);
}

}  // namespace
}  // namespace vardek
