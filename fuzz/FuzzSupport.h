#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "platform/HostUi.h"
#include "vardek/host_interface.h"

namespace vardek::fuzz {

// A property of the code under test does not hold: stop with a finding.
#define VARDEK_FUZZ_CHECK(condition)    \
  do {                                  \
    if (!(condition)) __builtin_trap(); \
  } while (false)

// A private prefix for everything the driver writes (INI file, command log), so that a fuzz
// run never touches the user's own; made once per process.
inline const std::filesystem::path& FuzzPrefix() {
  static const std::filesystem::path prefix = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "vardek-fuzz-XXXXXX").string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data()) == nullptr) std::abort();
    std::filesystem::path made(buffer.data());
    setenv("VARDEK_PREFIX", made.c_str(), 1);
    std::filesystem::create_directories(made / "drive_c" / "Tavmor");
    return made;
  }();
  return prefix;
}

// Virtual time, as the tests' fake clock keeps it (sleeps return at once and advance the time,
// each counter read advances it by a microsecond), without recording the sleeps: a fuzzer
// runs millions of inputs in one process.
class FuzzClock final : public platform::Clock {
 public:
  FuzzClock() { platform::SetClock(this); }
  ~FuzzClock() override { platform::SetClock(nullptr); }
  FuzzClock(const FuzzClock&) = delete;
  FuzzClock& operator=(const FuzzClock&) = delete;

  void SleepMs(std::uint32_t milliseconds) override {
    nanoseconds_ += std::int64_t{milliseconds} * 1'000'000;
  }
  std::int64_t Counter() override { return nanoseconds_ += 1'000; }
  std::int64_t Frequency() override { return 1'000'000'000; }

 private:
  std::int64_t nanoseconds_ = 0;
};

// A host that answers every message box with its default button without printing it: the
// fuzzers make the driver complain thousands of times a second.
inline std::int32_t VARDEK_CALL QuietMessageBox(void*, void*, const char*, const char*,
                                                std::uint32_t type) {
  return platform::DefaultButton(type);
}

inline void InstallQuietHost() {
  static const HostUi ui = [] {
    HostUi record{};
    record.size = sizeof(HostUi);
    record.messageBox = &QuietMessageBox;
    return record;
  }();
  platform::InstallHostUi(&ui);
}

}  // namespace vardek::fuzz
