#include "ui/CSettingsDlg.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/IniFile.h"
#include "platform/Paths.h"
#include "ui/DriverSettings.h"

namespace vardek {
namespace {

using C = CSettingsDlg;

int ReadSetting(const char* key, int defaultValue) {
  return platform::ReadIniInt(kIniPath, kSettingsSection, key, defaultValue);
}

std::vector<std::string> PortNames() {
  std::vector<std::string> names;
  for (int port = 1; port <= C::kPortCount; ++port) names.push_back("Com " + std::to_string(port));
  return names;
}

std::string EpromStartText(std::int32_t address) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%04x", static_cast<unsigned>(address));
  return text;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void SetOptionBit(std::uint32_t bit, bool on) {
  std::uint32_t& options = DriverSettings().block.Options;
  options &= ~bit;
  if (on) options |= bit;
}

}  // namespace

std::uint32_t& PasswdValue() {
  static std::uint32_t value = 0;
  return value;
}

std::uint32_t ParsePasswd(std::string_view text) {
  if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
    text.remove_prefix(2);
  std::uint64_t value = 0;
  for (const char c : text) {
    const int digit = HexDigit(c);
    if (digit < 0) break;
    value = std::min<std::uint64_t>(value * 16 + static_cast<unsigned>(digit), 0xFFFFFFFFu);
  }
  return static_cast<std::uint32_t>(value);
}

CSettingsDlg::CSettingsDlg(void* parentWindow) : Dialog(Template(), parentWindow) {}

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
  DriverSettingsRecord& s = DriverSettings();
  Dialog::OnInitDialog();
  SetItemSize(kTabs, kTabWidth, kTabHeight);
  SetItems(kTabs, {"Hard Debug"});
  SetSelection(kTabs, 0);
  SetItems(kPortList, PortNames());
  SetSelection(kPortList, s.block.SerialPort - 1);
  s.ComPort = ReadSetting("ComPort", s.block.SerialPort);
  SetSelection(kPortList, s.ComPort - 1);
  SetCheck(kCacheData, (s.block.Options & kOptionCacheData) != 0);
  SetCheck(kCacheXdata, (s.block.Options & kOptionCacheXdata) != 0);
  SetCheck(kCacheCode, (s.block.Options & kOptionCacheCode) != 0);
  s.DebugType = ReadSetting("DebugType", 0);
  // Only the first tab exists; another index leaves it selected.
  if (s.DebugType >= 0 && s.DebugType < static_cast<int>(Items(kTabs).size()))
    SetSelection(kTabs, s.DebugType);
  s.ComPort = ReadSetting("ComPort", 3);
  portNumber = s.ComPort;
  s.block.BaudRate = ReadSetting("BaudRate", 115200);
  baudRate = s.block.BaudRate;
  s.bUseFlash = ReadSetting("bUseFlash", 1);
  crystalFrequency = ReadSetting("Xtal", 3);
  beginAddress = ReadSetting("BegAdr", 0);
  epromStartText = EpromStartText(beginAddress);
  useFlash = s.bUseFlash;
  bankSwitch = ReadSetting("bBankSwitch", 0);
  s.bBankSwitch = bankSwitch;
  ApplyTabRule();
  UpdateData(false);
  return true;
}

void CSettingsDlg::ApplyTabRule() {
  const bool hardDebug = Selection(kTabs) == 0;
  ShowItem(kPortList, hardDebug);
  ShowItem(kBaudRateLabel, hardDebug);
  ShowItem(kBaudRate, hardDebug);
  ShowItem(kPortNumber, !hardDebug);
}

void CSettingsDlg::OnCommand(int id) {
  switch (id) {
    case kCacheData: return SetOptionBit(kOptionCacheData, Check(id) != 0);
    case kCacheXdata: return SetOptionBit(kOptionCacheXdata, Check(id) != 0);
    case kCacheCode: return SetOptionBit(kOptionCacheCode, Check(id) != 0);
    default: return;
  }
}

void CSettingsDlg::OnSelectionChanged(int id) {
  if (id == kPortList) DriverSettings().block.SerialPort = Selection(kPortList) + 1;
  if (id == kTabs) ApplyTabRule();
}

void CSettingsDlg::OnTextChanged(int id) {
  if (id != kBaudRate && id != kPasswd) return;
  UpdateData(true);
  if (id == kPasswd) PasswdValue() = ParsePasswd(ItemText(kPasswd));
}

void CSettingsDlg::OnOK() {
  if (!UpdateData(true)) return;  // the check's message has been shown; the dialog stays
  DriverSettingsRecord& s = DriverSettings();
  s.DebugType = Selection(kTabs);
  portNumber = Selection(kPortList) + 1;
  s.ComPort = portNumber;
  s.bUseFlash = useFlash;
  s.block.BaudRate = baudRate;
  s.bBankSwitch = bankSwitch;
  platform::CreateFolder(kIniFolder);
  WriteSettings();
  EndDialog(VARDEK_IDOK);
}

void CSettingsDlg::WriteSettings() const {
  const DriverSettingsRecord& s = DriverSettings();
  WriteSetting(kSettingsSection, "DebugType", s.DebugType);
  WriteSetting(kSettingsSection, "ComPort", s.ComPort);
  WriteSetting(kSettingsSection, "BaudRate", baudRate);
  WriteSetting(kSettingsSection, "bUseFlash", useFlash);
  WriteSetting(kSettingsSection, "bBankSwitch", bankSwitch);
  WriteSetting(kSettingsSection, "Xtal", crystalFrequency);
  WriteSetting(kSettingsSection, "BegAdr", beginAddress);
}

}  // namespace vardek
