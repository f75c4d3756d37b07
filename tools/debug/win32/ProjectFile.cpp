// On Windows: the same rules with the system's calls; a link is a reparse point there.
#include "debug/ProjectFile.h"

#include <windows.h>

#include <fstream>
#include <random>
#include <sstream>

namespace vardek::debug {
namespace {

// Each try uses a new random suffix. Only a name clash leads to another try, so 100 clashes in a
// row end the write with ERROR_FILE_EXISTS.
constexpr int kTemporaryNameTries = 100;

// Returns true only for an existing path that is a reparse point, directory or device. A missing
// path gives INVALID_FILE_ATTRIBUTES and counts as a plain file, so the write may create it.
bool IsOtherThanAFile(const std::filesystem::path& file) {
  const DWORD attributes = ::GetFileAttributesW(file.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes &
          (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0;
}

std::string SystemText(DWORD code) {
  return std::system_category().message(static_cast<int>(code));
}

}  // namespace

// symlink_status does not follow links, so a link counts as existing and then meets the check
// below. A missing file, or a failed status query, gives empty options with no error.
ProjectOptions ReadProjectOptions(const std::filesystem::path& file) {
  std::error_code error;
  if (!std::filesystem::exists(std::filesystem::symlink_status(file, error))) return {};
  if (IsOtherThanAFile(file)) return {{}, kNotRegular};
  std::ifstream in(file, std::ios::binary);
  if (!in) return {{}, "cannot be opened"};
  std::ostringstream text;
  // The whole file is read in binary before OptionLine gets the text.
  text << in.rdbuf();
  return {OptionLine(text.str()), {}};
}

std::optional<std::string> WriteProjectOptions(const std::filesystem::path& file,
                                               std::string_view text) {
  if (IsOtherThanAFile(file)) return kNotRegular;
  std::random_device seed;
  for (int tries = 0; tries < kTemporaryNameTries; ++tries) {
    std::filesystem::path temporary = file;
    temporary += L"." + std::to_wstring(seed()) + L".tmp";
    // CREATE_NEW fails when the name exists, which keeps an existing file from being reused, and
    // share mode 0 keeps others out meanwhile.
    const HANDLE handle = ::CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      if (const DWORD code = ::GetLastError(); code != ERROR_FILE_EXISTS) return SystemText(code);
      continue;
    }
    const std::string line = std::string(text) + "\n";
    DWORD put = 0;
    // A short write counts as a failure. The flush puts the bytes on disk before the rename makes
    // them the project file.
    bool written =
        ::WriteFile(handle, line.data(), static_cast<DWORD>(line.size()), &put, nullptr) != 0 &&
        put == line.size() && ::FlushFileBuffers(handle) != 0;
    // The error code is taken before CloseHandle, which could overwrite the last error.
    DWORD code = written ? 0 : ::GetLastError();
    ::CloseHandle(handle);
    // MOVEFILE_REPLACE_EXISTING overwrites the old file. WRITE_THROUGH returns only after the move
    // reaches the disk.
    if (written && ::MoveFileExW(temporary.c_str(), file.c_str(),
                                 MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) == 0) {
      written = false;
      code = ::GetLastError();
    }
    // On any failure the temporary file is deleted and the saved system error is returned.
    if (written) return std::nullopt;
    ::DeleteFileW(temporary.c_str());
    return SystemText(code);
  }
  return SystemText(ERROR_FILE_EXISTS);
}

}  // namespace vardek::debug
