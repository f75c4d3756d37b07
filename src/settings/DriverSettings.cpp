/*
 * Keeps one driver-wide settings record, fills it from the configuration file, writes single keys
 * back, and words the message for a failed write. LoadSettings reads the file once and overwrites
 * only the fields it lists; block.Options and block.nameText keep whatever they held.
 */
#include "settings/DriverSettings.h"

#include <string>

#include "platform/HostUi.h"
#include "platform/IniFile.h"

namespace vardek {

void DriverSettingsRecord::Reset() {
  DebugType = 0;
  ComPort = 0;
  block = Block{};
  LogCmd = 0;
  bUseFlash = 0;
  bBankSwitch = 0;
  DisValidOnly = 0;
  Xtal = 0;
  BegAdr = 0;
}

DriverSettingsRecord& DriverSettings() {
  // Built on the first call, with every field zero; later calls return the same record.
  static DriverSettingsRecord settings;
  return settings;
}

void LoadSettings() {
  // One read of the file serves all nine keys.
  const platform::IniSnapshot file = platform::IniSnapshot::Load(kIniPath);
  const auto read = [&file](const char* section, const char* key, int defaultValue) {
    return file.ReadInt(section, key, defaultValue);
  };
  DriverSettingsRecord& s = DriverSettings();
  s.DebugType = read(kSettingsSection, "DebugType", 0);
  // The port goes into both ComPort and block.SerialPort, so the block the settings handler
  // compares sees the same value; with no key in the file, both get 3.
  const int comPort = read(kSettingsSection, "ComPort", 3);
  s.ComPort = comPort;
  s.block.SerialPort = comPort;
  s.block.BaudRate = read(kSettingsSection, "BaudRate", 115200);
  // Narrowed to a byte, so a stored 257 becomes 1.
  s.LogCmd = static_cast<std::uint8_t>(read(kSettingsSection, "LogCmd", 0));
  s.bUseFlash = read(kSettingsSection, "bUseFlash", 1);
  s.bBankSwitch = read(kSettingsSection, "bBankSwitch", 0);
  s.Xtal = read(kSettingsSection, "Xtal", 3);
  // This is the only key read from the user section.
  s.DisValidOnly = read(kUserSettingsSection, "DisValidOnly", 0);
  s.BegAdr = read(kSettingsSection, "BegAdr", 0);
}

bool WriteSetting(const char* section, const char* key, int value) {
  return platform::WriteIniString(kIniPath, section, key, std::to_string(value));
}

std::string NotSavedText(const char* key, int value) {
  // For example, key "LogCmd" with value 1 gives "Could not save LogCmd=1 in " followed by the
  // file path.
  return std::string("Could not save ") + key + "=" + std::to_string(value) + " in " + kIniPath +
         ": the file is locked by another program or cannot be written.";
}

void ReportNotSaved(void* owner, const char* key, int value) {
  platform::ShowMessageBox(owner, NotSavedText(key, value), nullptr,
                           VARDEK_MB_OK | VARDEK_MB_ICONWARNING);
}

}  // namespace vardek
