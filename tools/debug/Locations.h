#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <variant>

#include "debug/CommandParser.h"
#include "debug/Symbols.h"

namespace vardek::debug {

struct ResolvedLocation {
  Space space = Space::Code;
  std::uint32_t address = 0;
  const Symbol* symbol = nullptr;  // when the user named one
  std::uint32_t Encoded() const { return EncodeAddress(space, address); }
};

// A number is taken in the given space (or fallback); a name must be a symbol, and a space the
// user wrote must match it. Addresses are checked against the size of their space.
std::variant<ResolvedLocation, std::string> Resolve(const Location& location,
                                                    const SymbolTable& symbols, Space fallback);
// A code location for break and go.
std::variant<ResolvedLocation, std::string> ResolveCode(const Location& location,
                                                        const SymbolTable& symbols);

// Sixteen bytes a line: address, hex bytes, printable characters.
std::string HexDump(Space space, std::uint32_t address, std::span<const std::uint8_t> bytes);

}  // namespace vardek::debug
