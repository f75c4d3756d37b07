#include "debug/IniSettings.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <random>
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

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// One line of the file: its text and where its ending (LF, CR LF or a lone CR) starts and
// ends. The driver splits lines the same way; the host must see the sections it sees.
struct Line {
  std::size_t begin, end, next;
};

std::vector<Line> SplitLines(std::string_view text) {
  std::vector<Line> lines;
  // A UTF-8 byte order mark, as some editors save it, is no part of the first line; being
  // before it, it stays in place when the file is written again.
  std::size_t pos = text.starts_with(kByteOrderMark) ? kByteOrderMark.size() : 0;
  while (pos < text.size()) {
    const std::size_t brk = text.find_first_of("\r\n", pos);
    if (brk == std::string_view::npos) {
      lines.push_back({pos, text.size(), text.size()});
      break;
    }
    const bool crlf = text[brk] == '\r' && brk + 1 < text.size() && text[brk + 1] == '\n';
    lines.push_back({pos, brk, brk + (crlf ? 2 : 1)});
    pos = lines.back().next;
  }
  return lines;
}

// "[name" with or without its "]": the section name, as the driver reads it.
std::optional<std::string_view> SectionOf(std::string_view line) {
  line = Trim(line);
  if (line.empty() || line.front() != '[') return std::nullopt;
  line.remove_prefix(1);
  return Trim(line.substr(0, line.find(']')));
}

bool IsKey(std::string_view line, std::string_view key) {
  const std::string_view trimmed = Trim(line);
  const auto equals = line.find('=');
  return !trimmed.empty() && trimmed.front() != ';' && equals != std::string_view::npos &&
         SameText(Trim(line.substr(0, equals)), key);
}

struct Found {
  std::optional<std::size_t> keyLine;
  std::optional<std::size_t> sectionLast;  // last non-blank line of the first such section
};

// Only the first section of that name counts, as for the driver.
Found Locate(std::string_view text, const std::vector<Line>& lines, std::string_view section,
             std::string_view key) {
  Found found;
  bool inSection = false;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string_view line = text.substr(lines[i].begin, lines[i].end - lines[i].begin);
    if (const auto name = SectionOf(line)) {
      if (inSection) break;
      if (SameText(*name, section)) {
        inSection = true;
        found.sectionLast = i;
      }
      continue;
    }
    if (!inSection) continue;
    if (!Trim(line).empty()) found.sectionLast = i;
    if (IsKey(line, key)) {
      found.keyLine = i;
      break;
    }
  }
  return found;
}

std::string_view LineEnding(std::string_view text) {
  const std::size_t brk = text.find_first_of("\r\n");
  if (brk == std::string_view::npos) return "\r\n";
  if (text[brk] == '\n') return "\n";
  return brk + 1 < text.size() && text[brk + 1] == '\n' ? "\r\n" : "\r";
}

std::string WithValue(std::string_view text, std::string_view section, std::string_view key,
                      std::string_view value) {
  const std::vector<Line> lines = SplitLines(text);
  const Found found = Locate(text, lines, section, key);
  const std::string_view newline = LineEnding(text);
  const std::string entry = std::string(key) + "=" + std::string(value);
  std::string out;
  if (found.keyLine) {
    const Line& line = lines[*found.keyLine];
    return out.append(text.substr(0, line.begin)).append(entry).append(text.substr(line.end));
  }
  if (found.sectionLast) {
    const Line& last = lines[*found.sectionLast];
    out.append(text.substr(0, last.next));
    if (last.next == last.end) out.append(newline);  // the last line had no ending
    return out.append(entry).append(newline).append(text.substr(last.next));
  }
  out.append(text);
  // A new section starts on a line of its own; a lone mark has no line to end.
  if (!out.empty() && out != kByteOrderMark && out.back() != '\n' && out.back() != '\r')
    out.append(newline);
  return out.append("[").append(section).append("]").append(newline).append(entry).append(newline);
}

// The whole file; an empty text when there is none; nothing when something is there that
// cannot be read as a file (a pipe would hold the host for ever, a device is no settings).
std::optional<std::string> ReadSettingsFile(const std::filesystem::path& file) {
  std::error_code error;
  const auto status = std::filesystem::status(file, error);
  if (status.type() == std::filesystem::file_type::not_found) {
    if (std::filesystem::is_symlink(std::filesystem::symlink_status(file, error))) return std::nullopt;
    return std::string();
  }
  if (error || status.type() != std::filesystem::file_type::regular) return std::nullopt;
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return text.str();
}

// Opening for appending changes nothing and fails where the file may not be written.
bool Writable(const std::filesystem::path& file) {
  std::error_code error;
  if (!std::filesystem::exists(file, error)) return true;
  return static_cast<bool>(std::ofstream(file, std::ios::binary | std::ios::app));
}

// Writes text beside file and renames it over: a failed write leaves the old file whole.
bool ReplaceFile(const std::filesystem::path& file, const std::string& text) {
  std::error_code error;
  const auto permissions = std::filesystem::status(file, error).permissions();
  const bool existed = !error && std::filesystem::exists(file, error);
  std::filesystem::path temporary = file;
  temporary += ".new" + std::to_string(std::random_device{}());
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out.flush()) {
      out.close();
      std::filesystem::remove(temporary, error);
      return false;
    }
  }
  if (existed) std::filesystem::permissions(temporary, permissions, error);
  std::filesystem::rename(temporary, file, error);
  if (!error) return true;
  std::filesystem::remove(temporary, error);
  return false;
}

}  // namespace

bool SetIniValue(const std::filesystem::path& link, std::string_view section,
                 std::string_view key, std::string_view value) {
  std::error_code ignored;
  std::filesystem::create_directories(link.parent_path(), ignored);
  // A link to the file stays a link: the file it points to is the one replaced.
  std::filesystem::path file = link;
  if (std::filesystem::is_symlink(link, ignored)) file = std::filesystem::weakly_canonical(link, ignored);
  const auto text = ReadSettingsFile(file);
  // The replacement goes by the folder's permissions; the file's own must allow it too.
  if (!text || !Writable(file)) return false;
  const std::string updated = WithValue(*text, section, key, value);
  return updated == *text || ReplaceFile(file, updated);
}

std::optional<std::string> GetIniValue(const std::filesystem::path& file,
                                       std::string_view section, std::string_view key) {
  const auto text = ReadSettingsFile(file);
  if (!text) return std::nullopt;
  const std::vector<Line> lines = SplitLines(*text);
  const Found found = Locate(*text, lines, section, key);
  if (!found.keyLine) return std::nullopt;
  const Line& line = lines[*found.keyLine];
  const std::string_view content(text->data() + line.begin, line.end - line.begin);
  return std::string(Trim(content.substr(content.find('=') + 1)));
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
