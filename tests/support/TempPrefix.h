#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "Environment.h"
#include "TempFolder.h"

namespace vardek::test {

// A private $VARDEK_PREFIX (and a project folder) for one test; removed afterwards.
class TempPrefix {
 public:
  TempPrefix() {
    if (const char* old = std::getenv("VARDEK_PREFIX")) saved_ = old;
    SetEnv("VARDEK_PREFIX", root().string());
    std::filesystem::create_directories(project());
    RemoveSystemConfiguration();
  }
  ~TempPrefix() {
    if (saved_)
      SetEnv("VARDEK_PREFIX", *saved_);
    else
      UnsetEnv("VARDEK_PREFIX");
    RemoveSystemConfiguration();
  }
  TempPrefix(const TempPrefix&) = delete;
  TempPrefix& operator=(const TempPrefix&) = delete;

  const std::filesystem::path& root() const { return folder_.path(); }
  std::filesystem::path project() const { return root() / "project"; }
#if defined(_WIN32)
  // Windows has one configuration file, the system's: the tests run one program at a time,
  // each test starting and ending without it.
  std::filesystem::path iniPath() const { return L"C:\\Tavmor\\Vardek.ini"; }
#else
  std::filesystem::path iniPath() const { return root() / "drive_c" / "Tavmor" / "Vardek.ini"; }
#endif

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
  void RemoveSystemConfiguration() const {
#if defined(_WIN32)
    std::error_code ignored;
    std::filesystem::remove_all(iniPath().parent_path(), ignored);
#endif
  }

  TempFolder folder_;
  std::optional<std::string> saved_;
};

}  // namespace vardek::test
