#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

#include "vardek/host_interface.h"

namespace vardek {

// The project option text "-S<port> -B<speed> -O<options>".

// Copies the name text into DriverSettings (cut to fit) and reads port, speed and option
// bits from the option text; values it does not find keep their defaults (3, 115200, 0x700).
void ParseOptionString(std::string_view name, std::string_view options);
// Writes "-S%d -B%d -O%d" with SerialPort, BaudRate and Options.
void FormatOptionString(char* output, std::size_t capacity);

// The longest text FormatOptionString makes (three times -2147483648), terminator included.
// Every host keeps more room for it than that.
inline constexpr std::size_t kOptionTextSize = 42;
static_assert(kOptionTextSize <= VARDEK_ENUM_OPTIONS_SIZE);

// A text the host keeps in a fixed field, which need not be zero-ended.
inline std::string_view FieldText(const char* field, std::size_t capacity) {
  return field != nullptr ? std::string_view(field, strnlen(field, capacity)) : std::string_view{};
}

}  // namespace vardek
