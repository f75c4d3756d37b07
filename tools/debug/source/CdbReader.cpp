/*
 * Turns colon-tagged debug records (M: module, T: type, S: symbol, F: function, L: linker address)
 * into a DebugInfo, and answers lookups by address, name and source line on the result. CdbBuilder
 * works in two passes: Line files each record, resolving linker addresses at once, and Finish
 * builds aggregates, then functions, then variables, because these need the aggregates and
 * addresses. The line records are then sorted by address, which LineAt's binary search relies on,
 * and parameters are marked. BitRecordsFromListing makes L: records from an assembler listing's
 * bit area, and ExtendEndsToReturns moves function ends forward to their return instruction.
 */
#include "debug/source/CdbReader.h"

#include "debug/source/Disassembler.h"

#include <algorithm>
#include <charconv>
#include <set>

namespace vardek::debug::source {
namespace {

std::vector<std::string_view> Split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const auto at = text.find(separator, start);
    // Every separator gives one more part, so empty parts are kept: "a$$b" gives "a", "", "b".
    parts.push_back(
        text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
    if (at == std::string_view::npos) return parts;
    start = at + 1;
  }
}

template <typename T>
std::optional<T> Parse(std::string_view text, int base = 10) {
  T value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  // The whole text must be a number: "12x" or an empty text gives nullopt. With base 16, "8D"
  // gives 141.
  if (text.empty() || error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// "1_0" or "1": the nesting level.
int Level(std::string_view text) { return Parse<int>(text.substr(0, text.find('_'))).value_or(0); }

// "G$name$1_0$3", "Fmodule$name$0_0$0", "Lmodule.function$name$1_0$3".
struct ScopedName {
  Scope scope = Scope::Global;
  std::string module;
  std::string function;
  std::string name;
  int level = 0;
  int block = 0;
};

std::optional<ScopedName> ReadScopedName(std::string_view text) {
  const auto fields = Split(text, '$');
  if (fields.size() < 2 || fields[0].empty()) return std::nullopt;
  ScopedName scoped;
  const std::string_view head = fields[0];
  switch (head[0]) {
    case 'G':
      // Global names carry no module in the head, so anything after G makes the name unreadable.
      if (head.size() != 1) return std::nullopt;
      scoped.scope = Scope::Global;
      break;
    case 'F':
      scoped.scope = Scope::File;
      scoped.module = std::string(head.substr(1));
      break;
    case 'L': {
      // The last dot splits module from function: "Lmod.x.f" gives module "mod.x" and function
      // "f".
      const auto dot = head.rfind('.');
      if (dot == std::string_view::npos) return std::nullopt;
      scoped.scope = Scope::Local;
      scoped.module = std::string(head.substr(1, dot - 1));
      scoped.function = std::string(head.substr(dot + 1));
      break;
    }
    default: return std::nullopt;
  }
  scoped.name = std::string(fields[1]);
  if (scoped.name.empty()) return std::nullopt;
  // "Lmain.f$i$1_0$3" ends with level 1 and block 3; missing or unreadable fields leave zero.
  if (fields.size() > 2) scoped.level = Level(fields[2]);
  if (fields.size() > 3) scoped.block = Parse<int>(fields[3]).value_or(0);
  return scoped;
}

Storage StorageOf(std::string_view letter) {
  if (letter.size() != 1) return Storage::Unknown;
  switch (letter[0]) {
    case 'C':
    case 'D': return Storage::Code;
    case 'E': return Storage::Data;
    case 'G': return Storage::Idata;
    case 'F': return Storage::Xdata;
    case 'P': return Storage::Pdata;
    case 'H': return Storage::Bit;
    case 'I': return Storage::Sfr;
    case 'J': return Storage::Sbit;
    case 'R': return Storage::Register;
    case 'B': return Storage::Stack;
    default: return Storage::Unknown;
  }
}

// "({2}SI:S)" starting at text[0] == '(': its length, nested parentheses counted.
std::size_t ParenthesisedLength(std::string_view text) {
  // "({2}SI:S),Z" gives 9, the length through the closing parenthesis; without a balanced close
  // the result is npos.
  int depth = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '(') ++depth;
    if (text[i] == ')' && --depth == 0) return i + 1;
  }
  return std::string_view::npos;
}

// A symbol or function record body: name, type chain and the comma fields after it.
struct SymbolBody {
  ScopedName name;
  std::string_view chain;
  std::vector<std::string_view> fields;  // space letter, on stack, offset, ...
  std::string_view registers;            // "[r6,r7]" without brackets
};

std::optional<SymbolBody> ReadSymbolBody(std::string_view body) {
  const auto open = body.find('(');
  if (open == std::string_view::npos) return std::nullopt;
  auto scoped = ReadScopedName(body.substr(0, open));
  if (!scoped) return std::nullopt;
  const std::size_t length = ParenthesisedLength(body.substr(open));
  if (length == std::string_view::npos) return std::nullopt;
  SymbolBody result;
  result.name = std::move(*scoped);
  result.chain = body.substr(open, length);
  std::string_view rest = body.substr(open + length);
  // "G$x$0_0$0({2}SI:S),E,0,0[r6,r7]" gives chain "({2}SI:S)", fields E, 0 and 0, and registers
  // "r6,r7"; an unclosed bracket gives no registers.
  if (const auto bracket = rest.find('['); bracket != std::string_view::npos) {
    const auto close = rest.find(']', bracket);
    result.registers =
        rest.substr(bracket + 1, close == std::string_view::npos ? 0 : close - bracket - 1);
    rest = rest.substr(0, bracket);
  }
  if (!rest.empty() && rest.front() == ',') rest.remove_prefix(1);
  for (std::string_view field : Split(rest, ','))
    if (!field.empty()) result.fields.push_back(field);
  return result;
}

std::string Key(Scope scope, std::string_view module, std::string_view function,
                std::string_view name, int level, int block) {
  std::string key = std::to_string(static_cast<int>(scope)) + "|" + std::string(module) + "|" +
                    std::string(function) + "|" + std::string(name);
  // Globals and statics are one per name; locals differ by level and block.
  if (scope == Scope::Local) key += "|" + std::to_string(level) + "|" + std::to_string(block);
  return key;
}

}  // namespace

