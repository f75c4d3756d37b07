// vardek-debug as a process on the built-in emulator stand-in: what works with the set-up and
// session requests alone.
#include <gtest/gtest.h>

#include <cstdio>

#include "DebuggerProcess.h"

namespace vardek::e2e {
namespace {

class SessionTest : public DebuggerSession, public testing::WithParamInterface<const char*> {};

TEST_P(SessionTest, ConnectsAndDisconnectsWritingIniProjectFileAndCommandLog) {
  std::vector<std::string> args{"--log"};
  if (std::string(GetParam()) == "3V3") args.push_back("--3v3");
  const DebuggerRun run = Run("connect\ndisconnect\n", args);
  ASSERT_EQ(run.status, 0) << Describe(run);
  EXPECT_NE(run.out.find("Emulator stand-in on COM3"), std::string::npos) << Describe(run);
  EXPECT_NE(run.out.find("(vardek) connect\nInit target successfully.\n"), std::string::npos)
      << Describe(run);
  EXPECT_NE(run.out.find("Disconnected."), std::string::npos);
  EXPECT_EQ(run.out.find("target is gone"), std::string::npos) << "a session end is no loss";
  const std::string ini = Ini();
  EXPECT_NE(ini.find("DebugType=0"), std::string::npos) << ini;
  EXPECT_NE(ini.find("ComPort=3"), std::string::npos) << ini;
  EXPECT_NE(ini.find("LogCmd=1"), std::string::npos) << ini;
  EXPECT_EQ(ProjectOptions(), "-S3 -B115200 -O1792\n");
  const std::string log = CommandLog();
  EXPECT_NE(log.find("Target Connected:Com3"), std::string::npos) << log;
  EXPECT_NE(log.find("Target Closed."), std::string::npos) << log;
}

INSTANTIATE_TEST_SUITE_P(BothDeliverables, SessionTest, testing::Values("5V", "3V3"));

TEST_F(DebuggerSession, TheProjectFileCarriesTheOptionTextIntoTheNextRun) {
  std::filesystem::create_directories(project);
  std::ofstream(project / "vardek-project.opt") << "-S3 -B115200 -O1280\n";
  const DebuggerRun run = Run("connect\ndisconnect\n");
  ASSERT_EQ(run.status, 0) << Describe(run);
  EXPECT_NE(run.out.find("option text \"-S3 -B115200 -O1280\""), std::string::npos) << run.out;
  EXPECT_EQ(ProjectOptions(), "-S3 -B115200 -O1280\n");
}

TEST_F(DebuggerSession, BatchStopsAtTheFirstFailingCommandAndSaysWhy) {
  const DebuggerRun run = Run("help step\nx rom:0x10\nconnect\n");
  EXPECT_EQ(run.status, 1) << Describe(run);
  EXPECT_NE(run.out.find("step [N]"), std::string::npos);
  EXPECT_NE(run.err.find("error: unknown memory space 'rom'"), std::string::npos) << Describe(run);
  EXPECT_EQ(run.out.find("Init target"), std::string::npos) << "connect must not run";
}

TEST_F(DebuggerSession, CommandsThatNeedASessionSaySoAndExCommandsRunFirst) {
  const DebuggerRun run = Run("regs\n", {"-ex", "help regs", "-ex", "info break"});
  EXPECT_EQ(run.status, 1) << Describe(run);
  const auto help = run.out.find("(vardek) help regs");
  const auto info = run.out.find("(vardek) info break\nNo breakpoints.");
  const auto regs = run.out.find("(vardek) regs");
  EXPECT_LT(help, info) << run.out;
  EXPECT_LT(info, regs) << run.out;
  EXPECT_NE(run.err.find("error: not connected; use connect first"), std::string::npos);
}

TEST_F(DebuggerSession, AProgramThatIsNotThereIsNamed) {
  const DebuggerRun run = Run("connect\nload /nonexistent/prog.ihx\n");
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("cannot open /nonexistent/prog.ihx"), std::string::npos) << Describe(run);
}

TEST_F(DebuggerSession, SaveRomCacheAsAsksForTheFileNameAndWritesTheDump) {
  const auto dump = root / "rom cache.txt";
  // The options form's button, then the answer to its file question; then once cancelled.
  const DebuggerRun run = Run("options\n5010\n" + dump.string() + "\n5010\n\nclose\n");
  ASSERT_EQ(run.status, 0) << Describe(run);
  const std::string question = "[Save ROM Cache As ...... ] TEXT Files(*.txt), All Files\n";
  const auto first = run.out.find(question);
  ASSERT_NE(first, std::string::npos) << run.out;
  EXPECT_NE(run.out.find(question, first + 1), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("form: "), std::string::npos) << run.out;
  EXPECT_EQ(ReadFile(dump).rfind("0000:", 0), 0U) << ReadFile(dump).substr(0, 80);
}

TEST_F(DebuggerSession, HelpListsOptionsAndCommands) {
  const std::string command = std::string(VARDEK_DEBUG_PATH) + " --help";
  FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string text;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, n);
  EXPECT_EQ(::pclose(pipe), 0);
  for (const char* word : {"--driver", "--3v3", "--prefix", "--port", "--cosim", "--no-peer",
                           "--batch", "--ex", "break LOC [passes N]", "x SPACE:ADDR [COUNT]"})
    EXPECT_NE(text.find(word), std::string::npos) << word;
}

}  // namespace
}  // namespace vardek::e2e
