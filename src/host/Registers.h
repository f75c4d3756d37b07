#pragma once

namespace vardek {

// Describes the driver's register view to the host (request 0x100).
void RegisterRegisterView();
// Fills the register image from the target unless it is current.
void RefreshRegisters();

}  // namespace vardek
