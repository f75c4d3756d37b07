#pragma once

#include <filesystem>

#include "debug/source/CdbReader.h"

namespace vardek::debug::source {

// The debug records of a program file: FILE.cdb beside it with the bit addresses of FILE.rst,
// each function reaching to its return instruction in the program's own bytes. Empty without
// a .cdb. The symbol table and the source level both read a program through here, so that
// they agree on where each function ends.
DebugInfo ReadProgramRecords(const std::filesystem::path& program);

}  // namespace vardek::debug::source
