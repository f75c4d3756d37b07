#pragma once

#include <functional>
#include <memory>

namespace vardek {

class CDebug;

inline constexpr int kLinkEmulator = 0;
inline constexpr int kLinkCoSimulation = 1;

// Link lifetime across threads. Requests that use the link take turns (RequestGate.h), but
// during a run two host threads work on the current link: the one waiting in GoTarget and
// the one that brings the stop; and a session's end may drop the link whatever runs. The
// contract:
// - Every operation on the current link goes through a LinkUse, held for the whole
//   operation (for a go: from before GoTarget until after the stop address is read).
// - DropLink, InitTarget and ReInitTarget may run while another thread holds a LinkUse.
//   They make the link no longer current and Close it at once: Close is safe against an
//   operation in progress on another thread (the serial port waits for the transfer under
//   way, the command log for the line being written), and that operation then fails.
// - The link object is destroyed only when the last LinkUse of it is released, on the
//   thread that releases it. The static emulator link is never destroyed.
class LinkUse {
 public:
  LinkUse() = default;
  explicit LinkUse(std::shared_ptr<CDebug> link) : link_(std::move(link)) {}
  CDebug* get() const { return link_.get(); }
  CDebug* operator->() const { return link_.get(); }
  CDebug& operator*() const { return *link_; }
  explicit operator bool() const { return link_ != nullptr; }

 private:
  std::shared_ptr<CDebug> link_;
};

// Holds the current link, if any, for one operation.
LinkUse UseCurrentLink();

// The current link without holding it: only for the thread that also replaces and drops
// links (the host's user-interface thread); every other thread takes a LinkUse.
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

}  // namespace vardek
