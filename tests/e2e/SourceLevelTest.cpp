// vardek-debug as a source-level debugger: the sensors example (SDCC --debug) on both stand-ins,
// its variables of every type, stepping by line across calls and the timer interrupt, finish,
// backtraces, conditional and temporary breakpoints, breakpoint commands, displays and
// disassembly; and the failures a user must see.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "DebuggerProcess.h"
#include "debug/Symbols.h"

namespace vardek::e2e {
namespace {

// Examples directory fixed at build time; every test reads the program, its source and its map
// from here.
const std::filesystem::path kExamples = VARDEK_EXAMPLES_DIR;
const std::string kProgram = (kExamples / "sensors.ihx").string();

// The line of sensors.c that holds text, as a user finds it in the source.
int LineNumber(const std::string& text) {
  // Scans the source as the test runs, so the expected line numbers follow edits to sensors.c
  // without being written into the test.
  std::istringstream source(ReadFile(kExamples / "sensors.c"));
  int number = 0;
  for (std::string line; std::getline(source, line);) {
    ++number;
    // Numbering starts at 1 and the first matching line wins, so each search text must be unique
    // in sensors.c or an earlier line is taken.
    if (line.find(text) != std::string::npos) return number;
  }
  // A text that is not found fails the test here and yields 0, so "sensors.c:0" never matches the
  // output and the assertion that used it also fails, with the output attached.
  ADD_FAILURE() << "no line with " << text;
  return 0;
}

std::string LineOf(const std::string& text) {
  return "sensors.c:" + std::to_string(LineNumber(text));
}

// Addresses from the linker's map, which the debugger's source level does not read.
std::string AddressOf(const char* name) {
  // The map is parsed again on each call; the tests call this only a handful of times.
  const auto symbols = debug::ParseMap(ReadFile(kExamples / "sensors.map"));
  const debug::Symbol* symbol = symbols.Find(name);
  // A missing symbol is reported here and formatted as 0x0000 below, so the expectations built
  // from it fail rather than crash.
  EXPECT_NE(symbol, nullptr) << name;
  char text[8];
  // Four upper-case hex digits after 0x, as the debugger prints addresses: 419 becomes "0x01A3",
  // six characters plus the terminator, which fit in text[8].
  std::snprintf(text, sizeof text, "0x%04X", symbol != nullptr ? symbol->address : 0);
  return text;
}

// The text from the echo of the index-th command equal to command up to the next prompt.
std::string After(const std::string& out, const std::string& command, int index = 0) {
  std::size_t at = 0;
  for (int i = 0; i <= index; ++i) {
    // The echoed prompt and the trailing newline must both match, so asking for "next" never
    // matches "(vardek) nexti". Later occurrences are searched from one past the previous one, so
    // index 1 is the second echo of the same command.
    at = out.find("(vardek) " + command + "\n", i == 0 ? 0 : at + 1);
    // Fewer than index + 1 echoes give an empty string, so every find on it fails.
    if (at == std::string::npos) return {};
  }
  // 10 is the nine characters of "(vardek) " plus the newline: for "go" echoed at position p, the
  // text starts at p + 12.
  const std::size_t begin = at + command.size() + 10;
  const std::size_t end = out.find("(vardek) ", begin);
  // After the last command there is no further prompt, and the rest of the output is returned.
  return out.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
}

int NumberAfter(const std::string& text, const std::string& prefix) {
  const auto at = text.find(prefix);
  // -1 marks a missing prefix. Otherwise atoi reads the digits that follow: "1: ticks = 7\n" with
  // prefix "1: ticks = " gives 7.
  return at == std::string::npos ? -1 : std::atoi(text.c_str() + at + prefix.size());
}

class SourceLevelTest : public DebuggerSession, public testing::WithParamInterface<const char*> {
 protected:
  bool Cosim() const { return std::string(GetParam()) == "cosim"; }

