// How the debugger ends when it is made to: Ctrl-C where nothing takes it, a termination
// signal twice, a crash or an uncaught exception. Its target processes never outlive it. Each
// case runs in a child process of its own.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "debug/Interrupts.h"
#include "debug/StopWatcher.h"
#include "debug/TargetProcess.h"
#include "tests/support/TempFolder.h"

namespace vardek::debug {
namespace {

using namespace std::chrono_literals;

// Checks that the debugger's signal handling ends its target processes when the debugger dies of a
// repeated termination signal, a hang-up, a crash, an uncaught exception or a quit. It also checks
// what a lone Ctrl-C does. When the stop or the prompt takes it, it only interrupts. Otherwise it
// requests an end, which FinishEnd completes by the same signal. StartTarget installs the handlers
// and starts a shell that records its pid and then becomes a sleep. The parent test can then find
// the target after the death-test child has died and poll /proc until the target has ended.
int StateOf(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The state letter follows the last ')', since the command name inside the parentheses may
  // itself contain one; a file that cannot be read or is too short gives 0, which counts as gone.
  const auto close = stat.rfind(')');
  return close == std::string::npos || close + 2 >= stat.size() ? 0 : stat[close + 2];
}

bool EndsWithin(pid_t pid, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    const int state = StateOf(pid);
    // A zombie or dead state counts as ended, since no one reaps the target under the subreaper.
    if (state == 0 || state == 'Z' || state == 'X') return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(10ms);
  }
}

// In the death test's child: the handlers, and a target process that writes its pid to a file.
void StartTarget(const std::filesystem::path& folder) {
  interrupts::Install();
  static TargetProcess target;  // never ended by its owner: the end under test must do it
  const auto pidFile = folder / "target.pid";
  // exec keeps the pid the shell wrote, so the pid file names the sleep; when Start reports a
  // failure, exit code 3 makes the expected signal check fail.
  if (TargetProcess::Start(target, "/bin/sh",
                           {"-c", "echo $$ > " + pidFile.string() + "; exec sleep 30"},
                           folder / "target.log"))
    std::_Exit(3);
  // Waits up to 500 × 10 ms = 5 s for the pid file before the end is triggered.
  for (int i = 0; i < 500 && !std::filesystem::exists(pidFile); ++i)
    std::this_thread::sleep_for(10ms);
}

class InterruptsTest : public testing::Test {
 protected:
  // As a subreaper, the test process inherits the target when the death-test child dies, so the
  // target's entry stays in /proc, even as a zombie, until it is killed.
  void SetUp() override { ::prctl(PR_SET_CHILD_SUBREAPER, 1); }

  pid_t TargetPid() const {
    std::ifstream in(folder / "target.pid");
    pid_t pid = 0;
    in >> pid;
    return pid;
  }

  const test::TempFolder temp{"vardek-interrupts"};
  const std::filesystem::path folder = temp.path();
};

struct AbruptEnd {
  const char* name;
  void (*end)();
  int signal;  // the one the debugger dies of
};

// No case expects this exit code, so a way of ending that returns instead of dying fails the
// signal check.
[[noreturn]] void Unreachable() { std::_Exit(4); }

// As the expected signals show, a first termination or hang-up signal only asks for an end, and
// the next signal ends the process by the first one's number. An uncaught exception in a thread
// aborts, and a crash or a quit ends the process at once.
const AbruptEnd kAbruptEnds[] = {
    {"SecondTerminationSignal",
     [] {
       ::raise(SIGTERM);
       ::raise(SIGTERM);
       Unreachable();
     },
     SIGTERM},
    {"HangUpThenCtrlC",
     [] {
       ::raise(SIGHUP);
       ::raise(SIGINT);
       Unreachable();
     },
     SIGHUP},
    {"UncaughtException",
     [] {
       std::thread([] { throw std::runtime_error("lost"); }).join();
       Unreachable();
     },
     SIGABRT},
    {"Crash",
     [] {
       volatile int* nowhere = nullptr;
       *nowhere = 1;
       Unreachable();
     },
     SIGSEGV},
    {"Quit",
     [] {
       ::raise(SIGQUIT);
       Unreachable();
     },
     SIGQUIT},
};

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;  // the sanitizer keeps SIGSEGV to itself and reports instead
#else
constexpr bool kSanitized = false;
#endif

class AbruptEndTest : public InterruptsTest, public testing::WithParamInterface<AbruptEnd> {};

TEST_P(AbruptEndTest, EndsTheTargetProcessesToo) {
  if (kSanitized && GetParam().signal == SIGSEGV) GTEST_SKIP() << "a sanitizer owns crashes";
  EXPECT_EXIT(
      {
        StartTarget(folder);
        GetParam().end();
      },
      testing::KilledBySignal(GetParam().signal), "");
  const pid_t target = TargetPid();
  ASSERT_GT(target, 0);
  // A target still running after 5 s means the debugger's end left it behind; it is killed in any
  // case afterwards.
  EXPECT_TRUE(EndsWithin(target, 5s)) << "the target process outlived the debugger";
  ::kill(target, SIGKILL);
}

INSTANTIATE_TEST_SUITE_P(Ways, AbruptEndTest, testing::ValuesIn(kAbruptEnds),
                         [](const auto& info) { return std::string(info.param.name); });

// Exit code 5 marks a Ctrl-C that was wrongly taken as an interrupt, and exit code 6 a FinishEnd
// that returned instead of ending by SIGINT.
TEST_F(InterruptsTest, CtrlCThatNothingTakesAsksToEndAndTheEndIsBySignal) {
  EXPECT_EXIT(
      {
        interrupts::Install();
        ::raise(SIGINT);
        if (interrupts::EndRequested() != SIGINT || interrupts::TakeInterrupt()) std::_Exit(5);
        interrupts::FinishEnd();
        std::_Exit(6);
      },
      testing::KilledBySignal(SIGINT), "");
}

// The SIGTERM arrives before the watcher is armed, yet arming must still call the stop callback at
// once; exit code 8 means it waited out the 5 s.
TEST_F(InterruptsTest, AGoThatStartsAfterAnEndWasAskedForIsStoppedAtOnce) {
  EXPECT_EXIT(
      {
        interrupts::Install();
        ::raise(SIGTERM);  // during the command before the go
        StopWatcher watcher;
        watcher.Arm([](bool) { std::_Exit(7); }, 0ms);
        std::this_thread::sleep_for(5s);
        std::_Exit(8);
      },
      testing::ExitedWithCode(7), "");
}

// Runs in the test process itself: with either taker set, the Ctrl-C is kept as a single interrupt
// and asks for no end, so the process lives on. Both flags are cleared before the checks so that
// each pass starts the same way.
TEST_F(InterruptsTest, CtrlCThatTheStopOrThePromptTakesOnlyInterrupts) {
  interrupts::Install();
  for (const bool prompt : {false, true}) {
    if (prompt)
      interrupts::SetPromptTakesCtrlC(true);
    else
      interrupts::SetStopArmed(true);
    ::raise(SIGINT);
    interrupts::SetPromptTakesCtrlC(false);
    interrupts::SetStopArmed(false);
    EXPECT_TRUE(interrupts::TakeInterrupt());
    EXPECT_FALSE(interrupts::TakeInterrupt()) << "taken once";
    EXPECT_EQ(interrupts::EndRequested(), 0);
  }
}

}  // namespace
}  // namespace vardek::debug
