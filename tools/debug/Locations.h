#pragma once

#include <cstdint>
#include <optional>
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
// "0x007A <done+3>" or "0x007A": the function only when the address lies inside it.
std::string DescribeCode(std::uint16_t address, const SymbolTable& symbols);
// An address as the target's: "idata:0x0030", "code:0x007A"; from the driver's encoded form,
// or from a space and an address.
std::string DescribeAddress(std::uint32_t encoded);
std::string DescribeAddress(Space space, std::uint32_t address);

// The bytes from a location to the end of its space.
std::uint32_t BytesLeft(const ResolvedLocation& at);
// Why count bytes from a location do not fit in its space; none when they do.
std::optional<std::string> CheckExtent(const ResolvedLocation& at, std::uint32_t count);
// "no symbol 'name'" with the closest known names, or how many there are.
std::string UnknownSymbol(const std::string& name, const SymbolTable& symbols);
std::string UnknownSymbol(const std::string& name, std::span<const std::string> known);

// Sixteen bytes a line: address, hex bytes, printable characters.
std::string HexDump(Space space, std::uint32_t address, std::span<const std::uint8_t> bytes);

}  // namespace vardek::debug
