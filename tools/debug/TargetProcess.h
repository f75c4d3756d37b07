#pragma once

#if !defined(_WIN32)
#include <sys/types.h>
#endif

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace vardek::debug {

// A helper process on the target side (the emulator stand-in, the co-simulation peer), its
// output kept in a log file. It runs in a process group of its own, so that the terminal's
// Ctrl-C and hang-up reach the debugger alone, and is reaped as soon as it ends (a peer ends
// with its connection); the group is ended with SIGTERM when the object goes, and by
// EndTargetProcessesNow when the debugger itself has to end at once.
class TargetProcess {
 public:
  // Starts program with args; the error text on failure.
  static std::optional<std::string> Start(TargetProcess& process,
                                          const std::filesystem::path& program,
                                          const std::vector<std::string>& args,
                                          const std::filesystem::path& log);
  TargetProcess() = default;
  ~TargetProcess();
  TargetProcess(const TargetProcess&) = delete;
  TargetProcess& operator=(const TargetProcess&) = delete;

  // Waits until the log holds a line starting with marker; false when the process ended or the
  // time ran out.
  bool WaitForLine(const std::string& marker, std::chrono::milliseconds limit) const;
  // The rest of the first log line that starts with marker, once there; none when the process
  // ended or the time ran out.
  std::optional<std::string> LineAfter(const std::string& marker,
                                       std::chrono::milliseconds limit) const;
  bool Running() const;
  void Stop();
  std::string Log() const;

 private:
#if !defined(_WIN32)
  // Waits for the end without reaping, then reaps under the lock: while the lock is held and
  // pid_ is set, the number cannot have gone to another process.
  void Watch(pid_t pid);

  mutable std::mutex mutex_;
  std::condition_variable ended_;
  pid_t pid_ = -1;  // -1 once reaped
  std::thread watcher_;
#endif
  std::filesystem::path log_;
};

// Sends SIGTERM to the process group of every target process still running. Safe in a signal
// handler and at exit; the processes are not reaped here.
void EndTargetProcessesNow() noexcept;

// Links the device as COM<port> in the prefix, replacing an earlier link (never a real file).
// The device must exist.
std::optional<std::string> LinkComPort(const std::filesystem::path& prefix, int port,
                                       const std::filesystem::path& device);

// The sibling of this program's own file, else the given built path.
std::filesystem::path FindTool(const std::string& name, const std::filesystem::path& built);

}  // namespace vardek::debug
