/*
 * Reads in binary mode so bytes such as '\r' come back unchanged; a file that cannot be opened
 * gives an empty string.
 */
#include "debug/TextFiles.h"

#include <fstream>
#include <sstream>

namespace vardek::debug {

std::string ReadTextFile(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

}  // namespace vardek::debug
