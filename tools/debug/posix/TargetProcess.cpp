/*
 * Starts a target program in its own process group with its output going to a log file, watches it
 * from a thread until it exits, and stops it with SIGTERM and then SIGKILL. Start records the
 * group in a fixed table that EndTargetProcessesNow reads from a signal handler, and Watch removes
 * it before reaping the child. Watch clears the pid under the mutex and signals ended_, which is
 * what Stop waits on. It also has helpers that poll the log for a marker line, link a port name to
 * a device and find a tool beside the running executable.
 */
#include "debug/TargetProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "debug/IniSettings.h"

extern char** environ;

namespace vardek::debug {
namespace {

// The process groups of the running target processes, for EndTargetProcessesNow: plain atomic
// slots, which a signal handler may read.
std::array<std::atomic<pid_t>, 8> runningGroups{};

void RememberGroup(pid_t group) {
  // The first empty slot takes the group; with all eight taken, the group is not recorded.
  for (auto& slot : runningGroups) {
    pid_t empty = 0;
    if (slot.compare_exchange_strong(empty, group)) return;
  }
}

void ForgetGroup(pid_t group) {
  for (auto& slot : runningGroups) {
    pid_t expected = group;
    if (slot.compare_exchange_strong(expected, 0)) return;
  }
}

// The signals that end the debugger, held back while a child starts, so that a handler never
// misses a group that is about to exist.
class EndSignalsHeld {
 public:
  EndSignalsHeld() {
    sigset_t held;
    sigemptyset(&held);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&held, signal);
    pthread_sigmask(SIG_BLOCK, &held, &before_);
  }
  ~EndSignalsHeld() { pthread_sigmask(SIG_SETMASK, &before_, nullptr); }
  EndSignalsHeld(const EndSignalsHeld&) = delete;
  EndSignalsHeld& operator=(const EndSignalsHeld&) = delete;

 private:
  sigset_t before_;
};

// A group of its own, nothing blocked, and the default action for the signals this program
// handles or ignores.
class SpawnAttributes {
 public:
  SpawnAttributes() {
    posix_spawnattr_init(&attributes_);
    posix_spawnattr_setflags(
        &attributes_, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    posix_spawnattr_setpgroup(&attributes_, 0);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes_, &none);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGALRM, SIGXFSZ})
      sigaddset(&defaults, signal);
    posix_spawnattr_setsigdefault(&attributes_, &defaults);
  }
  ~SpawnAttributes() { posix_spawnattr_destroy(&attributes_); }
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;
  const posix_spawnattr_t* get() const { return &attributes_; }

 private:
  posix_spawnattr_t attributes_;
};

constexpr std::chrono::seconds kStopGrace{2};

}  // namespace

void EndTargetProcessesNow() noexcept {
  for (const auto& slot : runningGroups) {
    const pid_t group = slot.load();
    // The child's group number equals its pid, since the spawn attributes ask for a new group, and
    // the negative number signals every process in that group.
    if (group > 0) ::kill(-group, SIGTERM);
  }
}

std::optional<std::string> TargetProcess::Start(TargetProcess& process,
                                                const std::filesystem::path& program,
                                                const std::vector<std::string>& args,
                                                const std::filesystem::path& log) {
  // Stopping first joins any earlier watcher thread before watcher_ is assigned again.
  process.Stop();
  std::error_code missing;
  if (!std::filesystem::is_regular_file(program, missing)) return "cannot find " + program.string();
  // Set before the spawn so that Log reads this run's file; the spawn truncates it.
  process.log_ = log;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  std::vector<std::string> all{program.string()};
  all.insert(all.end(), args.begin(), args.end());
  // The pointers point into all, which lives until the spawn has copied them.
  std::vector<char*> argv;
  for (std::string& arg : all) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const SpawnAttributes attributes;
  // Held until Start returns, which is after RememberGroup, so a handler that runs once the
  // signals are let through finds the new group.
  const EndSignalsHeld held;
  pid_t pid = -1;
  const int error =
      posix_spawn(&pid, program.c_str(), &actions, attributes.get(), argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) return "cannot start " + program.string() + ": " + std::strerror(error);
  {
    const std::lock_guard lock(process.mutex_);
    process.pid_ = pid;
  }
  // Before the end signals come through: a handler must find the group.
  RememberGroup(pid);
  process.watcher_ = std::thread([&process, pid] { process.Watch(pid); });
  return std::nullopt;
}

