#pragma once

#include <functional>
#include <memory>

namespace vardek {

class CDebug;

inline constexpr int kLinkEmulator = 0;
inline constexpr int kLinkCoSimulation = 1;

CDebug* CurrentLink();
// The emulator link that lives from library load to unload.
CDebug& StaticEmulatorLink();

// Request 0x100: closes any current link, makes the configured one current and opens it.
// 0 success, 1 failure.
int InitTarget();
// The settings handler's re-initialisation with a new link object. 0 success, 1 failure.
int ReInitTarget();
// Frees the caches, closes the current link and drops it.
void DropLink();
// The common tail of the exports.
void HandleTargetLost();
// Request 0x40C.
void EndSession();
// Request 0x40D.
void ResetTargetRequest();

// Makes the link objects that InitTarget and ReInitTarget create with new, by debug type.
using LinkMaker = std::function<std::unique_ptr<CDebug>(int debugType)>;
// Replaces the link maker and the static emulator link; empty arguments restore the
// driver's own. For tests.
void SetLinksForTests(LinkMaker maker, CDebug* emulatorLink);
// Drops the current link without closing it. For tests.
void ForgetLinkForTests();

}  // namespace vardek
