#pragma once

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
class CommandLog {
 public:
  // Creates the file; when that fails the log stays closed and lines are dropped.
  void Open();
  void Close() { file_.Close(); }
  bool IsOpen() const { return file_.IsOpen(); }
  // True when a line logged now would be written.
  bool IsWriting() const;
  void Write(std::string_view text);

 private:
  platform::TextFile file_;
};

}  // namespace vardek
