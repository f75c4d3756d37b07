#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "vardek/host_interface.h"

namespace vardek::debug {

// Draws the driver's progress reports (host callback 2): on a terminal one live line with a
// bar, bytes and rate; otherwise a plain line at the start, at each quarter and at the end.
class ProgressBar {
 public:
  using Write = std::function<void(std::string_view)>;
  using Clock = std::function<double()>;  // seconds, any origin

  ProgressBar(Write write, bool terminal, Clock clock);

  // Bytes of the download now under way; the bar shows percent of it.
  void SetTotal(std::uint32_t bytes) { total_ = bytes; }
  void Report(const ProgressRecord& record);

 private:
  void Start(const ProgressRecord& record);
  void Advance(std::uint32_t percent);
  void Finish();
  std::string Status(std::uint32_t percent) const;

  Write write_;
  bool terminal_;
  Clock clock_;
  std::uint32_t total_ = 0;
  bool active_ = false;
  std::string label_;
  double started_ = 0;
  std::uint32_t percent_ = 0;
  std::uint32_t lastQuarter_ = 0;
};

}  // namespace vardek::debug
