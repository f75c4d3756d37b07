#pragma once

#include <filesystem>
#include <string>
#include <variant>
#include <vector>

namespace vardek::debug {

// A folder of this run's own under the temporary folder, for the logs of the processes it
// starts. It goes at the end with the files it handed out, and with nothing else: a folder
// that holds anything more stays.
class WorkFolder {
 public:
  // A new folder, or why none could be made.
  static std::variant<WorkFolder, std::string> Create();
  WorkFolder(WorkFolder&& other) noexcept;
  WorkFolder& operator=(WorkFolder&&) = delete;
  WorkFolder(const WorkFolder&) = delete;
  WorkFolder& operator=(const WorkFolder&) = delete;
  ~WorkFolder();

  const std::filesystem::path& path() const { return path_; }
  // A file in the folder, removed with it.
  std::filesystem::path File(const std::string& name);

 private:
  explicit WorkFolder(std::filesystem::path path) : path_(std::move(path)) {}

  std::filesystem::path path_;  // empty once moved from
  std::vector<std::filesystem::path> files_;
};

}  // namespace vardek::debug
