#pragma once

#include <atomic>
#include <cstdint>
#include <string>

namespace vardek {

// The configuration file, shared by every project and both deliverables.
inline constexpr const char* kIniPath = "C:\\Tavmor\\Vardek.ini";
inline constexpr const char* kIniFolder = "C:\\Tavmor";
inline constexpr const char* kSettingsSection = "Settings";
inline constexpr const char* kUserSettingsSection = "UserSettings";

// Option bits of DriverSettings::Options.
enum OptionBits : std::uint32_t {
  kOptionCacheData = 0x001,
  kOptionCacheXdata = 0x002,
  kOptionCacheCode = 0x004,
  kOptionEraseFlash = 0x100,
  kOptionProgramFlash = 0x200,
  kOptionVerifyFlash = 0x400,
  kOptionDownloadAll = 0x700,
};

inline constexpr int kNameTextSize = 264;

// The driver-wide settings record. Fields that another host thread reads while a run is in
// progress are atomics with relaxed order: read and written whole, without a data race.
struct DriverSettingsRecord {
  std::atomic<std::int32_t> DebugType{0};
  std::atomic<std::int32_t> ComPort{0};
  // The settings block that the settings handler compares: SerialPort, BaudRate, Options and
  // the name text, in this order.
  struct Block {
    std::int32_t SerialPort;
    std::int32_t BaudRate;
    std::uint32_t Options;
    char nameText[kNameTextSize];
  } block{};
  std::atomic<std::uint8_t> LogCmd{0};
  std::atomic<std::int32_t> bUseFlash{0};
  std::atomic<std::int32_t> bBankSwitch{0};
  std::atomic<std::int32_t> DisValidOnly{0};
  std::atomic<std::int32_t> Xtal{0};
  std::atomic<std::int32_t> BegAdr{0};

  // Zero-fills the record, as at library load.
  void Reset();
};

DriverSettingsRecord& DriverSettings();

// Refreshes DriverSettings from the configuration file: DebugType, ComPort (into ComPort and
// SerialPort), BaudRate, LogCmd, bUseFlash, bBankSwitch, Xtal, DisValidOnly, BegAdr.
void LoadSettings();

// Writes one integer key with "%d"; false when the file could not be written.
bool WriteSetting(const char* section, const char* key, int value);

// What the user is told when a setting could not be written to the file.
std::string NotSavedText(const char* key, int value);
// Tells it in a message box owned by owner.
void ReportNotSaved(void* owner, const char* key, int value);

}  // namespace vardek
