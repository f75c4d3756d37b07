#pragma once

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/TextFile.h"

namespace vardek {

inline constexpr const char* kCommandLogName = "CmdLog_Tavmor Driver.txt";

// The command log's path in the project folder the host handed over, or nothing when the
// host gave no project record.
std::optional<std::string> CommandLogPath();

// One log line: the text without its trailing white space, a tab, the time stamp in
// parentheses, CR LF.
std::string FormatLogLine(std::string_view text, std::string_view timeStamp);

// The command log file of one link: created anew by each connect, one unbuffered write per
// line, written only while LogCmd is set.
//
// Threads: the go thread logs while the stop thread may close the log (the target-lost
// tail). Write, Open and Close exclude each other, so a line never reaches a closed
// descriptor, or one that has since been reused for another file; a line logged after
// Close is dropped.
class CommandLog {
 public:
  // Creates the file; when that fails the log stays closed and lines are dropped. What is
  // under the log's name and no regular file (a link, a pipe) is left alone: the text to
  // tell the user then.
  std::optional<std::string> Open();
  void Close();
  bool IsOpen() const { return open_.load(); }
  // True when a line logged now would be written.
  bool IsWriting() const;
  void Write(std::string_view text);

 private:
  std::mutex mutex_;  // the file
  platform::TextFile file_;
  std::atomic<bool> open_{false};
};

}  // namespace vardek
