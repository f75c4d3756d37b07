/*
 * Turns what the user wrote (a number or a symbol, with an optional space) into a space and an
 * address checked against that space's size, or into an error message. The file also formats
 * addresses, extents and hex dumps for output. Resolve is the core, and ResolveCode narrows it to
 * code memory. SpaceSize supplies the bound that Resolve, BytesLeft and CheckExtent all use. An
 * unknown name goes through UnknownSymbol, which offers the closest known names.
 */
#include "debug/Locations.h"

#include <cstdio>

#include "debug/Suggestions.h"
#include "vardek/host_interface.h"

namespace vardek::debug {
namespace {

// One past the last address of a space.
std::uint32_t SpaceSize(Space space) {
  // Sfr shares Idata's 0x100 bound; Resolve rejects Sfr's lower half separately.
  switch (space) {
    case Space::Data: return 0x80;
    case Space::Sfr: return 0x100;
    case Space::Idata: return 0x100;
    case Space::Xdata:
    case Space::Code: return 0x10000;
  }
  // Reached only for a value outside the enum; it falls back to the largest size.
  return 0x10000;
}

std::string Hex(std::uint32_t value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%0*X", digits, static_cast<unsigned>(value));
  return text;
}

}  // namespace

std::variant<ResolvedLocation, std::string> Resolve(const Location& location,
                                                    const SymbolTable& symbols, Space fallback) {
  ResolvedLocation resolved;
  // Text that parses as a number is taken as an address before any symbol lookup.
  if (const auto number = ParseNumber(location.where)) {
    resolved.space = location.space.value_or(fallback);
    resolved.address = *number;
  } else {
    resolved.symbol = symbols.Find(location.where);
    if (resolved.symbol == nullptr) {
      // With no symbols loaded, the message says where symbols come from instead of suggesting
      // names.
      return symbols.empty() ? "'" + location.where +
                                   "' is not a number, and no symbols are "
                                   "loaded (they come from the .cdb or .map beside the HEX file)"
                             : UnknownSymbol(location.where, symbols);
    }
    resolved.space = resolved.symbol->space;
    resolved.address = resolved.symbol->address;
    // A written space must match the symbol's, with one exception: idata given for a data symbol
    // is allowed and then used, so a data symbol at 0x30 written as idata resolves to Idata 0x30.
    if (location.space && *location.space != resolved.space &&
        !(*location.space == Space::Idata && resolved.space == Space::Data))
      return "'" + location.where + "' is in " + std::string(SpaceName(resolved.space)) +
             ", not in " + std::string(SpaceName(*location.space));
    if (location.space) resolved.space = *location.space;
  }
  if (resolved.space == Space::Sfr && resolved.address < 0x80)
    return "SFR addresses run from 0x80 to 0xFF";
  // For example, xdata 0x10000 is rejected because it equals the 0x10000 bound. Hex pads to four
  // digits but prints five here.
  if (resolved.address >= SpaceSize(resolved.space))
    return Hex(resolved.address, 4) + " is beyond " + std::string(SpaceName(resolved.space)) +
           " (" + std::to_string(SpaceSize(resolved.space)) + " bytes)";
  return resolved;
}

std::variant<ResolvedLocation, std::string> ResolveCode(const Location& location,
                                                        const SymbolTable& symbols) {
  auto resolved = Resolve(location, symbols, Space::Code);
  // A bare number falls back to Code, so only a named non-code symbol or an explicitly written
  // other space fails here. Errors from Resolve pass through unchanged.
  if (auto* found = std::get_if<ResolvedLocation>(&resolved); found && found->space != Space::Code)
    return "'" + location.where + "' is not in code memory";
  return resolved;
}

std::string DescribeCode(std::uint16_t address, const SymbolTable& symbols) {
  std::string text = Hex(address, 4);
  if (const Symbol* function = symbols.FunctionAt(address)) {
    text += " <" + function->name;
    // The offset is in decimal: 0x007A inside a function at 0x0077 gives "+3".
    if (address != function->address) text += "+" + std::to_string(address - function->address);
    text += ">";
  }
  return text;
}

std::string DescribeAddress(Space space, std::uint32_t address) {
  char text[32];
  std::snprintf(text, sizeof text, "%s:0x%04X", std::string(SpaceName(space)).c_str(),
                static_cast<unsigned>(address));
  return text;
}

std::string DescribeAddress(std::uint32_t encoded) {
  // The top byte is the space tag and the low 24 bits are the address. A data-tag address of 0x80
  // or more is shown as sfr, and any unknown tag is shown as code.
  const std::uint32_t address = encoded & 0xFFFFFF;
  switch (encoded >> 24) {
    case VARDEK_SPACE_DATA:
      return DescribeAddress(address < 0x80 ? Space::Data : Space::Sfr, address & 0xFF);
    case VARDEK_SPACE_IDATA: return DescribeAddress(Space::Idata, address & 0xFF);
    case VARDEK_SPACE_XDATA: return DescribeAddress(Space::Xdata, address & 0xFFFF);
    default: return DescribeAddress(Space::Code, address & 0xFFFF);
  }
}

std::uint32_t BytesLeft(const ResolvedLocation& at) {
  const std::uint32_t end = SpaceSize(at.space);
  // Zero, not a wrapped value, when the address is already at or past the end.
  return at.address < end ? end - at.address : 0;
}

std::optional<std::string> CheckExtent(const ResolvedLocation& at, std::uint32_t count) {
  if (count <= BytesLeft(at)) return std::nullopt;
  // For example, idata at 0xF0 with a count of 32: BytesLeft is 16, so the message names 0xFF as
  // the end and says that 16 fit.
  const std::uint32_t last = SpaceSize(at.space) - 1;
  return std::to_string(count) + " bytes from " + DescribeAddress(at.space, at.address) +
         " run past the end of " + std::string(SpaceName(at.space)) + " at " +
         DescribeAddress(at.space, last) + "; " + std::to_string(BytesLeft(at)) + " fit";
}

std::string UnknownSymbol(const std::string& name, const SymbolTable& symbols) {
  std::vector<std::string> known;
  known.reserve(symbols.symbols().size());
  for (const Symbol& symbol : symbols.symbols()) known.push_back(symbol.name);
  return UnknownSymbol(name, known);
}

std::string UnknownSymbol(const std::string& name, std::span<const std::string> known) {
  const std::string close = DidYouMean(ClosestNames(name, known));
  // When no close name is found, the message gives the count of known names instead.
  if (!close.empty()) return "no symbol '" + name + "'" + close;
  return "no symbol '" + name + "' among the " + std::to_string(known.size()) +
         " known (Tab completes them)";
}

std::string HexDump(Space space, std::uint32_t address, std::span<const std::uint8_t> bytes) {
  std::string text;
  // Each line holds 16 bytes. A short last line pads three spaces per missing byte so that the
  // printable column lines up; 20 bytes give a full line and then 4 bytes followed by 12 pads.
  for (std::size_t line = 0; line < bytes.size(); line += 16) {
    char head[32];
    std::snprintf(head, sizeof head, "%s:%04X ", std::string(SpaceName(space)).c_str(),
                  static_cast<unsigned>(address + line));
    text += head;
    std::string printable;
    for (std::size_t i = line; i < line + 16; ++i) {
      if (i < bytes.size()) {
        char byte[4];
        std::snprintf(byte, sizeof byte, " %02X", bytes[i]);
        text += byte;
        // Bytes outside 0x20 to 0x7E show as '.' in the printable column.
        printable += (bytes[i] >= 0x20 && bytes[i] < 0x7F) ? static_cast<char>(bytes[i]) : '.';
      } else {
        text += "   ";
      }
    }
    text += "  " + printable + "\n";
  }
  return text;
}

}  // namespace vardek::debug