TargetProcess::~TargetProcess() { Stop(); }

void TargetProcess::Watch(pid_t pid) {
  siginfo_t info{};
  // WNOWAIT leaves the child a zombie, so its pid and group number stay taken while the group is
  // forgotten and pid_ is cleared.
  while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
  }
  // The lock makes Stop's kill of -pid_ and the reaping exclusive, so Stop never signals a number
  // that has already been reaped.
  const std::lock_guard lock(mutex_);
  ForgetGroup(pid);  // while it is a zombie, so its number cannot belong to another group yet
  int status = 0;
  ::waitpid(pid, &status, 0);
  pid_ = -1;
  ended_.notify_all();
}

bool TargetProcess::Running() const {
  const std::lock_guard lock(mutex_);
  return pid_ > 0;
}

bool TargetProcess::WaitForLine(const std::string& marker, std::chrono::milliseconds limit) const {
  return LineAfter(marker, limit).has_value();
}

std::optional<std::string> TargetProcess::LineAfter(const std::string& marker,
                                                    std::chrono::milliseconds limit) const {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    std::istringstream lines(Log());
    for (std::string line; std::getline(lines, line);)
      if (line.starts_with(marker)) return line.substr(marker.size());
    // Checked after the scan, so output written just before the exit is still found.
    if (!Running()) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return std::nullopt;
}

void TargetProcess::Stop() {
  {
    std::unique_lock lock(mutex_);
    const auto gone = [this] { return pid_ <= 0; };
    if (!gone()) {
      ::kill(-pid_, SIGTERM);
      // The wait releases the lock so that Watch can clear pid_; after kStopGrace the group gets
      // SIGKILL and the wait has no limit.
      if (!ended_.wait_for(lock, kStopGrace, gone)) {
        ::kill(-pid_, SIGKILL);
        ended_.wait(lock, gone);
      }
    }
  }
  // Joined outside the lock, since Watch takes the same mutex before it returns.
  if (watcher_.joinable()) watcher_.join();
}

std::string TargetProcess::Log() const {
  std::ifstream file(log_);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

std::optional<std::string> LinkComPort(const std::filesystem::path& prefix, int port,
                                       const std::filesystem::path& device) {
  const std::filesystem::path link = ComPortIn(prefix, port);
  std::error_code error;
  if (!std::filesystem::exists(device, error)) return "no device " + device.string();
  std::filesystem::create_directories(link.parent_path(), error);
  if (error) return "cannot create " + link.parent_path().string() + ": " + error.message();
  const auto status = std::filesystem::symlink_status(link, error);
  // Only a link or nothing at all is replaced; any other file there is kept.
  if (std::filesystem::exists(status) && !std::filesystem::is_symlink(status))
    return link.string() + " exists and is not a link; not replacing it";
  std::filesystem::remove(link, error);
  // An absolute target, so the link resolves wherever its own directory is.
  std::filesystem::create_symlink(std::filesystem::absolute(device), link, error);
  if (error) return "cannot link " + link.string() + ": " + error.message();
  return std::nullopt;
}

std::filesystem::path FindTool(const std::string& name, const std::filesystem::path& built) {
  std::error_code error;
  // Prefers a tool beside the running executable, read through the Linux /proc link, and falls
  // back to the built path.
  const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error) {
    const auto sibling = self.parent_path() / name;
    if (std::filesystem::is_regular_file(sibling, error)) return sibling;
  }
  return built;
}

}  // namespace vardek::debug
