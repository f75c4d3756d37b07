// The project option text: whatever the host keeps there parses; the record formatted and
// parsed again is the same record.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "FuzzSupport.h"
#include "host/OptionText.h"
#include "settings/DriverSettings.h"
#include "vardek/host_interface.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vardek;
  FuzzedDataProvider input(data, size);
  // Both come out of the host's zero-ended fields.
  const std::string nameField = input.ConsumeRandomLengthString(400);
  const std::string optionsField = input.ConsumeRemainingBytesAsString();
  const std::string_view name = FieldText(nameField.data(), nameField.size());
  const std::string_view options = FieldText(optionsField.data(), optionsField.size());
  DriverSettings().Reset();
  ParseOptionString(name, options);
  const DriverSettingsRecord::Block first = DriverSettings().block;
  VARDEK_FUZZ_CHECK(first.nameText[sizeof first.nameText - 1] == '\0');

  // The host's own field for the option text.
  char field[VARDEK_ENUM_OPTIONS_SIZE];
  std::memset(field, 'x', sizeof field);
  FormatOptionString(field, sizeof field);
  const std::string_view formatted = FieldText(field, sizeof field);
  VARDEK_FUZZ_CHECK(formatted.size() < sizeof field);

  ParseOptionString(FieldText(first.nameText, sizeof first.nameText), formatted);
  const DriverSettingsRecord::Block& second = DriverSettings().block;
  VARDEK_FUZZ_CHECK(second.SerialPort == first.SerialPort);
  VARDEK_FUZZ_CHECK(second.BaudRate == first.BaudRate);
  VARDEK_FUZZ_CHECK(second.Options == first.Options);
  VARDEK_FUZZ_CHECK(std::memcmp(second.nameText, first.nameText, sizeof first.nameText) == 0);
  return 0;
}