  // Each stand-in as it downloads and sets breakpoints today: the emulator programs and
  // verifies without the chip erase (a fresh stand-in is erased); the co-simulation peer takes
  // the program into plain code memory, where it plants its breakpoint opcode.
  DebuggerRun Session(const std::string& script) {
    std::filesystem::create_directories(project);
    std::vector<std::string> args{kProgram};
    if (Cosim()) {
      // A default DebuggerRun comes back when the co-simulation binary is absent; SetUp has
      // already skipped the test in that case.
      if (!std::filesystem::exists(VARDEK_COSIM_PATH)) return {};
      std::ofstream(project / "vardek-project.opt") << "-S3 -B115200 -O768\n";
      std::filesystem::create_directories(prefix / "drive_c/Tavmor");
      std::ofstream(prefix / "drive_c/Tavmor/Vardek.ini") << "[Settings]\nbUseFlash=0\n";
      // The port lies in 20000 to 39999 and depends on the process id, so test processes running
      // at the same time tend not to share it: pid 4321 gives 30247 % 20000 = 10247, then port
      // 30247.
      args.insert(args.end(),
                  {"--cosim", "--cosim-port", std::to_string(20000 + (::getpid() * 7) % 20000)});
    } else {
      std::ofstream(project / "vardek-project.opt") << "-S3 -B115200 -O1536\n";
    }
    // Every script runs between connect/load and disconnect, so each script must end with a
    // newline for its last command to stay a line of its own.
    return Run("connect\nload\n" + script + "disconnect\n", args);
  }

