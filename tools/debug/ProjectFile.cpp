/*
 * Takes the option text from a project file's text: the first line with trailing carriage returns
 * and spaces cut, so "-x 1 \r\nrest" gives "-x 1".
 */
#include "debug/ProjectFile.h"

namespace vardek::debug {

std::string OptionLine(std::string_view fileText) {
  std::string_view line = fileText.substr(0, fileText.find('\n'));
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
  return std::string(line);
}

}  // namespace vardek::debug
