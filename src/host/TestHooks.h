#pragma once

#include "host/LinkHandling.h"

namespace vardek {

// The hooks through which tests, benchmarks and fuzzers put the driver back into its load-time
// state or replace its links. The driver's own paths never call them; each is defined beside
// the state it reaches.

// Resets every driver-wide record, drops the current link without closing it.
void ResetDriverForTests();

// Replaces the link maker and the static emulator link; empty arguments restore the
// driver's own.
void SetLinksForTests(LinkMaker maker, CDebug* emulatorLink);
// Drops the current link without closing it.
void ForgetLinkForTests();

// The parts that ResetDriverForTests puts back.
// Closes the dialogs and restores the slots as at library load.
void ResetMenuForTests();
// Zeroes the image, the view snapshot, the last stop PC and the refresh guard.
void ResetRegistersForTests();
// Puts the items and the snapshot back into their load-time state.
void ResetRegisterViewForTests();
// Forgets every turn.
void ResetRequestGateForTests();

}  // namespace vardek
