// The INI reader and the key writer. A key written into any text reads back; every other
// key reads as before; writing the same key again changes nothing.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzSupport.h"
#include "platform/IniFile.h"

namespace vardek::fuzz {
namespace {

char Lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

// Keys and sections compare without case, as the Windows profile functions do.
bool SameName(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, {}, Lower, Lower);
}

bool Blank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

std::string_view TrimmedFront(std::string_view s) {
  while (!s.empty() && Blank(s.front())) s.remove_prefix(1);
  return s;
}

std::string_view TrimmedBack(std::string_view s) {
  while (!s.empty() && Blank(s.back())) s.remove_suffix(1);
  return s;
}

// A name or value the driver could write: one line, no blanks around it; names have no '='
// and do not start like a section or a comment, section names have no ']'.
std::string Word(FuzzedDataProvider& input, std::string_view forbidden, bool name) {
  std::string word = input.ConsumeRandomLengthString(24);
  std::string out;
  for (const char c : word) {
    if (c == '\r' || c == '\n' || c == '\0' || forbidden.find(c) != std::string_view::npos)
      continue;
    out += c;
  }
  out = std::string(TrimmedBack(TrimmedFront(out)));
  if (name && (out.empty() || out.front() == '[' || out.front() == ';')) out.insert(0, "K");
  return out;
}

// The names that may be sections or keys in the text: the first few of each, since every
// pair is read twice.
void CollectNames(std::string_view text, std::vector<std::string>& sections,
                  std::vector<std::string>& keys) {
  std::size_t pos = 0;
  while (pos < text.size() && sections.size() < 8 && keys.size() < 24) {
    std::size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = TrimmedFront(text.substr(pos, end - pos));
    if (!line.empty() && line.front() == '[') {
      const std::size_t close = line.find(']');
      const std::string_view name =
          line.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1);
      sections.emplace_back(TrimmedBack(TrimmedFront(name)));
    } else if (const std::size_t equals = line.find('='); equals != std::string_view::npos) {
      keys.emplace_back(TrimmedBack(line.substr(0, equals)));
    }
    pos = end + 1;
  }
}

}  // namespace
}  // namespace vardek::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vardek;
  using platform::IniSnapshot;
  FuzzedDataProvider input(data, size);
  const std::string section = fuzz::Word(input, "]", true);
  const std::string key = fuzz::Word(input, "=", true);
  const std::string value = fuzz::Word(input, "", false);
  const std::string text = input.ConsumeRemainingBytesAsString();

  const IniSnapshot before = IniSnapshot::FromText(text);
  before.ReadInt(section, key, 7);
  const std::string written = platform::IniWithValue(text, section, key, value);
  const IniSnapshot after = IniSnapshot::FromText(written);

  // The key reads back.
  const auto readBack = after.ReadString(section, key);
  VARDEK_FUZZ_CHECK(readBack.has_value() && *readBack == value);
  // A second identical write changes nothing.
  VARDEK_FUZZ_CHECK(platform::IniWithValue(written, section, key, value) == written);
  // Every other key reads as before.
  std::vector<std::string> sections{section};
  std::vector<std::string> keys{key};
  fuzz::CollectNames(text, sections, keys);
  for (const std::string& s : sections) {
    for (const std::string& k : keys) {
      if (fuzz::SameName(s, section) && fuzz::SameName(k, key)) continue;
      VARDEK_FUZZ_CHECK(before.ReadString(s, k) == after.ReadString(s, k));
    }
  }
  return 0;
}
