#pragma once

// vardek-debug on a pseudo-terminal, as a user at a terminal runs it: the terminal comes as the
// system makes a new one (nothing set up beforehand), a shell with job control leads the session
// and starts the debugger as its foreground job, Ctrl-C is the terminal's interrupt character,
// and closing the terminal hangs them up. Everything printed is collected as it comes.
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "FaultHarness.h"

extern char** environ;

namespace vardek::e2e {

inline constexpr char kCtrlC = '\x03';
inline constexpr char kCtrlD = '\x04';
inline constexpr char kUpArrow[] = "\x1b[A";

class TerminalSession {
  static constexpr char kEnded[] = "[vardek-debug ended: ";
  // Job control, so that the debugger runs in a process group of its own in the foreground.
  static constexpr char kShellScript[] =
      "set -m; \"$@\"; status=$?; echo \"[vardek-debug ended: $status]\"; exit $status";

 public:
  // args after the program; env entries replace the test's own (HOME, for one).
  TerminalSession(std::vector<std::string> args, const std::map<std::string, std::string>& env) {
    std::vector<std::string> all{"/bin/sh", "-c", kShellScript, "sh", VARDEK_DEBUG_PATH};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
      const std::string text = *entry;
      if (!env.contains(text.substr(0, text.find('=')))) environment.push_back(text);
    }
    for (const auto& [name, value] : env) environment.push_back(name + "=" + value);
    std::vector<char*> argv, envp;
    for (auto& arg : all) argv.push_back(arg.data());
    argv.push_back(nullptr);
    for (auto& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    pid_ = ::forkpty(&master_, nullptr, nullptr, nullptr);
    if (pid_ == 0) {
      ::execve(argv[0], argv.data(), envp.data());
      ::_exit(127);
    }
    if (pid_ < 0) {
      ADD_FAILURE() << "no pseudo-terminal";
      return;
    }
    reader_ = std::thread([this] { Collect(); });
  }
  ~TerminalSession() {
    if (pid_ > 0) {
      for (const pid_t job : ChildrenOf(pid_)) ::kill(job, SIGTERM);
      EndProcess(pid_, Millis(3000));
    }
    HangUp();
  }
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;

  // The debugger, the shell's job.
  pid_t pid() const {
    const auto deadline = Clock::now() + Millis(5000);
    while (Clock::now() < deadline) {
      for (const pid_t child : ChildrenOf(pid_))
        if (ProcessName(child) == "vardek-debug") return child;
      std::this_thread::sleep_for(kPoll);
    }
    ADD_FAILURE() << "no vardek-debug under the shell";
    return -1;
  }
  std::string Screen() const {
    const std::lock_guard lock(mutex_);
    return screen_;
  }
  std::size_t Mark() const { return Screen().size(); }
  std::string Describe() const { return "--- terminal\n" + Screen(); }

  // Waits until text appears at or after from.
  bool Await(const std::string& text, Millis limit, std::size_t from = 0) const {
    const auto deadline = Clock::now() + limit;
    for (;;) {
      if (Screen().find(text, from) != std::string::npos) return true;
      if (Clock::now() > deadline) return false;
      std::this_thread::sleep_for(kPoll);
    }
  }
  // Waits for the prompt printed after from.
  bool AwaitPrompt(std::size_t from, Millis limit = Millis(10000)) const {
    return Await("(vardek) ", limit, from);
  }

  void Type(const std::string& keys) const {
    if (master_ < 0 ||
        ::write(master_, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size()))
      ADD_FAILURE() << "cannot type '" << keys << "'";
  }
  // Types a line and waits for the next prompt.
  bool Enter(const std::string& line, Millis limit = Millis(10000)) {
    const std::size_t from = Mark();
    Type(line + "\r");
    return AwaitPrompt(from + line.size(), limit);
  }
  // A signal to the terminal's foreground process group, as the terminal driver sends it.
  void SignalForeground(int signal) const {
    const pid_t group = ::tcgetpgrp(master_);
    if (group <= 0 || ::kill(-group, signal) != 0) ADD_FAILURE() << "no foreground group";
  }
  // Closes the terminal: the debugger, leading its session, is hung up.
  void HangUp() {
    stopping_ = true;
    if (reader_.joinable()) reader_.join();
    if (master_ >= 0) ::close(master_);
    master_ = -1;
  }

  // The debugger's exit status as its shell saw it (128 + N: ended by signal N), or none when
  // it did not end in time or the shell went with it.
  std::optional<int> Wait(Millis limit) {
    const auto deadline = Clock::now() + limit;
    while (pid_ > 0) {
      if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = -1;
        break;
      }
      if (Clock::now() > deadline) return std::nullopt;
      std::this_thread::sleep_for(kPoll);
    }
    // The shell's last line may still be on its way to the reader (unless the terminal is gone).
    if (stopping_ || !Await(kEnded, Millis(2000))) return std::nullopt;
    const std::string screen = Screen();
    const auto ended = screen.rfind(kEnded);
    return std::atoi(screen.c_str() + ended + std::string(kEnded).size());
  }
  bool Ended() const { return pid_ <= 0; }

  // A process the debugger started.
  std::optional<pid_t> Child(const std::string& name) const {
    for (const pid_t child : ChildrenOf(pid()))
      if (ProcessName(child) == name) return child;
    return std::nullopt;
  }

 private:
  // Drains the terminal all the time, so that the debugger never waits for room to print.
  void Collect() {
    char chunk[4096];
    while (!stopping_) {
      pollfd wait{master_, POLLIN, 0};
      if (::poll(&wait, 1, 20) <= 0) continue;
      const auto count = ::read(master_, chunk, sizeof chunk);
      if (count <= 0) return;  // the debugger and all it started are gone
      const std::lock_guard lock(mutex_);
      screen_.append(chunk, static_cast<std::size_t>(count));
    }
  }

  pid_t pid_ = -1;
  int master_ = -1;
  mutable std::mutex mutex_;
  std::string screen_;
  std::atomic<bool> stopping_{false};
  std::thread reader_;
};

}  // namespace vardek::e2e
