// vardek-debug's command line.
#include <gtest/gtest.h>

#include "debug/Options.h"

namespace vardek::debug {
namespace {

// Two driver paths stand in for the built ones: a plain parse picks the first as the driver, and
// --3v3 picks the second.
const DefaultPaths kDefaults{"/built/Vardek_5V.so", "/built/Vardek_3V3.so"};

// Puts a program name in front so the arguments start at argv[1], as on a real command line. The
// result holds either the parsed options or an error message. The vector lives until the call
// returns, and it points only at string literals.
std::variant<DebugOptions, std::string> Parse(std::vector<const char*> args) {
  args.insert(args.begin(), "vardek-debug");
  return ParseDebugOptions(static_cast<int>(args.size()), args.data(), kDefaults);
}

// With only --prefix given, every other field keeps its default: the first driver, no port, no
// cosim, peer on, no batch file, COM port 3 and a zero go limit.
TEST(OptionsTest, DefaultsStartTheBuiltInStandInWithTheFiveVoltDriver) {
  auto parsed = Parse({"--prefix", "/tmp/p"});
  // The streamed message is only evaluated when the assertion fails, that is when the variant
  // holds the error string, so std::get cannot throw here.
  ASSERT_TRUE(std::holds_alternative<DebugOptions>(parsed)) << std::get<std::string>(parsed);
  const auto& options = std::get<DebugOptions>(parsed);
  EXPECT_EQ(options.driver, "/built/Vardek_5V.so");
  EXPECT_EQ(options.prefix, "/tmp/p");
  EXPECT_FALSE(options.port);
  EXPECT_FALSE(options.cosim);
  EXPECT_TRUE(options.peer);
  EXPECT_FALSE(options.batch);
  EXPECT_EQ(options.comPort, 3);
  EXPECT_EQ(options.goLimit.count(), 0);
}

// The -ex commands are gathered in the order typed, even with other options between them. The one
// bare argument becomes the program. --emu-arg= passes its value on unchanged. --go-timeout is in
// seconds, so 2.5 becomes a count of 2500.
TEST(OptionsTest, GdbStyleExCommandsKeepTheirOrderBesideABatchFileAndAProgram) {
  auto parsed = Parse({"-ex", "connect", "--batch", "run.vdb", "prog.ihx", "-ex", "regs", "--3v3",
                       "--emu-arg=--corrupt-flash=0x70", "--go-timeout", "2.5"});
  ASSERT_TRUE(std::holds_alternative<DebugOptions>(parsed)) << std::get<std::string>(parsed);
  const auto& options = std::get<DebugOptions>(parsed);
  EXPECT_EQ(options.commands, (std::vector<std::string>{"connect", "regs"}));
  EXPECT_EQ(options.batch, "run.vdb");
  EXPECT_EQ(options.program, "prog.ihx");
  EXPECT_EQ(options.driver, "/built/Vardek_3V3.so");
  EXPECT_EQ(options.emulatorArgs, (std::vector<std::string>{"--corrupt-flash=0x70"}));
  EXPECT_EQ(options.goLimit.count(), 2500);
}

TEST(OptionsTest, CosimWithoutPeerAndAPortDevice) {
  // If the parse failed, std::get throws bad_variant_access, and gtest reports that as a failure
  // of this test.
  const auto cosim =
      std::get<DebugOptions>(Parse({"--cosim", "--no-peer", "--cosim-port", "5000"}));
  EXPECT_TRUE(cosim.cosim);
  EXPECT_FALSE(cosim.peer);
  EXPECT_EQ(cosim.cosimPort, 5000);
  const auto port = std::get<DebugOptions>(Parse({"--port", "/dev/ttyUSB0", "--com", "5"}));
  EXPECT_EQ(port.port, "/dev/ttyUSB0");
  EXPECT_EQ(port.comPort, 5);
}

// Each argument list must come back as an error string: a port with cosim, an explicit driver with
// --3v3, COM 0, an unknown option, and go timeouts that are negative, too large to count, infinite
// or not a number.
TEST(OptionsTest, RefusesWhatCannotRunTogetherOrIsUnknown) {
  for (const auto& args :
       std::vector<std::vector<const char*>>{{"--port", "/dev/ttyS0", "--cosim"},
                                             {"--driver", "x.so", "--3v3"},
                                             {"--com", "0"},
                                             {"--frobnicate"},
                                             {"--go-timeout", "-1"},
                                             // Seconds whose milliseconds no count holds.
                                             {"--go-timeout", "1e300"},
                                             {"--go-timeout", "inf"},
                                             {"--go-timeout", "nan"}}) {
    // Streaming the first and last argument names the case that parsed when it should not have.
    EXPECT_TRUE(std::holds_alternative<std::string>(Parse(args)))
        << args.front() << " " << args.back();
  }
}

TEST(OptionsTest, HelpListsTheOptions) {
  // Checks each option name as a substring of helpText, so the "--ex" entry is satisfied by any
  // text containing it.
  const auto options = std::get<DebugOptions>(Parse({"--help"}));
  EXPECT_TRUE(options.help);
  for (const char* option :
       {"--driver", "--3v3", "--prefix", "--port", "--cosim", "--no-peer", "--batch", "--ex"})
    EXPECT_NE(options.helpText.find(option), std::string::npos) << option;
}

}  // namespace
}  // namespace vardek::debug
