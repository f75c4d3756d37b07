/*
 * Writes text files while refusing links, folders and devices at the target. TextFile::Create
 * opens or makes the file, checks through its handle that it is a regular disk file, and only then
 * empties it for Write. ReplaceTextFile writes the whole text into a uniquely named temporary
 * beside the target, flushes it and moves it over the target; the temporary is deleted whenever a
 * step fails. Failures carry the system error code, which Reason turns into text.
 */
#include "platform/TextFile.h"

#include <windows.h>

#include <random>

#include "platform/Paths.h"
#include "platform/win32/WideText.h"

namespace vardek::platform {
namespace {

// After this many name clashes the creation reports ERROR_FILE_EXISTS.
constexpr int kTemporaryNameTries = 100;
constexpr DWORD kNotAFile =
    FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE;

FileOutcome Failed(DWORD code) { return {FileOutcome::Kind::Failed, static_cast<int>(code)}; }
FileOutcome NotRegular() { return {FileOutcome::Kind::NotRegular, 0}; }

// Something at the path that is no regular file: a link, a folder, a device.
bool IsOtherThanAFile(const std::filesystem::path& path) {
  // A missing path gives INVALID_FILE_ATTRIBUTES and so false: a new file may be made there.
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & kNotAFile) != 0;
}

// The handle's file is a plain file on a disk.
bool IsRegular(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION info{};
  // Checked on the opened handle, so something swapped in after the attribute check is still
  // caught.
  return ::GetFileType(handle) == FILE_TYPE_DISK &&
         ::GetFileInformationByHandle(handle, &info) != 0 &&
         (info.dwFileAttributes & kNotAFile) == 0;
}

bool WriteAll(HANDLE handle, std::string_view text) {
  // A short write leaves the rest to be written again; a zero-byte write counts as failure, so the
  // loop cannot spin.
  while (!text.empty()) {
    DWORD put = 0;
    if (::WriteFile(handle, text.data(), static_cast<DWORD>(text.size()), &put, nullptr) == 0 ||
        put == 0)
      return false;
    text.remove_prefix(put);
  }
  return true;
}

// A new file beside the target, removed again unless it took the target's place.
class TemporaryFile {
 public:
  ~TemporaryFile() {
    handle_.Reset();
    // An empty path means the file was never made or has already become the target.
    if (!path_.empty()) ::DeleteFileW(path_.c_str());
  }
  DWORD Create(const std::filesystem::path& beside) {
    std::random_device seed;
    for (int tries = 0; tries < kTemporaryNameTries; ++tries) {
      std::filesystem::path candidate = beside;
      // For a target "a.ini" a candidate is "a.ini.12345.tmp".
      candidate += L"." + std::to_wstring(seed()) + L".tmp";
      // CREATE_NEW fails with ERROR_FILE_EXISTS on a clash, so no existing file is reused; any
      // other error ends the tries at once.
      const HANDLE handle = ::CreateFileW(candidate.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                          FILE_ATTRIBUTE_NORMAL, nullptr);
      if (handle != INVALID_HANDLE_VALUE) {
        handle_.Reset(handle);
        path_ = candidate;
        return 0;
      }
      if (const DWORD error = ::GetLastError(); error != ERROR_FILE_EXISTS) return error;
    }
    return ERROR_FILE_EXISTS;
  }
  DWORD Fill(std::string_view text) {
    // Flushed before the move, so the content is on disk before it replaces the target.
    if (!WriteAll(handle_.get(), text) || ::FlushFileBuffers(handle_.get()) == 0)
      return ::GetLastError();
    handle_.Reset();
    return 0;
  }
  DWORD MoveTo(const std::filesystem::path& target) {
    if (::MoveFileExW(path_.c_str(), target.c_str(),
                      MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) == 0)
      return ::GetLastError();
    // Clearing the path keeps the destructor from deleting what is now the target.
    path_.clear();
    return 0;
  }

 private:
  UniqueHandle handle_;
  std::filesystem::path path_;
};

}  // namespace

std::string FileOutcome::Reason() const {
  switch (kind) {
    case Kind::Done: return {};
    case Kind::NotRegular: return "not a regular file";
    case Kind::Failed: break;
  }
  // FormatMessageW allocates the text itself, freed with LocalFree; with no message known, the
  // text is "system error" and the code.
  wchar_t* text = nullptr;
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string reason = length != 0 ? Narrow(std::wstring_view(text, length))
                                   : "system error " + std::to_string(code);
  if (text != nullptr) ::LocalFree(text);
  // "Access is denied.\r\n" becomes "Access is denied".
  while (!reason.empty() &&
         (reason.back() == '\n' || reason.back() == '\r' || reason.back() == '.'))
    reason.pop_back();
  return reason;
}

FileOutcome TextFile::Create(std::string_view driverPath) {
  // Closing first means a failed Create leaves the object with no file.
  Close();
  const std::filesystem::path path = MapPath(driverPath);
  if (IsOtherThanAFile(path)) return NotRegular();
  // The link itself, were one put there meanwhile, not its target.
  UniqueHandle handle(::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!handle) return Failed(::GetLastError());
  // Returns before truncating, so a file that is not regular keeps its content.
  if (!IsRegular(handle.get())) return NotRegular();
  // Emptied only now that it is known to be a regular file.
  if (::SetEndOfFile(handle.get()) == 0) return Failed(::GetLastError());
  fd_ = std::move(handle);
  return {};
}

// True only when every byte went out in one call; a short write is not retried here, unlike
// WriteAll.
bool TextFile::Write(std::string_view text) const {
  if (!fd_) return false;
  DWORD put = 0;
  return ::WriteFile(fd_.get(), text.data(), static_cast<DWORD>(text.size()), &put, nullptr) != 0 &&
         put == text.size();
}

FileOutcome ReplaceTextFile(std::string_view driverPath, std::string_view text) {
  const std::filesystem::path path = MapPath(driverPath);
  if (IsOtherThanAFile(path)) return NotRegular();
  TemporaryFile temporary;
  // A nonzero code ends the replacement; the temporary's destructor then deletes the partial file.
  if (const DWORD code = temporary.Create(path)) return Failed(code);
  if (const DWORD code = temporary.Fill(text)) return Failed(code);
  if (const DWORD code = temporary.MoveTo(path)) return Failed(code);
  return {};
}

}  // namespace vardek::platform
