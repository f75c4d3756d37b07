// The chip's serial port on a pseudo-terminal of its own: bytes both ways, unaltered, while the
// core runs; a line that comes as a new tty does; output sent before the relay started; an end
// while the program still sends.
#include <termios.h>

#include <gtest/gtest.h>

#include "EmulatorTestSupport.h"
#include "sim/model/Sfr.h"
#include "sim/uart/UartRelay.h"

namespace vardek::sim::test {
namespace {

constexpr std::uint8_t kJnb = 0x30, kClr = 0xC2, kMovADirect = 0xE5, kMovDirectA = 0xF5,
                       kMovDirectImmediate = 0x75, kSjmp = 0x80, kIncA = 0x04, kRi = 0x98;

// Waits for a byte and sends it back, forever.
const std::vector<std::uint8_t> kEcho{
    kMovDirectImmediate, sfr::kScon, 0x50,        kJnb,       kRi,   0xFD, kClr, kRi,
    kMovADirect,         sfr::kSbuf, kMovDirectA, sfr::kSbuf, kSjmp, 0xF5};
// Sends 1, 2, 3, ... forever.
const std::vector<std::uint8_t> kFlood{kIncA, kMovDirectA, sfr::kSbuf, kSjmp, 0xFB};

TEST(UartRelayTest, WhatIsTypedOnTheLineReachesTheProgramAndItsAnswerComesBackUnaltered) {
  TargetModel model;
  model.Write(MemorySpace::Code, 0, kEcho);
  const UartRelay relay(model);
  const RawClient line(relay.SlavePath());
  ASSERT_TRUE(model.StartRun());
  // Every byte value, line ends and the tty's special characters included.
  Bytes sent;
  for (int value = 0; value < 256; ++value) sent.push_back(static_cast<std::uint8_t>(value));
  line.Send(sent);
  const Bytes echoed = line.Read(sent.size());
  model.RequestHalt();
  model.WaitUntilStopped();
  EXPECT_EQ(echoed, sent);
  EXPECT_TRUE(line.StaysQuiet()) << "the relay itself must not echo";
}

TEST(UartRelayTest, TheLineComesAsANewTtyDoes) {
  TargetModel model;
  const UartRelay relay(model);
  const int fd = ::open(relay.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  termios settings{};
  ASSERT_EQ(::tcgetattr(fd, &settings), 0);
  ::close(fd);
  EXPECT_NE(settings.c_lflag & ICANON, 0u) << "a reader must make the line raw itself";
  EXPECT_NE(settings.c_lflag & ECHO, 0u);
}

TEST(UartRelayTest, TakesOverOutputThatWaitsAndEndsWhileTheProgramStillSends) {
  TargetModel model;
  model.Write(MemorySpace::Code, 0, kFlood);
  ASSERT_TRUE(model.StartRun());
  {
    const UartRelay relay(model);
    const RawClient line(relay.SlavePath());
    EXPECT_FALSE(line.Read(64).empty());
  }
  model.RequestHalt();
  EXPECT_EQ(model.WaitUntilStopped(), StopReason::HaltRequest);
}

}  // namespace
}  // namespace vardek::sim::test
