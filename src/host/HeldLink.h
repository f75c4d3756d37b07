#pragma once

#include "host/LinkHandling.h"

namespace vardek {

// The current link for the length of one operation. Run control and the download reach the
// link only through this, so that a hold that keeps the link alive across threads (the run
// thread and the one that brings the stop) replaces it in this one place.
using HeldLink = CDebug*;
inline HeldLink HoldCurrentLink() { return CurrentLink(); }

}  // namespace vardek
