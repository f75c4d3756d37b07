#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vardek::debug {

// The driver's configuration file as the host prepares it before a session: one key changed in
// place, every other line kept; sections and keys compare without regard to case.
bool SetIniValue(const std::filesystem::path& file, std::string_view section, std::string_view key,
                 std::string_view value);
std::optional<std::string> GetIniValue(const std::filesystem::path& file, std::string_view section,
                                       std::string_view key);

// Where the driver finds C:\Tavmor\Vardek.ini and COM<n> under a prefix.
std::filesystem::path IniFileIn(const std::filesystem::path& prefix);
std::filesystem::path ComPortIn(const std::filesystem::path& prefix, int port);

}  // namespace vardek::debug
