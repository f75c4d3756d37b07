/*
 * Makes a fresh folder that did not exist before, under the system temporary folder, and removes
 * it at destruction. File records each path it hands out, so the destructor removes exactly those
 * files. It then tries the folder itself, which stays if anything else is in it. On POSIX mkdtemp
 * picks and creates the name. On Windows names from the process id and a random number are tried
 * until create_directory makes a new folder.
 */
#include "debug/WorkFolder.h"

#if defined(_WIN32)
#include <process.h>
#else
#include <stdlib.h>
#endif

#include <cerrno>
#include <random>
#include <system_error>
#include <utility>

namespace vardek::debug {
namespace {

#if defined(_WIN32)
// Name collisions tolerated before giving up with file_exists.
constexpr int kNameTries = 100;

// A folder that did not exist before: one that is there already may be someone else's.
std::variant<std::filesystem::path, std::error_code> MakeNewFolder(
    const std::filesystem::path& in) {
  std::random_device seed;
  std::error_code error;
  for (int tries = 0; tries < kNameTries; ++tries) {
    const auto folder = in / ("vardek-debug-" + std::to_string(::_getpid()) + "-" +
                              std::to_string(seed() % 1000000));
    // create_directory returns false without an error when the folder already exists, and only
    // then is another name tried; any real error ends the search.
    if (std::filesystem::create_directory(folder, error)) return folder;
    if (error) return error;
  }
  return std::make_error_code(std::errc::file_exists);
}
#else
std::variant<std::filesystem::path, std::error_code> MakeNewFolder(
    const std::filesystem::path& in) {
  // mkdtemp replaces the six X's in place, so afterwards pattern holds the created folder's path.
  std::string pattern = (in / "vardek-debug-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) return std::error_code(errno, std::generic_category());
  return std::filesystem::path(pattern);
}
#endif

}  // namespace

std::variant<WorkFolder, std::string> WorkFolder::Create() {
  std::error_code error;
  const std::filesystem::path temporary = std::filesystem::temp_directory_path(error);
  if (error)
    return "cannot make a work folder: no usable temporary folder (TMPDIR): " + error.message();
  auto made = MakeNewFolder(temporary);
  if (const auto* failed = std::get_if<std::error_code>(&made))
    return "cannot make a work folder in " + temporary.string() + ": " + failed->message();
  return WorkFolder(std::get<std::filesystem::path>(std::move(made)));
}

WorkFolder::WorkFolder(WorkFolder&& other) noexcept
    : path_(std::exchange(other.path_, {})), files_(std::move(other.files_)) {}

WorkFolder::~WorkFolder() {
  if (path_.empty()) return;
  std::error_code ignored;
  // Failures are ignored because a destructor cannot report them; files that are already gone are
  // skipped the same way.
  for (const auto& file : files_) std::filesystem::remove(file, ignored);
  // Removes the folder only when nothing else is left in it.
  std::filesystem::remove(path_, ignored);
}

std::filesystem::path WorkFolder::File(const std::string& name) {
  // A name asked for twice is recorded twice; its second removal then fails quietly.
  files_.push_back(path_ / name);
  return files_.back();
}

}  // namespace vardek::debug
