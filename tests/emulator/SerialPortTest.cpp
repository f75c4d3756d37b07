/*
 * Tests the emulator's serial driver CMySerial against pseudo-terminals that test::PtyPort
 * publishes as numbered ports under a temporary prefix. The fixture sets the line parameters
 * before any Open, so each open in these tests configures the line from them. The tests cover port
 * naming, open failures and their retry sleeps (counted by FakeClock), exclusive holding, raw
 * 8-bit line settings at arbitrary baud rates, write truncation, read timeouts, and refusing work
 * while busy or after a hang-up. ReadByte returns 1 with the byte in its out-parameter, or 0 and
 * leaves that parameter untouched.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/ioctl.h>

#include <chrono>
#include <numeric>
#include <thread>

#include "FakeClock.h"
#include "LinkProbe.h"
#include "PtyPort.h"
#include "TempPrefix.h"
#include "emulator/CMySerial.h"
#include "platform/SerialDevice.h"

namespace vardek {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Bytes = std::vector<std::uint8_t>;

// Ports 1 to 9 keep the plain name. From 10 up, the name gains the device-namespace prefix, so
// port 10 becomes \\.\COM10 once the C++ escapes are resolved.
TEST(SerialDeviceNameTest, PortsAboveNineUseTheDeviceNamespace) {
  EXPECT_EQ(CMySerial::DeviceName(1), "COM1");
  EXPECT_EQ(CMySerial::DeviceName(9), "COM9");
  EXPECT_EQ(CMySerial::DeviceName(10), "\\\\.\\COM10");
  EXPECT_EQ(CMySerial::DeviceName(128), "\\\\.\\COM128");
}

class SerialPortTest : public ::testing::Test {
 protected:
  // Each test starts at 16360 baud with the 8 here as the data size, which the CS8 check below
  // confirms reaches the tty.
  SerialPortTest() { serial.SetLineParams(16360, 0, 0, 8, 0); }
  // Declared before serial, so it is destroyed after it: the port is closed before the prefix
  // holding the ptys goes away.
  test::TempPrefix prefix;
  CMySerial serial;
};

TEST_F(SerialPortTest, OpensPortsBelowAndAboveTen) {
  // 9 and 10 sit on both sides of the naming switch, so both name forms must open.
  for (int port : {9, 10}) {
    test::PtyPort pty(prefix.root(), port);
    ASSERT_EQ(serial.Open(port), 1) << port;
    EXPECT_EQ(serial.portNumber, port);
    EXPECT_EQ(serial.IsOpen(), 1);
    serial.Close();
    EXPECT_EQ(serial.IsOpen(), 0);
  }
}

// No pty exists for port 3, so Open fails and records no sleep: a missing device is not retried.
TEST_F(SerialPortTest, MissingPortFailsAtOnce) {
  test::FakeClock clock;
  EXPECT_EQ(serial.Open(3), 0);
  EXPECT_THAT(clock.sleeps(), IsEmpty());
  EXPECT_EQ(serial.IsOpen(), 0);
}

// While another holder keeps the port, Open sleeps 300 three times and then gives up with 0.
TEST_F(SerialPortTest, PortHeldByAnotherProgramCostsThreeTries) {
  test::FakeClock clock;
  test::PtyPort pty(prefix.root(), 4);
  const auto held = pty.Hold();
  EXPECT_EQ(serial.Open(4), 0);
  EXPECT_THAT(clock.sleeps(), ElementsAre(300U, 300U, 300U));
}

// A second CMySerial on the same port is refused while the first has it open. The FakeClock keeps
// any retry sleeps from costing real time.
TEST_F(SerialPortTest, AnOpenPortIsHeldExclusively) {
  test::FakeClock clock;
  test::PtyPort pty(prefix.root(), 4);
  ASSERT_EQ(serial.Open(4), 1);
  CMySerial second;
  EXPECT_EQ(second.Open(4), 0);
}

TEST_F(SerialPortTest, LineTakesAnyBaudRateAndStaysBinary) {
  test::PtyPort pty(prefix.root(), 2);
  // 10417 and 16360 are not standard rates, yet the tty must report each exactly. It must also
  // show CS8, no parity, and no canonical, echo or signal processing.
  for (std::uint32_t baud : {10417U, 16360U, 115200U}) {
    serial.SetLineParams(baud, 0, 0, 8, 0);
    ASSERT_EQ(serial.Open(2), 1);
    EXPECT_EQ(platform::CurrentBaudRate(pty.slaveFd()), baud);
    termios line{};
    ASSERT_EQ(::tcgetattr(pty.slaveFd(), &line), 0);
    EXPECT_EQ(line.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(line.c_cflag & PARENB, 0U);
    EXPECT_EQ(line.c_lflag & (ICANON | ECHO | ISIG), 0U);
    serial.Close();
  }
  ASSERT_EQ(serial.Open(2), 1);
  // Line endings, the interrupt, XON/XOFF and DEL characters, plus 0xFF and 0x00, would be altered
  // or acted on by a cooked tty.
  const Bytes special = {0x0D, 0x0A, 0x03, 0x11, 0x13, 0x7F, 0xFF, 0x00};
  ASSERT_EQ(serial.Write(special.data(), static_cast<int>(special.size())), 1);
  EXPECT_EQ(pty.Receive(), special);
  pty.Send(special);
  Bytes received;
  for (std::size_t i = 0; i < special.size(); ++i) {
    int value = -1;
    ASSERT_EQ(serial.ReadByte(value), 1);
    received.push_back(static_cast<std::uint8_t>(value));
  }
  EXPECT_EQ(received, special);
}

TEST_F(SerialPortTest, WriteSendsAtMost2048Bytes) {
  test::PtyPort pty(prefix.root(), 1);
  ASSERT_EQ(serial.Open(1), 1);
  // 2100 bytes, each its index modulo 256, so the received prefix also shows that order and
  // content survive.
  Bytes many(2100);
  for (std::size_t i = 0; i < many.size(); ++i) many[i] = static_cast<std::uint8_t>(i);
  // Write still reports success even though only the first 2048 bytes reach the far end.
  EXPECT_EQ(serial.Write(many.data(), static_cast<int>(many.size())), 1);
  EXPECT_EQ(pty.Receive(), Bytes(many.begin(), many.begin() + 2048));
}

TEST_F(SerialPortTest, SilenceEndsTheReadAndALaterByteIsRead) {
  test::PtyPort pty(prefix.root(), 1);
  ASSERT_EQ(serial.Open(1), 1);
  // A limit of 50 keeps the empty read short. After it times out, the port must still deliver a
  // later byte.
  test::LinkProbe::SetTransferLimit(serial, 50);
  int value = -1;
  EXPECT_EQ(serial.ReadByte(value), 0);
  EXPECT_EQ(value, -1);
  pty.Send({0x42});
  EXPECT_EQ(serial.ReadByte(value), 1);
  EXPECT_EQ(value, 0x42);
}

// With no transfer limit set, an empty read waits at least 3000 ms of real time. The 4500 ms bound
// leaves room for scheduling.
TEST_F(SerialPortTest, SilenceCostsTheFullThreeSecondsForReal) {
  test::PtyPort pty(prefix.root(), 1);
  ASSERT_EQ(serial.Open(1), 1);
  int value = 0;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(serial.ReadByte(value), 0);
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_GE(waited, std::chrono::milliseconds(3000));
  EXPECT_LT(waited, std::chrono::milliseconds(4500));
}

TEST_F(SerialPortTest, ClosedPortRefusesTransfers) {
  const std::uint8_t byte = 1;
  int value = 7;
  // A never-opened port refuses both transfers without touching value, and closing it twice
  // changes nothing.
  EXPECT_EQ(serial.Write(&byte, 1), 0);
  EXPECT_EQ(serial.ReadByte(value), 0);
  EXPECT_EQ(value, 7);
  serial.Close();
  serial.Close();
  EXPECT_EQ(serial.IsOpen(), 0);
}

TEST_F(SerialPortTest, ASecondTransferDuringOneFailsAtOnce) {
  test::PtyPort pty(prefix.root(), 1);
  ASSERT_EQ(serial.Open(1), 1);
  // The reader thread holds the port for up to 400 while busy is nonzero. The loop below waits for
  // that before trying the write.
  test::LinkProbe::SetTransferLimit(serial, 400);
  std::thread waiting([this] {
    int value = 0;
    serial.ReadByte(value);
  });
  while (serial.busy.load() == 0) std::this_thread::yield();
  const auto start = std::chrono::steady_clock::now();
  const std::uint8_t byte = 1;
  // The write must fail at once rather than wait for the read, and nothing may reach the far end.
  EXPECT_EQ(serial.Write(&byte, 1), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200));
  waiting.join();
  EXPECT_THAT(pty.Receive(50), IsEmpty());
}

TEST_F(SerialPortTest, HangUpFailsTransfers) {
  test::PtyPort pty(prefix.root(), 1);
  ASSERT_EQ(serial.Open(1), 1);
  // After the far end hangs up, a read must fail well before the 3-second silence timeout.
  pty.HangUp();
  int value = 0;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(serial.ReadByte(value), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
}

// The tty's exclusive flag belongs to the tty, not to our descriptor: left set, it outlives
// our close while the far end holds the line, and every later open by an ordinary user fails
// with "busy" (root ignores it).
int ExclusiveFlag(int fd) {
  // Stays -1 if the ioctl fails, so a failed query never reads as set or clear.
  int exclusive = -1;
  ::ioctl(fd, TIOCGEXCL, &exclusive);
  return exclusive;
}

TEST_F(SerialPortTest, ExclusiveWhileOpenAndReleasedOnClose) {
  test::FakeClock clock;
  test::PtyPort pty(prefix.root(), 5);
  // Three open and close rounds: set while open, cleared on each close, so no later open has to
  // retry.
  for (int session = 0; session < 3; ++session) {
    ASSERT_EQ(serial.Open(5), 1) << session;
    EXPECT_EQ(ExclusiveFlag(pty.slaveFd()), 1);
    serial.Close();
    EXPECT_EQ(ExclusiveFlag(pty.slaveFd()), 0) << session;
  }
  EXPECT_THAT(clock.sleeps(), IsEmpty());  // no open needed a second try
}

// A pseudo-terminal as the system hands it out: XON/XOFF, CR translation, echo and canonical
// input are on. The driver alone must make every byte value pass unchanged both ways.
TEST_F(SerialPortTest, EveryByteValuePassesBothWaysOnANewTty) {
  test::PtyPort pty(prefix.root(), 6);
  termios fresh{};
  ASSERT_EQ(::tcgetattr(pty.slaveFd(), &fresh), 0);
  // Guards the premise: on a tty that already lacks IXON, this test would prove nothing.
  ASSERT_NE(fresh.c_iflag & IXON, 0U) << "the test needs a tty as it comes";
  ASSERT_EQ(serial.Open(6), 1);
  // 500 bounds each read, so the loop that drains the 256 bytes ends on the first silent read.
  test::LinkProbe::SetTransferLimit(serial, 500);
  Bytes all(256);
  std::iota(all.begin(), all.end(), 0);

  ASSERT_EQ(serial.Write(all.data(), static_cast<int>(all.size())), 1);
  EXPECT_EQ(pty.Receive(), all);

  pty.Send(all);
  Bytes received;
  for (int value = 0; serial.ReadByte(value) == 1;)
    received.push_back(static_cast<std::uint8_t>(value));
  EXPECT_EQ(received, all);

  // An XOFF from the far end must not stop our output either.
  pty.Send({0x13});
  // -1 is outside the byte range, so a read that failed to fill value would show.
  int value = -1;
  ASSERT_EQ(serial.ReadByte(value), 1);
  EXPECT_EQ(value, 0x13);
  // Sent after the far end's XOFF, these four bytes must still arrive.
  ASSERT_EQ(serial.Write(all.data(), 4), 1);
  EXPECT_EQ(pty.Receive(), Bytes(all.begin(), all.begin() + 4));
}

}  // namespace
}  // namespace vardek
