// Source-level stepping and stack frames on the sensors example running in the target model:
// a timer interrupt fires every 100 cycles, so every step meets interrupts; calls, the
// reentrant recursion and finish are checked against what the program does.
#include <gtest/gtest.h>

#include <sstream>

#include "debug/source/CdbReader.h"
#include "debug/source/Frames.h"
#include "debug/source/SourceStepper.h"
#include "debug/TextFiles.h"
#include "sim/model/TargetModel.h"

namespace vardek::debug::source {
namespace {

// The directory comes from the build; sensors.ihx, .cdb, .rst and .c are all read from it.
const std::filesystem::path kExamples = VARDEK_EXAMPLES_DIR;

// The chip as the stepper sees it through a driver, with every stop it makes recorded.
class ModelTarget : public TargetMemory, public RunControl {
 public:
  ModelTarget() {
    // The load returns an empty string when it succeeds. The reset then puts the chip at its
    // start.
    EXPECT_EQ(model.LoadProgram(formats::ReadIntelHexFile(kExamples / "sensors.ihx")), "");
    model.Reset();
  }
  // Copies byte by byte through the model, and it never reports an error. SFR reads share the
  // model's Data space.
  std::optional<std::string> Read(Space space, std::uint32_t address,
                                  std::span<std::uint8_t> bytes) override {
    for (std::size_t i = 0; i < bytes.size(); ++i)
      bytes[i] = model.Read(SpaceOf(space), address + i);
    return std::nullopt;
  }
  std::optional<std::string> Write(Space space, std::uint32_t address,
                                   std::span<const std::uint8_t> bytes) override {
    for (std::size_t i = 0; i < bytes.size(); ++i)
      model.Write(SpaceOf(space), address + i, bytes[i]);
    return std::nullopt;
  }
  // Each single step records where it stopped and counts toward steps. Only runs count toward
  // runs, so a test can tell the two apart.
  bool StepInstruction() override {
    model.Step();
    stops.push_back(model.Pc());
    ++steps;
    return true;
  }
  // Uses breakpoint slot 3 for the run and clears it afterwards, so breakpoints do not pile up
  // across calls. The run is capped by a limit of 10'000'000. The outcome is Arrived only if the
  // PC ended exactly on the address.
  RunOutcome RunUntil(std::uint16_t address) override {
    model.SetBreakpoint(3, address);
    model.Run(sim::RunLimits{10'000'000});
    model.ClearBreakpoint(3);
    stops.push_back(model.Pc());
    ++runs;
    return model.Pc() == address ? RunOutcome::Arrived : RunOutcome::StoppedElsewhere;
  }
  std::uint16_t Pc() override { return model.Pc(); }
  // Reads the 8051 stack pointer at data address 0x81.
  std::optional<std::uint8_t> Sp() override { return model.Read(sim::MemorySpace::Data, 0x81); }
  // Never asks for a stop, so no step is cut short.
  bool StopRequested() override { return false; }

  std::uint8_t Data(std::uint8_t address) { return model.Read(sim::MemorySpace::Data, address); }

  sim::TargetModel model;
  std::vector<std::uint16_t> stops;
  int steps = 0;
  int runs = 0;

 private:
  static sim::MemorySpace SpaceOf(Space space) {
    switch (space) {
      case Space::Data:
      case Space::Sfr: return sim::MemorySpace::Data;
      case Space::Idata: return sim::MemorySpace::Idata;
      case Space::Xdata: return sim::MemorySpace::Xdata;
      case Space::Code: return sim::MemorySpace::Code;
    }
    // Reached only for a Space value outside the listed cases.
    return sim::MemorySpace::Code;
  }
};

class SourceStepperTest : public testing::Test {
 protected:
  // The test is skipped when the built examples are missing. The debug info is read from the .cdb
  // text together with bit records taken from the .rst listing. The ends of functions are then
  // extended by reading code bytes from the model, which already holds the program because target
  // is built before SetUp runs.
  void SetUp() override {
    if (!std::filesystem::exists(kExamples / "sensors.cdb"))
      GTEST_SKIP() << "the examples are not built";
    info = ReadCdb(ReadTextFile(kExamples / "sensors.cdb") +
                   BitRecordsFromListing(ReadTextFile(kExamples / "sensors.rst")));
    info.ExtendEndsToReturns([this](std::uint16_t address) -> std::optional<std::uint8_t> {
      return target.model.Read(sim::MemorySpace::Code, address);
    });
  }
  // Returns the lowest address of a source line, or 0 together with a test failure when the line
  // has no code.
  std::uint16_t Line(std::uint32_t number) {
    auto addresses = info.AddressesOf("sensors.c", number);
    EXPECT_FALSE(addresses.empty()) << number;
    return addresses.empty() ? 0 : *std::min_element(addresses.begin(), addresses.end());
  }
  std::uint16_t Body(const char* function) { return *info.BodyStart(*info.FindFunction(function)); }
  // The line of the source that holds text.
  std::uint32_t LineOf(const std::string& text) {
    std::istringstream source(ReadTextFile(kExamples / "sensors.c"));
    std::uint32_t number = 0;
    for (std::string line; std::getline(source, line);) {
      ++number;
      if (line.find(text) != std::string::npos) return number;
    }
    ADD_FAILURE() << "no line with " << text;
    return 0;
  }
  bool InsideInterrupt(std::uint16_t pc) { return info.FindFunction("timer0")->Contains(pc); }