  void SetUp() override {
    DebuggerSession::SetUp();
    // The missing co-simulation binary is checked before the program, so a cosim run reports that
    // reason first.
    if (Cosim() && !std::filesystem::exists(VARDEK_COSIM_PATH))
      GTEST_SKIP() << "no vardek-cosim built";
    if (!std::filesystem::exists(kProgram)) GTEST_SKIP() << "the examples are not built (sdcc)";
  }
};

// Stops at checkpoint after the first round, then checks how each kind of variable, expression,
// type query, assignment and memory space is printed.
TEST_P(SourceLevelTest, PrintShowsEveryTypeAsTheProgramHasIt) {
  const DebuggerRun run = Session(
      "break checkpoint\ngo\n"
      "print offset\nprint minimum\nprint/x minimum\nprint total\nprint balance\nprint average\n"
      "print rounds\nprint overflow\nprint TR0\nprint pages\nprint name\nprint history\nprint "
      "gains\n"
      "print table[0]\nprint table[0].unit[1]\nprint last\nprint state\nprint latest\nprint "
      "*latest\n"
      "print latest->value * 2\nprint cursor\nprint gain\nprint *gain\nprint sizeof(table)\n"
      "print *(__xdata char *)&name[1]\nprint $PC\nprint ticks > 0 && $SP > 7\n"
      "ptype struct sample\nptype last\nwhatis cursor\nwhatis gains\nwhatis table[1].unit\n"
      "set var minimum = minimum * 3 + 1\nprint minimum\nset var overflow = 1\nprint overflow\n"
      "print *(__code unsigned char *)0xFFFF\nprint *(__xdata unsigned char *)0xFFFF\n"
      "print *(__idata unsigned char *)0xFF\nx/2i 0xFFFE\n");
  ASSERT_EQ(run.status, 0) << Describe(run);
  const std::string& out = run.out;
  // After the first round: channel 0 read 100, scaled by gains[0] = 2 less offset 3.
  for (const char* expected :
       {"offset = -3 (0xFD)", "minimum = -5 (0xFFFB)", "minimum = 0xFFFB",
        "total = 100 (0x00000064)", "balance = -99994 (0xFFFE7966)", "average = 49.25",
        "rounds = 1 (0x0001)", "overflow = 0", "TR0 = 1", "pages = 1 (0x01)", "name = \"probe\"",
        "history = {100, 0, 0, 0}", "gains = {2, 3, 5}",
        "table[0] = {value = 197, channel = 0, unit = \"mV\"}", "table[0].unit[1] = 86 (0x56) 'V'",
        "last = {word = 100, bytes = {100, 0}}", "state = {ready = 1, mode = 0}",
        "*latest = {value = 197, channel = 0, unit = \"mV\"}", "latest->value * 2 = 394 (0x018A)",
        "*gain = 2 (0x02)", "sizeof(table) = 28 (0x001C)",
        "*(__xdata char *)&name[1] = 114 (0x72) 'r'", "ticks > 0 && $SP > 7 = 1 (0x0001)",
        "type = struct sample {\n    int value;\n    unsigned char channel;\n    unsigned char "
        "unit[4];\n}",
        "type = union raw {\n    unsigned int word;\n    unsigned char bytes[2];\n}",
        "type = struct sample __xdata *", "type = unsigned char [3]", "type = unsigned char [4]",
        "minimum = -14 (0xFFF2)", "overflow = 1",
        // The last byte of each space; code beyond the program is erased flash.
        "*(__code unsigned char *)0xFFFF = 255 (0xFF)", "*(__xdata unsigned char *)0xFFFF = ",
        "*(__idata unsigned char *)0xFF = ", "   0xFFFF:  FF        mov    R7,A"})
    EXPECT_NE(out.find(expected), std::string::npos) << expected << "\n" << out;
  // The pointer values depend on where the linker placed the data, so their expected text is built
  // from the map as the test runs.
  const std::string table = AddressOf("table");
  EXPECT_NE(out.find("latest = (struct sample *) xdata:" + table + " <table>"), std::string::npos)
      << out;
  EXPECT_NE(out.find("cursor = (struct sample __xdata *) " + table + " <table>"), std::string::npos)
      << out;
  EXPECT_NE(out.find("gain = (unsigned char __code *) " + AddressOf("gains") + " <gains>"),
            std::string::npos)
      << out;
  // $PC is printed in decimal, so the map's hex address is converted first: 0x01A3 is expected as
  // "$PC = 419".
  const int pc = std::stoi(AddressOf("checkpoint"), nullptr, 16);
  EXPECT_NE(out.find("$PC = " + std::to_string(pc)), std::string::npos) << out;
  EXPECT_NE(out.find("Breakpoint 1, " + AddressOf("checkpoint") + " <checkpoint> at " +
                     LineOf("void checkpoint")),
            std::string::npos)
      << out;
}

TEST_P(SourceLevelTest, StepNextAndFinishByLineAcrossCallsAndTheTimerInterrupt) {
  const DebuggerRun run = Session(
      "break record\ngo\ninfo args\nnext\nstep\nbacktrace\nfinish\nnext\ndelete\n"
      "break wait_tick\ngo\ndisplay ticks\nnext\nnext\nnext\nstepi\nnexti\nuntil\nadvance "
      "checkpoint\n");
  ASSERT_EQ(run.status, 0) << Describe(run);
  const std::string& out = run.out;
  EXPECT_NE(After(out, "go").find("Breakpoint 1, "), std::string::npos) << out;
  // An offset after the function name shows the breakpoint was placed past the prologue rather
  // than at the function's first byte.
  EXPECT_NE(After(out, "go").find(" <record+"), std::string::npos) << "past the prologue:\n" << out;
  EXPECT_NE(After(out, "info args").find("channel = 0 (0x00)\nvalue = 100 (0x0064)"),
            std::string::npos)
      << out;
  EXPECT_NE(After(out, "next").find("at " + LineOf("slot->value = scale(")), std::string::npos)
      << out;
  EXPECT_NE(After(out, "step").find("<scale+"), std::string::npos) << out;
  EXPECT_NE(After(out, "step").find("at " + LineOf("int16_t result = raw * by;")),
            std::string::npos)
      << out;
  const std::string trace = After(out, "backtrace");
  EXPECT_NE(trace.find("#0  "), std::string::npos) << trace;
  EXPECT_NE(trace.find(" in scale (raw=100, by=2) at " + LineOf("int16_t result = raw * by;")),
            std::string::npos)
      << trace;
  EXPECT_NE(trace.find("#1  "), std::string::npos) << trace;
  EXPECT_NE(trace.find(" in record (channel=0, value=100) at " + LineOf("slot->value = scale(")),
            std::string::npos)
      << trace;
  EXPECT_NE(trace.find("#2  "), std::string::npos) << trace;
  EXPECT_NE(trace.find(" in main () at " + LineOf("record(channel, 100 + channel);")),
            std::string::npos)
      << trace;
  const std::string finish = After(out, "finish");
  EXPECT_NE(finish.find("Run till exit from #0"), std::string::npos) << finish;
  EXPECT_NE(finish.find("<record+"), std::string::npos) << finish;
  // The returned value is scale's: raw 100 times gain 2 less offset 3 gives 197.
  EXPECT_NE(finish.find("Value returned: 197 (0x00C5)"), std::string::npos) << "100 * 2 - 3:\n"
                                                                            << finish;
  // Index 1 is the second next, the one taken after finish returned into record.
  EXPECT_NE(After(out, "next", 1).find("at " + LineOf("slot->channel = channel;")),
            std::string::npos)
      << out;

  // The wait for a tick: next runs the loop, the interrupt comes in between, the display shows it.
  const std::string wait = After(out, "go", 1);
  EXPECT_NE(wait.find("at " + LineOf("uint8_t seen = ticks;")), std::string::npos) << wait;
  // The display prints once when created; its value is the baseline the later next must exceed.
  const int before = NumberAfter(After(out, "display ticks"), "1: ticks = ");
  EXPECT_NE(After(out, "next", 2).find("at " + LineOf("while (ticks == seen)")), std::string::npos)
      << out;
  const std::string loop = After(out, "next", 3);
  // The loop's end: the closing brace of wait_tick, two lines below the loop's head.
  EXPECT_NE(loop.find("at sensors.c:" + std::to_string(LineNumber("while (ticks == seen)") + 2)),
            std::string::npos)
      << loop;
  // The interrupt handler ran while next stepped over the busy loop, so the count rose. A missing
  // number gives -1 and fails here.
  EXPECT_GT(NumberAfter(loop, "1: ticks = "), before) << "the interrupt ran during the next:\n"
                                                      << loop;
  EXPECT_EQ(loop.find("<timer0"), std::string::npos) << "no stop in the handler:\n" << loop;
  EXPECT_NE(After(out, "next", 4).find("at " + LineOf("rounds++;")), std::string::npos) << out;
  // Instructions: the one shown at each stop.
  EXPECT_NE(After(out, "stepi").find("=> 0x"), std::string::npos) << out;
  EXPECT_NE(After(out, "nexti").find("=> 0x"), std::string::npos) << out;
  // until at the loop's end runs on to the next line of main rather than going round again.
  EXPECT_NE(After(out, "until").find("at " + LineOf("channel++;")), std::string::npos) << out;
  EXPECT_NE(After(out, "advance checkpoint")
                .find("Stopped at " + AddressOf("checkpoint") + " <checkpoint>"),
            std::string::npos)
      << out;
}

// Checks that breakpoint commands run at each hit, that a condition lets earlier calls pass, and
// that a temporary breakpoint goes away once it stops.
TEST_P(SourceLevelTest, ConditionalAndTemporaryBreakpointsAndCommandsAtEachHit) {
  const DebuggerRun run = Session(
      "break checkpoint do \"print rounds\"\ntbreak record if channel == 2\ninfo break\ngo\ninfo "
      "args\n"
      "info break\ndelete\nbreak record if channel == 5\ngo\ninfo args\n");
  ASSERT_EQ(run.status, 0) << Describe(run);
  const std::string& out = run.out;
  EXPECT_NE(After(out, "info break").find("(temporary)  if channel == 2"), std::string::npos)
      << out;
  // The commands ran at each hit while the target was halted there, not after the go; the
  // condition let the first two calls of record pass.
  const std::string first = After(out, "go");
  // The order of the two command outputs and the stop shows that the commands ran during the go,
  // each with the value current at its hit.
  const auto one = first.find("(breakpoint command) print rounds\nrounds = 1 (0x0001)");
  const auto two = first.find("(breakpoint command) print rounds\nrounds = 2 (0x0002)");
  const auto stop = first.find("Temporary breakpoint 2, ");
  EXPECT_NE(one, std::string::npos) << first;
  EXPECT_NE(two, std::string::npos) << first;
  EXPECT_LT(one, two) << first;
  EXPECT_LT(two, stop) << first;
  // Only two checkpoint hits came before record was called with channel 2.
  EXPECT_EQ(first.find("rounds = 3"), std::string::npos) << first;
  EXPECT_NE(After(out, "info args").find("channel = 2 (0x02)\nvalue = 102 (0x0066)"),
            std::string::npos)
      << out;
  const std::string listed = After(out, "info break", 1);
  // Index 1 is the listing after the stop: the checkpoint breakpoint counted both hits.
  EXPECT_NE(listed.find("do \"print rounds\"  (hit 2 times)"), std::string::npos) << listed;
  // The temporary breakpoint is absent from the listing because it was deleted when it stopped the
  // target.
  EXPECT_EQ(listed.find("temporary"), std::string::npos) << "deleted at its stop:\n" << listed;
  EXPECT_NE(After(out, "info args", 1).find("channel = 5 (0x05)\nvalue = 105 (0x0069)"),
            std::string::npos)
      << out;
}

// Breaks in the innermost of three recursive sum_down calls and checks the frames, the locals kept
// on the stack, the frame moves, and disassembly with symbol names.
TEST_P(SourceLevelTest, BacktraceThroughAReentrantRecursionWithItsStackLocals) {
  const DebuggerRun run = Session(
      "break sum_down if n == 1\ngo\nbacktrace\ninfo locals\ninfo args\nframe 1\ninfo locals\n"
      "print parts[0] + step\ndown\nfinish\ndisassemble scale\nx/2i checkpoint\n");
  ASSERT_EQ(run.status, 0) << Describe(run);
  const std::string& out = run.out;
  const std::string trace = After(out, "backtrace");
  const std::string call = "at " + LineOf("return parts[0] + sum_down(");
  EXPECT_NE(trace.find(" in sum_down (n=1, step=1) at " + LineOf("parts[0] = n;")),
            std::string::npos)
      << trace;
  EXPECT_NE(trace.find("#1  "), std::string::npos) << trace;
  EXPECT_NE(trace.find("#2  "), std::string::npos) << trace;
  EXPECT_NE(trace.find("#3  "), std::string::npos) << trace;
  EXPECT_NE(trace.find(" in main () at " + LineOf("balance += sum_down(3, 1);")), std::string::npos)
      << trace;
  // sum_down(3, 1) recurses with n = 2 and n = 1, so frames #0 to #2 are sum_down and #3 is main;
  // a fifth frame would mean the unwinding went past main.
  EXPECT_EQ(trace.find("#4"), std::string::npos) << trace;
  EXPECT_EQ(trace.find("not known"), std::string::npos) << trace;
  EXPECT_NE(After(out, "info args").find("n = 1 (0x0001)\nstep = 1 (0x01)"), std::string::npos)
      << out;
  // The outer frame's own stack locals: it stored parts = {2, 1} before its call.
  EXPECT_NE(After(out, "frame 1").find(call), std::string::npos) << out;
  // The second info locals runs after frame 1, so it shows the caller's locals, not those of the
  // innermost call.
  EXPECT_NE(After(out, "info locals", 1).find("parts = {2, 1}"), std::string::npos) << out;
  // Evaluated in frame 1: parts[0] = 2 plus step = 1 gives 3.
  EXPECT_NE(After(out, "print parts[0] + step").find("= 3 (0x0003)"), std::string::npos) << out;
  // down returned to frame 0, so finish leaves the n = 1 call, whose result is 1.
  EXPECT_NE(After(out, "finish").find("Value returned: 1 (0x0001)"), std::string::npos) << out;
  const std::string listing = After(out, "disassemble scale");
  EXPECT_NE(listing.find("Dump of scale (0x"), std::string::npos) << listing;
  EXPECT_NE(listing.find(" <scale>:  "), std::string::npos) << "a static function by its name:\n"
                                                            << listing;
  EXPECT_NE(listing.find("lcall  0x"), std::string::npos) << listing;
  EXPECT_NE(listing.find("mov    A,0x22 <offset>"), std::string::npos) << "data operands by name:\n"
                                                                       << listing;
  EXPECT_NE(listing.find("ret\nEnd of dump."), std::string::npos) << "to the function's return:\n"
                                                                  << listing;
  EXPECT_NE(
      After(out, "x/2i checkpoint").find(AddressOf("checkpoint") + " <checkpoint>:  22        ret"),
      std::string::npos)
      << out;
}

// Creates the emulator and co-simulation instances of every SourceLevelTest test.
INSTANTIATE_TEST_SUITE_P(BothStandIns, SourceLevelTest, testing::Values("emu", "cosim"));

// The emulator counts the passes itself. (The co-simulation link runs on from a hit with the
// breakpoint opcode it planted, which stops the target again one byte on: not tested here.)
TEST_F(DebuggerSession, CommandsRunAtEachHitWhilePassCountsAndIgnoreLetHitsPass) {
  std::filesystem::create_directories(project);
  std::ofstream(project / "vardek-project.opt") << "-S3 -B115200 -O1536\n";
  const DebuggerRun run =
      Run("connect\nload\nbreak checkpoint do \"print rounds\"\nbreak wait_tick passes 3\n"
          "go\ndelete\nbreak mean\nignore 3 2\ngo\nprint rounds\ninfo break\n",
          {kProgram});
  ASSERT_EQ(run.status, 0) << Describe(run);
  // Each command ran when its hit came, with the value of that moment, before the stop.
  const std::string first = After(run.out, "go");
  const auto one = first.find("(breakpoint command) print rounds\nrounds = 1 (0x0001)");
  const auto two = first.find("(breakpoint command) print rounds\nrounds = 2 (0x0002)");
  const auto stop = first.find("Breakpoint 2, " + AddressOf("wait_tick"));
  EXPECT_NE(one, std::string::npos) << first;
  EXPECT_LT(one, two) << first;
  EXPECT_LT(two, stop) << first;
  // The last command output in the go's text is the second one, so no command was held back to
  // print after the stop.
  EXPECT_EQ(After(run.out, "go").rfind("(breakpoint command)"), two)
      << "nothing queued for after the go:\n"
      << first;
  // The third wait_tick is in round 3; mean runs once a round before rounds counts it, so the
  // third mean from there is in round 6.
  EXPECT_NE(After(run.out, "go", 1).find("Breakpoint 3, " + AddressOf("mean")), std::string::npos)
      << run.out;
  EXPECT_NE(After(run.out, "print rounds").find("rounds = 5 (0x0005)"), std::string::npos)
      << run.out;
  // The pass count is shown as hits against the required passes.
  EXPECT_NE(After(run.out, "info break").find("1/3"), std::string::npos) << run.out;
}

// Five enabled breakpoints exceed the emulator's four slots: a warning comes when the fifth is
// set, and the go must then fail.
TEST_F(DebuggerSession, FiveBreakpointsOnTheFourSlotEmulatorWarnAndTheGoFails) {
  std::filesystem::create_directories(project);
  std::ofstream(project / "vardek-project.opt") << "-S3 -B115200 -O1536\n";
  const DebuggerRun run =
      Run("connect\nload\nbreak record\nbreak checkpoint\nbreak mean\nbreak sum_down\n"
          "break wait_tick\ngo\nprint rounds\n",
          {kProgram});
  // Status 1 marks the failed batch.
  EXPECT_EQ(run.status, 1) << Describe(run);
  EXPECT_NE(After(run.out, "break wait_tick")
                .find("warning: 5 breakpoints are enabled and the emulator has 4 slots"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.err.find("error: the go did not start: the driver could not set every breakpoint"),
            std::string::npos)
      << Describe(run);
  EXPECT_EQ(After(run.out, "go").find("Stopped"), std::string::npos) << "no stop is made up:\n"
                                                                     << run.out;
  // Commands after the failed go are never run, so their echo is absent.
  EXPECT_EQ(run.out.find("(vardek) print rounds"), std::string::npos)
      << "the batch ends at the failed go";
}

// Checks that a symbol known only from the map is printed when cast to a type, and rejected
// without one.
TEST_F(DebuggerSession, WithOnlyAMapAValueNeedsACastInsteadOfAGuess) {
  // A program built without --debug: its map gives addresses, no types.
  const auto folder = root / "map-only";
  std::filesystem::create_directories(folder);
  // Only the hex file and the map are copied into a folder of their own, so the debugger finds no
  // debug information next to the program.
  std::filesystem::copy_file(kExamples / "compute.ihx", folder / "compute.ihx");
  std::filesystem::copy_file(kExamples / "compute.map", folder / "compute.map");
  const DebuggerRun run =
      Run("connect\nload\nbreak done\ngo\nprint (unsigned int)checksum\nprint checksum\n",
          {(folder / "compute.ihx").string()});
  EXPECT_EQ(run.status, 1) << Describe(run);
  // The cast reads two bytes at the symbol's address as an unsigned int: 13048 is 0x32F8.
  EXPECT_NE(run.out.find("(unsigned int)checksum = 13048 (0x32F8)"), std::string::npos) << run.out;
  EXPECT_NE(run.err.find("'checksum' has unknown type"), std::string::npos) << Describe(run);
  // No value is printed for the uncast name; only the error appears.
  EXPECT_EQ(After(run.out, "print checksum").find("checksum = "), std::string::npos) << run.out;
}

}  // namespace
}  // namespace vardek::e2e
