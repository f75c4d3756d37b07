#include "host/Registers.h"

namespace vardek {

// The register image and view arrive with register access.
void RegisterRegisterView() {}
void RefreshRegisters() {}

}  // namespace vardek
