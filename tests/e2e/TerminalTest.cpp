// vardek-debug at a terminal with the ticker example on the built-in emulator stand-in: Ctrl-C
// during a go stops the target and the session goes on, Ctrl-C at the prompt cancels the line,
// a stop typed during a go is read at once, the target's serial output shows as it comes, the
// history outlives the session, and the stand-in never outlives the debugger, however it ends.
#include <gtest/gtest.h>

#include "TerminalSession.h"

namespace vardek::e2e {
namespace {

const std::filesystem::path kTicker = std::filesystem::path(VARDEK_EXAMPLES_DIR) / "ticker.ihx";
constexpr Millis kQuick{10000};

class TerminalTest : public ProcessCheckedSession {
 protected:
  void SetUp() override {
    ProcessCheckedSession::SetUp();
    home = root / "home";
    std::filesystem::create_directories(home);
  }
  void TearDown() override {
    session.reset();
    ProcessCheckedSession::TearDown();
  }

  TerminalSession& Start(std::map<std::string, std::string> env = {},
                         std::vector<std::string> more = {}) {
    env.emplace("HOME", home.string());
    std::vector<std::string> args{"--prefix", prefix.string(), "--project", project.string()};
    args.insert(args.end(), more.begin(), more.end());
    args.push_back(kTicker.string());
    session = std::make_unique<TerminalSession>(args, env);
    EXPECT_TRUE(session->AwaitPrompt(0)) << session->Describe();
    return *session;
  }
  // Connected, with the ticker in the flash (put there by the stand-in, to save the download).
  TerminalSession& StartLoaded() {
    TerminalSession& terminal = Start({}, {"--emu-arg=--program=" + kTicker.string()});
    EXPECT_TRUE(terminal.Enter("connect")) << terminal.Describe();
    EXPECT_NE(terminal.Screen().find("Init target successfully."), std::string::npos)
        << terminal.Describe();
    return terminal;
  }
  // go, and waits until the ticker has sent a few lines.
  std::size_t Go(TerminalSession& terminal) {
    const std::size_t from = terminal.Mark();
    terminal.Type("go\r");
    EXPECT_TRUE(terminal.Await("Running;", kQuick, from)) << terminal.Describe();
    EXPECT_TRUE(terminal.Await("tick 03\r\n", kQuick, from)) << terminal.Describe();
    return from;
  }
  void Quit(TerminalSession& terminal) {
    terminal.Type("quit\r");
    EXPECT_EQ(terminal.Wait(kQuick), 0) << terminal.Describe();
  }

