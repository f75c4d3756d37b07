// vardek-debug as a process with the example programs: download, breakpoints, runs, registers
// and memory, checked against what the programs compute.
#include <gtest/gtest.h>

#include <cstdio>
#include <numeric>

#include "DebuggerProcess.h"
#include "debug/Symbols.h"

namespace vardek::e2e {
namespace {

// Every program, and the symbols loaded beside it, is looked up under this directory, which the
// build supplies as VARDEK_EXAMPLES_DIR.
const std::filesystem::path kExamples = VARDEK_EXAMPLES_DIR;

// What compute() leaves in RAM.
struct Computed {
  // Both vectors get one entry per round, twelve each, in round order, and are compared byte for
  // byte against the debugger's memory dumps.
  std::vector<unsigned> fib, squares;
  // Kept to 16 bits by the mask in Compute.
  unsigned checksum = 0;
};

// Replays the loop the tests expect compute to run on the target, so the expected dumps come from
// arithmetic and not from copied hex. The twelve values of a are 0,1,1,2,3,5,8,13,21,34,55,89, and
// the largest square is 89*89 = 7921.
Computed Compute() {
  Computed c;
  unsigned a = 0, b = 1;
  for (int i = 0; i < 12; ++i) {
    c.fib.push_back(a);
    c.squares.push_back(a * a);
    // Worked: the values of a add up to 232 and the squares add up to 12816, so the checksum is
    // 13048, under 0xFFFF, and the mask never cuts it here.
    c.checksum = (c.checksum + a + a * a) & 0xFFFF;
    // Only b is masked to 8 bits. In the last round, 55+89 = 144 and then 89+144 = 233, both still
    // under 256.
    const unsigned next = (a + b) & 0xFF;
    a = b;
    b = next;
  }
  return c;
}

// Writes each value as width bytes, lowest byte first, each as a space and two upper-case hex
// digits. For 7921 = 0x1EF1 with width 2 it gives " F1 1E". The leading space makes the second
// space after a dump's address column.
std::string HexBytes(const std::vector<unsigned>& values, int width) {
  std::string text;
  for (unsigned v : values)
    for (int i = 0; i < width; ++i) {
      // Room for the space, two digits and the terminating null.
      char byte[4];
      std::snprintf(byte, sizeof byte, " %02X", (v >> (8 * i)) & 0xFF);
      text += byte;
    }
  return text;
}

// A missing symbol records a failure that names it and returns 0, so the test keeps running and
// reports the rest of its mismatches.
std::uint16_t AddressOf(const char* program, const char* name) {
  const auto symbols = debug::LoadSymbolsBeside(kExamples / program);
  const debug::Symbol* symbol = symbols.Find(name);
  EXPECT_NE(symbol, nullptr) << name;
  return symbol != nullptr ? symbol->address : 0;
}

// The default format matches the breakpoint line. Callers pass "0x%04x" for the lower-case
// register listing and "%04X" for the verify error.
std::string Hex4(unsigned value, const char* format = "0x%04X") {
  char text[16];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// Parameterised on "5V" or "3V3", the two deliverables.
class ProgramTest : public DebuggerSession, public testing::WithParamInterface<const char*> {
 protected:
  // The caller's extra arguments come first, and --3v3 is appended only for the "3V3" run.
  std::vector<std::string> DriverArgs(std::vector<std::string> more = {}) const {
    if (std::string(GetParam()) == "3V3") more.push_back("--3v3");
    return more;
  }
};

// One session that downloads, stops at done, reads registers and memory, writes memory and a
// register, and takes one instruction step. --log makes the command log that the end of the test
// reads.
TEST_P(ProgramTest, BreakAtAFunctionShowsTheRegistersAndMemoryTheProgramComputed) {
  const std::string hex = (kExamples / "compute.ihx").string();
  const DebuggerRun run = Run("connect\nload " + hex +
                                  "\nbreak done\ngo\nregs\nx fib\nx xdata:squares\n"
                                  "print checksum\nprint rounds\nwrite data:0x30 0x11 0x22\n"
                                  "x data:0x30 2\nset reg A 0x5A\nregs\nstepi\ndisconnect\n",
                              DriverArgs({"--log"}));
  ASSERT_EQ(run.status, 0) << Describe(run);
  const Computed c = Compute();
  const unsigned done = AddressOf("compute.ihx", "done");
  EXPECT_NE(run.out.find("Flash Erase Done."), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("Flash Write Done: 277 bytes programmed."), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("Flash Verify Done: 277 bytes verified."), std::string::npos) << run.out;
  // The breakpoint line uses upper-case hex for done's address, while the register listing checked
  // next uses lower case.
  EXPECT_NE(run.out.find("Breakpoint 1, " + Hex4(done) + " <done>"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("PC=" + Hex4(done, "0x%04x")), std::string::npos) << run.out;
  // fib is dumped from data 0x0008 one byte per value. The squares are dumped from xdata 0x0001
  // two bytes per value, and only the first eight, sixteen bytes, are matched.
  EXPECT_NE(run.out.find("data:0008 " + HexBytes(c.fib, 1)), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("xdata:0001 " + HexBytes({c.squares.begin(), c.squares.begin() + 8}, 2)),
            std::string::npos)
      << run.out;
  // The trailing space keeps 13048 from matching a longer number that starts with the same digits.
  EXPECT_NE(run.out.find("checksum = " + std::to_string(c.checksum) + " "), std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("rounds = 1 (0x01)"), std::string::npos) << run.out;
  // The write of two bytes must read back unchanged, and 0x5A must show in the second register
  // listing in lower case.
  EXPECT_NE(run.out.find("data:0030  11 22"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("A=0x5a"), std::string::npos) << run.out;
  // One instruction: done's return lands in main, after the call (step goes by source line).
  const auto stepped = run.out.find("(vardek) stepi\nStepped to 0x");
  ASSERT_NE(stepped, std::string::npos) << run.out;
  // stepped+15 starts the newline search past "(vardek) stepi\n", which is fifteen characters. The
  // substring therefore ends at the end of the "Stepped to" line.
  const std::string steppedLine =
      run.out.substr(stepped, run.out.find('\n', stepped + 15) - stepped);
  EXPECT_NE(steppedLine.find("<main+"), std::string::npos)
      << "done() returns into main: " << steppedLine;
  // Only present because the run was given --log.
  const std::string log = CommandLog();
  EXPECT_NE(log.find("Read In Mems OK!"), std::string::npos) << log;
}

// With passes 3, the first two hits of compute run on and the third stops. At that stop rounds
// reads 2. The text 1/3 is searched for anywhere in the output.
TEST_P(ProgramTest, APassCountedBreakpointStopsAtItsThirdHit) {
  const std::string hex = (kExamples / "compute.ihx").string();
  const DebuggerRun run = Run("connect\nload " + hex +
                                  "\nbreak compute passes 3\ninfo break\ngo\nprint rounds\n"
                                  "info break\ndisconnect\n",
                              DriverArgs());
  ASSERT_EQ(run.status, 0) << Describe(run);
  EXPECT_NE(
      run.out.find("Breakpoint 1, " + Hex4(AddressOf("compute.ihx", "compute")) + " <compute>"),
      std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("rounds = 2 (0x02)"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("1/3"), std::string::npos) << run.out;
}

// With report passes 2, the first report is let through. At the stop, lines is 1 and the kept line
// buffer begins with "tick 00".
TEST_P(ProgramTest, TheTimerInterruptCountsWhileTheProgramReports) {
  const std::string hex = (kExamples / "ticker.ihx").string();
  const DebuggerRun run = Run("connect\nload " + hex +
                                  "\nbreak report passes 2\ngo\n"
                                  "print ticks\nprint lines\nx xdata:line 8\ndisconnect\n",
                              DriverArgs());
  ASSERT_EQ(run.status, 0) << Describe(run);
  // A function's breakpoint is past its prologue, where its argument is in place.
  EXPECT_NE(run.out.find("Breakpoint 1, 0x"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("<report+"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("lines = 1 (0x01)"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("tick 00"), std::string::npos) << "the first line is kept: " << run.out;
}

// --emu-arg hands --corrupt-flash, set to done's address, to the emulator. Verify must then fail
// at exactly that address, printed as four digits without 0x. The run must also end with status 1
// and a download error on stderr.
TEST_P(ProgramTest, VerifyCatchesAFlashByteTheStandInWasToldToCorrupt) {
  const unsigned done = AddressOf("compute.ihx", "done");
  const std::string hex = (kExamples / "compute.ihx").string();
  const DebuggerRun run = Run("connect\nload " + hex + "\ndisconnect\n",
                              DriverArgs({"--emu-arg=--corrupt-flash=" + Hex4(done)}));
  EXPECT_EQ(run.status, 1) << Describe(run);
  EXPECT_NE(run.out.find("*** Error: Flash Verify Failed at " + Hex4(done, "%04X")),
            std::string::npos)
      << Describe(run);
  EXPECT_NE(run.err.find("error: the download failed"), std::string::npos) << Describe(run);
}

// Each test above runs once per deliverable.
INSTANTIATE_TEST_SUITE_P(BothDeliverables, ProgramTest, testing::Values("5V", "3V3"));

// The README's session with --cosim, on the settings a new user has: nothing to set.
TEST_F(DebuggerSession, TheCoSimulationPeerRunsTheSameProgram) {
  // Skipped rather than failed where the co-simulation peer was not built.
  if (!std::filesystem::exists(VARDEK_COSIM_PATH)) GTEST_SKIP() << "no vardek-cosim built";
  const std::string hex = (kExamples / "compute.ihx").string();
  // The program is given on the command line, so load has no argument. The port is 20000 plus the
  // process id modulo 20000, in 20000 to 39999, so parallel runs rarely share one.
  const DebuggerRun run =
      Run("connect\nload\nbreak done\ngo\nregs\nx fib\nprint checksum\n"
          "disconnect\n",
          {hex, "--cosim", "--cosim-port", std::to_string(20000 + ::getpid() % 20000)});
  ASSERT_EQ(run.status, 0) << Describe(run);
  const Computed c = Compute();
  EXPECT_NE(run.out.find("Flash Erase Done."), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("Flash Write Done: 277 bytes programmed."), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("Flash Verify Done: 277 bytes verified."), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("Breakpoint 1, " + Hex4(AddressOf("compute.ihx", "done")) + " <done>"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("data:0008 " + HexBytes(c.fib, 1)), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("checksum = " + std::to_string(c.checksum) + " "), std::string::npos)
      << run.out;
  // The co-simulation session writes DebugType=1, where the emulator session in SessionTest writes
  // DebugType=0.
  EXPECT_NE(Ini().find("DebugType=1"), std::string::npos);
}

// The ticker's serial port through each stand-in: what the program sends shows before the stop
// it led to, and what the user sends reaches the program unaltered.
class SerialLineTest : public DebuggerSession, public testing::WithParamInterface<const char*> {
 protected:
  // The emulator needs no extra arguments. For co-simulation, the project option file and an ini
  // with bUseFlash=0 must exist before the run. The port is 21000 plus the process id modulo
  // 20000.
  std::vector<std::string> StandInArgs() {
    if (std::string(GetParam()) == "emulator") return {};
    // The co-simulation link as the program test above sets it up.
    std::filesystem::create_directories(project);
    std::ofstream(project / "vardek-project.opt") << "-S3 -B115200 -O768\n";
    std::filesystem::create_directories(prefix / "drive_c/Tavmor");
    std::ofstream(prefix / "drive_c/Tavmor/Vardek.ini") << "[Settings]\nbUseFlash=0\n";
    return {"--cosim", "--cosim-port", std::to_string(21000 + ::getpid() % 20000)};
  }
};

// Parameterised on "emulator" or "co-simulation". Only the co-simulation case needs the built
// peer.
TEST_P(SerialLineTest, TheProgramsSerialOutputShowsAndItHearsWhatIsSent) {
  if (std::string(GetParam()) == "co-simulation" && !std::filesystem::exists(VARDEK_COSIM_PATH))
    GTEST_SKIP() << "no vardek-cosim built";
  const std::string hex = (kExamples / "ticker.ihx").string();
  // Sent before the download: on its way like a real line's bytes, it is there when the program
  // starts. The breakpoint is where the program has answered and still holds the line.
  const DebuggerRun run = Run("connect\nuart \"AT+1\\tx\\n\"\nload " + hex +
                                  "\nbreak ticker.c:55\ngo\nx xdata:heard 6\ndisconnect\n",
                              StandInArgs());
  ASSERT_EQ(run.status, 0) << Describe(run);
  // The answer to what was sent comes before the stop it led to.
  const auto go = run.out.find("(vardek) go\n");
  // Later searches start at go, so text from the connect or load steps cannot satisfy them.
  ASSERT_NE(go, std::string::npos) << Describe(run);
  // The tab and newline must come back as the raw characters sent.
  const auto answer = run.out.find("heard AT+1\tx\n", go);
  ASSERT_NE(answer, std::string::npos) << Describe(run);
  // The program's answer must be printed before the breakpoint report it led to.
  EXPECT_LT(answer, run.out.find("Breakpoint 1, 0x", go)) << Describe(run);
  // The program kept the bytes as they were sent.
  const auto dump = run.out.find(" 41 54 2B 31 09 78 ");
  // The hex column holds the six bytes sent before the newline.
  ASSERT_NE(dump, std::string::npos) << Describe(run);
  // The dump's text column shows the tab as a dot.
  EXPECT_NE(run.out.find("  AT+1.x\n", dump), std::string::npos) << Describe(run);
}

// The first stop comes at the third call of report, after two tick lines. After delete, a new
// breakpoint number 2 stops at the next call, after tick 02.
TEST_F(DebuggerSession, SerialOutputComesAsItIsSentAndBeforeTheStopItLedTo) {
  const std::string hex = (kExamples / "ticker.ihx").string();
  const DebuggerRun run = Run("connect\nload " + hex +
                              "\nbreak report passes 3\ngo\n"
                              "delete\nbreak report\ngo\ndisconnect\n");
  ASSERT_EQ(run.status, 0) << Describe(run);
  // A function's breakpoint is past its entry code, still inside the function.
  const auto stop = run.out.find("(vardek) go\ntick 00\ntick 01\nBreakpoint 1, 0x");
  // tick 00 and tick 01 must be complete lines, printed before the stop.
  ASSERT_NE(stop, std::string::npos) << Describe(run);
  // Cut at " at " so the check looks only at the location part of the stop line.
  const std::string stopLine = run.out.substr(stop, run.out.find(" at ", stop) - stop);
  EXPECT_NE(stopLine.find(" <report+"), std::string::npos) << Describe(run);
  EXPECT_NE(run.out.find("(vardek) go\ntick 02\nBreakpoint 2, "), std::string::npos)
      << Describe(run);
  // Any "heard tick" would mean the target received its own output back.
  EXPECT_EQ(run.out.find("heard tick"), std::string::npos)
      << "the target heard its own output: the serial line echoes\n"
      << Describe(run);
}

// Maps each parameter to a name without a hyphen, so the generated test names are valid.
INSTANTIATE_TEST_SUITE_P(BothStandIns, SerialLineTest, testing::Values("emulator", "co-simulation"),
                         [](const auto& info) {
                           return std::string(info.param) == "emulator" ? "Emulator"
                                                                        : "CoSimulation";
                         });

}  // namespace
}  // namespace vardek::e2e
