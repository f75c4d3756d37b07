#pragma once

namespace vardek {

// Request 0x313: erase. 0 success, 1 failure.
int EraseStep();
// Request 0x314: program and verify; ends the download. 0 success, 1 failure.
int ProgramAndVerify();

}  // namespace vardek
