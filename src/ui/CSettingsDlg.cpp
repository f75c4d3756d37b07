/*
 * A modal settings dialog that shows the driver's link and cache settings and hands the user's
 * choice back to its caller. OnInitDialog takes the port and cache bits from the DriverSettings
 * block and the other values from one read of the configuration file, fills the controls, then
 * pushes the fields into them with UpdateData(false). While the dialog runs, the change handlers
 * keep serialPort, options and the passwd value in step with the controls. OnOK pulls the edits
 * back through DoDataExchange and takes the tab and port list choices. Store, called by the caller
 * only after OK, copies the fields into DriverSettings and then writes them to the file.
 */
#include "ui/CSettingsDlg.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "platform/IniFile.h"
#include "platform/Paths.h"
#include "settings/DriverSettings.h"

namespace vardek {
namespace {

using C = CSettingsDlg;

// Builds "Com 1" to "Com 128", so list index i is port i + 1; OnInitDialog, OnSelectionChanged and
// OnOK all depend on that offset.
std::vector<std::string> PortNames() {
  std::vector<std::string> names;
  for (int port = 1; port <= C::kPortCount; ++port) names.push_back("Com " + std::to_string(port));
  return names;
}

// Lowercase hex padded to at least four digits: 4096 gives "0x1000" and 255 gives "0x00ff"; a
// negative value, once cast, gives eight digits, which still fits the 16-byte buffer.
std::string EpromStartText(std::int32_t address) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%04x", static_cast<unsigned>(address));
  return text;
}

// Returns -1 for any character that is not a hex digit, and ParsePasswd stops reading there.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Clears the bit first, so it ends up equal to on whatever it was before; no other bit changes.
void SetOptionBit(std::uint32_t& options, std::uint32_t bit, bool on) {
  options &= ~bit;
  if (on) options |= bit;
}

}  // namespace

// A function-local static, so there is one value for the whole process; it stays 0 until the
// passwd field is first edited.
std::uint32_t& PasswdValue() {
  static std::uint32_t value = 0;
  return value;
}

// Only "0x" or "0X" is stripped, so "0x" on its own parses to 0. Trace of "0x1aZ": 1, then 1*16 +
// 10 = 26, and 'Z' stops the loop, giving 26.
std::uint32_t ParsePasswd(std::string_view text) {
  if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
    text.remove_prefix(2);
  // The 64-bit accumulator lets value*16 + digit go past 32 bits before the clamp. Because the
  // clamp runs after every digit, value never exceeds about 2^36, so it cannot overflow. For
  // "123456789" the ninth digit clamps to 0xFFFFFFFF, and any later digits leave it there.
  std::uint64_t value = 0;
  for (const char c : text) {
    const int digit = HexDigit(c);
    if (digit < 0) break;
    value = std::min<std::uint64_t>(value * 16 + static_cast<unsigned>(digit), 0xFFFFFFFFu);
  }
  return static_cast<std::uint32_t>(value);
}

CSettingsDlg::CSettingsDlg(void* parentWindow) : Dialog(Template(), parentWindow) {}

// kPortNumber is range-checked to 0–65535 when data is pulled from the controls. serialPort and
// options are not exchanged here; the command and selection handlers keep them current.
void CSettingsDlg::DoDataExchange(platform::DataExchange& dx) {
  dx.Integer(kPortNumber, portNumber, 0, 65535);
  dx.Integer(kBaudRate, baudRate);
  dx.Check(kUseFlash, useFlash);
  dx.Check(kBankSwitch, bankSwitch);
  dx.Integer(kXtal, crystalFrequency);
  dx.Text(kEpromStart, epromStartText);
  dx.Text(kPasswd, passwdText);
}

bool CSettingsDlg::OnInitDialog() {
  const DriverSettingsRecord& s = DriverSettings();
  // One read of the file serves every key the dialog shows.
  const platform::IniSnapshot file = platform::IniSnapshot::Load(kIniPath);
  // Each read falls back to its default when the snapshot lacks the key in the settings section.
  const auto read = [&file](const char* key, int defaultValue) {
    return file.ReadInt(kSettingsSection, key, defaultValue);
  };
  Dialog::OnInitDialog();
  SetItemSize(kTabs, kTabWidth, kTabHeight);
  SetItems(kTabs, {"Hard Debug"});
  SetSelection(kTabs, 0);
  SetItems(kPortList, PortNames());
  // The port and cache bits start from the session's DriverSettings block, not from the file.
  serialPort = s.block.SerialPort;
  options = s.block.Options;
  // A stored port the list does not hold shows the first one, which OK then stores: a port
  // that is no choice would leave the list empty.
  const int storedPort = read("ComPort", serialPort);
  // ComPort=3 selects index 2, which is "Com 3". ComPort=0 or ComPort=200 selects index 0.
  SetSelection(kPortList, storedPort >= 1 && storedPort <= kPortCount ? storedPort - 1 : 0);
  SetCheck(kCacheData, (options & kOptionCacheData) != 0);
  SetCheck(kCacheXdata, (options & kOptionCacheXdata) != 0);
  SetCheck(kCacheCode, (options & kOptionCacheCode) != 0);
  debugType = read("DebugType", 0);
  // Only the first tab exists; another index leaves it selected.
  if (debugType >= 0 && debugType < static_cast<int>(Items(kTabs).size()))
    SetSelection(kTabs, debugType);
  // The same ComPort key is read again, this time with default 3, for the number edit. OnOK later
  // replaces portNumber with the port list's choice.
  portNumber = read("ComPort", 3);
  baudRate = read("BaudRate", 115200);
  useFlash = read("bUseFlash", 1);
  crystalFrequency = read("Xtal", 3);
  beginAddress = read("BegAdr", 0);
  // For example, BegAdr=4096 shows as "0x1000".
  epromStartText = EpromStartText(beginAddress);
  bankSwitch = read("bBankSwitch", 0);
  // Runs before UpdateData so that control visibility already matches the tab chosen from
  // DebugType.
  ApplyTabRule();
  UpdateData(false);
  return true;
}

