#include "host/FlashDownload.h"

#include "host/DriverState.h"

namespace vardek {

// The download steps arrive with flash download; until then a download does nothing.
int EraseStep() { return 0; }

int ProgramAndVerify() {
  HostState().downloadActive = 0;
  return 0;
}

}  // namespace vardek
