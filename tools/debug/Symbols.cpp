/*
 * Builds symbol tables of functions and globals, each with a memory space, an address and, for
 * functions, an optional last code byte. The tables come from parsed .cdb debug records, through
 * SymbolsOf, or from a linker .map, through a line-by-line area parser. LoadSymbolsBeside picks
 * whichever of the two files sits beside the program. SpaceName, SpaceFromName and EncodeAddress
 * convert spaces to and from the names users type and into the top byte of encoded addresses.
 */
#include "debug/Symbols.h"

#include <algorithm>
#include <charconv>
#include <map>

#include "debug/source/CdbReader.h"
#include "debug/source/ProgramRecords.h"
#include "vardek/host_interface.h"
#include "debug/TextFiles.h"

namespace vardek::debug {
namespace {

// Splits on newlines and drops a trailing carriage return; "a\r\nb\n" gives "a" and "b", with no
// empty last line.
std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const auto newline = text.find('\n');
    std::string_view line = text.substr(0, newline);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (newline == std::string_view::npos) break;
    text.remove_prefix(newline + 1);
  }
  return lines;
}

std::optional<std::uint32_t> Hex(std::string_view text) {
  std::uint32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
  // The whole text must be hex digits; empty text, a trailing non-digit or a value over 32 bits
  // give none.
  if (error != std::errc{} || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

}  // namespace

void SymbolTable::Add(Symbol symbol) {
  const auto same = std::find_if(symbols_.begin(), symbols_.end(),
                                 [&](const Symbol& s) { return s.name == symbol.name; });
  // A later symbol of the same name replaces the earlier one in its place, so names stay unique
  // and Find's first match is the only one.
  if (same != symbols_.end()) {
    *same = std::move(symbol);
    return;
  }
  symbols_.push_back(std::move(symbol));
}

const Symbol* SymbolTable::Find(std::string_view name) const {
  for (const Symbol& symbol : symbols_)
    if (symbol.name == name) return &symbol;
  return nullptr;
}

// Takes the function with the highest start at or below the address. With functions at 0x0010
// (last 0x001F) and 0x0030, address 0x0025 picks 0x0010, which ends before it, so the result is
// null: no earlier function is tried.
const Symbol* SymbolTable::FunctionAt(std::uint16_t address) const {
  const Symbol* best = nullptr;
  for (const Symbol& symbol : symbols_) {
    if (!symbol.function || symbol.address > address) continue;
    if (best == nullptr || symbol.address > best->address) best = &symbol;
  }
  if (best != nullptr && best->last && address > *best->last) return nullptr;
  return best;
}

SymbolTable ParseCdb(std::string_view text) { return SymbolsOf(source::ReadCdb(text)); }

SymbolTable SymbolsOf(const source::DebugInfo& info) {
  SymbolTable table;
  for (const source::Function& function : info.functions()) {
    if (!function.start) continue;
    Symbol symbol;
    symbol.name = function.name;
    symbol.space = Space::Code;
    symbol.address = *function.start;
    symbol.function = true;
    // An end before the start is ignored, leaving the extent unknown.
    if (function.end && *function.end >= *function.start) symbol.last = function.end;
    // Functions go in first, so a variable of the same name added below replaces the function
    // entry.
    table.Add(std::move(symbol));
  }
  for (const source::Variable& variable : info.variables()) {
    // Locals, and variables with no address or no type, cannot be given a fixed place.
    if (variable.scope == source::Scope::Local || !variable.address || !variable.type) continue;
    Symbol symbol;
    switch (variable.storage) {
      case source::Storage::Code: symbol.space = Space::Code; break;
      case source::Storage::Data: symbol.space = Space::Data; break;
      case source::Storage::Idata: symbol.space = Space::Idata; break;
      case source::Storage::Xdata: symbol.space = Space::Xdata; break;
      case source::Storage::Sfr:
        if (*variable.address > 0xFF) continue;  // a 16-bit SFR has two addresses
        symbol.space = Space::Sfr;
        break;
      default: continue;  // bits, pdata pages: no place x could dump
    }
    symbol.name = variable.name;
    symbol.address = static_cast<std::uint16_t>(*variable.address);
    // A zero-sized type still counts one byte; for an array, the element size comes from its
    // target type.
    symbol.size = std::max<std::uint32_t>(variable.type->size, 1);
    symbol.elementSize = symbol.size;
    if (variable.type->kind == source::TypeKind::Array && variable.type->target)
      symbol.elementSize = std::max<std::uint32_t>(variable.type->target->size, 1);
    table.Add(std::move(symbol));
  }
  return table;
}

SymbolTable ParseMap(std::string_view text) {
  SymbolTable table;
  // Lines before the first area header are skipped, since inArea starts false.
  Space areaSpace = Space::Data;
  bool inArea = false;  // an area whose symbols we keep
  bool nextIsArea = false;
  std::uint32_t areaEnd = 0;              // one past the current area
  std::vector<std::uint32_t> codeStarts;  // every code symbol, library ones too
  std::map<std::string, std::uint32_t> functionAreaEnds;
  for (std::string_view line : Lines(text)) {
    if (line.starts_with("Area ")) {
      nextIsArea = true;
      continue;
    }
    // The line after "Area " is the area's own line, unless it is a dash rule, which is skipped
    // while waiting.
    if (nextIsArea && !line.starts_with("-")) {
      nextIsArea = false;
      const std::string_view area = line.substr(0, line.find(' '));
      inArea = !(area == "BSEG" || area == "BIT_BANK" || area == "SSEG");
      std::istringstream head{std::string(line)};
      std::string name, start, size;
      head >> name >> start >> size;
      const auto areaStart = Hex(start);
      const auto areaSize = Hex(size);
      // An area line whose start or size does not read as hex makes the area reach to the top of
      // the 16-bit space.
      areaEnd = areaStart && areaSize ? *areaStart + *areaSize : 0x10000;
      if (line.find("CODE") != std::string_view::npos)
        areaSpace = Space::Code;
      else if (line.find("XDATA") != std::string_view::npos)
        areaSpace = Space::Xdata;
      else if (area == "ISEG")
        areaSpace = Space::Idata;
      else
        areaSpace = Space::Data;
      continue;
    }
    if (!inArea) continue;
    // "C:   0000007A  _done   compute" or "     00000008  _fib   compute"
    std::istringstream fields{std::string(line)};
    std::string first, second;
    fields >> first;
    // A two-letter token ending in ':' is a space tag such as "C:", and the address follows it.
    if (first.size() == 2 && first[1] == ':')
      fields >> second;
    else
      second = first;
    std::string name;
    fields >> name;
    const auto address = Hex(second);
    // Every readable code address is recorded before the name filter, so library and
    // double-underscore symbols still end the function before them.
    if (address && areaSpace == Space::Code) codeStarts.push_back(*address);
    // Only names with a single leading underscore are kept, stripped of it: "_done" gives "done",
    // "__mulint" is dropped.
    if (!address || name.size() < 2 || name[0] != '_' || name[1] == '_') continue;
    Symbol symbol;
    symbol.name = name.substr(1);
    symbol.space = areaSpace;
    symbol.function = areaSpace == Space::Code;
    symbol.address = static_cast<std::uint16_t>(*address);
    if (symbol.function) functionAreaEnds[symbol.name] = areaEnd;
    table.Add(std::move(symbol));
  }
  std::sort(codeStarts.begin(), codeStarts.end());
  SymbolTable extended;
  for (Symbol symbol : table.symbols()) {
    if (const auto area = functionAreaEnds.find(symbol.name); area != functionAreaEnds.end()) {
      const auto next = std::upper_bound(codeStarts.begin(), codeStarts.end(), symbol.address);
      const std::uint32_t end =
          std::min(next == codeStarts.end() ? area->second : *next, area->second);
      // A function ends before the next code start or at its area's end, whichever is lower. With
      // _done at 0x7A, the next code symbol at 0x90 and the area ending at 0x200, last is 0x8F.
      // The bound check keeps last within 16 bits.
      if (end > symbol.address && end <= 0x10000) symbol.last = static_cast<std::uint16_t>(end - 1);
    }
    extended.Add(std::move(symbol));
  }
  return extended;
}

SymbolTable LoadSymbolsBeside(const std::filesystem::path& program, std::filesystem::path* source) {
  // The .cdb is tried first; a missing file or a filesystem error just moves on to the .map, and
  // an empty table means neither exists.
  for (const char* extension : {".cdb", ".map"}) {
    std::filesystem::path path = program;
    path.replace_extension(extension);
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) continue;
    // source is set before the file is read.
    if (source != nullptr) *source = path;
    if (std::string_view(extension) == ".cdb")
      return SymbolsOf(source::ReadProgramRecords(program));
    return ParseMap(ReadTextFile(path));
  }
  return {};
}

