#pragma once

#include <string>
#include <string_view>

#if defined(_WIN32)
#include "platform/win32/UniqueHandle.h"
#else
#include "platform/posix/UniqueFd.h"
#endif

namespace vardek::platform {

// How a file operation ended: done; refused, because what is at the path is no regular file
// (a link, a pipe, a device, a folder) and is left as it is; or failed with the system's code.
struct FileOutcome {
  enum class Kind { Done, NotRegular, Failed };
  Kind kind = Kind::Done;
  int code = 0;

  explicit operator bool() const { return kind == Kind::Done; }
  // Why it did not work, for a message.
  std::string Reason() const;
};

// A file written without buffering: every Write is one system call, so lines written from
// two threads never mix within a line.
class TextFile {
 public:
  // Creates the file, or empties the regular file that is there. No link is followed and
  // nothing waits for a pipe's reader: anything but a regular file is refused.
  FileOutcome Create(std::string_view driverPath);
  void Close() { fd_.Reset(); }
  bool IsOpen() const { return static_cast<bool>(fd_); }
  bool Write(std::string_view text) const;

 private:
#if defined(_WIN32)
  UniqueHandle fd_;
#else
  UniqueFd fd_;
#endif
};

// Writes a whole file: the text goes to a new file beside it, which then takes the file's
// place. A failed write leaves the old file as it was; anything but a regular file at the
// path is refused and left alone.
FileOutcome ReplaceTextFile(std::string_view driverPath, std::string_view text);

}  // namespace vardek::platform
