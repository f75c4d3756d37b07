// Serial transmit: bytes written to SBUF reach the host side's buffer, TI rises, and TI calls the
// serial handler when it is enabled. Serial receive: bytes fed from the host side reach SBUF one
// at a time, each once the program has cleared RI, and only while the receiver is enabled.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "sim/model/Sfr.h"
#include "tests/sim/ModelTest.h"

namespace vardek::sim {
namespace {

using SerialPortTest = ModelTest;

TEST_F(SerialPortTest, ProgramOutputReachesTheHostBuffer) {
  LoadCode(0x0000,
           {op::kMovDirectImmediate, sfr::kSbuf, 'H', op::kJnb, bit::kTi, 0xFD,  // wait for TI
            op::kClrBit, bit::kTi, op::kMovDirectImmediate, sfr::kSbuf, 'i', op::kBpt});
  ASSERT_EQ(model.Run(), StopReason::BreakInstruction);
  EXPECT_EQ(model.SerialOutput(), "Hi");
  EXPECT_NE(model.ReadSfr(sfr::kScon) & sfr::scon::kTi, 0);
  EXPECT_EQ(model.TakeSerialOutput(), "Hi");
  EXPECT_EQ(model.TakeSerialOutput(), "");
}

TEST_F(SerialPortTest, TransmitDoneCallsTheSerialHandler) {
  LoadCode(0x0000, {op::kLjmp, 0x00, 0x30});
  LoadCode(0x0023, {op::kClrBit, bit::kTi, op::kIncR7, op::kReti});
  LoadCode(0x0030, {op::kSetbBit, bit::kEs, op::kSetbBit, bit::kEa, op::kMovDirectImmediate,
                    sfr::kSbuf, 'a', op::kMovDirectImmediate, sfr::kSbuf, 'b', op::kNop, op::kBpt});
  ASSERT_EQ(model.Run(), StopReason::BreakInstruction);
  EXPECT_EQ(model.Read(MemorySpace::Data, 0x07), 2);
  EXPECT_EQ(model.SerialOutput(), "ab");
}

TEST_F(SerialPortTest, OutputCanBeTakenWhileTheCoreRuns) {
  // Sends 'x' forever.
  LoadCode(0x0000, {op::kMovDirectImmediate, sfr::kSbuf, 'x', op::kSjmp, 0xFB});
  ASSERT_TRUE(model.StartRun());
  std::string received;
  while (received.size() < 1000) received += model.TakeSerialOutput();
  model.RequestHalt();
  EXPECT_EQ(model.WaitUntilStopped(), StopReason::HaltRequest);
  received += model.TakeSerialOutput();
  EXPECT_EQ(received, std::string(received.size(), 'x'));
}

// Waits for RI, keeps SBUF at `store`, clears RI; `count` times, then BPT.
std::vector<std::uint8_t> ReceiveProgram(std::uint8_t scon, std::uint8_t store, int count) {
  std::vector<std::uint8_t> code{op::kMovDirectImmediate, sfr::kScon, scon};
  for (int i = 0; i < count; ++i) {
    code.insert(code.end(), {op::kJnb, bit::kRi, 0xFD, op::kMovADirect, sfr::kSbuf, op::kMovDirectA,
                             static_cast<std::uint8_t>(store + i), op::kClrBit, bit::kRi});
  }
  code.push_back(op::kBpt);
  return code;
}

TEST_F(SerialPortTest, FedBytesReachTheProgramOneAtATimeInOrder) {
  model.Write(MemorySpace::Code, 0, ReceiveProgram(0x50, 0x30, 3));
  EXPECT_EQ(model.FeedSerialInput("abc"), 3u);
  ASSERT_EQ(model.Run(RunLimits{10'000}), StopReason::BreakInstruction);
  EXPECT_EQ(model.Read(MemorySpace::Data, 0x30), 'a');
  EXPECT_EQ(model.Read(MemorySpace::Data, 0x31), 'b');
  EXPECT_EQ(model.Read(MemorySpace::Data, 0x32), 'c');
  EXPECT_EQ(model.ReadSfr(sfr::kScon) & sfr::scon::kRi, 0) << "nothing more was on the line";
}

TEST_F(SerialPortTest, ANewByteWaitsUntilTheProgramClearsRi) {
  // Waits for RI, idles, then reads SBUF without clearing RI.
  LoadCode(0x0000, {op::kMovDirectImmediate, sfr::kScon, 0x50, op::kJnb, bit::kRi, 0xFD, op::kNop,
                    op::kNop, op::kNop, op::kMovADirect, sfr::kSbuf, op::kBpt});
  model.FeedSerialInput("xy");
  ASSERT_EQ(model.Run(RunLimits{1'000}), StopReason::BreakInstruction);
  EXPECT_EQ(model.ReadSfr(sfr::kAcc), 'x') << "the second byte must not overwrite the first";
  EXPECT_NE(model.ReadSfr(sfr::kScon) & sfr::scon::kRi, 0);
}

TEST_F(SerialPortTest, NothingArrivesWhileTheReceiverIsDisabled) {
  // Mode 1 without REN: the program waits for a byte that cannot come.
  model.Write(MemorySpace::Code, 0, ReceiveProgram(0x40, 0x30, 1));
  model.FeedSerialInput("z");
  EXPECT_EQ(model.Run(RunLimits{1'000}), StopReason::InstructionLimit);
  EXPECT_EQ(model.ReadSfr(sfr::kScon) & sfr::scon::kRi, 0);
  // Enabling the receiver lets the waiting byte in.
  model.SetPc(0);
  model.Write(MemorySpace::Code, 0, ReceiveProgram(0x50, 0x30, 1));
  ASSERT_EQ(model.Run(RunLimits{1'000}), StopReason::BreakInstruction);
  EXPECT_EQ(model.Read(MemorySpace::Data, 0x30), 'z');
}

TEST_F(SerialPortTest, ReceiveCallsTheSerialHandler) {
  LoadCode(0x0000, {op::kLjmp, 0x00, 0x30});
  // Handler: keep SBUF in R7's place (0x07), clear RI.
  LoadCode(0x0023,
           {op::kMovADirect, sfr::kSbuf, op::kMovDirectA, 0x07, op::kClrBit, bit::kRi, op::kReti});
  LoadCode(0x0030, {op::kMovDirectImmediate, sfr::kScon, 0x50, op::kSetbBit, bit::kEs, op::kSetbBit,
                    bit::kEa, op::kSjmp, op::kToSelf});
  model.FeedSerialInput("Q");
  EXPECT_EQ(model.Run(RunLimits{200}), StopReason::InstructionLimit);
  EXPECT_EQ(model.Read(MemorySpace::Data, 0x07), 'Q');
}

TEST_F(SerialPortTest, ALineNobodyReadsKeepsItsLimitAndLosesTheRest) {
  const std::string flood(SerialPort::kLineLimit + 10, 'f');
  EXPECT_EQ(model.FeedSerialInput(flood), SerialPort::kLineLimit);
  EXPECT_EQ(model.FeedSerialInput("more"), 0u);
}

TEST_F(SerialPortTest, TheListenerHearsOutputStartWaitingOnce) {
  std::atomic<int> calls{0};
  model.SetSerialOutputListener([&] { ++calls; });
  LoadCode(0x0000, {op::kMovDirectImmediate, sfr::kSbuf, 'a', op::kMovDirectImmediate, sfr::kSbuf,
                    'b', op::kBpt});
  ASSERT_EQ(model.Run(), StopReason::BreakInstruction);
  EXPECT_EQ(calls, 1) << "one call while the buffer was not taken";
  EXPECT_EQ(model.TakeSerialOutput(), "ab");
  model.SetPc(0);
  ASSERT_EQ(model.Run(), StopReason::BreakInstruction);
  EXPECT_EQ(calls, 2);
  model.SetSerialOutputListener({});
  model.SetPc(0);
  ASSERT_EQ(model.Run(), StopReason::BreakInstruction);
  EXPECT_EQ(calls, 2);
  // A new listener hears at once of output that waits already.
  std::atomic<int> late{0};
  model.SetSerialOutputListener([&] { ++late; });
  EXPECT_EQ(late, 1);
}

TEST_F(SerialPortTest, InputFedWhileTheCoreRunsIsEchoedInOrder) {
  // Echo: wait for RI, clear it, send SBUF back.
  LoadCode(0x0000,
           {op::kMovDirectImmediate, sfr::kScon, 0x50, op::kJnb, bit::kRi, 0xFD, op::kClrBit,
            bit::kRi, op::kMovADirect, sfr::kSbuf, op::kMovDirectA, sfr::kSbuf, op::kSjmp, 0xF5});
  ASSERT_TRUE(model.StartRun());
  std::string sent;
  for (int i = 0; i < 200; ++i) {
    const std::string chunk = "chunk" + std::to_string(i) + ";";
    ASSERT_EQ(model.FeedSerialInput(chunk), chunk.size());
    sent += chunk;
  }
  std::string echoed;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (echoed.size() < sent.size() && std::chrono::steady_clock::now() < deadline) {
    echoed += model.TakeSerialOutput();
    std::this_thread::yield();
  }
  model.RequestHalt();
  model.WaitUntilStopped();
  echoed += model.TakeSerialOutput();
  EXPECT_EQ(echoed, sent);
}

}  // namespace
}  // namespace vardek::sim
