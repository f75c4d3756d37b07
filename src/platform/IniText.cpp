#include <cctype>
#include <climits>
#include <cstdint>
#include <vector>

#include "platform/IniFile.h"

namespace vardek::platform {
namespace {

struct Line {
  std::size_t begin;  // first character
  std::size_t end;    // one past the last character before the terminator
  std::size_t next;   // start of the following line
};

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Where the first line starts. A UTF-8 byte order mark, as some editors save it, is no part
// of the first line; being before it, it stays in place when the file is written again.
std::size_t FirstLine(std::string_view text) {
  return text.starts_with(kByteOrderMark) ? kByteOrderMark.size() : 0;
}

// The line that starts at pos (before the end of the text). Lines end in LF, CR LF or a lone
// CR; the last one may have no ending at all.
Line LineAt(std::string_view text, std::size_t pos) {
  const std::size_t brk = text.find_first_of("\r\n", pos);
  if (brk == std::string_view::npos) return {pos, text.size(), text.size()};
  const bool crlf = text[brk] == '\r' && brk + 1 < text.size() && text[brk + 1] == '\n';
  return {pos, brk, brk + (crlf ? 2 : 1)};
}

std::vector<Line> SplitLines(std::string_view text) {
  std::vector<Line> lines;
  for (std::size_t pos = FirstLine(text); pos < text.size(); pos = lines.back().next)
    lines.push_back(LineAt(text, pos));
  return lines;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front())) != 0) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())) != 0) s.remove_suffix(1);
  return s;
}

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

// The section name of a "[name]" line, or nothing for other lines.
std::optional<std::string_view> SectionName(std::string_view line) {
  line = Trim(line);
  if (line.empty() || line.front() != '[') return std::nullopt;
  line.remove_prefix(1);
  return Trim(line.substr(0, line.find(']')));
}

// The key name of a "key=value" line, or nothing for other lines.
std::optional<std::string_view> KeyName(std::string_view line) {
  const std::string_view trimmed = Trim(line);
  if (trimmed.empty() || trimmed.front() == ';') return std::nullopt;
  const std::size_t equals = line.find('=');
  if (equals == std::string_view::npos) return std::nullopt;
  return Trim(line.substr(0, equals));
}

// Where a key sits in the text: the line holding it and the last line of its section.
struct KeyLocation {
  std::optional<std::size_t> sectionLast;  // last non-blank line of the section
  std::optional<std::size_t> keyLine;
};

KeyLocation Locate(std::string_view text, const std::vector<Line>& lines, std::string_view section,
                   std::string_view key) {
  KeyLocation where;
  bool inSection = false;
  bool sectionDone = false;
  for (std::size_t i = 0; i < lines.size() && !sectionDone; ++i) {
    const std::string_view line = text.substr(lines[i].begin, lines[i].end - lines[i].begin);
    if (const auto name = SectionName(line)) {
      if (inSection)
        sectionDone = true;
      else if (SameName(*name, section)) {
        inSection = true;
        where.sectionLast = i;
      }
      continue;
    }
    if (!inSection) continue;
    if (!Trim(line).empty()) where.sectionLast = i;
    if (const auto name = KeyName(line); name && SameName(*name, key)) {
      where.keyLine = i;
      return where;
    }
  }
  return where;
}

std::string_view LineEnding(std::string_view text) {
  const std::size_t newline = text.find('\n');
  if (newline == std::string_view::npos) return "\r\n";
  return newline > 0 && text[newline - 1] == '\r' ? "\r\n" : "\n";
}

int ParseLeadingInt(std::string_view value, int defaultValue) {
  value = Trim(value);
  if (value.empty()) return defaultValue;
  bool negative = false;
  if (value.front() == '+' || value.front() == '-') {
    negative = value.front() == '-';
    value.remove_prefix(1);
  }
  std::int64_t number = 0;
  for (const char c : value) {
    if (std::isdigit(static_cast<unsigned char>(c)) == 0) break;
    number = number * 10 + (c - '0');
    if (number > INT_MAX) {
      number = static_cast<std::int64_t>(INT_MAX) + (negative ? 1 : 0);
      break;
    }
  }
  return static_cast<int>(negative ? -number : number);
}

std::string LowerCase(std::string_view name) {
  std::string lower(name);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

}  // namespace

IniSnapshot IniSnapshot::FromText(std::string text) {
  IniSnapshot snapshot;
  snapshot.text_ = std::move(text);
  // One pass over the lines finds every section; a read then looks at its section alone.
  const std::string_view all = snapshot.text_;
  Body* open = nullptr;
  for (std::size_t pos = FirstLine(all); pos < all.size();) {
    const Line line = LineAt(all, pos);
    if (const auto name = SectionName(all.substr(line.begin, line.end - line.begin))) {
      if (open != nullptr) open->end = line.begin;
      // Only the first section of a name counts.
      const auto [entry, added] = snapshot.sections_.try_emplace(LowerCase(*name), Body{});
      open = added ? &entry->second : nullptr;
      if (open != nullptr) *open = Body{line.next, all.size()};
    }
    pos = line.next;
  }
  return snapshot;
}

std::optional<std::string> IniSnapshot::ReadString(std::string_view section,
                                                   std::string_view key) const {
  const auto found = sections_.find(LowerCase(section));
  if (found == sections_.end()) return std::nullopt;
  const std::string_view all = text_;
  for (std::size_t pos = found->second.begin; pos < found->second.end;) {
    const Line line = LineAt(all, pos);
    const std::string_view content = all.substr(line.begin, line.end - line.begin);
    if (const auto name = KeyName(content); name && SameName(*name, key))
      return std::string(Trim(content.substr(content.find('=') + 1)));
    pos = line.next;
  }
  return std::nullopt;
}

int IniSnapshot::ReadInt(std::string_view section, std::string_view key, int defaultValue) const {
  const auto value = ReadString(section, key);
  return value ? ParseLeadingInt(*value, defaultValue) : defaultValue;
}

std::string IniWithValue(std::string_view text, std::string_view section, std::string_view key,
                         std::string_view value, KeySpelling spelling) {
  const std::vector<Line> lines = SplitLines(text);
  const KeyLocation where = Locate(text, lines, section, key);
  const std::string_view newline = LineEnding(text);
  std::string out;
  out.reserve(text.size() + key.size() + value.size() + section.size() + 8);

  if (where.keyLine) {
    const Line& line = lines[*where.keyLine];
    const std::string_view content = text.substr(line.begin, line.end - line.begin);
    out.append(text.substr(0, line.begin));
    out.append(spelling == KeySpelling::AsGiven ? key : *KeyName(content))
        .append("=")
        .append(value);
    out.append(text.substr(line.end));
    return out;
  }
  const std::string entry = std::string(key) + "=" + std::string(value);
  if (where.sectionLast) {
    const Line& last = lines[*where.sectionLast];
    out.append(text.substr(0, last.next));
    if (last.next == last.end) out.append(newline);  // last line had no terminator
    out.append(entry).append(newline);
    out.append(text.substr(last.next));
    return out;
  }
  out.append(text);
  // A new section starts on a line of its own; a lone mark has no line to end.
  if (!out.empty() && out != kByteOrderMark && out.back() != '\n' && out.back() != '\r')
    out.append(newline);
  out.append("[").append(section).append("]").append(newline);
  out.append(entry).append(newline);
  return out;
}

}  // namespace vardek::platform
