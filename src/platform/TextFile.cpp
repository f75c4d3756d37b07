/*
 * Creates or truncates the file at a mapped driver path and writes text to it, one unbuffered
 * write call per Write.
 */
#include "platform/TextFile.h"

#include <fcntl.h>
#include <unistd.h>

#include "platform/Paths.h"

namespace vardek::platform {

bool TextFile::Create(std::string_view driverPath) {
  fd_.Reset(::open(MapPath(driverPath).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  return IsOpen();
}

bool TextFile::Write(std::string_view text) const {
  if (!fd_) return false;
  const ssize_t put = ::write(fd_.get(), text.data(), text.size());
  // A short write counts as a failure, and the rest of the text is not retried.
  return put == static_cast<ssize_t>(text.size());
}

}  // namespace vardek::platform
