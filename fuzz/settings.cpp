// Settings loading: the configuration file as any text, read from the file the driver uses.
// Loading never fails and gives what the same text read as keys gives.
#include <cstdint>
#include <fstream>
#include <string>

#include "FuzzSupport.h"
#include "platform/IniFile.h"
#include "settings/DriverSettings.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  vardek::fuzz::FuzzPrefix();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vardek;
  const std::string text(reinterpret_cast<const char*>(data), size);
  {
    std::ofstream file(fuzz::FuzzPrefix() / "drive_c" / "Tavmor" / "Vardek.ini",
                       std::ios::binary | std::ios::trunc);
    file << text;
  }
  DriverSettings().Reset();
  LoadSettings();
  const platform::IniSnapshot keys = platform::IniSnapshot::FromText(text);
  const DriverSettingsRecord& s = DriverSettings();
  VARDEK_FUZZ_CHECK(s.DebugType == keys.ReadInt(kSettingsSection, "DebugType", 0));
  VARDEK_FUZZ_CHECK(s.ComPort == keys.ReadInt(kSettingsSection, "ComPort", 3));
  VARDEK_FUZZ_CHECK(s.block.SerialPort == s.ComPort);
  VARDEK_FUZZ_CHECK(s.block.BaudRate == keys.ReadInt(kSettingsSection, "BaudRate", 115200));
  VARDEK_FUZZ_CHECK(s.Xtal == keys.ReadInt(kSettingsSection, "Xtal", 3));
  VARDEK_FUZZ_CHECK(s.DisValidOnly == keys.ReadInt(kUserSettingsSection, "DisValidOnly", 0));
  // A key written next to whatever the file holds reads back from the file. Writing syncs
  // the file to the disk: only for some of the inputs, or the target would crawl.
  if (size % 8 != 0) return 0;
  WriteSetting(kSettingsSection, "ComPort", 9);
  VARDEK_FUZZ_CHECK(platform::ReadIniInt(kIniPath, kSettingsSection, "ComPort", 0) == 9);
  return 0;
}
