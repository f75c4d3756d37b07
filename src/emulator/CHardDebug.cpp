// The emulator link: construction, connecting and closing.
#include "emulator/CHardDebug.h"

#include <memory>
#include <string>

#include "emulator/ConnectAddress.h"
#include "emulator/EmulatorCommands.h"
#include "link/TextFormat.h"
#include "platform/Clock.h"
#include "platform/HostUi.h"
#include "platform/IniFile.h"
#include "ui/CMessageDlg.h"
#include "settings/DriverSettings.h"

namespace vardek {
namespace {

constexpr std::uint32_t kDefaultSpeed = 16360;
constexpr int kConnectInitPauseMs = 200;
constexpr int kScanPauseMs = 200;

}  // namespace

void CHardDebug::SaveFoundPort(int port) {
  if (platform::WriteIniString(kIniPath, kSettingsSection, "ComPort", std::to_string(port))) return;
  // The next session would scan again; say why instead of failing silently.
  ShowMessage(NotSavedText("ComPort", port));
}

CHardDebug::CHardDebug(std::uint32_t connectAddress)
    : CHardDebug(connectAddress, MakeDeviceLine()) {}

CHardDebug::CHardDebug(std::uint32_t connectAddress, std::unique_ptr<SerialLine> line)
    : connectAddress_(connectAddress), serial_(std::move(line)) {
  bpSlots.fill(kFreeSlot);
  serial_.SetOverlapped(1);
  serial_.SetLineParams(kDefaultSpeed, 0, 0, 8, 0);
}

CHardDebug::CHardDebug() : CHardDebug(DeliverableConnectAddress()) {}

CHardDebug::~CHardDebug() = default;

void CHardDebug::InitModule() {
  CDebug::InitModule();
  resetDone = 0;
  // A new connection starts from free slots; the emulator's own were cleared when it
  // connected.
  bpSlots.fill(kFreeSlot);
  bpMask = 0;
}

int CHardDebug::IsDisconnected() { return serial_.IsOpen() != 0 ? 0 : 1; }

int CHardDebug::ConnectEmulator() {
  std::uint8_t state = 0;
  if (!ExchangeRead(CMD_CONNECT, static_cast<int>(connectAddress_), 1, &state)) return 0;
  if (state == 0) {
    if (!Exchange(CMD_CONNECT_INIT)) return 0;
    platform::Sleep(kConnectInitPauseMs);
  }
  return Exchange(CMD_CONNECT_DONE) ? 1 : 0;
}

bool CHardDebug::TryPort(int port, int speed, CMessageDlg& window) {
  window.SetText(FormatText("Connecting COM%d......", port));
  serial_.SetLineParams(static_cast<std::uint32_t>(speed), 0, 0, 8, 0);
  // Breakpoints left armed by an earlier session (one that lost the target during a go)
  // would stop the next go where the user has none.
  if (serial_.Open(port) != 0 && ConnectEmulator() != 0 && ClearBreaks() != 0) return true;
  serial_.Close();
  return false;
}

int CHardDebug::Open(int port, int speed) {
  auto window = std::make_unique<CMessageDlg>(nullptr);
  window->CreateWindow();
  window->Show();
  // A port that does not answer while we look for the emulator is no lost target.
  lossReported_ = false;
  int connectedPort = 0;
  if (port >= 1 && TryPort(port, speed, *window)) connectedPort = port;
  for (int i = kScanFirstPort; connectedPort == 0 && i <= kScanLastPort; ++i) {
    platform::DispatchOneMessage();
    if (TryPort(i, speed, *window)) {
      SaveFoundPort(i);
      connectedPort = i;
    } else {
      platform::Sleep(kScanPauseMs);
    }
  }
  lossReported_ = true;
  window->DestroyWindow();
  window.reset();
  if (connectedPort == 0) return 0;
  if (CDebug::Open(port, speed) == 0) {
    serial_.Close();
    return 0;
  }
  LogLine(FormatText("Target Connected:Com%d,Baudrate%d.\r\n", connectedPort, speed));
  InitModule();
  return 1;
}

void CHardDebug::Close() {
  if (serial_.IsOpen() != 0) {
    // The farewell may find the emulator gone; that is no news while closing.
    lossReported_ = false;
    Exchange(CMD_DISCONNECT);
    lossReported_ = true;
  }
  CDebug::Close();
  serial_.Close();
}

int CHardDebug::WriteBlock(int length, const std::uint8_t* bytes) {
  if (serial_.Write(bytes, length) == 0) return 0;
  return CDebug::WriteBlock(length, bytes);
}

}  // namespace vardek
