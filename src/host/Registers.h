#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>

#include "vardek/host_interface.h"

namespace vardek {

// Describes the driver's register view to the host (request 0x100).
void RegisterRegisterView();
// Fills the register image from the target unless it is current. `stopPC`: the stop address
// as the caller has just read it, the target not moved since; without it, it is read again.
void RefreshRegisters(std::optional<std::uint32_t> stopPC = std::nullopt);
// The address where the target stopped, tagged as code; 0xFFFFFFFF with no link.
std::uint32_t ReadStopPC();
// Writes the program counter to the target and keeps the whole value in the image.
void SetPC(std::uint32_t pc);
// Replaces the image with the record and writes it to the target.
void WriteRegisters(const RegisterRecord& record);
// Changes some registers: the whole record goes to the target, so it is built on what the
// target holds now (memory writes since the last refresh included). Returns what was written.
RegisterRecord ChangeRegisters(const std::function<void(RegisterRecord&)>& change);

// The driver's copy of the target's registers. Only the host's calling thread uses it.
RegisterRecord& RegisterImage();
// The image's PC, and a copy of the whole image, safe to read beside a refresh on another
// thread.
std::uint32_t ImagePC();
RegisterRecord CopyOfRegisterImage();
// The PC recorded at the last refresh, stop or PC write.
std::atomic<std::uint32_t>& LastStopPC();

}  // namespace vardek
