#pragma once

#include <string>
#include <string_view>
#include <variant>

namespace vardek::debug {

// The target's serial bytes as a terminal may show them: printable characters, line ends and
// tabs as they are, carriage returns dropped, every other byte as \xNN (so that no byte of the
// target can drive the user's terminal).
std::string PrintableSerial(std::string_view bytes);

struct SerialBytes {
  std::string bytes;
};
// The text of `uart "TEXT"` as bytes: C's escapes \n \r \t \0 \\ \" and \xNN. The error names
// what is wrong.
std::variant<SerialBytes, std::string> ParseSerialText(std::string_view text);

}  // namespace vardek::debug
