// The line itself: the COM link, the pseudo-terminal's life, resynchronisation, the dead port,
// request recording and pacing.
#include <sys/file.h>

#include <fstream>

#include <gtest/gtest.h>

#include "EmulatorTestSupport.h"
#include "sim/emu/PseudoTerminal.h"
#include "sim/model/Sfr.h"

namespace vardek::sim::test {
namespace {

using LineTest = EmulatorTest;

TEST_F(LineTest, LinkInThePrefixPointsAtTheSlave) {
  const auto link = prefix_.path() / "dosdevices" / ("com" + std::to_string(kPort));
  EXPECT_EQ(Emulator().LinkPath(), link);
  ASSERT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(std::filesystem::read_symlink(link), Emulator().SlavePath());
  EXPECT_TRUE(std::filesystem::exists(Emulator().SlavePath()));
}

TEST_F(LineTest, LinkGoesAwayWithTheStandIn) {
  const auto link = Emulator().LinkPath();
  client_.reset();
  emulator_.reset();
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(link)));
}

// Starts from a dangling link, which the link object must replace with its own target and remove
// when it leaves scope. A regular file at the same path must instead make construction throw
// filesystem_error and be left as it was.
TEST(ComPortLinkTest, ReplacesAStaleLinkAndRefusesToClobberAFile) {
  TempDir prefix;
  const auto path = ComPortLink::PathFor(prefix.path(), 3);
  std::filesystem::create_directories(path.parent_path());
  std::filesystem::create_symlink("/dev/null-gone", path);
  {
    const ComPortLink link(prefix.path(), 3, "/dev/null");
    EXPECT_EQ(std::filesystem::read_symlink(path), "/dev/null");
  }
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(path)));

  std::ofstream(path) << "not a link";
  EXPECT_THROW(ComPortLink(prefix.path(), 3, "/dev/null"), std::filesystem::filesystem_error);
  EXPECT_TRUE(std::filesystem::is_regular_file(path));
}

// In one process as in two: a second stand-in on the port is refused, and when it is gone the
// first one's link is still there.
TEST(ComPortLinkTest, ASecondStandInOnThePortIsRefusedAndRemovesNothing) {
  TempDir prefix;
  TargetModel model;
  EmulatorOptions options;
  options.prefix = prefix.path();
  options.comPort = 5;
  EmulatorStandIn first(model, options);
  TargetModel other;
  try {
    EmulatorStandIn second(other, options);
    ADD_FAILURE() << "the second stand-in took the port";
  } catch (const std::runtime_error& refused) {
    EXPECT_NE(std::string(refused.what()).find(first.SlavePath().string()), std::string::npos)
        << refused.what();
  }
  ASSERT_TRUE(std::filesystem::is_symlink(first.LinkPath()));
  EXPECT_EQ(std::filesystem::read_symlink(first.LinkPath()), first.SlavePath());
}

// The link is swapped for one to /dev/zero while the object lives. On destruction the object must
// leave a link whose target is no longer its own.
TEST(ComPortLinkTest, LeavesALinkThatWasRepointedMeanwhile) {
  TempDir prefix;
  const auto path = ComPortLink::PathFor(prefix.path(), 4);
  {
    const ComPortLink link(prefix.path(), 4, "/dev/null");
    std::filesystem::remove(path);
    std::filesystem::create_symlink("/dev/zero", path);
  }
  EXPECT_EQ(std::filesystem::read_symlink(path), "/dev/zero");
}

