#pragma once

#include <cstdint>
#include <optional>

#include "vardek/host_interface.h"

namespace vardek {

class CDebug;
class DownloadEvents;

// Request 0x313: erase. 0 success, 1 failure.
int EraseStep();
// Request 0x314: program and verify; ends the download. 0 success, 1 failure.
int ProgramAndVerify();
// The same, reporting progress to the given events instead of the host's indicator.
int ProgramAndVerify(DownloadEvents& events);

// Where a block fails before any traffic, if it does: its start when the code space cannot hold
// its length, else the first address of it that lies past the end of the flash.
std::optional<std::uint32_t> PastFlash(const DownloadBlock& block);
// Writes one block into the flash; a block that does not fit is refused. 1 success, 0
// failure.
int ProgramBlock(CDebug& link, const DownloadBlock& block);
// Reads one block back and compares it. 0 when it matches, otherwise 1 and the first
// address that failed.
int VerifyBlock(CDebug& link, const DownloadBlock& block, std::uint32_t& failingAddress);

}  // namespace vardek