// The port list and the number edit sit at the same place in the template. This rule shows exactly
// one of them: the list together with the baud rate on tab 0, and the number edit on any other
// tab.
void CSettingsDlg::ApplyTabRule() {
  const bool hardDebug = Selection(kTabs) == 0;
  ShowItem(kPortList, hardDebug);
  ShowItem(kBaudRateLabel, hardDebug);
  ShowItem(kBaudRate, hardDebug);
  ShowItem(kPortNumber, !hardDebug);
}

// Each cache box changes only its own bit as soon as it is clicked, so options is current without
// waiting for OK. For example, unchecking Cache Xdata clears kOptionCacheXdata and leaves the
// other bits alone.
void CSettingsDlg::OnCommand(int id) {
  switch (id) {
    case kCacheData: return SetOptionBit(options, kOptionCacheData, Check(id) != 0);
    case kCacheXdata: return SetOptionBit(options, kOptionCacheXdata, Check(id) != 0);
    case kCacheCode: return SetOptionBit(options, kOptionCacheCode, Check(id) != 0);
    default: return;
  }
}

void CSettingsDlg::OnSelectionChanged(int id) {
  // List index 0 gives port 1.
  if (id == kPortList) serialPort = Selection(kPortList) + 1;
  if (id == kTabs) ApplyTabRule();
}

void CSettingsDlg::OnTextChanged(int id) {
  if (id != kBaudRate && id != kPasswd) return;
  // Edits to the baud rate or passwd fields pull every exchanged field from the controls.
  UpdateData(true);
  // Parsed on every change, so PasswdValue holds the latest text even if the dialog is then
  // cancelled.
  if (id == kPasswd) PasswdValue() = ParsePasswd(ItemText(kPasswd));
}

void CSettingsDlg::OnOK() {
  if (!UpdateData(true)) return;  // the check's message has been shown; the dialog stays
  // The selected tab index becomes the DebugType written by Store.
  debugType = Selection(kTabs);
  // The stored ComPort is always the list's port, e.g. "Com 5" gives 5, whatever the number edit
  // held.
  portNumber = Selection(kPortList) + 1;
  EndDialog(VARDEK_IDOK);
}

// Starts from the current block so that block fields this dialog does not own keep their values.
DriverSettingsRecord::Block CSettingsDlg::ChosenBlock() const {
  DriverSettingsRecord::Block block = DriverSettings().block;
  block.SerialPort = serialPort;
  block.BaudRate = baudRate;
  block.Options = options;
  return block;
}

// DriverSettings is updated before the file is written, so a failed write still leaves the choice
// in force for the session. The folder is created first so that the file has somewhere to go.
bool CSettingsDlg::Store(void* owner) const {
  DriverSettingsRecord& s = DriverSettings();
  s.DebugType = debugType;
  s.ComPort = portNumber;
  s.bUseFlash = useFlash;
  s.bBankSwitch = bankSwitch;
  s.block = ChosenBlock();
  platform::CreateFolder(kIniFolder);
  return WriteSettings(owner);
}

bool CSettingsDlg::WriteSettings(void* owner) const {
  // These seven keys are all that is written. The block's serial port and cache options and the
  // passwd value are not among them.
  const std::pair<const char*, int> keys[] = {
      {"DebugType", debugType}, {"ComPort", portNumber},     {"BaudRate", baudRate},
      {"bUseFlash", useFlash},  {"bBankSwitch", bankSwitch}, {"Xtal", crystalFrequency},
      {"BegAdr", beginAddress}};
  for (const auto& [key, value] : keys) {
    // The first key that cannot be written tells the user; the others would fail alike.
    if (!WriteSetting(kSettingsSection, key, value)) {
      // Keys earlier in the list may already have been written when a later one fails.
      ReportNotSaved(owner, key, value);
      return false;
    }
  }
  return true;
}

}  // namespace vardek