  std::filesystem::path home;
  std::unique_ptr<TerminalSession> session;
};

struct Interrupt {
  const char* name;
  void (*send)(TerminalSession&);
};

class CtrlCTest : public TerminalTest, public testing::WithParamInterface<Interrupt> {};

TEST_P(CtrlCTest, DuringAGoStopsTheTargetAndTheSessionGoesOn) {
  TerminalSession& terminal = StartLoaded();
  const auto emulator = terminal.Child("vardek-emu");
  ASSERT_TRUE(emulator) << terminal.Describe();
  for (int round = 0; round < 2; ++round) {
    const std::size_t from = Go(terminal);
    GetParam().send(terminal);
    ASSERT_TRUE(terminal.Await("Stopped 0x", kQuick, from)) << terminal.Describe();
    ASSERT_TRUE(terminal.AwaitPrompt(terminal.Screen().find("Stopped 0x", from)))
        << terminal.Describe();
    EXPECT_TRUE(IsLive(*emulator)) << "the stand-in got the interrupt";
    EXPECT_EQ(terminal.Child("vardek-emu"), emulator);
    // The session is whole: memory reads, and the next go runs again (no stop left over).
    const std::size_t check = terminal.Mark();
    ASSERT_TRUE(terminal.Enter("x xdata:line 8")) << terminal.Describe();
    EXPECT_NE(terminal.Screen().find("xdata:", check + 15), std::string::npos)
        << terminal.Describe();
  }
  const std::string screen = terminal.Screen();
  EXPECT_EQ(screen.find("target is gone"), std::string::npos) << terminal.Describe();
  EXPECT_EQ(screen.find("error:"), std::string::npos) << terminal.Describe();
  Quit(terminal);
}

INSTANTIATE_TEST_SUITE_P(
    FromTheTerminal, CtrlCTest,
    testing::Values(Interrupt{"InterruptCharacter",
                              [](TerminalSession& t) { t.Type(std::string(1, kCtrlC)); }},
                    Interrupt{"SignalToTheForegroundGroup",
                              [](TerminalSession& t) { t.SignalForeground(SIGINT); }}),
    [](const auto& info) { return std::string(info.param.name); });

struct SourceRun {
  const char* name;
  const char* command;  // runs far longer than the test
  const char* running;  // shows that it runs; empty: a short wait instead
  void (*stop)(TerminalSession&);
};

void PrintTo(const SourceRun& run, std::ostream* out) { *out << run.name; }

class SourceRunTest : public TerminalTest, public testing::WithParamInterface<SourceRun> {};

// The source level's runs are many goes and steps: the stop must end the whole command, not
// only the go or step under way, and leave the session as it was.
TEST_P(SourceRunTest, CtrlCOrStopEndsTheWholeCommand) {
  TerminalSession& terminal = StartLoaded();
  const auto emulator = terminal.Child("vardek-emu");
  ASSERT_TRUE(emulator) << terminal.Describe();
  const std::size_t from = terminal.Mark();
  terminal.Type(std::string(GetParam().command) + "\r");
  if (*GetParam().running != '\0')
    ASSERT_TRUE(terminal.Await(GetParam().running, kQuick, from)) << terminal.Describe();
  else
    std::this_thread::sleep_for(Millis(700));
  GetParam().stop(terminal);
  ASSERT_TRUE(terminal.Await("Stopped 0x", kQuick, from)) << terminal.Describe();
  ASSERT_TRUE(terminal.AwaitPrompt(terminal.Screen().find("Stopped 0x", from)))
      << terminal.Describe();
  EXPECT_TRUE(IsLive(*emulator)) << "the stand-in got the interrupt";
  const std::size_t check = terminal.Mark();
  ASSERT_TRUE(terminal.Enter("x xdata:line 8")) << terminal.Describe();
  EXPECT_NE(terminal.Screen().find("xdata:", check + 15), std::string::npos) << terminal.Describe();
  EXPECT_EQ(terminal.Screen().find("error:", from), std::string::npos) << terminal.Describe();
  Quit(terminal);
}

INSTANTIATE_TEST_SUITE_P(FromTheTerminal, SourceRunTest,
                         testing::Values(
                             // Line 51 runs only when a line end arrives on the serial port.
                             SourceRun{"AdvanceStoppedByTyping", "advance ticker.c:51",
                                       "tick 01\r\n", [](TerminalSession& t) { t.Type("stop\r"); }},
                             SourceRun{"InstructionStepsEndedByCtrlC", "stepi 1000000", "",
                                       [](TerminalSession& t) { t.Type(std::string(1, kCtrlC)); }},
                             SourceRun{"LineStepsEndedByTheSignal", "next 100000", "",
                                       [](TerminalSession& t) { t.SignalForeground(SIGINT); }}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TerminalTest, CtrlCAtThePromptCancelsTheLineAndCtrlDLeaves) {
  TerminalSession& terminal = Start();
  terminal.Type("regs");
  std::this_thread::sleep_for(Millis(100));
  std::size_t from = terminal.Mark();
  terminal.Type(std::string(1, kCtrlC));
  ASSERT_TRUE(terminal.AwaitPrompt(from)) << terminal.Describe();
  ASSERT_TRUE(terminal.Enter("help quit")) << terminal.Describe();
  const std::string screen = terminal.Screen();
  EXPECT_NE(screen.find("end the session and leave"), std::string::npos) << terminal.Describe();
  EXPECT_EQ(screen.find("regshelp"), std::string::npos) << "the cancelled text stayed";
  EXPECT_EQ(screen.find("error:"), std::string::npos) << terminal.Describe();
  // A second Ctrl-C on an empty line does not end it either.
  from = terminal.Mark();
  terminal.SignalForeground(SIGINT);
  ASSERT_TRUE(terminal.AwaitPrompt(from)) << terminal.Describe();
  terminal.Type(std::string(1, kCtrlD));
  EXPECT_EQ(terminal.Wait(kQuick), 0) << terminal.Describe();
}

TEST_F(TerminalTest, WhatIsTypedDuringAGoIsReadAtOnce) {
  TerminalSession& terminal = StartLoaded();
  const std::size_t from = Go(terminal);
  terminal.Type("uart \"over there\\n\"\r");
  EXPECT_TRUE(terminal.Await("heard over there\r\n", kQuick, from)) << terminal.Describe();
  terminal.Type("regs\r");
  EXPECT_TRUE(terminal.Await("error: the target is running; stop it first", kQuick, from))
      << terminal.Describe();
  terminal.Type("stop\r");
  ASSERT_TRUE(terminal.Await("Stopped 0x", kQuick, from)) << terminal.Describe();
  const std::string screen = terminal.Screen().substr(from);
  EXPECT_LT(screen.find("Stopping."), screen.find("Stopped 0x")) << terminal.Describe();
  EXPECT_EQ(screen.find("Regs:"), std::string::npos) << "regs must not wait for the stop";
  EXPECT_EQ(screen.find("heard tick"), std::string::npos)
      << "the serial line echoed the target's output back: it was not made raw";
  Quit(terminal);
}

// The driver's message box during a go takes its answer from the terminal, as the prompt would.
TEST_F(TerminalTest, AMessageBoxDuringAGoIsAnsweredFromTheTerminal) {
  TerminalSession& terminal = StartLoaded();
  const auto emulator = terminal.Child("vardek-emu");
  ASSERT_TRUE(emulator) << terminal.Describe();
  const std::size_t from = Go(terminal);
  ::kill(*emulator, SIGKILL);  // the emulator unplugged
  ASSERT_TRUE(terminal.Await("Press Enter to continue.", Millis(20000), from))
      << terminal.Describe();
  terminal.Type("\r");
  ASSERT_TRUE(terminal.Await("The target is gone; connect again.", kQuick, from))
      << terminal.Describe();
  ASSERT_TRUE(terminal.AwaitPrompt(terminal.Screen().find("target is gone", from)))
      << terminal.Describe();
  Quit(terminal);
}

TEST_F(TerminalTest, HistoryOutlivesTheSessionUpToItsSizeAndTabCompletes) {
  {
    TerminalSession& terminal = Start({{"VARDEK_DEBUG_HISTORY_SIZE", "3"}});
    for (const char* line : {"first", "second", "third", "fourth"})
      ASSERT_TRUE(terminal.Enter(line)) << terminal.Describe();
    Quit(terminal);
  }
  const std::string history = ReadFile(home / ".vardek-debug-history");
  for (const char* kept : {"third", "fourth", "quit"})
    EXPECT_NE(history.find(kept), std::string::npos) << kept << " in\n" << history;
  for (const char* dropped : {"first", "second"})
    EXPECT_EQ(history.find(dropped), std::string::npos) << dropped << " in\n" << history;

  TerminalSession& terminal = Start({{"VARDEK_DEBUG_HISTORY_SIZE", "3"}});
  std::size_t from = terminal.Mark();
  terminal.Type(std::string(kUpArrow) + kUpArrow + "\r");  // past quit to the line before
  ASSERT_TRUE(terminal.Await("error: unknown command 'fourth'", kQuick, from))
      << terminal.Describe();
  ASSERT_TRUE(terminal.AwaitPrompt(terminal.Screen().find("'fourth'", from)))
      << terminal.Describe();
  from = terminal.Mark();
  terminal.Type("brea\trep\t\r");
  EXPECT_TRUE(terminal.Await("Breakpoint 1 at 0x", kQuick, from)) << terminal.Describe();
  EXPECT_TRUE(terminal.Await(" <report+", kQuick, from)) << terminal.Describe();
  Quit(terminal);
}

struct Ending {
  const char* name;
  bool duringGo;
  void (*end)(TerminalSession&);
  int status;  // as the shell sees it; 0: the shell is hung up with it
};

class EndingTest : public TerminalTest, public testing::WithParamInterface<Ending> {};

TEST_P(EndingTest, TheStandInEndsWithTheDebugger) {
  TerminalSession& terminal = StartLoaded();
  ASSERT_TRUE(terminal.Child("vardek-emu")) << terminal.Describe();
  if (GetParam().duringGo) Go(terminal);
  GetParam().end(terminal);
  const auto status = terminal.Wait(kQuick);
  EXPECT_TRUE(terminal.Ended()) << terminal.Describe();
  if (GetParam().status != 0) {
    EXPECT_EQ(status, GetParam().status) << terminal.Describe();
  }
  // TearDown: nothing may be left, the stand-in included.
}

INSTANTIATE_TEST_SUITE_P(
    Ways, EndingTest,
    testing::Values(Ending{"TerminatedAtThePrompt", false,
                           [](TerminalSession& t) { ::kill(t.pid(), SIGTERM); }, 128 + SIGTERM},
                    Ending{"TerminatedDuringAGo", true,
                           [](TerminalSession& t) { ::kill(t.pid(), SIGTERM); }, 128 + SIGTERM},
                    Ending{"TerminalClosed", false, [](TerminalSession& t) { t.HangUp(); }, 0},
                    Ending{"TerminalClosedDuringAGo", true, [](TerminalSession& t) { t.HangUp(); },
                           0}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vardek::e2e