std::string_view SpaceName(Space space) {
  switch (space) {
    case Space::Data: return "data";
    case Space::Idata: return "idata";
    case Space::Xdata: return "xdata";
    case Space::Code: return "code";
    case Space::Sfr: return "sfr";
  }
  // Reached only for a value outside the enumerators.
  return "code";
}

std::optional<Space> SpaceFromName(std::string_view name) {
  // Matches the lower-case names exactly, so "DATA" gives none.
  for (Space space : {Space::Data, Space::Idata, Space::Xdata, Space::Code, Space::Sfr})
    if (SpaceName(space) == name) return space;
  return std::nullopt;
}

std::uint32_t EncodeAddress(Space space, std::uint32_t address) {
  switch (space) {
    // Data and idata keep the low 8 bits, xdata and code the low 16; Data 0x1234 encodes with low
    // byte 0x34.
    case Space::Data: return (VARDEK_SPACE_DATA << 24) | (address & 0xFF);
    // SFRs sit in the data space's upper half: 0x10 becomes 0x90, and 0x90 stays 0x90.
    case Space::Sfr: return (VARDEK_SPACE_DATA << 24) | ((address & 0xFF) | 0x80);
    case Space::Idata: return (VARDEK_SPACE_IDATA << 24) | (address & 0xFF);
    case Space::Xdata: return (VARDEK_SPACE_XDATA << 24) | (address & 0xFFFF);
    case Space::Code:
      return (static_cast<std::uint32_t>(VARDEK_SPACE_CODE) << 24) | (address & 0xFFFF);
  }
  return address;
}

}  // namespace vardek::debug
