/*
 * Turns the driver's start, percent and end records into text through the write callback. Start
 * resets the label, the clock origin and the counters. Advance stores the percent and redraws the
 * live line, or on other output prints only at new quarters. Finish writes the closing line once.
 * Status derives the bytes done from the total set through SetTotal and from the percent, and the
 * rate from the clock.
 */
#include "debug/ProgressBar.h"

#include <algorithm>
#include <cstdio>

namespace vardek::debug {
namespace {

constexpr int kBarWidth = 24;

}  // namespace

ProgressBar::ProgressBar(Write write, bool terminal, Clock clock)
    : write_(std::move(write)), terminal_(terminal), clock_(std::move(clock)) {}

void ProgressBar::Report(const ProgressRecord& record) {
  switch (record.kind) {
    case VARDEK_PROGRESS_START: Start(record); break;
    // Percent is clamped to 100 before anything uses it.
    case VARDEK_PROGRESS_PERCENT: Advance(std::min<std::uint32_t>(record.percent, 100)); break;
    case VARDEK_PROGRESS_END: Finish(); break;
    default: break;
  }
}

void ProgressBar::Start(const ProgressRecord& record) {
  // A start while a report is active first ends the earlier report, so its line is finished.
  if (active_) Finish();
  active_ = true;
  label_ = record.label != nullptr ? record.label : "";
  started_ = clock_();
  percent_ = 0;
  lastQuarter_ = 0;
  // On other output the label stands alone on its own line.
  write_(terminal_ ? "\r" + Status(0) : label_ + "\n");
}

void ProgressBar::Advance(std::uint32_t percent) {
  if (!active_) return;
  percent_ = percent;
  if (terminal_) {
    write_("\r" + Status(percent));
    return;
  }
  // For example, 30% is quarter 1 and prints; 40% is the same quarter and is skipped; 100% is left
  // to Finish.
  const std::uint32_t quarter = percent / 25;
  if (quarter > lastQuarter_ && percent < 100) {
    lastQuarter_ = quarter;
    write_("  " + Status(percent) + "\n");
  }
}

// The end report comes also without a start, and twice after programming: only a started
// report ends.
void ProgressBar::Finish() {
  if (!active_) return;
  active_ = false;
  write_(terminal_ ? "\r" + Status(percent_) + "\n" : "  " + Status(percent_) + "\n");
}

std::string ProgressBar::Status(std::uint32_t percent) const {
  // This is 64-bit so total times percent cannot overflow; for example, 4096 bytes at 50% gives
  // 2048.
  const std::uint64_t bytes = static_cast<std::uint64_t>(total_) * percent / 100;
  const double seconds = std::max(clock_() - started_, 0.0);
  char rate[32] = "";
  // The rate appears only after half a millisecond and some bytes, so the division never uses a
  // zero or tiny time.
  if (seconds > 0.0005 && bytes > 0)
    std::snprintf(rate, sizeof rate, "  %.1f KB/s", static_cast<double>(bytes) / 1024.0 / seconds);
  char text[160];
  if (terminal_) {
    // For example, 50% fills 12 of the 24 cells.
    const int filled = static_cast<int>(percent * kBarWidth / 100);
    // "\x1b[K" clears the rest of the line, so a shorter redraw after "\r" leaves no old
    // characters behind.
    std::snprintf(text, sizeof text, "%-14s [%s%s] %3u%%  %llu/%u bytes%s\x1b[K", label_.c_str(),
                  std::string(filled, '#').c_str(), std::string(kBarWidth - filled, '.').c_str(),
                  percent, static_cast<unsigned long long>(bytes), total_, rate);
  } else {
    std::snprintf(text, sizeof text, "%s %3u%%  %llu/%u bytes%s", label_.c_str(), percent,
                  static_cast<unsigned long long>(bytes), total_, rate);
  }
  return text;
}

}  // namespace vardek::debug