TEST_F(LineTest, PortStaysServedAndKeepsTheSettingsOfItsLastUserWhileNobodyHasItOpen) {
  // One connect lets the client set up the line before the last driver fd is closed.
  EXPECT_TRUE(Client().Exchange(emucmd::kConnect, 0, 1).Succeeded());
  client_.reset();
  // Long enough for the server to trip over a hang-up, if closing the last driver fd caused one.
  std::this_thread::sleep_for(50ms);

  // The raw settings the client made stay with the line (the stand-in holds it open).
  const int fd = ::open(Emulator().LinkPath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  termios settings{};
  EXPECT_EQ(::tcgetattr(fd, &settings), 0);
  // Cleared ECHO, ICANON, ISIG and OPOST are the client's raw settings, still there after the
  // client closed.
  EXPECT_EQ(settings.c_lflag & (ECHO | ICANON | ISIG), 0u);
  EXPECT_EQ(settings.c_oflag & OPOST, 0u);
  ::close(fd);

  // Three open, exchange and close rounds show the line keeps serving after repeated last closes.
  for (int round = 0; round < 3; ++round) {
    client_.emplace(Emulator().LinkPath());
    EXPECT_TRUE(Client().Exchange(emucmd::kReadPc, 0, 2).Succeeded()) << round;
    client_.reset();
  }
}

// Making the line binary is the driver's job: the stand-in leaves a new tty's settings alone.
TEST(StandInLineTest, LeavesTheLineAsANewTtyComes) {
  TempDir prefix;
  TargetModel model;
  EmulatorOptions options;
  options.prefix = prefix.path();
  options.comPort = 2;
  EmulatorStandIn emulator(model, options);
  const int fd = ::open(emulator.LinkPath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  termios settings{};
  EXPECT_EQ(::tcgetattr(fd, &settings), 0);
  ::close(fd);
  EXPECT_NE(settings.c_lflag & ICANON, 0u);
  EXPECT_NE(settings.c_lflag & ECHO, 0u);
  EXPECT_NE(settings.c_iflag & IXON, 0u);
}

TEST_F(LineTest, PortCanBeLockedExclusivelyByTheDriver) {
  // The non-blocking exclusive lock must be granted at once, and the locked line must still carry
  // an exchange.
  EXPECT_EQ(::flock(Client().Fd(), LOCK_EX | LOCK_NB), 0);
  EXPECT_TRUE(Client().Exchange(emucmd::kReadPc, 0, 2).Succeeded());
}

TEST_F(LineTest, RequestWithABadCrcIsAskedAgainAndNotCarriedOut) {
  auto wire = EncodeRequest(emucmd::kWriteSfr, sfr::kP1, 1, Bytes{0x00});
  // Flipping bit 0x40 of the last byte leaves a frame whose CRC no longer matches.
  wire.back() ^= 0x40;
  // The fault is armed before the bad frame, to show that the bad frame does not use it up.
  Emulator().InjectFault(Fault::Of(FaultKind::CircuitFailure));
  Client().Send(wire);
  const auto answer = Client().ReadAnswer();
  // The answer is itself well formed and reports not-done in statusB. P1 keeps its reset value
  // 0xFF, so the write never ran.
  EXPECT_TRUE(answer.crcOk);
  EXPECT_EQ(answer.statusA, 0);
  EXPECT_EQ(answer.statusB, frame::kStatusNotDone);
  EXPECT_EQ(ReadSfr(sfr::kP1), 0xFF);
  // The waiting fault belongs to the next well-formed request.
  EXPECT_EQ(Client().Exchange(emucmd::kReadPc, 0, 2).statusA, frame::kStatusCircuitFailure);
  // Both frames are recorded in arrival order, and only the malformed one has crcOk false.
  const auto recorded = Emulator().Requests();
  ASSERT_EQ(recorded.size(), 2u);
  EXPECT_FALSE(recorded[0].crcOk);
  EXPECT_TRUE(recorded[1].crcOk);
}

// Three bytes that start no frame come first; they are counted as discarded, and the frame behind
// them is still answered.
TEST_F(LineTest, NoiseBeforeAFrameIsSkipped) {
  Bytes wire{0x00, 0x55, 0xAA};
  const auto request = EncodeRequest(emucmd::kReadPc, 0, 2);
  wire.insert(wire.end(), request.begin(), request.end());
  Client().Send(wire);
  EXPECT_TRUE(Client().ReadAnswer().Succeeded());
  EXPECT_EQ(Emulator().DiscardedBytes(), 3u);
}

TEST_F(LineTest, StalledPartialFrameIsDroppedSoTheNextFrameIsUnderstood) {
  const auto request = EncodeRequest(emucmd::kReadPc, 0, 2);
  // Only the first 5 bytes of the frame are sent. Eventually waits until the stall makes the
  // emulator drop exactly those 5, and then the whole frame is the only request counted.
  Client().Send(std::span(request).first(5));
  ASSERT_TRUE(Eventually([&] { return Emulator().DiscardedBytes() == 5; }));
  Client().Send(request);
  EXPECT_TRUE(Client().ReadAnswer().Succeeded());
  EXPECT_EQ(Emulator().RequestCount(), 1u);
}

TEST_F(LineTest, RecordsEveryRequestWithItsFieldsAndRawBytes) {
  const Bytes data{0xDE, 0xAD};
  // A 2-byte write followed by a 16-byte idata read. The read's address carries a tag in its top
  // byte, which AddressTag reports below.
  Client().Write(emucmd::kWriteXdata, 0x01000200, data);
  Client().Exchange(emucmd::kReadIdata, 0xF3000080, 16);
  ASSERT_TRUE(Emulator().WaitForRequests(2, kAnswerTimeout));
  const auto recorded = Emulator().TakeRequests();
  ASSERT_EQ(recorded.size(), 2u);
  EXPECT_EQ(recorded[0].command, emucmd::kWriteXdata);
  EXPECT_EQ(recorded[0].address, 0x01000200u);
  EXPECT_EQ(recorded[0].length, 2);
  EXPECT_EQ(recorded[0].data, data);
  // raw holds the exact bytes of the request, equal to a fresh encoding of the same command,
  // address, length and data.
  EXPECT_EQ(recorded[0].raw, EncodeRequest(emucmd::kWriteXdata, 0x01000200, 2, data));
  // A write answer is 12 bytes and the 16-byte read's answer is 28, so an answer is 12 bytes plus
  // its data.
  EXPECT_EQ(recorded[0].answer.size(), 12u);
  EXPECT_EQ(recorded[0].fault, std::nullopt);
  EXPECT_EQ(recorded[1].command, emucmd::kReadIdata);
  EXPECT_EQ(recorded[1].AddressTag(), frame::kTagIndirect);
  EXPECT_EQ(recorded[1].length, 16);
  EXPECT_TRUE(recorded[1].data.empty());
  EXPECT_EQ(recorded[1].answer.size(), 28u);
  // TakeRequests empties the record, so the count falls to 0.
  EXPECT_EQ(Emulator().RequestCount(), 0u);
}

TEST_F(LineTest, WaitForRequestsGivesUpAfterItsTimeout) {
  Client().Exchange(emucmd::kReadPc, 0, 2);
  // A zero timeout only checks what is already recorded. Waiting for 2 when only 1 came fails
  // after 20 ms, and ClearRequests drops the one held.
  EXPECT_TRUE(Emulator().WaitForRequests(1, 0ms));
  EXPECT_FALSE(Emulator().WaitForRequests(2, 20ms));
  Emulator().ClearRequests();
  EXPECT_FALSE(Emulator().WaitForRequests(1, 0ms));
}

TEST_F(LineTest, WaitForRequestsWakesWhenTheRequestArrives) {
  // The exchange starts only after 20 ms, so the wait must be woken by the arrival rather than
  // find the request at once. The jthread joins at scope end.
  std::jthread driver([this] {
    std::this_thread::sleep_for(20ms);
    Client().Exchange(emucmd::kReadPc, 0, 2);
  });
  EXPECT_TRUE(Emulator().WaitForRequests(1, kAnswerTimeout));
}

TEST_F(LineTest, RecordingCanBeSwitchedOff) {
  EmulatorOptions options;
  options.recordRequests = false;
  Start(options);
  EXPECT_TRUE(Client().Exchange(emucmd::kReadPc, 0, 2).Succeeded());
  EXPECT_FALSE(Emulator().WaitForRequests(1, 20ms));
  EXPECT_TRUE(Emulator().Requests().empty());
}

TEST_F(LineTest, DeadPortRecordsRequestsButNeverAnswersOrActs) {
  EmulatorOptions options;
  options.deadPort = true;
  Start(options);
  // With deadPort on, the request is recorded with an empty answer, nothing comes back and P1
  // keeps 0xFF. SetDeadPort(false) then restores answers at run time.
  Client().Send(EncodeRequest(emucmd::kWriteSfr, sfr::kP1, 1, Bytes{0x00}));
  ASSERT_TRUE(Emulator().WaitForRequests(1, kAnswerTimeout));
  EXPECT_TRUE(Client().StaysQuiet());
  EXPECT_EQ(ReadSfr(sfr::kP1), 0xFF);
  EXPECT_TRUE(Emulator().Requests()[0].answer.empty());

  Emulator().SetDeadPort(false);
  EXPECT_TRUE(Client().Exchange(emucmd::kReadPc, 0, 2).Succeeded());
}

TEST_F(LineTest, PacedAnswersCostTenBitsPerByte) {
  constexpr unsigned kBaud = 20000;
  EmulatorOptions options;
  options.baudRate = kBaud;
  Start(options);
  constexpr std::uint16_t kLength = 100;
  const auto started = std::chrono::steady_clock::now();
  const auto answer = Client().Exchange(emucmd::kReadXdata, 0x01000000, kLength);
  const auto elapsed = std::chrono::steady_clock::now() - started;
  EXPECT_TRUE(answer.Succeeded());
  // Each byte costs 10 bits. With 100 data bytes plus 12 answer bytes at 20000 bit/s: 112 * 10 *
  // 1e6 / 20000 = 56000 us. The exchange must take at least 80% of that, 44.8 ms.
  const auto lineTime = std::chrono::microseconds((kLength + 12) * 10 * 1'000'000LL / kBaud);
  EXPECT_GE(elapsed, lineTime * 8 / 10);
}

// A line at B bit/s carries the request at that speed too: a long write request is not
// answered before its own bytes could have arrived, let alone the answer's.
TEST_F(LineTest, PacedRequestsCostTenBitsPerByteBeforeTheyAreCarriedOut) {
  constexpr unsigned kBaud = 20000;
  EmulatorOptions options;
  options.baudRate = kBaud;
  Start(options);
  const Bytes data(400, 0x5A);
  const auto started = std::chrono::steady_clock::now();
  const auto answer = Client().Write(emucmd::kWriteXdata, 0x01000000, data);
  const auto elapsed = std::chrono::steady_clock::now() - started;
  EXPECT_TRUE(answer.Succeeded());
  // Request 410 bytes, answer 12: at least their wire time, less a little for clock grain.
  const auto lineTime =
      std::chrono::microseconds((data.size() + 10 + 12) * 10 * 1'000'000LL / kBaud);
  EXPECT_GE(elapsed, lineTime * 95 / 100);
}

}  // namespace
}  // namespace vardek::sim::test
