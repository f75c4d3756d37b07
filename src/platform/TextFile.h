#pragma once

#include <string_view>

#if defined(_WIN32)
#include "platform/win32/UniqueHandle.h"
#else
#include "platform/UniqueFd.h"
#endif

namespace vardek::platform {

// A file written without buffering: every Write is one system call, so lines written from
// two threads never mix within a line.
class TextFile {
 public:
  // Creates the file anew (an existing one is emptied); false when it cannot be created.
  bool Create(std::string_view driverPath);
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

}  // namespace vardek::platform
