#include "debug/IniSettings.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>
#include <vector>

namespace vardek::debug {
namespace {

bool SameText(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
           return std::tolower(x) == std::tolower(y);
         });
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  return text;
}

std::vector<std::string> ReadLines(const std::filesystem::path& file, bool* crlf = nullptr) {
  std::vector<std::string> lines;
  std::ifstream in(file);
  bool sawBare = false;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    else sawBare = true;
    lines.push_back(line);
  }
  if (crlf != nullptr) *crlf = lines.empty() || !sawBare;
  return lines;
}

// "[name]": the section name; nullopt for other lines.
std::optional<std::string_view> SectionOf(std::string_view line) {
  line = Trim(line);
  if (line.size() < 2 || line.front() != '[' || line.back() != ']') return std::nullopt;
  return Trim(line.substr(1, line.size() - 2));
}

bool IsKey(std::string_view line, std::string_view key) {
  const auto equals = line.find('=');
  return equals != std::string_view::npos && SameText(Trim(line.substr(0, equals)), key);
}

}  // namespace

bool SetIniValue(const std::filesystem::path& file, std::string_view section,
                 std::string_view key, std::string_view value) {
  bool crlf = true;
  std::vector<std::string> lines = ReadLines(file, &crlf);
  const std::string entry = std::string(key) + "=" + std::string(value);
  bool inSection = false;
  std::optional<std::size_t> sectionEnd;
  bool done = false;
  for (std::size_t i = 0; i < lines.size() && !done; ++i) {
    if (const auto name = SectionOf(lines[i])) {
      if (inSection) break;
      inSection = SameText(*name, section);
      if (inSection) sectionEnd = i + 1;
      continue;
    }
    if (!inSection) continue;
    if (IsKey(lines[i], key)) {
      lines[i] = entry;
      done = true;
    } else if (!Trim(lines[i]).empty()) {
      sectionEnd = i + 1;
    }
  }
  if (!done && sectionEnd) {
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(*sectionEnd), entry);
  } else if (!done) {
    lines.push_back("[" + std::string(section) + "]");
    lines.push_back(entry);
  }
  std::error_code ignored;
  std::filesystem::create_directories(file.parent_path(), ignored);
  std::ofstream out(file, std::ios::trunc);
  for (const std::string& line : lines) out << line << (crlf ? "\r\n" : "\n");
  return static_cast<bool>(out.flush());
}

std::optional<std::string> GetIniValue(const std::filesystem::path& file,
                                       std::string_view section, std::string_view key) {
  bool inSection = false;
  for (const std::string& line : ReadLines(file)) {
    if (const auto name = SectionOf(line)) {
      inSection = SameText(*name, section);
      continue;
    }
    if (inSection && IsKey(line, key))
      return std::string(Trim(std::string_view(line).substr(line.find('=') + 1)));
  }
  return std::nullopt;
}

std::filesystem::path IniFileIn(const std::filesystem::path& prefix) {
#if defined(_WIN32)
  if (prefix.empty()) return "C:\\Tavmor\\Vardek.ini";  // the system's own drive
#endif
  return prefix / "drive_c" / "Tavmor" / "Vardek.ini";
}

std::filesystem::path ComPortIn(const std::filesystem::path& prefix, int port) {
  return prefix / "dosdevices" / ("com" + std::to_string(port));
}

}  // namespace vardek::debug
