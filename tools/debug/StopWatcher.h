#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace vardek::debug {

// While a go waits in the driver, a second thread brings the stop: on Ctrl-C (SIGINT), or when
// the optional time limit runs out (Ctrl-C is the console's control event on Windows). Outside a go, Ctrl-C does nothing.
class StopWatcher {
 public:
  using Stop = std::function<void(bool timedOut)>;

  // Installs the SIGINT handler; one watcher per process.
  StopWatcher();
  ~StopWatcher();
  StopWatcher(const StopWatcher&) = delete;
  StopWatcher& operator=(const StopWatcher&) = delete;

  // Watches until Disarm; limit zero waits without a limit.
  void Arm(Stop stop, std::chrono::milliseconds limit);
  void Disarm();

 private:
  void Watch(Stop stop, std::chrono::milliseconds limit);

#if defined(_WIN32)
  void* interrupt_ = nullptr;  // events: Ctrl-C, and the end of the watch
  void* quit_ = nullptr;
#else
  int pipe_[2] = {-1, -1};
#endif
  std::thread thread_;
};

}  // namespace vardek::debug