class CdbBuilder {
 public:
  explicit CdbBuilder(DebugInfo& info) : info_(info) {}

  void Line(std::string_view line) {
    if (line.size() < 3 || line[1] != ':') return;
    const std::string_view body = line.substr(2);
    switch (line[0]) {
      case 'M':
        Module(body);
        // S: and F: records after this carry the module name, since global names do not hold one.
        module_ = std::string(body);
        break;
      case 'T': typeRecords_.push_back(body); break;
      case 'S': symbolRecords_.push_back({module_, body}); break;
      case 'F': functionRecords_.push_back({module_, body}); break;
      // Linker records are handled at once, so every address map is complete before Finish runs.
      case 'L': Linker(body); break;
      default: break;
    }
  }

  void Finish() {
    // Every aggregate is declared before any is defined, so a member's type can name an aggregate
    // that comes later in the file.
    for (std::string_view record : typeRecords_) DeclareAggregate(record);
    for (std::size_t i = 0; i < typeRecords_.size(); ++i) DefineAggregate(typeRecords_[i], i);
    for (const auto& [module, record] : functionRecords_) AddFunction(module, record);
    for (const auto& [module, record] : symbolRecords_) AddSymbol(module, record);
    AddLinkerOnlyLocals();
    std::stable_sort(
        info_.lines_.begin(), info_.lines_.end(),
        [](const LineRecord& a, const LineRecord& b) { return a.address < b.address; });
    MarkParameters();
  }

 private:
  void Module(std::string_view name) {
    if (std::find(info_.modules_.begin(), info_.modules_.end(), name) == info_.modules_.end())
      info_.modules_.emplace_back(name);
  }

  // "Fmodule$tag[({0}S:S$x$0_0$0({2}SI:S),Z,0,0)(...)]"
  void DeclareAggregate(std::string_view record) {
    const auto bracket = record.find('[');
    const auto dollar = record.find('$');
    if (bracket == std::string_view::npos || dollar == std::string_view::npos || dollar > bracket ||
        record.empty() || record[0] != 'F')
      return;
    Aggregate& aggregate = info_.aggregates_.emplace_back();
    aggregate.module = std::string(record.substr(1, dollar - 1));
    aggregate.tag = std::string(record.substr(dollar + 1, bracket - dollar - 1));
  }

