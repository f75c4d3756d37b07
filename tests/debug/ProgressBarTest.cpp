// The download progress as the user sees it, on a terminal and in a log.
#include <gtest/gtest.h>

#include "debug/ProgressBar.h"

namespace vardek::debug {
namespace {

// Each bar built here appends its text to output and reads the clock from now, so a test controls
// both what is written and how much time passes.
class ProgressBarTest : public testing::Test {
 protected:
  // terminal picks between one redrawn line and separate plain lines. Only the start record
  // carries a label.
  ProgressBar Make(bool terminal) {
    return ProgressBar([this](std::string_view text) { output += text; }, terminal,
                       [this] { return now; });
  }
  static ProgressRecord Start(const char* label) {
    return {VARDEK_PROGRESS_START, 0, 0, 100, label};
  }
  static ProgressRecord Percent(std::uint32_t p) {
    return {VARDEK_PROGRESS_PERCENT, p, 0, 100, nullptr};
  }
  static ProgressRecord End() { return {VARDEK_PROGRESS_END, 0, 0, 100, nullptr}; }
  std::string output;
  // The clock is in seconds and starts at 100. Rates divide the bytes by the time since the start,
  // with 1 KB = 1024 bytes.
  double now = 100.0;
};

TEST_F(ProgressBarTest, PlainOutputHasALineAtTheStartEachQuarterAndTheEnd) {
  ProgressBar bar = Make(false);
  bar.SetTotal(2048);
  bar.Report(Start("Loading..."));
  // Each report is 0.25 s after the previous one. 25% is the second report: 512 bytes in 0.5 s
  // gives 1.0 KB/s. 100% is the seventh: 2048 bytes in 1.75 s gives about 1170 bytes/s, shown as
  // 1.1 KB/s. The percentages between the quarters print nothing.
  for (std::uint32_t p : {10u, 25u, 30u, 50u, 60u, 75u, 100u}) {
    now += 0.25;
    bar.Report(Percent(p));
  }
  bar.Report(End());
  // The 100% line appears once, although both the 100% report and the end arrive.
  EXPECT_EQ(output,
            "Loading...\n"
            "  Loading...  25%  512/2048 bytes  1.0 KB/s\n"
            "  Loading...  50%  1024/2048 bytes  1.0 KB/s\n"
            "  Loading...  75%  1536/2048 bytes  1.0 KB/s\n"
            "  Loading... 100%  2048/2048 bytes  1.1 KB/s\n");
}

// An end before any start prints nothing. After one complete start-to-end run, a further end and a
// late percent add nothing to the output.
TEST_F(ProgressBarTest, AnEndWithoutAStartOrASecondEndShowsNothing) {
  ProgressBar bar = Make(false);
  bar.SetTotal(100);
  bar.Report(End());
  EXPECT_EQ(output, "");
  bar.Report(Start("Verifying..."));
  bar.Report(Percent(100));
  bar.Report(End());
  const std::string once = output;
  bar.Report(End());
  bar.Report(Percent(50));
  EXPECT_EQ(output, once);
}

// 50% of 4096 bytes is 2048 bytes, reached 1 s after the start, so the rate is 2.0 KB/s. It fills
// 12 of the 24 cells. The leading \r redraws the same line, and no newline appears until the end.
TEST_F(ProgressBarTest, ATerminalGetsOneRedrawnLineWithBarBytesAndRate) {
  ProgressBar bar = Make(true);
  bar.SetTotal(4096);
  bar.Report(Start("Loading..."));
  now += 1.0;
  bar.Report(Percent(50));
  EXPECT_NE(
      output.find("\rLoading...     [############............]  50%  2048/4096 bytes  2.0 KB/s"),
      std::string::npos)
      << output;
  EXPECT_EQ(output.find('\n'), std::string::npos);
  bar.Report(Percent(150));  // cut to 100
  bar.Report(End());
  EXPECT_NE(output.find("[########################] 100%  4096/4096 bytes"), std::string::npos);
  EXPECT_EQ(output.back(), '\n');
}

}  // namespace
}  // namespace vardek::debug
