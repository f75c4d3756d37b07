// The INI reader and the key writer. A key written into any text reads back; every other
// key reads as before; writing the same key again changes nothing.
#include <fuzzer/FuzzedDataProvider.h>

#include <cctype>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzSupport.h"
#include "platform/IniFile.h"

namespace vardek::fuzz {
namespace {

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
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
  while (!out.empty() && std::isspace(static_cast<unsigned char>(out.front())) != 0)
    out.erase(0, 1);
  while (!out.empty() && std::isspace(static_cast<unsigned char>(out.back())) != 0) out.pop_back();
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
    std::string_view line = text.substr(pos, end - pos);
    while (!line.empty() && std::isspace(static_cast<unsigned char>(line.front())) != 0)
      line.remove_prefix(1);
    if (!line.empty() && line.front() == '[') {
      std::string_view name =
          line.substr(1, line.find(']') == std::string_view::npos ? std::string_view::npos
                                                                  : line.find(']') - 1);
      while (!name.empty() && std::isspace(static_cast<unsigned char>(name.front())) != 0)
        name.remove_prefix(1);
      while (!name.empty() && std::isspace(static_cast<unsigned char>(name.back())) != 0)
        name.remove_suffix(1);
      sections.emplace_back(name);
    } else if (const std::size_t equals = line.find('='); equals != std::string_view::npos) {
      std::string_view name = line.substr(0, equals);
      while (!name.empty() && std::isspace(static_cast<unsigned char>(name.back())) != 0)
        name.remove_suffix(1);
      keys.emplace_back(name);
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
