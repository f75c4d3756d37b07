#include "host/LinkHandling.h"

#include <memory>
#include <mutex>

#include "host/DriverState.h"
#include "host/MemoryCache.h"
#include "host/MenuHandlers.h"
#include "host/OptionText.h"
#include "host/Registers.h"
#include "cosim/CCoverDebug.h"
#include "emulator/CHardDebug.h"
#include "host/TestHooks.h"
#include "link/LinkEnvironment.h"
#include "platform/Clock.h"
#include "platform/HostUi.h"
#include "settings/DriverSettings.h"

namespace vardek {
namespace {

// The current link, shared with every LinkUse: a link made with new is destroyed when it is
// no longer current and the last LinkUse is gone.
struct CurrentLinkSlot {
  std::mutex mutex;
  std::shared_ptr<CDebug> link;
};

CurrentLinkSlot& Slot() {
  static CurrentLinkSlot slot;
  return slot;
}

// Constructed when the library is loaded, before the host's first call.
CHardDebug staticEmulatorLink;
CDebug* staticLinkInUse = &staticEmulatorLink;

// The static link, shared without ownership: it is never destroyed here.
std::shared_ptr<CDebug> Unowned(CDebug* link) { return {std::shared_ptr<CDebug>{}, link}; }

std::unique_ptr<CDebug> MakeDriverLink(int debugType) {
  if (debugType == kLinkEmulator) return std::make_unique<CHardDebug>();
  if (debugType == kLinkCoSimulation) return std::make_unique<CCoverDebug>();
  return nullptr;  // an unknown link type makes no link
}

LinkMaker& Maker() {
  static LinkMaker maker = MakeDriverLink;
  return maker;
}

// Makes `link` current; the previous one is handed back to the caller.
std::shared_ptr<CDebug> MakeCurrent(std::shared_ptr<CDebug> link) {
  CurrentLinkSlot& slot = Slot();
  const std::lock_guard lock(slot.mutex);
  HostState().currentLink = link.get();
  std::swap(slot.link, link);
  return link;
}

// No link is current afterwards. The old one is destroyed (unless it is the static one)
// once no thread holds it any more.
std::shared_ptr<CDebug> ReleaseCurrent() { return MakeCurrent(nullptr); }

void CloseAndReleaseCurrent() {
  if (const std::shared_ptr<CDebug> link = ReleaseCurrent()) link->Close();
}

CDebug* AdoptNewLink(std::unique_ptr<CDebug> link) {
  std::shared_ptr<CDebug> shared(std::move(link));
  CDebug* raw = shared.get();
  MakeCurrent(std::move(shared));
  return raw;
}

// The port a link type opens with: the emulator takes the serial port of the option text,
// the co-simulation server the configured port.
int PortFor(int debugType) {
  const DriverSettingsRecord& s = DriverSettings();
  return debugType == kLinkEmulator ? s.block.SerialPort : s.ComPort.load();
}

}  // namespace

CDebug* CurrentLink() { return HostState().currentLink.load(); }

LinkUse UseCurrentLink() {
  CurrentLinkSlot& slot = Slot();
  const std::lock_guard lock(slot.mutex);
  return LinkUse(slot.link);
}

CDebug& StaticEmulatorLink() { return *staticLinkInUse; }

int InitTarget() {
  CloseAndReleaseCurrent();
  const int debugType = DriverSettings().DebugType.load();
  CDebug* link = nullptr;
  if (debugType == kLinkEmulator) {
    link = &StaticEmulatorLink();
    MakeCurrent(Unowned(link));
  } else if (debugType == kLinkCoSimulation) {
    link = AdoptNewLink(Maker()(debugType));
  }
  DriverSettings().DisValidOnly = 0;
  // An unknown link type makes no link: the session has no target.
  const bool opened =
      link != nullptr && link->Open(PortFor(debugType), DriverSettings().block.BaudRate) != 0;
  PrintHostLine(opened ? "Init target successfully." : "Init target failed.");
  return opened ? 0 : 1;
}

int ReInitTarget() {
  CloseAndReleaseCurrent();
  const int debugType = DriverSettings().DebugType.load();
  CDebug* link = nullptr;
  if (debugType == kLinkEmulator || debugType == kLinkCoSimulation)
    link = AdoptNewLink(Maker()(debugType));
  const bool opened =
      link != nullptr && link->Open(PortFor(debugType), DriverSettings().block.BaudRate) != 0;
  if (!opened) {
    PrintHostLine("ReInit target failed.");
    return 1;
  }
  if (DriverSettings().bUseFlash.load() != 0) {
    link->EraseChip();
    InvalidateCode();
  }
  PrintHostLine("ReInit target successfully.");
  return 0;
}

void DropLink() {
  FreeCachePages();
  // No longer current first, so that no new operation starts on it; a thread still inside
  // one keeps the object alive until it leaves.
  if (const std::shared_ptr<CDebug> link = ReleaseCurrent()) {
    link->Close();
    platform::Sleep(200);
  }
}

void HandleTargetLost() {
  LinkEnvironmentRecord& env = LinkEnvironment();
  if (env.targetLost.load() == 0) return;
  // The tail may run on the go thread and the stop thread at once: hold the link to ask it.
  if (const LinkUse link = UseCurrentLink(); link && link->IsDisconnected() == 0) DropLink();
  env.lostMessageShown = 0;
  const HostStateRecord& s = HostState();
  platform::PostHostMessage(s.hostWindow.load(), s.hostMessage.load(), VARDEK_MSG_TARGET_GONE, 0);
}

void EndSession() {
  HostState().downloadActive = 0;
  LinkEnvironment().targetLost = 1;
  LinkEnvironment().lostMessageShown = 0;
  CloseDialogs();
  if (const LinkUse link = UseCurrentLink(); link && link->IsDisconnected() == 0) DropLink();
  if (EnumRecord* record = LinkEnvironment().enumRecord.load(); record != nullptr)
    FormatOptionString(record->options, sizeof record->options);
}

void ResetTargetRequest() {
  if (TargetIsLost() || HostState().hostWindow.load() == nullptr) return;
  if (const LinkUse link = UseCurrentLink(); link && link->ResetTarget(0) != 0) {
    // A reset changes the registers and RAM behind any image or cached byte.
    InvalidateAfterRun();
    RefreshRegisters();
  }
  if (const HostCallback callback = LinkEnvironment().hostCallback.load())
    callback(VARDEK_CB_COMMAND, reinterpret_cast<uintptr_t>("U $\n"));
  HostState().historyCount = 0;
}

void SetLinksForTests(LinkMaker maker, CDebug* emulatorLink) {
  Maker() = maker ? std::move(maker) : LinkMaker(MakeDriverLink);
  staticLinkInUse = emulatorLink != nullptr ? emulatorLink : &staticEmulatorLink;
}

void ForgetLinkForTests() { ReleaseCurrent(); }

}  // namespace vardek