  // code and stepper are built from target and info, so those two are declared first.
  ModelTarget target;
  DebugInfo info;
  CodeMemory code{target};
  SourceStepper stepper{info, code, target, target};
};

// Each next must end on a different line until the function is left. Afterwards the test checks
// three things: the walk ends in main at rounds++, ticks changed so the interrupt ran, and no
// recorded stop lies inside timer0. runs above zero shows the handler was run through rather than
// stepped into.
TEST_F(SourceStepperTest, NextOverAWaitForTheInterruptNeverStopsInTheHandler) {
  ASSERT_EQ(target.RunUntil(Body("wait_tick")), RunOutcome::Arrived);
  const std::uint8_t ticks = target.Data(*info.FindGlobal("ticks")->address);
  // Clears the earlier stops so that only those made while stepping are checked.
  target.stops.clear();
  std::uint32_t line = info.LineAt(target.Pc())->line;
  while (info.FindFunction("wait_tick")->Contains(target.Pc())) {
    ASSERT_EQ(stepper.Line(LineMode::Over).kind, StepOutcome::Kind::Done);
    const LineRecord* now = info.LineAt(target.Pc());
    ASSERT_NE(now, nullptr);
    ASSERT_NE(now->line, line) << "a next ends on another line";
    line = now->line;
  }
  EXPECT_EQ(line, LineOf("rounds++;")) << "back in main after the call";
  EXPECT_NE(target.Data(*info.FindGlobal("ticks")->address), ticks) << "the interrupt ran";
  for (const std::uint16_t pc : target.stops) EXPECT_FALSE(InsideInterrupt(pc)) << std::hex << pc;
  EXPECT_GT(target.runs, 0) << "the handler ran through to its return";
}

// A step into the call lands at the body start of record, past its prologue. A next over the line
// that calls scale must then take fewer than 40 single steps.
TEST_F(SourceStepperTest, StepIntoACallStopsAfterItsPrologueAndNextRunsIt) {
  ASSERT_EQ(target.RunUntil(Line(LineOf("record(channel, 100 + channel);"))), RunOutcome::Arrived);
  ASSERT_EQ(stepper.Line(LineMode::Into).kind, StepOutcome::Kind::Done);
  EXPECT_EQ(target.Pc(), Body("record"));
  // Over the line that calls scale (and library routines): one line on, in record still.
  const std::uint32_t scaleLine = LineOf("slot->value = scale(");
  while (info.LineAt(target.Pc())->line != scaleLine)
    ASSERT_EQ(stepper.Line(LineMode::Over).kind, StepOutcome::Kind::Done);
  target.steps = 0;
  ASSERT_EQ(stepper.Line(LineMode::Over).kind, StepOutcome::Kind::Done);
  EXPECT_EQ(info.LineAt(target.Pc())->line, scaleLine + 1);
  EXPECT_LT(target.steps, 40) << "the call ran at full speed";
}

TEST_F(SourceStepperTest, RunPastTheReturnAddressIsFinishWithTheValueInDplDph) {
  ASSERT_EQ(target.RunUntil(Body("scale")), RunOutcome::Arrived);
  // frames[0] is the innermost frame. The pc of each outer frame is the address its callee returns
  // to.
  const auto frames = Unwind(info, code, target, {target.Pc(), *target.Sp(), 8, {}});
  ASSERT_GE(frames.size(), 3u);
  EXPECT_EQ(frames[0].function->name, "scale");
  EXPECT_EQ(frames[1].function->name, "record");
  EXPECT_EQ(frames[2].function->name, "main");
  EXPECT_TRUE(frames[2].trusted);
  ASSERT_TRUE(frames[0].entrySp);
  // Passing the SP the caller has after the two return-address bytes are popped, together with the
  // return pc, makes the run stop only on the return to that call.
  ASSERT_EQ(stepper.RunPast(frames[1].pc, static_cast<std::uint8_t>(*frames[0].entrySp - 2)).kind,
            StepOutcome::Kind::Done);
  EXPECT_EQ(target.Pc(), frames[1].pc);
  // The 16-bit result is in DPL (0x82, low byte) and DPH (0x83, high byte): 100 * 2 - 3 = 197.
  const int value = target.Data(0x82) | target.Data(0x83) << 8;
  EXPECT_EQ(value, 100 * 2 - 3) << "scale(100, gains[0]) + offset";
}

TEST_F(SourceStepperTest, TheFramesOfAReentrantRecursionAndItsStackLocals) {
  // The third entry into sum_down is n = 1, called from n = 2, called from n = 3.
  for (int entry = 0; entry < 3; ++entry) {
    // One instruction past the body start first, so the next run does not arrive at once without
    // entering again. The three arrivals are n = 3, 2 and 1.
    if (entry > 0) target.StepInstruction();
    ASSERT_EQ(target.RunUntil(Body("sum_down")), RunOutcome::Arrived);
  }
  // Three sum_down frames and main make four frames.
  const auto frames = Unwind(info, code, target, {target.Pc(), *target.Sp(), 8, {}});
  ASSERT_EQ(frames.size(), 4u);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(frames[i].function->name, "sum_down");
    EXPECT_TRUE(frames[i].trusted) << frames[i].doubt;
    ASSERT_TRUE(frames[i].base);
    // parts[0] = n was stored in the outer frames, step is 1 in all of them.
    const Variable* step = nullptr;
    for (const Variable* local : info.LocalsOf(*frames[i].function))
      if (local->name == "step") step = local;
    ASSERT_NE(step, nullptr);
    std::uint8_t byte = 0;
    // The local lies in idata at the frame base plus its offset. The sum is taken modulo 256 to
    // fit an 8-bit address.
    ASSERT_FALSE(target.Read(Space::Idata,
                             static_cast<std::uint8_t>(*frames[i].base + step->stackOffset),
                             std::span(&byte, 1)));
    EXPECT_EQ(byte, 1);
  }
  // The frames of n = 2 and n = 1 return to the same pc, so only the SP tells them apart.
  EXPECT_EQ(frames[1].pc, frames[2].pc) << "both return into the same call";
  EXPECT_EQ(frames[3].function->name, "main");
  // finish from the innermost returns into the frame of n = 2, not straight to main.
  ASSERT_EQ(stepper.RunPast(frames[1].pc, static_cast<std::uint8_t>(*frames[0].entrySp - 2)).kind,
            StepOutcome::Kind::Done);
  // The run stopped at the SP it was given.
  EXPECT_EQ(*target.Sp(), static_cast<std::uint8_t>(*frames[0].entrySp - 2));
  EXPECT_EQ(target.Data(0x82) | target.Data(0x83) << 8, 1) << "sum_down(1, 1)";
}

TEST_F(SourceStepperTest, StepiShowsAnInterruptNextiRunsIt) {
  ASSERT_EQ(target.RunUntil(Body("wait_tick")), RunOutcome::Arrived);
  // Single instructions until the chip takes the interrupt with one of them.
  bool entered = false;
  // Steps one instruction at a time, at most 200 times. A non-empty note marks the step on which
  // the chip took the interrupt and landed on the vector at 0x000B.
  for (int i = 0; i < 200 && !entered; ++i) {
    const StepOutcome outcome = stepper.ByInstruction(false);
    entered = !outcome.note.empty();
    if (entered) {
      EXPECT_EQ(target.Pc(), 0x000B) << "the timer 0 vector";
    }
  }
  ASSERT_TRUE(entered);
  ASSERT_EQ(target.RunUntil(Body("wait_tick")), RunOutcome::Arrived);
  // Stepping with true runs any interrupt through, so in 200 steps the PC is never on the vector
  // or inside the handler.
  for (int i = 0; i < 200; ++i) {
    stepper.ByInstruction(true);
    ASSERT_FALSE(InsideInterrupt(target.Pc()));
    ASSERT_NE(target.Pc(), 0x000B);
  }
}

// until on the loop line runs all four iterations and stops on the return line.
TEST_F(SourceStepperTest, UntilRunsALoopToItsEnd) {
  ASSERT_EQ(target.RunUntil(Body("mean")), RunOutcome::Arrived);
  const std::uint32_t loop = LineOf("for (i = 0; i < 4; i++)");
  while (info.LineAt(target.Pc())->line != loop)
    ASSERT_EQ(stepper.Line(LineMode::Over).kind, StepOutcome::Kind::Done);
  ASSERT_EQ(stepper.Line(LineMode::Until).kind, StepOutcome::Kind::Done);
  EXPECT_EQ(info.LineAt(target.Pc())->line, LineOf("return (float)sum / 4;"));
}

}  // namespace
}  // namespace vardek::debug::source