  void DefineAggregate(std::string_view record, std::size_t index) {
    if (index >= info_.aggregates_.size()) return;
    Aggregate& aggregate = info_.aggregates_[index];
    std::string_view rest = record.substr(record.find('[') + 1);
    bool allAtZero = true;
    bool allBitFields = true;
    std::set<int> bitStarts;
    while (!rest.empty() && rest.front() == '(') {
      const std::size_t length = ParenthesisedLength(rest);
      if (length == std::string_view::npos) break;
      // The offset sits in the braces; the rest is a symbol body with an S scope.
      std::string_view item = rest.substr(1, length - 2);  // "{0}S:S$x$0_0$0({2}SI:S),Z,0,0"
      rest.remove_prefix(length);
      const auto close = item.find('}');
      if (item.empty() || item.front() != '{' || close == std::string_view::npos) continue;
      const auto offset = Parse<std::uint32_t>(item.substr(1, close - 1));
      item.remove_prefix(close + 1);
      if (!offset || !item.starts_with("S:S$")) continue;
      // Member names are scoped "S$"; give them the global form for the shared reader.
      const std::string global = "G" + std::string(item.substr(3));
      auto body = ReadSymbolBody(global);
      if (!body) continue;
      auto type = ParseTypeChain(body->chain, LookupIn(aggregate.module));
      if (!type) continue;
      Member member{body->name.name, *offset, *type};
      allAtZero = allAtZero && *offset == 0;
      allBitFields = allBitFields && (*type)->kind == TypeKind::BitField;
      if ((*type)->kind == TypeKind::BitField) bitStarts.insert((*type)->bitStart);
      // The size is the furthest member end: members at offset 0 of size 2 and at offset 2 of size
      // 1 give 3.
      aggregate.size = std::max(aggregate.size, *offset + (*type)->size);
      aggregate.members.push_back(std::move(member));
    }
    // The records do not say union; members that all share offset 0 make one (bit-fields packed
    // into one byte share it too, at different bits).
    const bool packedBits = allBitFields && bitStarts.size() == aggregate.members.size();
    // Two members both at offset 0 make a union, but bit-fields at offset 0 that each start at a
    // different bit stay a struct; a single member is never a union.
    aggregate.isUnion = aggregate.members.size() > 1 && allAtZero && !packedBits;
  }

  AggregateLookup LookupIn(std::string module) const {
    return [this, module](std::string_view tag) { return info_.FindAggregate(tag, module); };
  }

  // Records of global scope carry no module: the M: record before them names it.
  void AddFunction(const std::string& module, std::string_view record) {
    auto body = ReadSymbolBody(record);
    // F: records of local scope are skipped.
    if (!body || body->name.scope == Scope::Local) return;
    Function function;
    function.name = body->name.name;
    function.module = body->name.scope == Scope::Global ? module : body->name.module;
    function.fileScope = body->name.scope == Scope::File;
    if (auto type = ParseTypeChain(body->chain, LookupIn(function.module))) function.type = *type;
    // Space, on stack, stack offset, interrupt, interrupt number, register bank.
    if (body->fields.size() >= 6) {
      function.interrupt = Parse<int>(body->fields[3]).value_or(0) != 0;
      function.interruptNumber = Parse<int>(body->fields[4]).value_or(0);
      function.registerBank = Parse<int>(body->fields[5]).value_or(0);
    }
    const std::string key = Key(body->name.scope, body->name.module, "", function.name, 0, 0);
    // Looked up with an empty function and level and block 0; these parts are left out of keys
    // that are not local anyway.
    if (const auto start = functionStarts_.find(key); start != functionStarts_.end())
      function.start = static_cast<std::uint16_t>(start->second);
    if (const auto end = functionEnds_.find(key); end != functionEnds_.end())
      function.end = static_cast<std::uint16_t>(end->second);
    info_.functions_.push_back(std::move(function));
  }

