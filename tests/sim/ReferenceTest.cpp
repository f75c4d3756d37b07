// The model against ucsim's s51: each program runs to its checkpoint breakpoint a number of times
// in both, and the whole machine state must agree at every stop.
#include <gtest/gtest.h>

#include <bitset>
#include <cstdio>
#include <memory>
#include <ostream>
#include <string>

#include "tests/sim/reference/Programs.h"

namespace vardek::sim::reference {
namespace {

// Holds one case: the program's file stem, the map symbol where both simulators stop, and how many
// stops are compared.
struct ReferenceProgram {
  const char* name;
  const char* checkpoint;  // symbol of the breakpoint
  int stops;
};

// Lets gtest name a failing case by its program name instead of dumping the struct's bytes.
void PrintTo(const ReferenceProgram& program, std::ostream* out) { *out << program.name; }

class ReferenceTest : public testing::TestWithParam<ReferenceProgram> {};

TEST_P(ReferenceTest, AgreesWithS51AtEveryCheckpoint) {
  const ReferenceProgram& program = GetParam();
  // The breakpoint address is looked up in the linker map. No result means the program was not
  // built, hence the hint in the message.
  const auto breakpoint = FindSymbol(ProgramFile(program.name, "map"), program.checkpoint);
  ASSERT_TRUE(breakpoint) << program.checkpoint << " not found in "
                          << ProgramFile(program.name, "map") << " (is sdcc installed?)";
  const ReferenceRun expected =
      RunS51(ProgramFile(program.name, "ihx"), *breakpoint, program.stops);
  // Both runs must finish without error before any stop is compared. Each ASSERT ends the test at
  // its first failure.
  ASSERT_EQ(expected.error, "");
  const ReferenceRun actual =
      RunModel(ProgramFile(program.name, "ihx"), *breakpoint, program.stops);
  ASSERT_EQ(actual.error, "");
  for (int stop = 0; stop < program.stops; ++stop) {
    // Stops are compared in order. The first stop that differs ends the test, with each differing
    // field on its own indented line.
    const auto found = Differences(expected.stops[stop], actual.stops[stop]);
    std::string report;
    for (const auto& line : found) report += "\n  " + line;
    ASSERT_TRUE(found.empty()) << "stop " << stop + 1 << " differs:" << report;
  }
}

// The lambda names each instance after its program, e.g.
// Programs/ReferenceTest.AgreesWithS51AtEveryCheckpoint/arith.
INSTANTIATE_TEST_SUITE_P(Programs, ReferenceTest,
                         testing::Values(ReferenceProgram{"allops", "checkpoint", 10},
                                         ReferenceProgram{"arith", "checkpoint", 5},
                                         ReferenceProgram{"calls", "_checkpoint", 4},
                                         ReferenceProgram{"memory", "_checkpoint", 3},
                                         ReferenceProgram{"bits", "_checkpoint", 3},
                                         ReferenceProgram{"timers", "_checkpoint", 7}),
                         [](const testing::TestParamInfo<ReferenceProgram>& info) {
                           return std::string(info.param.name);
                         });

// allops exists to execute every opcode; make sure it still does.
TEST(AllOpcodesProgram, ExecutesEveryOpcodeButTheBreakInstruction) {
  const auto model = std::make_unique<TargetModel>();
  ASSERT_EQ(LoadProgramFile(*model, ProgramFile("allops", "ihx")), "");
  const auto end = FindSymbol(ProgramFile("allops", "map"), "checkpoint");
  ASSERT_TRUE(end);
  std::bitset<256> executed;
  int checkpoints = 0;
  // The walk ends after the checkpoint has been reached ten times. The 100000-instruction cap
  // stops a broken program from looping forever.
  for (int i = 0; i < 100'000 && checkpoints < 10; ++i) {
    if (model->Pc() == *end) ++checkpoints;
    // The opcode is the code byte at PC, recorded before the step executes it.
    executed.set(model->Read(MemorySpace::Code, model->Pc()));
    ASSERT_EQ(model->Step(), StopReason::Step);
  }
  EXPECT_EQ(checkpoints, 10);
  std::string missing;
  for (unsigned opcode = 0; opcode < 256; ++opcode) {
    // The break instruction is skipped because executing it would end a step with a stop. Every
    // other unexecuted opcode is added as " %02X", so the result reads like " 04 F5".
    if (executed[opcode] || opcode == Core8051::kBreakInstruction) continue;
    char text[8];
    std::snprintf(text, sizeof text, " %02X", opcode);
    missing += text;
  }
  EXPECT_EQ(missing, "");
}

}  // namespace
}  // namespace vardek::sim::reference
