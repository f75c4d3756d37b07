#pragma once

// Processes for the fault runs: vardek-debug fed line by line, stand-ins the test owns, and
// the check that nothing is left running. Every wait here has a deadline.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "DebuggerProcess.h"

namespace vardek::e2e {

using Millis = std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

inline constexpr Millis kPoll{20};

// Orphans of the processes this test starts (a stand-in whose debugger died) become its own
// children, so that the test sees and reaps everything it caused.
inline void AdoptOrphans() { ::prctl(PR_SET_CHILD_SUBREAPER, 1); }

inline std::string ProcessName(pid_t pid) {
  std::string name = ReadFile("/proc/" + std::to_string(pid) + "/comm");
  while (!name.empty() && name.back() == '\n') name.pop_back();
  return name;
}

struct ProcessState {
  char state = 0;  // 0 when there is no such process
  int parent = 0;
};

inline ProcessState StateOf(pid_t pid) {
  const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
  const auto close = stat.rfind(')');
  ProcessState found;
  if (close == std::string::npos || close + 4 >= stat.size() ||
      std::sscanf(stat.c_str() + close + 2, "%c %d", &found.state, &found.parent) != 2)
    return {};
  return found;
}

inline bool IsLive(pid_t pid) {
  const char state = StateOf(pid).state;
  return state != 0 && state != 'Z' && state != 'X';
}

// Live (not zombie) children of parent.
inline std::vector<pid_t> ChildrenOf(pid_t parent) {
  std::vector<pid_t> children;
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) return children;
  while (const dirent* entry = ::readdir(proc)) {
    const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
    if (pid <= 0) continue;
    const ProcessState found = StateOf(pid);
    if (found.parent == parent && IsLive(pid)) children.push_back(pid);
  }
  ::closedir(proc);
  return children;
}

inline void ReapZombies() {
  int status = 0;
  while (::waitpid(-1, &status, WNOHANG) > 0) {
  }
}

// Waits up to limit for every child of this test to end; a child still there is a failure,
// then killed so that it cannot disturb the next case.
inline void ExpectNoProcessLeft(Millis limit = Millis(5000)) {
  const auto deadline = Clock::now() + limit;
  std::vector<pid_t> left;
  for (;;) {
    ReapZombies();
    left = ChildrenOf(::getpid());
    if (left.empty() || Clock::now() > deadline) break;
    std::this_thread::sleep_for(kPoll);
  }
  for (const pid_t pid : left) {
    ADD_FAILURE() << "process left behind: " << pid << " " << ProcessName(pid);
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
  }
}

// Ends pid: SIGTERM, then SIGKILL after grace; reaps it. False when it had to be killed.
inline bool EndProcess(pid_t pid, Millis grace) {
  ::kill(pid, SIGTERM);
  const auto deadline = Clock::now() + grace;
  while (Clock::now() < deadline) {
    if (::waitpid(pid, nullptr, WNOHANG) != 0) return true;
    std::this_thread::sleep_for(kPoll);
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  return false;
}

inline pid_t Spawn(const std::vector<std::string>& args, const std::filesystem::path& out,
                   const std::filesystem::path& err, int input) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int in = input >= 0 ? input : ::open("/dev/null", O_RDONLY);
    const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int e = err == out ? o : ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(in, 0);
    ::dup2(o, 1);
    ::dup2(e, 2);
    std::vector<char*> argv;
    for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  return pid;
}

