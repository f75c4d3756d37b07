#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vardek::debug {
namespace source {
class DebugInfo;
}

// The memory spaces a debugger user names, with the top byte of their encoded addresses.
enum class Space : std::uint8_t { Data, Idata, Xdata, Code, Sfr };

struct Symbol {
  std::string name;
  Space space = Space::Code;
  std::uint16_t address = 0;
  bool function = false;
  std::uint32_t size = 1;             // bytes of a global; 1 when the symbol file does not say
  std::uint32_t elementSize = 1;      // bytes of one element (size itself for a scalar)
  std::optional<std::uint16_t> last;  // a function's last code byte, when the symbols tell
};

// Functions and globals of a program, by name and by address.
class SymbolTable {
 public:
  void Add(Symbol symbol);
  const Symbol* Find(std::string_view name) const;
  // The function that starts at or most closely before a code address and, where its extent
  // is known, reaches it.
  const Symbol* FunctionAt(std::uint16_t address) const;
  const std::vector<Symbol>& symbols() const { return symbols_; }
  bool empty() const { return symbols_.empty(); }

 private:
  std::vector<Symbol> symbols_;
};

// SDCC's debug records (.cdb): functions with their extents, and the global and file-level
// variables that live in a byte-addressed space (bits and locals are the source level's).
SymbolTable ParseCdb(std::string_view text);
SymbolTable SymbolsOf(const source::DebugInfo& info);
// SDCC's linker map (.map): the symbols of each area; the area's attributes give the space. A
// function reaches to the next code symbol (library ones too) or the end of its area.
SymbolTable ParseMap(std::string_view text);
// The symbols of a program file: FILE.cdb beside it (functions reaching to their return
// instruction, as the source level sees them), else FILE.map; empty when there is none.
// source receives the file read.
SymbolTable LoadSymbolsBeside(const std::filesystem::path& program,
                              std::filesystem::path* source = nullptr);

std::string_view SpaceName(Space space);
std::optional<Space> SpaceFromName(std::string_view name);
std::uint32_t EncodeAddress(Space space, std::uint32_t address);

}  // namespace vardek::debug
