#pragma once

#include "host/LinkHandling.h"

namespace vardek {

// The current link for the length of one operation. Run control, register refresh and the
// download reach the link only through this hold, which keeps the link alive while the run
// thread and the one that brings the stop both work on it.
using HeldLink = LinkUse;
inline HeldLink HoldCurrentLink() { return UseCurrentLink(); }

}  // namespace vardek
