// The command protocol of the co-simulation link, line by line.
#include <gmock/gmock.h>

#include "CoverDebugFixture.h"
#include "ScriptedPeer.h"
#include "sim/cosim/CommandLine.h"

namespace vardek::test {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

using ProtocolTest = CoverDebugFixture;

// Each step is the line the link must send and the peer's answer. The link's words follow the
// declared order request, cmd, ack, address, dataout; the answer gives finished, bp_stopped,
// datain. For cmd 0 the link sends " 1 0 0 0 0" and the peer answers "1 0 0". The link
// acknowledges with " 0 0 1 0 0" and releases with " 0 0 0 0 0".
std::vector<ScriptedPeer::Step> CommandSteps(const std::string& cmd) {
  // A peer that finishes at once: request, acknowledgement, release.
  return {{" 1 " + cmd + " 0 0 0", "1 0 0"},
          {" 0 " + cmd + " 1 0 0", "0 0 0"},
          {" 0 " + cmd + " 0 0 0", "0 0 0"}};
}

// The whole conversation is scripted: the opening's three resets, then one read of 16 bytes from
// 0x30. The scripted peer records any line that differs from its script.
TEST_F(ProtocolTest, TheWorkedExampleCrossesTheWireLineForLine) {
  std::vector<ScriptedPeer::Step> script;
  for (const char* reset : {"0", "0", "2"}) {  // RESET, RESET, STOP of the opening
    for (auto& step : CommandSteps(reset)) script.push_back(step);
  }
  // First command: the peer is one answer late.
  script.push_back({" 1 25 0 48 16", "0 0 0"});
  script.push_back({" 1 25 0 48 16", "1 0 0"});
  script.push_back({" 0 25 1 48 16", "0 0 0"});
  script.push_back({" 0 25 0 48 16", "0 0 0"});
  Bytes expected;
  for (int i = 0; i < 16; ++i) {
    // Byte 0 is 171 (0xAB); bytes 1 to 15 are 0x31 to 0x3F, for example i = 1 gives 49. Each byte
    // takes its own request, acknowledgement and release, with the value in the answer's datain.
    const int value = i == 0 ? 171 : 0x30 + i;
    expected.push_back(static_cast<std::uint8_t>(value));
    script.push_back({" 1 25 0 0 0", "1 0 " + std::to_string(value)});
    script.push_back({" 0 25 1 0 0", "0 0 " + std::to_string(value)});
    script.push_back({" 0 25 0 0 0", "0 0 0"});
  }
  // Before the exchanges the scripted peer sends these three lines in order.
  ScriptedPeer scripted(port,
                        {"peer 1", "ToClient request cmd ack address dataout",
                         "FromClient finished bp_stopped datain"},
                        script);
  ASSERT_EQ(link().Open(port, 0), 1);
  Bytes buffer(16);
  ASSERT_EQ(link().ReadInData(0x30, 16, buffer.data()), 1);
  EXPECT_EQ(buffer, expected);
  EXPECT_EQ(buffer[0], 0xAB);
  link().Close();
  // An empty list means every line the link sent matched the script word for word.
  EXPECT_THAT(scripted.Mismatches(), ElementsAre());
  EXPECT_EQ(scripted.greeting, "Hello");
}

// One declaration case. The two name counts are the distinct names the link reports. positions is
// how many words each value line carries: one per declared name, repeats included.
struct Declaration {
  const char* name;
  std::string toClient;
  std::string fromClient;
  int toClientNames;
  int fromClientNames;
  std::size_t positions;  // words on every value line of the link
};
void PrintTo(const Declaration& d, std::ostream* out) { *out << d.name; }

class DeclarationTest : public CoverDebugFixture,
                        public ::testing::WithParamInterface<Declaration> {};

// However the names are spaced, ordered, labelled or repeated, the link must report the distinct
// counts and still carry out the opening. It must also answer a read of 0xE0 and send every line
// with exactly one word per declared position.
TEST_P(DeclarationTest, GivesThePositionsOfTheNamesWhateverTheSpacingOrderOrExtras) {
  sim::CoSimOptions options;
  options.toClientDeclaration = GetParam().toClient;
  options.fromClientDeclaration = GetParam().fromClient;
  StartPeer(options);
  ASSERT_EQ(link().Open(port, 0), 1);
  const std::string counts = "ToClient:" + std::to_string(GetParam().toClientNames) +
                             " - FromClient:" + std::to_string(GetParam().fromClientNames);
  EXPECT_THAT(Shown(), ::testing::Contains(counts));
  EXPECT_THAT(CommandNames(), ElementsAre("RESET", "RESET", "STOP"));
  WithModel([](sim::TargetModel& m) { m.WriteSfr(0xE0, 0x5A); });
  int value = 0;
  ASSERT_EQ(link().ReadSfr(0xE0, value), 1);
  EXPECT_EQ(value, 0x5A);
  for (const std::string& line : Received())
    EXPECT_EQ(WordCount(line), GetParam().positions) << line;
}

INSTANTIATE_TEST_SUITE_P(
    Declarations, DeclarationTest,
    ::testing::Values(Declaration{"plain", "ToClient request cmd ack address dataout",
                                  "FromClient finished bp_stopped datain", 5, 3, 5},
                      Declaration{"extra_blanks",
                                  "ToClient   request  cmd    ack address dataout \t\r",
                                  "FromClient  finished   bp_stopped datain   ", 5, 3, 5},
                      Declaration{"no_label", " request cmd ack address dataout",
                                  " finished bp_stopped datain", 5, 3, 5},
                      Declaration{"repeated_names",
                                  "ToClient request cmd request ack address dataout cmd",
                                  "FromClient datain finished bp_stopped datain", 5, 3, 7},
                      Declaration{"extra_signals_other_orders", std::string(sim::kExtraToClient),
                                  std::string(sim::kExtraFromClient), 7, 5, 7}),
    [](const auto& info) { return std::string(info.param.name); });

// Builds the label followed by count names "s" plus the index, padded with '_' or cut to
// nameLength characters. For example index 7 with length 4 gives "s7__". With an empty label the
// result starts with a space, so it can be appended to a declaration.
std::string ManyNames(const std::string& label, int count, int nameLength) {
  std::string line = label;
  for (int i = 0; i < count; ++i) {
    std::string name = "s" + std::to_string(i);
    name.resize(static_cast<std::size_t>(nameLength), '_');
    line += " " + name;
  }
  return line;
}

struct HostileDeclaration {
  const char* name;
  std::string toClient;
  std::string fromClient;
  const char* shown;
};
void PrintTo(const HostileDeclaration& d, std::ostream* out) { *out << d.name; }

class HostileDeclarationTest : public CoverDebugFixture,
                               public ::testing::WithParamInterface<HostileDeclaration> {};

// A peer must not make the host keep thousands of signals, nor exchange lines of them.
TEST_P(HostileDeclarationTest, IsRefusedAndNothingIsServed) {
  sim::CoSimOptions options;
  options.toClientDeclaration = GetParam().toClient;
  options.fromClientDeclaration = GetParam().fromClient;
  StartPeer(options);
  // Open must fail with the shown reason and no exchange with the peer. The link must also keep no
  // more than 2048 signals.
  EXPECT_EQ(link().Open(port, 0), 0);
  EXPECT_THAT(Shown(), Contains(HasSubstr(GetParam().shown)));
  EXPECT_EQ(link().IsDisconnected(), 1);
  EXPECT_TRUE(peer->Exchanges().empty());
  EXPECT_LE(test::LinkProbe::SignalCount(link()), 2048U);
}

const std::string kToClient = "ToClient request cmd ack address dataout";
const std::string kFromClient = "FromClient finished bp_stopped datain";
INSTANTIATE_TEST_SUITE_P(
    Declarations, HostileDeclarationTest,
    ::testing::Values(
        HostileDeclaration{"too_many_to_client", kToClient + ManyNames("", 1100, 4), kFromClient,
                           "ToClient declaration refused: more than 1024 signals."},
        HostileDeclaration{"too_long_from_client", kToClient, kFromClient + ManyNames("", 300, 40),
                           "FromClient declaration refused: longer than 8192 bytes."},
        HostileDeclaration{"longer_than_any_line", kToClient + ManyNames("", 200000, 8),
                           kFromClient, "Peer lost (receive): line longer than 65536 bytes"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ProtocolTest, APeerWithoutTheHandshakeSignalsIsRefused) {
  sim::CoSimOptions options;
  // dataout and bp_stopped are left out. The refusal must name both in one line, the ToClient name
  // first.
  options.toClientDeclaration = "ToClient request cmd ack address";
  options.fromClientDeclaration = "FromClient finished datain";
  StartPeer(options);
  EXPECT_EQ(link().Open(port, 0), 0);
  EXPECT_THAT(Shown(), ::testing::Contains("Signals not declared: dataout bp_stopped"));
  EXPECT_EQ(link().IsDisconnected(), 1);
}

TEST_F(ProtocolTest, CommandNamesAreFoundInAnyCase) {
  Connected();
  WithModel([](sim::TargetModel& m) { m.WriteSfr(0xF0, 0x33); });
  // Command names are looked up without regard to case, and both spellings are recorded as
  // READ_SFR. An unknown name returns 0 and sends nothing, so only two commands appear.
  ASSERT_EQ(LinkProbe::SendCommand(link(), "read_sfr", 0xF0, 0), 1);
  EXPECT_EQ(LinkProbe::LastDataIn(link()), 0x33);
  EXPECT_EQ(LinkProbe::SendCommand(link(), "Read_Sfr", 0xF0, 0), 1);
  EXPECT_EQ(LinkProbe::SendCommand(link(), "NO_SUCH_COMMAND", 0, 0), 0);
  EXPECT_THAT(CommandNames(), ElementsAre("READ_SFR", "READ_SFR"));
}

TEST_F(ProtocolTest, DataBytesTravelAsSignedNumbers) {
  Connected();
  const Bytes bytes{0x7F, 0x80, 0xFF};
  // Each byte travels as a signed number: 0x7F is 127, 0x80 is -128 and 0xFF is -1. The first
  // command carries the address 0x40 and the count 3.
  ASSERT_EQ(link().WriteInData(0x40, 3, bytes.data()), 1);
  EXPECT_THAT(Commands(),
              ElementsAre(Seen{"WRITE_IN_DM_BURST", 0x40, 3}, Seen{"WRITE_IN_DM_BURST", 0, 127},
                          Seen{"WRITE_IN_DM_BURST", 0, -128}, Seen{"WRITE_IN_DM_BURST", 0, -1}));
  // request 1, cmd 24, ack 0, address 0, dataout -128: the byte 0x80 on the wire.
  EXPECT_THAT(Received(), ::testing::Contains(" 1 24 0 0 -128"));
  Bytes back(3);
  ASSERT_EQ(link().ReadInData(0x40, 3, back.data()), 1);
  EXPECT_EQ(back, bytes);
}

TEST_F(ProtocolTest, ASlowPeerIsWaitedFor) {
  sim::CoSimPeer& p = Connected();
  WithModel([](sim::TargetModel& m) { m.WriteSfr(0x81, 0x2F); });
  // Four late "not finished" answers make the link repeat its request unchanged. That gives 5
  // request lines, then the acknowledgement and release: 7 lines. 0x81 is the 129 in the address
  // position.
  p.InjectFault(sim::PeerFault::Of(sim::PeerFaultKind::Slow, 4).Delayed(30));
  int value = 0;
  ASSERT_EQ(link().ReadSfr(0x81, value), 1);
  EXPECT_EQ(value, 0x2F);
  const std::vector<std::string> lines = Received();
  ASSERT_EQ(lines.size(), 7U);  // the request four more times while the peer is slow
  for (int i = 0; i < 5; ++i) EXPECT_EQ(lines[i], " 1 19 0 129 0");
}

TEST_F(ProtocolTest, EmptyAndShortAnswerLinesKeepTheValuesTheyLeaveOut) {
  sim::CoSimPeer& p = Connected();
  WithModel([](sim::TargetModel& m) { m.Write(sim::MemorySpace::Idata, 0x20, Bytes{9, 8, 7, 6}); });
  // The first two answers are empty, and all later ones have fewer than three words. Positions an
  // answer leaves out keep their earlier values, so the read still returns 9, 8, 7, 6.
  p.InjectFault(sim::PeerFault::Of(sim::PeerFaultKind::Empty, 2).After(0));
  p.InjectFault(sim::PeerFault::Of(sim::PeerFaultKind::Short, sim::PeerFault::kAllFollowing));
  Bytes buffer(4);
  ASSERT_EQ(link().ReadInData(0x20, 4, buffer.data()), 1);
  EXPECT_EQ(buffer, (Bytes{9, 8, 7, 6}));
  const std::vector<sim::PeerExchange> exchanges = p.Exchanges();
  ASSERT_GE(exchanges.size(), 2U);
  EXPECT_EQ(exchanges[0].answered, "");
  EXPECT_EQ(exchanges[1].answered, "");
  int shortened = 0;
  for (const auto& e : exchanges) {
    ASSERT_TRUE(e.answered);
    if (WordCount(*e.answered) < 3) ++shortened;
  }
  EXPECT_GT(shortened, 8);
}

TEST_F(ProtocolTest, ALostPeerFailsTheOperationAndEndsTheConnection) {
  sim::CoSimPeer& p = Connected();
  // After the peer drops, the next read fails, the link disconnects and "Peer lost" is shown.
  p.DropConnection();
  ASSERT_TRUE(p.WaitUntilFinished(std::chrono::seconds(5)));
  int value = 0;
  EXPECT_EQ(link().ReadSfr(0xE0, value), 0);
  EXPECT_EQ(link().IsDisconnected(), 1);
  EXPECT_THAT(Shown(), ::testing::Contains(HasSubstr("Peer lost")));
  // Later operations fail at once, with no second report.
  host.ClearRecords();
  Bytes buffer(2);
  EXPECT_EQ(link().ReadInData(0, 2, buffer.data()), 0);
  EXPECT_EQ(LinkProbe::SendCommand(link(), "STOP", 0, 0), 0);
  EXPECT_THAT(Shown(), ElementsAre());
}

TEST_F(ProtocolTest, ASilentPeerEndsTheWaitWithAClearError) {
  // With a 100 ms line wait a silent peer ends the read with one message naming that wait, and the
  // link disconnects.
  Relink({.lineWaitMs = 100});
  sim::CoSimPeer& p = Connected();
  p.InjectFault(sim::PeerFault::Of(sim::PeerFaultKind::Silence, sim::PeerFault::kAllFollowing));
  int value = 0;
  EXPECT_EQ(link().ReadSfr(0xE0, value), 0);
  EXPECT_THAT(Shown(), ElementsAre("Peer lost (receive): no line from the peer within 100 ms"));
  EXPECT_EQ(link().IsDisconnected(), 1);
}

TEST_F(ProtocolTest, ACommandThePeerNeverFinishesIsGivenUpAndTheNextStartsAfresh) {
  // After 20 steps without finishing the command is abandoned, but the link stays connected.
  Relink({.commandMaxSteps = 20});
  sim::CoSimPeer& p = Connected();
  p.InjectFault(sim::PeerFault::Of(sim::PeerFaultKind::Slow, sim::PeerFault::kAllFollowing));
  int value = 0;
  EXPECT_EQ(link().ReadSfr(0xE0, value), 0);
  EXPECT_GE(p.Exchanges().size(), 20U);
  EXPECT_EQ(link().IsDisconnected(), 0);
  p.ClearFaults();
  p.ClearRecords();
  WithModel([](sim::TargetModel& m) { m.WriteSfr(0xE0, 0x11); });
  ASSERT_EQ(link().ReadSfr(0xE0, value), 1);
  EXPECT_EQ(value, 0x11);
  ASSERT_FALSE(Received().empty());
  // After the faults are cleared, the next read starts with a fresh request line for 0xE0 (224).
  // No acknowledgement or release is left over from the abandoned command.
  EXPECT_EQ(Received().front(), " 1 19 0 224 0");
}

TEST_F(ProtocolTest, ACommandOfASlowPeerEndsAtItsTimeLimitWhateverTheNumberOfExchanges) {
  // Answers come 20 ms apart, so 300 ms allows about 15 exchanges. The bound of 200, far below
  // 1500, shows the limit counts time, not exchanges. The link stays connected afterwards.
  Relink({.commandLimitMs = 300});
  sim::CoSimPeer& p = Connected();
  // Every answer comes late and says "not finished"; after these the peer would finish.
  p.InjectFault(sim::PeerFault::Of(sim::PeerFaultKind::Slow, 1500).Delayed(20));
  int value = 0;
  EXPECT_EQ(link().ReadSfr(0xE0, value), 0);
  EXPECT_LT(p.Exchanges().size(), 200U) << "300 ms of answers 20 ms apart";
  EXPECT_THAT(Shown(), Contains(HasSubstr("READ_SFR not finished")));
  EXPECT_EQ(link().IsDisconnected(), 0);
}

}  // namespace
}  // namespace vardek::test
