#pragma once

// Figures of interleaved rounds, and the one line per measure that bench/run-all.sh gathers
// into its table.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace vardek::bench {

// The median of the rounds and the spread between the 10th and the 90th percentile (with
// fewer than ten rounds that is the lowest and the highest).
struct Spread {
  double median = 0;
  double low = 0;
  double high = 0;
};

inline Spread SpreadOf(std::vector<double> values) {
  if (values.empty()) return {};
  std::sort(values.begin(), values.end());
  const auto at = [&](double share) {
    return values[static_cast<std::size_t>(share * static_cast<double>(values.size() - 1) + 0.5)];
  };
  const std::size_t n = values.size();
  const double median = n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
  return {median, at(0.1), at(0.9)};
}

// "at most" or "at least" the goal.
enum class GoalKind { AtMost, AtLeast };

inline bool GoalMet(double median, GoalKind kind, double goal) {
  return kind == GoalKind::AtMost ? median <= goal : median >= goal;
}

// One row of the table: what was measured, against what, the median ratio with its spread,
// the goal and whether the median meets it. Fields are separated by tabs; the line starts
// with "BENCH-ROW" so that the table can be picked out of the benchmark's other output.
inline bool ReportRow(const std::string& measure, const std::string& baseline, const Spread& ratio,
                      GoalKind kind, double goal, const char* format = "%.3f") {
  const bool met = GoalMet(ratio.median, kind, goal);
  const auto number = [&](double value) {
    char text[32];
    std::snprintf(text, sizeof text, format, value);
    return std::string(text);
  };
  std::printf("BENCH-ROW\t%s\t%s\t%s\t%s..%s\t%s %s\t%s\n", measure.c_str(), baseline.c_str(),
              number(ratio.median).c_str(), number(ratio.low).c_str(), number(ratio.high).c_str(),
              kind == GoalKind::AtMost ? "<=" : ">=", number(goal).c_str(),
              met ? "met" : "NOT met");
  std::fflush(stdout);
  return met;
}

// A row without a goal: a second baseline that tells apart what the measure costs from what
// the machine allows.
inline void ReportInfoRow(const std::string& measure, const std::string& baseline,
                          const Spread& ratio, const char* format = "%.3f") {
  char median[32], low[32], high[32];
  std::snprintf(median, sizeof median, format, ratio.median);
  std::snprintf(low, sizeof low, format, ratio.low);
  std::snprintf(high, sizeof high, format, ratio.high);
  std::printf("BENCH-ROW\t%s\t%s\t%s\t%s..%s\t-\t-\n", measure.c_str(), baseline.c_str(), median,
              low, high);
  std::fflush(stdout);
}

}  // namespace vardek::bench
