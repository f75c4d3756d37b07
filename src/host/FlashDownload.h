#pragma once

#include <cstdint>
#include <optional>

#include "vardek/host_interface.h"

namespace vardek {

class CDebug;
class DownloadEvents;

// Request 0x313: erase. True on success.
[[nodiscard]] bool EraseStep();
// Request 0x314: program and verify; ends the download. True on success.
[[nodiscard]] bool ProgramAndVerify();
// The same, reporting progress to the given events instead of the host's indicator.
[[nodiscard]] bool ProgramAndVerify(DownloadEvents& events);

// Where a block fails before any traffic, if it does: its start when the code space cannot hold
// its length, else the first address of it that lies past the end of the flash.
std::optional<std::uint32_t> PastFlash(const DownloadBlock& block);
// Writes one block into the flash; a block that does not fit is refused. True on success.
[[nodiscard]] bool ProgramBlock(CDebug& link, const DownloadBlock& block);
// Reads one block back and compares it. True when it matches; otherwise false, with the first
// address that failed in `failingAddress`.
[[nodiscard]] bool VerifyBlock(CDebug& link, const DownloadBlock& block,
                               std::uint32_t& failingAddress);

}  // namespace vardek
