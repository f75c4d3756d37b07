#include "host/LinkHandling.h"

#include <memory>

#include "host/DriverState.h"
#include "host/MemoryCache.h"
#include "host/MenuHandlers.h"
#include "host/OptionText.h"
#include "host/Registers.h"
#include "cosim/CCoverDebug.h"
#include "emulator/CHardDebug.h"
#include "link/LinkEnvironment.h"
#include "platform/Clock.h"
#include "platform/HostUi.h"
#include "ui/DriverSettings.h"

namespace vardek {
namespace {

// Links made with new are owned here until they are replaced or dropped.
std::unique_ptr<CDebug>& OwnedLink() {
  static std::unique_ptr<CDebug> owned;
  return owned;
}

// Constructed when the library is loaded, before the host's first call.
CHardDebug staticEmulatorLink;
CDebug* staticLinkInUse = &staticEmulatorLink;

std::unique_ptr<CDebug> MakeDriverLink(int debugType) {
  if (debugType == kLinkEmulator) return std::make_unique<CHardDebug>();
  if (debugType == kLinkCoSimulation) return std::make_unique<CCoverDebug>();
  return nullptr;  // an unknown link type makes no link
}

LinkMaker& Maker() {
  static LinkMaker maker = MakeDriverLink;
  return maker;
}

void MakeCurrent(CDebug* link) { HostState().currentLink = link; }

// Destroys the current link unless it is the static one; no link is current afterwards.
void ReleaseCurrent() {
  MakeCurrent(nullptr);
  OwnedLink().reset();
}

void CloseAndReleaseCurrent() {
  if (CDebug* link = CurrentLink()) {
    link->Close();
    ReleaseCurrent();
  }
}

CDebug* AdoptNewLink(std::unique_ptr<CDebug> link) {
  OwnedLink() = std::move(link);
  MakeCurrent(OwnedLink().get());
  return OwnedLink().get();
}

// The port a link type opens with: the emulator takes the serial port of the option text,
// the co-simulation server the configured port.
int PortFor(int debugType) {
  const DriverSettingsRecord& s = DriverSettings();
  return debugType == kLinkEmulator ? s.block.SerialPort : s.ComPort.load();
}

}  // namespace

CDebug* CurrentLink() { return HostState().currentLink.load(); }

CDebug& StaticEmulatorLink() { return *staticLinkInUse; }

int InitTarget() {
  CloseAndReleaseCurrent();
  const int debugType = DriverSettings().DebugType.load();
  CDebug* link = nullptr;
  if (debugType == kLinkEmulator) {
    link = &StaticEmulatorLink();
    MakeCurrent(link);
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
  if (DriverSettings().bUseFlash.load() != 0) link->EraseChip();
  PrintHostLine("ReInit target successfully.");
  return 0;
}

void DropLink() {
  FreeCachePages();
  if (CDebug* link = CurrentLink()) {
    link->Close();
    platform::Sleep(200);
    ReleaseCurrent();
  }
}

void HandleTargetLost() {
  LinkEnvironmentRecord& env = LinkEnvironment();
  if (env.targetLost.load() == 0) return;
  if (CDebug* link = CurrentLink(); link != nullptr && link->IsDisconnected() == 0) DropLink();
  env.lostMessageShown = 0;
  const HostStateRecord& s = HostState();
  platform::PostHostMessage(s.hostWindow.load(), s.hostMessage.load(), VARDEK_MSG_TARGET_GONE, 0);
}

void EndSession() {
  HostState().downloadActive = 0;
  LinkEnvironment().targetLost = 1;
  LinkEnvironment().lostMessageShown = 0;
  CloseDialogs();
  if (CDebug* link = CurrentLink(); link != nullptr && link->IsDisconnected() == 0) DropLink();
  if (EnumRecord* record = LinkEnvironment().enumRecord.load(); record != nullptr)
    FormatOptionString(record->options, sizeof record->options);
}

void ResetTargetRequest() {
  if (TargetIsLost() || HostState().hostWindow.load() == nullptr) return;
  if (CDebug* link = CurrentLink(); link != nullptr && link->ResetTarget(0) != 0)
    RefreshRegisters();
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
