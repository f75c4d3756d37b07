#include "link/RomCache.h"

#include <gtest/gtest.h>

#include <sstream>

#include "TempPrefix.h"
#include "link/CBaseDebug.h"

namespace vardek {
namespace {

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
    lines.push_back(text.substr(start, end - start));
  EXPECT_EQ(start, text.size()) << "text after the last CR LF";
  return lines;
}

std::string UnknownEntries(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += " --";
  return s;
}

class RomCacheDumpTest : public ::testing::Test {
 protected:
  std::string Dump() {
    EXPECT_EQ(SaveRomCache(path), 1);
    return test::TempPrefix::ReadFile(prefix.root() / "rom.txt");
  }
  test::TempPrefix prefix;
  std::string path = (prefix.root() / "rom.txt").string();
  CBaseDebug link;  // construction resets the cache
};

TEST_F(RomCacheDumpTest, AfterInitModuleEveryEntryIsUnknown) {
  const auto lines = Lines(Dump());
  ASSERT_EQ(lines.size(), 2048U);
  EXPECT_EQ(lines.front(), "0000:" + UnknownEntries(32));
  EXPECT_EQ(lines[1], "0020:" + UnknownEntries(32));
  EXPECT_EQ(lines.back(), "FFE0:" + UnknownEntries(32));
}

TEST_F(RomCacheDumpTest, KnownBytesAreUpperCaseHex) {
  link.StoreRomCache(0x20, 0x02);
  link.StoreRomCache(0x21, 0x00);
  link.StoreRomCache(0xAB3F, 0xCD);
  link.StoreRomCache(0xFFFF, 0xFF);
  const auto lines = Lines(Dump());
  ASSERT_EQ(lines.size(), 2048U);
  EXPECT_EQ(lines[1], "0020: 02 00" + UnknownEntries(30));
  EXPECT_EQ(lines[0xAB20 / 32], "AB20:" + UnknownEntries(31) + " CD");
  EXPECT_EQ(lines.back(), "FFE0:" + UnknownEntries(31) + " FF");
}

TEST_F(RomCacheDumpTest, ReplacesAnExistingFile) {
  { std::ofstream(prefix.root() / "rom.txt") << std::string(400000, 'x'); }
  EXPECT_EQ(Lines(Dump()).size(), 2048U);
}

TEST_F(RomCacheDumpTest, AnUncreatablePathGivesZeroAndWritesNothing) {
  EXPECT_EQ(SaveRomCache((prefix.root() / "missing" / "rom.txt").string()), 0);
  EXPECT_FALSE(std::filesystem::exists(prefix.root() / "missing"));
}

}  // namespace
}  // namespace vardek
