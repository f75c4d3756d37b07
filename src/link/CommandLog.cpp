/*
 * Writes one link's command log. Open takes the folder from the host's project record and creates
 * the file anew. Write stamps each line with the local time and writes it under the mutex that
 * Open and Close also take. IsWriting combines the open flag with the LogCmd setting. Until Open
 * succeeds, and after Close, lines are dropped.
 */
#include "link/CommandLog.h"

#include "link/LinkEnvironment.h"
#include "platform/LocalTime.h"
#include "platform/Paths.h"
#include "settings/DriverSettings.h"

namespace vardek {

std::optional<std::string> CommandLogPath() {
  const EnumRecord* record = LinkEnvironment().enumRecord.load();
  // No project record, or one without a folder, means no path, and Open then leaves the log
  // closed.
  if (record == nullptr || record->projectFolder == nullptr) return std::nullopt;
  return platform::JoinFolder(platform::FromHostText(record->projectFolder), kCommandLogName);
}

std::string FormatLogLine(std::string_view text, std::string_view timeStamp) {
  // Example: "READ_PM  \r\n" trims to "READ_PM". Text of only blanks finds npos and gives an empty
  // line that still carries the tab and time stamp.
  const std::size_t end = text.find_last_not_of(" \t\r\n");
  std::string line(end == std::string_view::npos ? std::string_view{} : text.substr(0, end + 1));
  line.append("\t(").append(timeStamp).append(")\r\n");
  return line;
}

std::optional<std::string> CommandLog::Open() {
  const std::lock_guard lock(mutex_);
  // Closing first makes a repeated Open replace the earlier file instead of keeping its
  // descriptor.
  file_.Close();
  open_ = false;
  const auto path = CommandLogPath();
  if (!path) return std::nullopt;
  const platform::FileOutcome created = file_.Create(*path);
  open_ = file_.IsOpen();
  // Any other failure leaves the log closed without a word, as a missing folder does.
  if (created.kind != platform::FileOutcome::Kind::NotRegular) return std::nullopt;
  const std::u8string shown = platform::MapPath(*path).u8string();
  return "Command log not written: " + std::string(shown.begin(), shown.end()) + " is " +
         created.Reason() + ".\r\n";
}

void CommandLog::Close() {
  const std::lock_guard lock(mutex_);
  open_ = false;
  file_.Close();
}

bool CommandLog::IsWriting() const { return IsOpen() && DriverSettings().LogCmd.load() != 0; }

void CommandLog::Write(std::string_view text) {
  // Checked before the time stamp and the lock, so a disabled log costs neither.
  if (!IsWriting()) return;
  const std::string line = FormatLogLine(text, platform::LocalTimeStamp());
  const std::lock_guard lock(mutex_);
  // A failed write (disk full, file gone) must not end the operation that logged.
  if (file_.IsOpen()) file_.Write(line);
}

}  // namespace vardek
