/*
 * Joins a folder and a name, adding a backslash unless the folder already ends in '\' or '/'.
 */
#include "platform/Paths.h"

namespace vardek::platform {

std::string JoinFolder(std::string_view folder, std::string_view name) {
  std::string joined(folder);
  if (joined.empty() || (joined.back() != '\\' && joined.back() != '/')) joined += '\\';
  joined += name;
  return joined;
}

}  // namespace vardek::platform
