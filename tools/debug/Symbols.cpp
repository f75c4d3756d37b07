#include "debug/Symbols.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <map>
#include <sstream>

#include "vardek/host_interface.h"

namespace vardek::debug {
namespace {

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
  if (error != std::errc{} || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

// "G$name$0_0$0" or "F$file$name$0_0$0": the symbol's name, empty for other scopes.
std::string_view CdbName(std::string_view scoped) {
  const auto fields = [&] {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
      const auto dollar = scoped.find('$', start);
      parts.push_back(scoped.substr(start, dollar - start));
      if (dollar == std::string_view::npos) break;
      start = dollar + 1;
    }
    return parts;
  }();
  if (fields.size() >= 2 && fields[0] == "G") return fields[1];
  if (fields.size() >= 3 && fields[0] == "F") return fields[2];
  return {};
}

// "XG$name$0$0" or "XFfile$name$0$0": the function an end record closes; empty for others.
std::string_view CdbEndName(std::string_view scoped) {
  if (!scoped.starts_with("XG$") && !scoped.starts_with("XF")) return {};
  const auto first = scoped.find('$');
  if (first == std::string_view::npos) return {};
  const auto second = scoped.find('$', first + 1);
  return scoped.substr(first + 1, second == std::string_view::npos ? std::string_view::npos
                                                                   : second - first - 1);
}

std::optional<Space> CdbSpace(char letter) {
  switch (letter) {
    case 'C':
    case 'D': return Space::Code;
    case 'E': return Space::Data;
    case 'F':
    case 'A': return Space::Xdata;
    case 'G':
    case 'B': return Space::Idata;
    case 'I': return Space::Sfr;
    default: return std::nullopt;  // bits, registers, stack locals
  }
}

// "({24}DA12d,SI:U)": total size 24, element size 2.
void ReadCdbType(std::string_view type, Symbol& symbol) {
  const auto open = type.find('{');
  const auto close = type.find('}');
  if (open == std::string_view::npos || close == std::string_view::npos) return;
  std::uint32_t size = 1;
  std::from_chars(type.data() + open + 1, type.data() + close, size);
  symbol.size = size == 0 ? 1 : size;
  symbol.elementSize = symbol.size;
  if (type.substr(close + 1).starts_with("DA")) {
    std::uint32_t count = 0;
    const auto digits = type.substr(close + 3);
    std::from_chars(digits.data(), digits.data() + digits.size(), count);
    if (count > 0) symbol.elementSize = std::max<std::uint32_t>(1, symbol.size / count);
  }
}

std::string ReadText(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

}  // namespace

void SymbolTable::Add(Symbol symbol) {
  const auto same = std::find_if(symbols_.begin(), symbols_.end(),
                                 [&](const Symbol& s) { return s.name == symbol.name; });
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

const Symbol* SymbolTable::FunctionAt(std::uint16_t address) const {
  const Symbol* best = nullptr;
  for (const Symbol& symbol : symbols_) {
    if (!symbol.function || symbol.address > address) continue;
    if (best == nullptr || symbol.address > best->address) best = &symbol;
  }
  if (best != nullptr && best->last && address > *best->last) return nullptr;
  return best;
}

SymbolTable ParseCdb(std::string_view text) {
  struct Partial {
    std::optional<Space> space;
    bool function = false;
    Symbol symbol;
    std::optional<std::uint32_t> address;
    std::optional<std::uint32_t> last;
  };
  std::map<std::string, Partial, std::less<>> found;
  std::vector<std::string> order;
  auto entry = [&](std::string_view name) -> Partial& {
    auto it = found.find(name);
    if (it == found.end()) {
      order.emplace_back(name);
      it = found.emplace(std::string(name), Partial{}).first;
    }
    return it->second;
  };
  for (const std::string_view line : Lines(text)) {
    if (line.size() < 3 || line[1] != ':') continue;
    const char kind = line[0];
    const std::string_view body = line.substr(2);
    if (kind == 'S' || kind == 'F') {
      const auto paren = body.find('(');
      const auto close = body.find(')');
      if (paren == std::string_view::npos || close == std::string_view::npos) continue;
      const std::string_view name = CdbName(body.substr(0, paren));
      if (name.empty() || close + 2 >= body.size()) continue;
      Partial& partial = entry(name);
      partial.space = CdbSpace(body[close + 2]);
      ReadCdbType(body.substr(paren, close - paren + 1), partial.symbol);
      partial.function = partial.function || kind == 'F' ||
                         body.substr(paren, close - paren).find("DF") != std::string_view::npos;
    } else if (kind == 'L') {
      const auto colon = body.rfind(':');
      if (colon == std::string_view::npos) continue;
      if (const std::string_view closed = CdbEndName(body.substr(0, colon)); !closed.empty()) {
        if (const auto last = Hex(body.substr(colon + 1))) entry(closed).last = last;
        continue;
      }
      const std::string_view name = CdbName(body.substr(0, colon));
      if (name.empty()) continue;
      if (const auto address = Hex(body.substr(colon + 1))) entry(name).address = address;
    }
  }
  SymbolTable table;
  for (const std::string& name : order) {
    Partial& partial = found.find(name)->second;
    if (!partial.address || !partial.space) continue;
    Symbol symbol = partial.symbol;
    symbol.name = name;
    symbol.function = partial.function;
    symbol.space = partial.function ? Space::Code : *partial.space;
    symbol.address = static_cast<std::uint16_t>(*partial.address);
    if (symbol.function && partial.last && *partial.last >= symbol.address && *partial.last <= 0xFFFF)
      symbol.last = static_cast<std::uint16_t>(*partial.last);
    table.Add(std::move(symbol));
  }
  return table;
}

SymbolTable ParseMap(std::string_view text) {
  SymbolTable table;
  Space areaSpace = Space::Data;
  bool inArea = false;  // an area whose symbols we keep
  bool nextIsArea = false;
  std::uint32_t areaEnd = 0;               // one past the current area
  std::vector<std::uint32_t> codeStarts;   // every code symbol, library ones too
  std::map<std::string, std::uint32_t> functionAreaEnds;
  for (std::string_view line : Lines(text)) {
    if (line.starts_with("Area ")) {
      nextIsArea = true;
      continue;
    }
    if (nextIsArea && !line.starts_with("-")) {
      nextIsArea = false;
      const std::string_view area = line.substr(0, line.find(' '));
      inArea = !(area == "BSEG" || area == "BIT_BANK" || area == "SSEG");
      std::istringstream head{std::string(line)};
      std::string name, start, size;
      head >> name >> start >> size;
      const auto areaStart = Hex(start);
      const auto areaSize = Hex(size);
      areaEnd = areaStart && areaSize ? *areaStart + *areaSize : 0x10000;
      if (line.find("CODE") != std::string_view::npos) areaSpace = Space::Code;
      else if (line.find("XDATA") != std::string_view::npos) areaSpace = Space::Xdata;
      else if (area == "ISEG") areaSpace = Space::Idata;
      else areaSpace = Space::Data;
      continue;
    }
    if (!inArea) continue;
    // "C:   0000007A  _done   compute" or "     00000008  _fib   compute"
    std::istringstream fields{std::string(line)};
    std::string first, second;
    fields >> first;
    if (first.size() == 2 && first[1] == ':') fields >> second;
    else second = first;
    std::string name;
    fields >> name;
    const auto address = Hex(second);
    if (address && areaSpace == Space::Code) codeStarts.push_back(*address);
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
      const std::uint32_t end = std::min(next == codeStarts.end() ? area->second : *next, area->second);
      if (end > symbol.address && end <= 0x10000) symbol.last = static_cast<std::uint16_t>(end - 1);
    }
    extended.Add(std::move(symbol));
  }
  return extended;
}

SymbolTable LoadSymbolsBeside(const std::filesystem::path& program,
                              std::filesystem::path* source) {
  for (const char* extension : {".cdb", ".map"}) {
    std::filesystem::path path = program;
    path.replace_extension(extension);
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) continue;
    if (source != nullptr) *source = path;
    const std::string text = ReadText(path);
    return std::string_view(extension) == ".cdb" ? ParseCdb(text) : ParseMap(text);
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
  return "code";
}

std::optional<Space> SpaceFromName(std::string_view name) {
  for (Space space : {Space::Data, Space::Idata, Space::Xdata, Space::Code, Space::Sfr})
    if (SpaceName(space) == name) return space;
  return std::nullopt;
}

std::uint32_t EncodeAddress(Space space, std::uint32_t address) {
  switch (space) {
    case Space::Data: return (VARDEK_SPACE_DATA << 24) | (address & 0xFF);
    case Space::Sfr: return (VARDEK_SPACE_DATA << 24) | ((address & 0xFF) | 0x80);
    case Space::Idata: return (VARDEK_SPACE_IDATA << 24) | (address & 0xFF);
    case Space::Xdata: return (VARDEK_SPACE_XDATA << 24) | (address & 0xFFFF);
    case Space::Code: return (static_cast<std::uint32_t>(VARDEK_SPACE_CODE) << 24) | (address & 0xFFFF);
  }
  return address;
}

}  // namespace vardek::debug
