#include "debug/IniSettings.h"

#include <fstream>
#include <random>
#include <sstream>

#include "platform/IniFile.h"

namespace vardek::debug {
namespace {

// The whole file; an empty text when there is none; nothing when something is there that
// cannot be read as a file (a pipe would hold the host for ever, a device is no settings).
std::optional<std::string> ReadSettingsFile(const std::filesystem::path& file) {
  std::error_code error;
  const auto status = std::filesystem::status(file, error);
  if (status.type() == std::filesystem::file_type::not_found) {
    if (std::filesystem::is_symlink(std::filesystem::symlink_status(file, error)))
      return std::nullopt;
    return std::string();
  }
  if (error || status.type() != std::filesystem::file_type::regular) return std::nullopt;
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return text.str();
}

// Opening for appending changes nothing and fails where the file may not be written.
bool Writable(const std::filesystem::path& file) {
  std::error_code error;
  if (!std::filesystem::exists(file, error)) return true;
  return static_cast<bool>(std::ofstream(file, std::ios::binary | std::ios::app));
}

// Writes text beside file and renames it over: a failed write leaves the old file whole.
bool ReplaceFile(const std::filesystem::path& file, const std::string& text) {
  std::error_code error;
  const auto permissions = std::filesystem::status(file, error).permissions();
  const bool existed = !error && std::filesystem::exists(file, error);
  std::filesystem::path temporary = file;
  temporary += ".new" + std::to_string(std::random_device{}());
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out.flush()) {
      out.close();
      std::filesystem::remove(temporary, error);
      return false;
    }
  }
  if (existed) std::filesystem::permissions(temporary, permissions, error);
  std::filesystem::rename(temporary, file, error);
  if (!error) return true;
  std::filesystem::remove(temporary, error);
  return false;
}

}  // namespace

bool SetIniValue(const std::filesystem::path& link, std::string_view section, std::string_view key,
                 std::string_view value) {
  std::error_code ignored;
  std::filesystem::create_directories(link.parent_path(), ignored);
  // A link to the file stays a link: the file it points to is the one replaced.
  std::filesystem::path file = link;
  if (std::filesystem::is_symlink(link, ignored))
    file = std::filesystem::weakly_canonical(link, ignored);
  const auto text = ReadSettingsFile(file);
  // The replacement goes by the folder's permissions; the file's own must allow it too.
  if (!text || !Writable(file)) return false;
  // The key the driver will read, split as the driver splits the file; the host's spelling.
  const std::string updated =
      platform::IniWithValue(*text, section, key, value, platform::KeySpelling::AsGiven);
  return updated == *text || ReplaceFile(file, updated);
}

std::optional<std::string> GetIniValue(const std::filesystem::path& file, std::string_view section,
                                       std::string_view key) {
  auto text = ReadSettingsFile(file);
  if (!text) return std::nullopt;
  return platform::IniSnapshot::FromText(std::move(*text)).ReadString(section, key);
}

std::filesystem::path IniFileIn(const std::filesystem::path& prefix) {
#if defined(_WIN32)
  if (prefix.empty()) return "C:\\Tavmor\\Vardek.ini";  // the system's own drive
#endif
  return prefix / "drive_c" / "Tavmor" / "Vardek.ini";
}

std::filesystem::path ComPortIn(const std::filesystem::path& prefix, int port) {
  return prefix / "dosdevices" / ("com" + std::to_string(port));
}

}  // namespace vardek::debug
