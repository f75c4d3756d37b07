#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

namespace vardek::test {

// A private $VARDEK_PREFIX (and a project folder) for one test; removed afterwards.
class TempPrefix {
 public:
  TempPrefix() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vardek-test-XXXXXX").string();
    root_ = ::mkdtemp(pattern.data());
    if (const char* old = std::getenv("VARDEK_PREFIX")) saved_ = old;
    ::setenv("VARDEK_PREFIX", root_.c_str(), 1);
    std::filesystem::create_directories(project());
  }
  ~TempPrefix() {
    if (saved_) ::setenv("VARDEK_PREFIX", saved_->c_str(), 1);
    else ::unsetenv("VARDEK_PREFIX");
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
  std::filesystem::path root_;
  std::optional<std::string> saved_;
};

}  // namespace vardek::test