// vardek-debug as a process. In batch mode it reads its script file; otherwise the test feeds
// its standard input line by line, as a user at a pipe would, and it goes on after a failure.
class HostProcess {
 public:
  HostProcess(const std::filesystem::path& root, std::vector<std::string> args) : root_(root) {
    int pipeFds[2] = {-1, -1};
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
      ADD_FAILURE() << "no pipe";
      return;
    }
    std::vector<std::string> all{VARDEK_DEBUG_PATH};
    all.insert(all.end(), args.begin(), args.end());
    const int childEnd = ::dup(pipeFds[0]);  // without O_CLOEXEC: it becomes standard input
    // Standard error into the same file: an error line stays where it happened.
    pid_ = Spawn(all, root_ / "host-out.txt", root_ / "host-out.txt", childEnd);
    ::close(childEnd);
    ::close(pipeFds[0]);
    input_ = pipeFds[1];
  }
  ~HostProcess() {
    CloseInput();
    if (pid_ > 0) EndProcess(pid_, Millis(2000));
  }
  HostProcess(const HostProcess&) = delete;
  HostProcess& operator=(const HostProcess&) = delete;

  pid_t pid() const { return pid_; }
  std::string Out() const { return ReadFile(root_ / "host-out.txt"); }
  std::string Describe() const { return "--- output\n" + Out(); }

  void Send(const std::string& line) {
    const std::string text = line + "\n";
    if (input_ < 0 ||
        ::write(input_, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
      ADD_FAILURE() << "cannot send '" << line << "'";
  }
  void CloseInput() {
    if (input_ >= 0) ::close(input_);
    input_ = -1;
  }

  // Waits until text appears in the output at or after from.
  bool Await(const std::string& text, Millis limit, std::size_t from = 0) const {
    const auto deadline = Clock::now() + limit;
    for (;;) {
      if (Out().find(text, from) != std::string::npos) return true;
      if (Clock::now() > deadline || !Running()) return false;
      std::this_thread::sleep_for(kPoll);
    }
  }

  // The child stand-in named name (vardek-emu, vardek-cosim) that the debugger started.
  std::optional<pid_t> Child(const std::string& name) const {
    for (const pid_t pid : ChildrenOf(pid_))
      if (ProcessName(pid) == name) return pid;
    return std::nullopt;
  }

  // Ends the input and waits for the exit; the exit status, or -1 when it had to be killed.
  int Finish(Millis limit) {
    CloseInput();
    const auto deadline = Clock::now() + limit;
    int status = 0;
    while (pid_ > 0) {
      const pid_t done = ::waitpid(pid_, &status, WNOHANG);
      if (done == pid_) {
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      if (Clock::now() > deadline) {
        ADD_FAILURE() << "vardek-debug did not end within " << limit.count() << " ms\n"
                      << Describe();
        EndProcess(pid_, Millis(1000));
        pid_ = -1;
        return -1;
      }
      std::this_thread::sleep_for(kPoll);
    }
    return -1;
  }

 private:
  bool Running() const { return pid_ > 0 && IsLive(pid_); }

  std::filesystem::path root_;
  pid_t pid_ = -1;
  int input_ = -1;
};

// A stand-in process the test owns (vardek-emu or vardek-cosim), started and waited for with
// a deadline, ended with the test.
class StandIn {
 public:
  StandIn(const std::string& program, std::vector<std::string> args,
          const std::filesystem::path& log, const std::string& readyLine)
      : log_(log) {
    std::vector<std::string> all{program};
    all.insert(all.end(), args.begin(), args.end());
    pid_ = Spawn(all, log_, log_, -1);
    const auto deadline = Clock::now() + Millis(10000);
    while (ReadFile(log_).find(readyLine) == std::string::npos) {
      if (Clock::now() > deadline || ::waitpid(pid_, nullptr, WNOHANG) != 0) {
        ADD_FAILURE() << program << " did not start:\n" << ReadFile(log_);
        pid_ = -1;
        return;
      }
      std::this_thread::sleep_for(kPoll);
    }
  }
  ~StandIn() { Stop(); }
  StandIn(const StandIn&) = delete;
  StandIn& operator=(const StandIn&) = delete;

  bool started() const { return pid_ > 0; }
  void Kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  void Stop() {
    if (pid_ > 0) EndProcess(pid_, Millis(2000));
    pid_ = -1;
  }
  std::string Log() const { return ReadFile(log_); }

 private:
  std::filesystem::path log_;
  pid_t pid_ = -1;
};

// A debugger session after which no process of the test may be left: orphans are adopted
// at the start and every child is awaited at the end.
class ProcessCheckedSession : public DebuggerSession {
 protected:
  void SetUp() override {
    DebuggerSession::SetUp();
    AdoptOrphans();
  }
  void TearDown() override {
    ExpectNoProcessLeft();
    DebuggerSession::TearDown();
  }
};

}  // namespace vardek::e2e
