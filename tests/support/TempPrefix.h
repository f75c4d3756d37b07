#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <string>

#include "Environment.h"

namespace vardek::test {

// A private $VARDEK_PREFIX (and a project folder) for one test; removed afterwards.
class TempPrefix {
 public:
  TempPrefix() {
    root_ = NewFolder();
    if (const char* old = std::getenv("VARDEK_PREFIX")) saved_ = old;
    SetEnv("VARDEK_PREFIX", root_.string());
    std::filesystem::create_directories(project());
  }
  ~TempPrefix() {
    if (saved_) SetEnv("VARDEK_PREFIX", *saved_);
    else UnsetEnv("VARDEK_PREFIX");
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  TempPrefix(const TempPrefix&) = delete;
  TempPrefix& operator=(const TempPrefix&) = delete;

  const std::filesystem::path& root() const { return root_; }
  std::filesystem::path project() const { return root_ / "project"; }
  std::filesystem::path iniPath() const { return root_ / "drive_c" / "Tavmor" / "Vardek.ini"; }

  void WriteIni(const std::string& text) const {
    std::filesystem::create_directories(iniPath().parent_path());
    std::ofstream(iniPath(), std::ios::binary) << text;
  }
  std::string ReadIni() const { return ReadFile(iniPath()); }

  static std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

 private:
  // A folder of our own under the temporary folder; a name taken by another test is skipped.
  static std::filesystem::path NewFolder() {
    std::random_device seed;
    std::mt19937_64 random(seed());
    for (;;) {
      const auto folder = std::filesystem::temp_directory_path() /
                          ("vardek-test-" + std::to_string(random() % 1000000000000ULL));
      if (std::filesystem::create_directory(folder)) return folder;
    }
  }

  std::filesystem::path root_;
  std::optional<std::string> saved_;
};

}  // namespace vardek::test