  void AddSymbol(const std::string& recordModule, std::string_view record) {
    auto body = ReadSymbolBody(record);
    if (!body) return;
    const ScopedName& name = body->name;
    // Functions come with F: records; their S: twins add nothing.
    if (body->chain.find("DF") != std::string_view::npos &&
        body->chain.find(",DF") == std::string_view::npos &&
        body->chain.find("}DF") != std::string_view::npos)
      return;
    Variable variable;
    variable.scope = name.scope;
    variable.module = name.scope == Scope::Global ? recordModule : name.module;
    variable.function = name.function;
    variable.name = name.name;
    variable.level = name.level;
    variable.block = name.block;
    const std::string module = variable.module;
    if (auto type = ParseTypeChain(body->chain, LookupIn(module))) variable.type = *type;
    if (!body->fields.empty()) variable.storage = StorageOf(body->fields[0]);
    if (body->fields.size() >= 3) variable.stackOffset = Parse<int>(body->fields[2]).value_or(0);
    for (std::string_view reg : Split(body->registers, ','))
      if (!reg.empty()) variable.registers.emplace_back(reg);
    // A bit-field in bit storage is given the plain bit type.
    if (variable.storage == Storage::Bit && variable.type &&
        variable.type->kind == TypeKind::BitField)
      variable.type = MakeBit();
    const std::string key =
        Key(name.scope, name.module, name.function, name.name, name.level, name.block);
    if (const auto address = addresses_.find(key); address != addresses_.end()) {
      variable.address = address->second;
      // Marks this local as covered by an S: record, so AddLinkerOnlyLocals leaves it out.
      usedAddresses_.insert(key);
    }
    info_.variables_.push_back(std::move(variable));
  }

  // SDCC 4.2 writes no S: record for the locals it overlays; their L: records still give the
  // place, so the name and address are known without a type.
  void AddLinkerOnlyLocals() {
    for (const auto& [key, local] : localAddresses_) {
      if (usedAddresses_.contains(key)) continue;
      Variable variable;
      variable.scope = Scope::Local;
      variable.module = local.module;
      variable.function = local.function;
      variable.name = local.name;
      variable.level = local.level;
      variable.block = local.block;
      variable.storage = Storage::Data;
      // Linker puts every local key into addresses_ along with localAddresses_, so the lookup
      // always succeeds.
      variable.address = addresses_.at(key);
      info_.variables_.push_back(std::move(variable));
    }
  }

  // Parameters have a block of their own, before the block of the function's body lines.
  void MarkParameters() {
    for (const Function& function : info_.functions_) {
      if (!function.start || !function.end) continue;
      std::optional<int> bodyBlock;
      // The body block is the smallest block among the function's lines at level 1 or deeper;
      // locals at level 1 with a lower block are parameters. With body lines in block 2, a local
      // at block 1 is marked.
      for (const LineRecord& line : info_.lines_)
        if (function.Contains(line.address) && line.level >= 1 &&
            (!bodyBlock || line.block < *bodyBlock))
          bodyBlock = line.block;
      if (!bodyBlock) continue;
      for (Variable& variable : info_.variables_)
        if (variable.scope == Scope::Local && variable.function == function.name &&
            variable.module == function.module && variable.level == 1 &&
            variable.block < *bodyBlock)
          variable.parameter = true;
    }
  }

  // "G$name$0_0$0:8", "XG$main$0$0:8D", "C$file.c$12$1_0$2:62", "A$module$104:0".
  void Linker(std::string_view body) {
    const auto colon = body.rfind(':');
    if (colon == std::string_view::npos) return;
    const auto address = Parse<std::uint32_t>(body.substr(colon + 1), 16);
    if (!address) return;
    std::string_view name = body.substr(0, colon);
    if (name.starts_with("C$")) {
      const auto fields = Split(name, '$');
      if (fields.size() < 5) return;
      const auto line = Parse<std::uint32_t>(fields[2]);
      if (!line) return;
      info_.lines_.push_back({std::string(fields[1]), *line, Level(fields[3]),
                              Parse<int>(fields[4]).value_or(0),
                              static_cast<std::uint16_t>(*address)});
      return;
    }
    if (name.starts_with("A$")) return;
    // An X prefix marks where a function ends and goes only into functionEnds_.
    const bool end = name.starts_with('X');
    if (end) name.remove_prefix(1);
    auto scoped = ReadScopedName(name);
    if (!scoped) return;
    const std::string key = Key(scoped->scope, scoped->module, scoped->function, scoped->name,
                                scoped->level, scoped->block);
    if (end) {
      functionEnds_[key] = *address;
      return;
    }
    // A function's own L: record is "$0$0"; a variable's is "$0_0$0". Both land on the key.
    if (!functionStarts_.contains(key)) functionStarts_[key] = *address;
    addresses_[key] = *address;
    if (scoped->scope == Scope::Local) localAddresses_.emplace(key, *scoped);
  }

