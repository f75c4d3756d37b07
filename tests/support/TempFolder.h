#pragma once

#include <filesystem>
#include <random>
#include <string>
#include <system_error>

namespace vardek::test {

// A folder of our own under the system's temporary folder, named `<stem>-<random>`, readable by
// its owner only, and removed with everything in it when the helper goes unless kept.
class TempFolder {
 public:
  explicit TempFolder(const std::string& stem = "vardek-test") : path_(NewFolder(stem)) {}
  ~TempFolder() {
    if (keep_) return;
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // Leaves the folder in place, for a look after a failure.
  void Keep() { keep_ = true; }

 private:
  // A name taken by another test is skipped; create_directory throws when none can be made.
  static std::filesystem::path NewFolder(const std::string& stem) {
    std::random_device seed;
    std::mt19937_64 random(seed());
    for (;;) {
      const auto folder = std::filesystem::temp_directory_path() /
                          (stem + "-" + std::to_string(random() % 1000000000000ULL));
      if (std::filesystem::create_directory(folder)) {
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
        return folder;
      }
    }
  }

  std::filesystem::path path_;
  bool keep_ = false;
};

}  // namespace vardek::test
