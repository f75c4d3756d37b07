/*
 * Tests SaveRomCache, which writes the 64 KiB ROM cache as text. The dump has 2048 lines, each a
 * four-digit upper-case hex address and a colon, then 32 entries, each " XX" for a known byte or "
 * --" for an unknown one, ending in CR LF. The fixture's NullLink resets the cache, so every entry
 * starts unknown until StoreRomCache sets single bytes. A failed dump returns 0 and leaves the
 * entry at the path as it was: no half-written file, no followed link, no wait on a pipe.
 */
#include "link/RomCache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <sstream>

#include "NullLink.h"
#include "TempPrefix.h"

#if !defined(_WIN32)
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include "BoundedCall.h"
#endif

namespace vardek {
namespace {

// Splits only at CR LF. Trailing text without a terminator counts as a failure.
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
  test::NullLink link;  // construction resets the cache
};

TEST_F(RomCacheDumpTest, AfterInitModuleEveryEntryIsUnknown) {
  const auto lines = Lines(Dump());
  // 65536 bytes at 32 per line gives 2048 lines.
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
  // 0xAB3F falls in the line starting at 0xAB20, index 0xAB20 / 32, at position 0x1F. That gives
  // 31 unknowns before it.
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

#if !defined(_WIN32)
// Lowers the file-size limit for the test's length, as a user under a quota does: a write
// beyond it fails (with EFBIG; the signal is ignored here, as the tool and host do).
class FileSizeLimit {
 public:
  // Saves the current limit and SIGXFSZ handler, then ignores the signal so an oversize write
  // fails with EFBIG instead of ending the process.
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    previous_ = ::signal(SIGXFSZ, SIG_IGN);
    rlimit lowered = saved_;
    lowered.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &lowered);
  }
  // Restores the limit before the handler, so the signal is never delivered while the lower limit
  // still holds.
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    ::signal(SIGXFSZ, previous_);
  }
  // Not copyable, so the saved state is restored exactly once.
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit saved_{};
  void (*previous_)(int) = nullptr;
};

// A dump that cannot be written keeps the file there as it was: a write cut short by the
// size limit, and what is no regular file (never written through, nor waited on).
TEST_F(RomCacheDumpTest, AFailedDumpLeavesWhatWasThere) {
  const auto target = prefix.root() / "rom.txt";
  const auto victim = prefix.root() / "victim.txt";
  struct Case {
    const char* what;
    std::function<void()> plant;
    std::filesystem::file_type type;
  };
  const Case cases[] = {
      {"an earlier dump under a size limit", [&] { std::ofstream(target) << "earlier dump"; },
       std::filesystem::file_type::regular},
      {"a link to someone's file", [&] { std::filesystem::create_symlink(victim, target); },
       std::filesystem::file_type::symlink},
      {"a pipe", [&] { ASSERT_EQ(::mkfifo(target.c_str(), 0666), 0); },
       std::filesystem::file_type::fifo},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(target);
    std::ofstream(victim, std::ios::trunc) << "precious";
    c.plant();
    {
      // A full dump is 2048 lines of 5 + 96 + 2 = 103 bytes, or 210944 bytes, far beyond 4096.
      const FileSizeLimit limit(4096);
      EXPECT_EQ(test::CallBeside(target, [&] { return SaveRomCache(path); }), 0);
    }
    // Whatever was planted keeps its type: the link and the pipe are neither replaced nor
    // followed.
    EXPECT_EQ(std::filesystem::symlink_status(target).type(), c.type);
    if (c.type == std::filesystem::file_type::regular) {
      const std::string kept = test::TempPrefix::ReadFile(target);
      EXPECT_TRUE(kept == "earlier dump") << kept.substr(0, 80);
    }
    const std::string untouched = test::TempPrefix::ReadFile(victim);
    EXPECT_TRUE(untouched == "precious") << untouched.substr(0, 80);
    // Nothing half-written is left beside it.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(prefix.root()))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    // The listing must hold exactly these names, so no temporary file is left in the folder.
    EXPECT_EQ(names, (std::vector<std::string>{"project", "rom.txt", "victim.txt"}));
  }
}
#endif

}  // namespace
}  // namespace vardek