  DebugInfo& info_;
  std::string module_;
  std::vector<std::string_view> typeRecords_;
  std::vector<std::pair<std::string, std::string_view>> symbolRecords_, functionRecords_;
  std::map<std::string, std::uint32_t> addresses_, functionStarts_, functionEnds_;
  std::map<std::string, ScopedName> localAddresses_;
  std::set<std::string> usedAddresses_;
};

DebugInfo ReadCdb(std::string_view text) {
  DebugInfo info;
  CdbBuilder builder(info);
  while (!text.empty()) {
    const auto newline = text.find('\n');
    std::string_view line = text.substr(0, newline);
    // Lines may end in CRLF; a last line without a newline is still handled.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    builder.Line(line);
    if (newline == std::string_view::npos) break;
    text.remove_prefix(newline + 1);
  }
  // The records are held as views into text, so Finish must run while text is still alive, that
  // is, here.
  builder.Finish();
  return info;
}

std::string BitRecordsFromListing(std::string_view rst) {
  std::string records;
  bool bitArea = false;
  while (!rst.empty()) {
    const auto newline = rst.find('\n');
    std::string_view line = rst.substr(0, newline);
    rst = newline == std::string_view::npos ? std::string_view() : rst.substr(newline + 1);
    if (const auto area = line.find(".area"); area != std::string_view::npos) {
      const auto fields = line.substr(area + 5);
      const auto first = fields.find_first_not_of(" \t");
      // Lines only count while the last .area named a BSEG area; any other area ends it.
      bitArea = first != std::string_view::npos && fields.substr(first).starts_with("BSEG");
      continue;
    }
    // "                           000000   418 G$overflow$0_0$0==."
    if (!bitArea || !line.ends_with("==.")) continue;
    std::vector<std::string_view> words;
    for (std::size_t i = 0; i < line.size();) {
      const auto start = line.find_first_not_of(" \t", i);
      if (start == std::string_view::npos) break;
      const auto end = line.find_first_of(" \t", start);
      words.push_back(
          line.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
      i = end == std::string_view::npos ? line.size() : end;
    }
    // Exactly three words with a hex first word: "000000 418 G$overflow$0_0$0==." gives
    // "L:G$overflow$0_0$0:000000".
    if (words.size() != 3 || !Parse<std::uint32_t>(words[0], 16)) continue;
    const std::string_view name = words[2].substr(0, words[2].size() - 3);
    records += "L:" + std::string(name) + ":" + std::string(words[0]) + "\n";
  }
  return records;
}

void DebugInfo::ExtendEndsToReturns(
    const std::function<std::optional<std::uint8_t>(std::uint16_t)>& codeByte) {
  constexpr int kEpilogueInstructions = 32;
  for (Function& function : functions_) {
    if (!function.end) continue;
    std::uint32_t address = *function.end;
    // From the recorded end, steps whole instructions up to 32 times looking for the first return;
    // if no byte is known or no return appears, the end stays as it was.
    for (int n = 0; n < kEpilogueInstructions && address <= 0xFFFF; ++n) {
      const auto opcode = codeByte(static_cast<std::uint16_t>(address));
      if (!opcode) break;
      if (*opcode == 0x22 || *opcode == 0x32) {  // ret, reti
        function.end = static_cast<std::uint16_t>(address);
        break;
      }
      address += InstructionLength(*opcode);
    }
  }
}

const Function* DebugInfo::FunctionAt(std::uint32_t address) const {
  for (const Function& function : functions_)
    if (function.Contains(address)) return &function;
  return nullptr;
}

const Function* DebugInfo::FindFunction(std::string_view name, std::string_view module) const {
  const Function* global = nullptr;
  const Function* other = nullptr;
  for (const Function& function : functions_) {
    if (function.name != name) continue;
    // A file-scope function of the caller's module wins outright; otherwise the first global, then
    // the first of any kind, then nullptr.
    if (function.fileScope && function.module == module) return &function;
    if (!function.fileScope && global == nullptr) global = &function;
    if (other == nullptr) other = &function;
  }
  return global != nullptr ? global : other;
}

const Variable* DebugInfo::FindGlobal(std::string_view name, std::string_view module) const {
  const Variable* global = nullptr;
  const Variable* other = nullptr;
  for (const Variable& variable : variables_) {
    if (variable.name != name || variable.scope == Scope::Local) continue;
    // Same preference as FindFunction: a static of this module, then the first global, then the
    // first static of any module.
    if (variable.scope == Scope::File && variable.module == module) return &variable;
    if (variable.scope == Scope::Global && global == nullptr) global = &variable;
    if (variable.scope == Scope::File && other == nullptr) other = &variable;
  }
  return global != nullptr ? global : other;
}

std::vector<const Variable*> DebugInfo::LocalsOf(const Function& function) const {
  std::vector<const Variable*> locals;
  for (const Variable& variable : variables_)
    if (variable.scope == Scope::Local && variable.function == function.name &&
        variable.module == function.module)
      locals.push_back(&variable);
  return locals;
}

const Aggregate* DebugInfo::FindAggregate(std::string_view tag, std::string_view module) const {
  const Aggregate* other = nullptr;
  for (const Aggregate& aggregate : aggregates_) {
    if (aggregate.tag != tag) continue;
    // An aggregate in the same module wins; otherwise the first with the tag, or nullptr.
    if (aggregate.module == module) return &aggregate;
    if (other == nullptr) other = &aggregate;
  }
  return other;
}

const LineRecord* DebugInfo::LineAt(std::uint32_t address) const {
  const Function* function = FunctionAt(address);
  if (function == nullptr) return nullptr;
  // The last record at or before the address (records are kept by address).
  auto after =
      std::upper_bound(lines_.begin(), lines_.end(), address,
                       [](std::uint32_t at, const LineRecord& line) { return at < line.address; });
  // With records at 0x10 and 0x18, address 0x15 gives the one at 0x10, but only if that record
  // lies inside the same function.
  if (after == lines_.begin()) return nullptr;
  const LineRecord& line = *std::prev(after);
  return function->Contains(line.address) ? &line : nullptr;
}

std::vector<std::uint16_t> DebugInfo::AddressesOf(std::string_view file, std::uint32_t line) const {
  std::vector<std::uint16_t> addresses;
  // Distinct addresses in ascending order, since lines_ is sorted by address.
  for (const LineRecord& record : lines_)
    if (record.line == line && record.file == file &&
        std::find(addresses.begin(), addresses.end(), record.address) == addresses.end())
      addresses.push_back(record.address);
  return addresses;
}

std::optional<std::uint32_t> DebugInfo::NextLineWithCode(std::string_view file,
                                                         std::uint32_t line) const {
  std::optional<std::uint32_t> best;
  // The smallest line at or after the one asked for that has code: asking for 10 with records at
  // 12 and 15 gives 12.
  for (const LineRecord& record : lines_)
    if (record.file == file && record.line >= line && (!best || record.line < *best))
      best = record.line;
  return best;
}

std::optional<std::uint16_t> DebugInfo::BodyStart(const Function& function) const {
  if (!function.start) return std::nullopt;
  std::optional<std::uint32_t> opening;
  for (const LineRecord& line : lines_) {
    if (!function.Contains(line.address)) continue;
    if (!opening) {
      opening = line.line;
      continue;
    }
    // The first record with a different line number than the function's first one, in address
    // order, marks the body; if every record is on one line, the function start is used.
    if (line.line != *opening) return line.address;
  }
  return function.start;
}

std::vector<std::string> DebugInfo::Files() const {
  std::vector<std::string> files;
  // Each file once, in the order of its lowest address.
  for (const LineRecord& line : lines_)
    if (std::find(files.begin(), files.end(), line.file) == files.end()) files.push_back(line.file);
  return files;
}

}  // namespace vardek::debug::source
