#pragma once
// Whole text files as the debugger's readers take them.
#include <filesystem>
#include <string>

namespace vardek::debug {

// The file's bytes as they are; empty when it cannot be read (a missing listing or map only
// means fewer names, so the callers go on without it).
std::string ReadTextFile(const std::filesystem::path& path);

}  // namespace vardek::debug
