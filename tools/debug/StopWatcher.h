#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>

namespace vardek::debug {

// While a go or step waits in the driver, a second thread brings the stop: on Ctrl-C, when the
// debugger is asked to end, or when the optional time limit runs out. It can also read the
// lines typed meanwhile (a stop typed during a go is read at once). Ctrl-C outside a watch is
// not kept for the next one.
class StopWatcher {
 public:
  using Stop = std::function<void(bool timedOut)>;
  // A line typed meanwhile; none once the input has ended.
  using Lines = std::function<void(const std::optional<std::string>& line)>;

  StopWatcher();
  ~StopWatcher();
  StopWatcher(const StopWatcher&) = delete;
  StopWatcher& operator=(const StopWatcher&) = delete;

  // Watches until Disarm; limit zero waits without a limit. With lines, every line of standard
  // input goes there meanwhile.
  void Arm(Stop stop, std::chrono::milliseconds limit, Lines lines = {});
  void Disarm();
  // Whether the caller is the watching thread (where the stop runs).
  bool OnWatchingThread() const { return std::this_thread::get_id() == thread_.get_id(); }

 private:
  void Watch(Stop stop, std::chrono::milliseconds limit, Lines lines);

#if defined(_WIN32)
  void* interrupt_ = nullptr;  // events: Ctrl-C, and the end of the watch
  void* quit_ = nullptr;
#else
  int quit_[2] = {-1, -1};
#endif
  std::thread thread_;
};

}  // namespace vardek::debug
