#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/Dialog.h"
#include "settings/DriverSettings.h"

namespace vardek {

// The target settings dialog: COM port, serial speed and the cache options. Modal, on the
// caller's stack. The dialog changes nothing while it runs: after OK its caller decides
// whether the choice is taken (Store), so that Cancel, here or in a question that follows,
// leaves DriverSettings and the configuration file as they were.
class CSettingsDlg : public platform::Dialog {
 public:
  static constexpr int kTemplateId = 5000;
  // The dialog\'s template, also the source of its Windows resource.
  static const HostDialogTemplate& Template();
  enum Control : int {
    kCacheData = 1013,
    kCacheXdata = 5001,
    kCacheCode = 5002,
    kUseFlash = 5020,
    kBankSwitch = 5021,
    kPortGroup = 5014,
    kPortList = 1009,
    kBaudRate = 1010,
    kBaudRateLabel = 5016,
    kPortNumber = 5015,
    kXtalLabel = 5023,
    kXtal = 5022,
    kEpromStart = 5028,
    kEpromStartLabel = 5024,
    kTabs = 5013,
    kPasswd = 5032,
  };
  static constexpr int kPortCount = 128;
  static constexpr int kTabWidth = 150;
  static constexpr int kTabHeight = 24;

  explicit CSettingsDlg(void* parentWindow = nullptr);

  // The settings block as it is with the user's choice of port, speed and cache options.
  DriverSettingsRecord::Block ChosenBlock() const;
  // Takes the choice into DriverSettings and writes it to the configuration file; false,
  // after telling the user in a message box owned by owner, when the file could not be
  // written (the choice holds for this session all the same).
  bool Store(void* owner) const;

  // The dialog's fields.
  std::int32_t debugType = 0;
  std::int32_t serialPort = 0;  // the port list's choice; taken as SerialPort
  std::uint32_t options = 0;    // the cache boxes in bits 0 to 2, the other bits as they were
  std::int32_t portNumber = 0;
  std::int32_t baudRate = 0;
  std::int32_t useFlash = 0;
  std::int32_t bankSwitch = 0;
  std::int32_t crystalFrequency = 0;
  std::string epromStartText;
  std::int32_t beginAddress = 0;
  std::string passwdText;

 protected:
  bool OnInitDialog() override;
  void DoDataExchange(platform::DataExchange& dx) override;
  void OnCommand(int id) override;
  void OnSelectionChanged(int id) override;
  void OnTextChanged(int id) override;
  void OnOK() override;

 private:
  void ApplyTabRule();
  bool WriteSettings(void* owner) const;
};

// The value last typed into the passwd field, read as hexadecimal; the file does not keep it.
std::uint32_t& PasswdValue();
// Unsigned hexadecimal with an optional "0x": reading stops at the first other character,
// empty gives 0, a value beyond 32 bits gives 0xFFFFFFFF.
std::uint32_t ParsePasswd(std::string_view text);

}  // namespace vardek
