#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace vardek::platform {

// Root of the folder tree that stands in for the Windows drives and devices:
// $VARDEK_PREFIX, or ~/.vardek when unset.
std::filesystem::path PrefixRoot();

// Maps a path as the driver spells it to a local path. "C:\Tavmor\x.ini" becomes
// <prefix>/drive_c/Tavmor/x.ini; POSIX paths stay as they are; '\' and '/' are alike.
std::filesystem::path MapPath(std::string_view driverPath);

// A text the host handed over (the project folder) in the driver's own encoding, UTF-8. The
// host writes its texts in the system's ANSI code page on Windows.
std::string FromHostText(std::string_view hostText);

// Joins a folder the host handed over and a file name with exactly one separator.
std::string JoinFolder(std::string_view folder, std::string_view name);

// Creates one folder; the result is not reported (an existing folder is the usual failure).
void CreateFolder(std::string_view driverPath);

// True when a file or folder exists at the path.
bool FileExists(std::string_view driverPath);

// Folder of the running program's executable, with a trailing '/'.
std::string ExecutableFolder();

}  // namespace vardek::platform
