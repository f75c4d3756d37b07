/*
 * Joins the link to a stopped target, the map-based symbol table and the program's debug records
 * into source-level debugging: names for addresses, source lines, breakpoint locations, call
 * frames, variable values and stepping. The session itself is the memory and evaluation context
 * handed to Unwind, Expression::Evaluate and SourceStepper, and every target read goes through the
 * link. Frames computes the call frames on first use and caches them together with a selected
 * frame. Any write, step, run or program change drops that cache through TargetChanged, and
 * CodeChanged also forgets decoded code. VariableValue turns a debug record into a Value by
 * mapping its storage class to an 8051 address space.
 */
#include "debug/source/SourceSession.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>

#include "debug/CommandParser.h"
#include "debug/Locations.h"
#include "debug/source/Disassembler.h"
#include "debug/source/ProgramRecords.h"
#include "debug/TextFiles.h"

namespace vardek::debug::source {
namespace {

// The standard 8051 SFR addresses of SP, PSW, ACC, B, DPL and DPH.
constexpr std::uint8_t kSp = 0x81, kPsw = 0xD0, kAcc = 0xE0, kB = 0xF0, kDpl = 0x82, kDph = 0x83;

std::string Hex(unsigned value, int digits) {
  char text[16];
  // digits is a minimum width: Hex(0x1F, 4) gives 0x001F, and wider values are not cut.
  std::snprintf(text, sizeof text, "0x%0*X", digits, value);
  return text;
}

std::string Lower(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower;
}

std::string Trim(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
    text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
    text.remove_suffix(1);
  return std::string(text);
}

// A register cell of the selected bank.
std::optional<ByteCell> RegisterCell(std::string_view name, std::uint8_t bank) {
  // Names are matched case-insensitively. R0..R7 live in internal RAM at bank * 8 + n, so R5 of
  // bank 2 is data 0x15; the other names are fixed SFRs.
  const std::string lower = Lower(name);
  if (lower.size() == 2 && lower[0] == 'r' && lower[1] >= '0' && lower[1] <= '7')
    return ByteCell{Space::Data, static_cast<std::uint8_t>(bank * 8 + (lower[1] - '0'))};
  if (lower == "a" || lower == "acc") return ByteCell{Space::Sfr, kAcc};
  if (lower == "b") return ByteCell{Space::Sfr, kB};
  if (lower == "dpl") return ByteCell{Space::Sfr, kDpl};
  if (lower == "dph") return ByteCell{Space::Sfr, kDph};
  if (lower == "sp") return ByteCell{Space::Sfr, kSp};
  if (lower == "psw") return ByteCell{Space::Sfr, kPsw};
  return std::nullopt;
}

}  // namespace

// code_ decodes instructions from code memory read through this session.
SourceSession::SourceSession(TargetLink& link, const SymbolTable& symbols)
    : link_(link), symbols_(symbols), code_(*this) {}

void SourceSession::UseProgram(const std::filesystem::path& program) {
  info_ = ReadProgramRecords(program);
  programFolder_ = program.parent_path();
  // Source lines are cached by file name, and a new program may name other files, so the cache
  // starts again.
  sourceCache_.clear();
  CodeChanged();
}

void SourceSession::AddSourceDirectory(const std::filesystem::path& folder) {
  // New folders go first, so the most recently added folder wins when several hold the same file.
  // Cached lookups may now resolve elsewhere, hence the clear.
  sourceFolders_.insert(sourceFolders_.begin(), folder);
  sourceCache_.clear();
}

void SourceSession::TargetChanged() {
  // Frames depend on registers and memory, so any change drops them and selects the innermost
  // frame again.
  frames_.reset();
  selected_ = 0;
}

void SourceSession::CodeChanged() {
  // Forgets decoded instructions as well as frames.
  code_.Forget();
  TargetChanged();
}

// --- the target ----------------------------------------------------------------------------

std::optional<std::string> SourceSession::Read(Space space, std::uint32_t address,
                                               std::span<std::uint8_t> bytes) {
  return link_.ReadMemory(space, address, bytes);
}

std::optional<std::string> SourceSession::Write(Space space, std::uint32_t address,
                                                std::span<const std::uint8_t> bytes) {
  auto error = link_.WriteMemory(space, address, bytes);
  // A code write invalidates the decoded instructions. Any write may change the stack, so the
  // frames go too.
  if (space == Space::Code) code_.Forget();
  TargetChanged();
  return error;
}

std::optional<std::string> SourceSession::WritePc(std::uint16_t pc) {
  auto error = link_.WritePc(pc);
  TargetChanged();
  return error;
}

// Unlike TargetChanged, this keeps the selection; Frames resets it to 0 if the new backtrace is
// shorter.
bool SourceSession::StepInstruction() {
  frames_.reset();
  return link_.StepInstruction();
}

RunOutcome SourceSession::RunUntil(std::uint16_t address) {
  frames_.reset();
  return link_.RunUntil(address);
}

std::uint16_t SourceSession::Pc() { return link_.Pc(); }

std::optional<std::uint8_t> SourceSession::Sp() { return ReadByte(Space::Sfr, kSp); }

bool SourceSession::StopRequested() { return link_.StopRequested(); }

std::optional<std::uint8_t> SourceSession::ReadByte(Space space, std::uint32_t address) {
  std::uint8_t byte = 0;
  // The link returns an error message on failure, so a set optional means the byte is unavailable.
  if (link_.ReadMemory(space, address, std::span(&byte, 1))) return std::nullopt;
  return byte;
}

// --- names ---------------------------------------------------------------------------------

std::string SourceSession::NameOfCode(std::uint16_t address) const {
  // Offsets are decimal: for a function at 0x0100, address 0x0105 is named name+5. An address
  // outside any function gets an empty name.
  const Symbol* function = symbols_.FunctionAt(address);
  if (function == nullptr) return {};
  return address == function->address
             ? function->name
             : function->name + "+" + std::to_string(address - function->address);
}

std::string SourceSession::NameOfData(Space space, std::uint32_t address) const {
  // Only global and static variables that have both an address and a type take part. The first
  // record that covers the address names it, as name or name+offset.
  for (const Variable& variable : info_.variables()) {
    if (!variable.address || !variable.type || variable.scope == Scope::Local) continue;
    Space where = Space::Data;
    switch (variable.storage) {
      case Storage::Data: where = Space::Data; break;
      case Storage::Idata: where = Space::Idata; break;
      case Storage::Xdata: where = Space::Xdata; break;
      case Storage::Code: where = Space::Code; break;
      case Storage::Sfr: where = Space::Sfr; break;
      default: continue;
    }
    // Data and idata count as one internal RAM here, so a variable in either is found whichever of
    // the two spaces is asked.
    const bool internal = (where == Space::Data || where == Space::Idata) &&
                          (space == Space::Data || space == Space::Idata);
    if (where != space && !internal) continue;
    const std::uint32_t start = *variable.address;
    // A zero-size type still names its start address.
    const std::uint32_t size = std::max<std::uint32_t>(variable.type->size, 1);
    if (address >= start && address < start + size)
      return address == start ? variable.name
                              : variable.name + "+" + std::to_string(address - start);
  }
  return {};
}

OperandNamer SourceSession::Namer() const {
  OperandNamer namer;
  namer.code = [this](std::uint16_t address) { return NameOfCode(address); };
  // Direct addressing reaches internal RAM below 0x80 and SFRs from 0x80 up.
  namer.direct = [this](std::uint8_t address) {
    return NameOfData(address < 0x80 ? Space::Data : Space::Sfr, address);
  };
  // Bit operands are named by bit and sbit globals whose address equals the bit address.
  namer.bit = [this](std::uint8_t bit) -> std::string {
    for (const Variable& variable : info_.variables())
      if ((variable.storage == Storage::Bit || variable.storage == Storage::Sbit) &&
          variable.address == bit && variable.scope != Scope::Local)
        return variable.name;
    return {};
  };
  return namer;
}

std::string SourceSession::DescribeAddress(std::uint16_t address) const {
  return DescribeCode(address, symbols_);
}

std::string SourceSession::LineOf(std::uint16_t address) const {
  const LineRecord* line = info_.LineAt(address);
  return line == nullptr ? std::string() : line->file + ":" + std::to_string(line->line);
}

std::optional<std::filesystem::path> SourceSession::FindSource(const std::string& file) {
  // Search order is the added folders newest first, then the program's folder, then the working
  // directory; the first regular file wins. An absolute file name replaces the folder in folder /
  // file, so it is found as written.
  std::vector<std::filesystem::path> folders = sourceFolders_;
  if (programFolder_) folders.push_back(*programFolder_);
  folders.push_back(std::filesystem::current_path());
  for (const auto& folder : folders) {
    std::error_code error;
    if (std::filesystem::is_regular_file(folder / file, error)) return folder / file;
  }
  return std::nullopt;
}

std::optional<std::string> SourceSession::SourceLine(const std::string& file, std::uint32_t line) {
  auto cached = sourceCache_.find(file);
  // A file that cannot be found is cached as empty too, so it is not searched for again until the
  // cache is cleared.
  if (cached == sourceCache_.end()) {
    std::vector<std::string> lines;
    if (const auto path = FindSource(file)) {
      std::istringstream text(ReadTextFile(*path));
      for (std::string each; std::getline(text, each);) {
        // getline leaves the carriage return of CRLF files on each line, so it is stripped here.
        if (!each.empty() && each.back() == '\r') each.pop_back();
        lines.push_back(each);
      }
    }
    cached = sourceCache_.emplace(file, std::move(lines)).first;
  }
  if (line == 0 || line > cached->second.size()) return std::nullopt;
  return cached->second[line - 1];
}

std::string SourceSession::CurrentFile() {
  // Falls back in order to the selected frame's file, the file of main's entry, then the first
  // line record's file; the result is empty without line records.
  const auto& frames = Frames();
  if (selected_ < frames.size())
    if (const LineRecord* line = info_.LineAt(frames[selected_].pc)) return line->file;
  if (const Function* main = info_.FindFunction("main"))
    if (main->start)
      if (const LineRecord* line = info_.LineAt(*main->start)) return line->file;
  return info_.lines().empty() ? std::string() : info_.lines().front().file;
}

std::string SourceSession::CurrentModule() {
  const auto& frames = Frames();
  // Empty when the selected frame has no function record.
  if (selected_ < frames.size() && frames[selected_].function != nullptr)
    return frames[selected_].function->module;
  return {};
}

// Accepts *ADDRESS or *FUNCTION for an exact address or entry, FILE:LINE, LINE in the current
// file, a number, a function (placed after its prologue) or a map symbol in code.
std::variant<CodeLocation, Error> SourceSession::ResolveCode(std::string_view input) {
  const std::string text = Trim(input);
  if (text.empty()) return Error("a location is needed");
  auto inCode = [](std::uint32_t address) -> std::variant<CodeLocation, Error> {
    if (address > 0xFFFF) return Error(Hex(address, 4) + " is beyond code memory (64 KB)");
    return CodeLocation{static_cast<std::uint16_t>(address), Hex(address, 4), {}};
  };
  // The * form takes a function's entry itself, not its body start, and tries debug records before
  // map symbols.
  if (text.front() == '*') {
    const std::string rest = Trim(text.substr(1));
    if (const auto number = ParseNumber(rest)) return inCode(*number);
    if (const Function* function = info_.FindFunction(rest, CurrentModule());
        function && function->start)
      return CodeLocation{*function->start, function->name, {}};
    if (const Symbol* symbol = symbols_.Find(rest); symbol && symbol->function)
      return CodeLocation{symbol->address, symbol->name, {}};
    return Error("'" + rest + "' is no address and no function");
  }
  // FILE:LINE and LINE name source lines.
  std::string file;
  std::string lineText = text;
  if (const auto colon = text.rfind(':'); colon != std::string::npos) {
    file = text.substr(0, colon);
    lineText = text.substr(colon + 1);
  }
  const bool decimal =
      !lineText.empty() && std::all_of(lineText.begin(), lineText.end(),
                                       [](unsigned char c) { return std::isdigit(c); });
  // A bare number is a line number only when the program has line records; otherwise ParseNumber
  // reads it as an address below. The * form always means an address.
  if (decimal && (!file.empty() || hasLines())) {
    if (file.empty()) file = CurrentFile();
    const auto files = info_.Files();
    if (std::find(files.begin(), files.end(), file) == files.end()) {
      std::string known;
      for (const auto& f : files) known += (known.empty() ? "" : ", ") + f;
      return Error("no line records for '" + file + "'" +
                   (known.empty() ? std::string(" (the program has none)")
                                  : " (the program has " + known + ")"));
    }
    const auto number = static_cast<std::uint32_t>(std::stoul(lineText));
    const auto withCode = info_.NextLineWithCode(file, number);
    if (!withCode) return Error(file + " has no code at line " + lineText + " or after it");
    auto addresses = info_.AddressesOf(file, *withCode);
    // One line can compile to several address ranges; the lowest becomes the location and the rest
    // go in others.
    std::sort(addresses.begin(), addresses.end());
    CodeLocation location{addresses.front(), file + ":" + std::to_string(*withCode), {}};
    location.others.assign(addresses.begin() + 1, addresses.end());
    return location;
  }
  if (!file.empty()) return Error("'" + text + "' is no FILE:LINE");
  if (const auto number = ParseNumber(text)) return inCode(*number);
  if (const Function* function = info_.FindFunction(text, CurrentModule());
      function && function->start) {
    // A function's breakpoint goes after its prologue, where its arguments are in place.
    const std::uint16_t body = info_.BodyStart(*function).value_or(*function->start);
    return CodeLocation{body, function->name, {}};
  }
  if (const Symbol* symbol = symbols_.Find(text)) {
    if (!symbol->function) return Error("'" + text + "' is not in code memory");
    return CodeLocation{symbol->address, symbol->name, {}};
  }
  // Tells an empty symbol load apart from a misspelled name.
  if (symbols_.empty() && info_.empty())
    return Error("'" + text +
                 "' is not a number, and no symbols are loaded (they come from the .cdb or .map "
                 "beside the HEX file)");
  return Error(UnknownSymbol(text, symbols_));
}

// --- frames --------------------------------------------------------------------------------

const std::vector<Frame>& SourceSession::Frames() {
  // Cached until TargetChanged, a step or a run resets frames_.
  if (frames_) return *frames_;
  frames_.emplace();
  const std::uint16_t pc = link_.Pc();
  const auto sp = Sp();
  // Without SP no depth can become an entry SP, so only the stop itself is shown, marked
  // untrusted.
  if (!sp) {
    Frame frame;
    frame.pc = pc;
    frame.function = info_.FunctionAt(pc);
    frame.innermost = true;
    frame.trusted = false;
    frame.doubt = "SP cannot be read";
    frames_->push_back(frame);
    return *frames_;
  }
  UnwindInput input;
  input.pc = pc;
  input.sp = *sp;
  input.codeLabel =
      [this](std::uint16_t address) -> std::optional<std::pair<std::uint16_t, std::string>> {
    // Takes the nearest function symbol at or below the address, starting from the symbol table's
    // own answer. So a routine with several entry labels gets the one just before the stop: labels
    // at 0x1200 and 0x1240 with a stop at 0x1250 give 0x1240.
    const Symbol* best = symbols_.FunctionAt(address);
    // The .map's code labels are all the entries a library routine can have.
    for (const Symbol& symbol : symbols_.symbols())
      if (symbol.function && symbol.address <= address &&
          (best == nullptr || symbol.address > best->address))
        best = &symbol;
    if (best == nullptr) return std::nullopt;
    return std::pair{best->address, best->name};
  };
  *frames_ = Unwind(info_, code_, *this, input);
  // A selected frame that lies past the end of the new backtrace falls back to the innermost.
  if (selected_ >= frames_->size()) selected_ = 0;
  return *frames_;
}

std::optional<Error> SourceSession::SelectFrame(std::size_t index) {
  const auto& frames = Frames();
  if (index >= frames.size())
    return Error("no frame " + std::to_string(index) + "; the backtrace has " +
                 std::to_string(frames.size()));
  selected_ = index;
  return std::nullopt;
}

std::vector<const Variable*> SourceSession::FrameVariables(std::size_t index, bool parameters) {
  std::vector<const Variable*> result;
  const auto& frames = Frames();
  if (index >= frames.size() || frames[index].function == nullptr) return result;
  const Frame& frame = frames[index];
  std::vector<std::string> seen;
  auto locals = info_.LocalsOf(*frame.function);
  if (parameters) std::reverse(locals.begin(), locals.end());  // SDCC writes them last first
  for (const Variable* variable : locals) {
    // Level 0 records are skipped. Each name is listed once, as the variable VisibleLocal resolves
    // at the frame's pc, which under shadowing may be a different record from the one being
    // iterated.
    if (variable->parameter != parameters || variable->level == 0) continue;
    if (std::find(seen.begin(), seen.end(), variable->name) != seen.end()) continue;
    const Variable* visible = VisibleLocal(frame, variable->name);
    if (visible == nullptr) continue;
    seen.push_back(variable->name);
    result.push_back(visible);
  }
  return result;
}

const Variable* SourceSession::VisibleLocal(const Frame& frame, std::string_view name) const {
  if (frame.function == nullptr) return nullptr;
  const LineRecord* line = info_.LineAt(frame.pc);
  // Without a line record, the stop counts as being in the function's outermost block (level 1,
  // block 0).
  const int level = line != nullptr ? line->level : 1;
  const int block = line != nullptr ? line->block : 0;
  const Variable* best = nullptr;
  for (const Variable* variable : info_.LocalsOf(*frame.function)) {
    if (variable->name != name || variable->level == 0) continue;
    if (variable->level > level) continue;  // declared in a block nested deeper than the stop
    // At the stop's own level, only the current block's variables are in scope; parameters are
    // exempt.
    if (variable->level == level && variable->block != block && !variable->parameter) continue;
    // Deeper declarations shadow outer ones, and at equal level the current block wins. For
    // example, stopped at level 2 block 3 with x at level 1 and at level 2 block 3, the inner x is
    // chosen.
    if (best == nullptr || variable->level > best->level ||
        (variable->level == best->level && variable->block == block))
      best = variable;
  }
  return best;
}

std::string SourceSession::DescribeFrame(std::size_t index, bool withArguments) {
  const auto& frames = Frames();
  if (index >= frames.size()) return {};
  const Frame& frame = frames[index];
  // Produces lines such as "#1  ADDRESS in name (a=1, b=<error>) at file.c:40 [interrupt 2]". A
  // frame with only a label gets empty parentheses.
  std::string text = "#" + std::to_string(index) + "  " + DescribeAddress(frame.pc);
  const std::string name = frame.function != nullptr ? frame.function->name : frame.label;
  if (!name.empty()) {
    text += " in " + name + " (";
    if (withArguments && frame.function != nullptr) {
      bool first = true;
      for (const Variable* argument : FrameVariables(index, true)) {
        if (!first) text += ", ";
        first = false;
        auto value = VariableValue(*argument, frame);
        text += argument->name + "=";
        // An argument that cannot be read shows its error in angle brackets instead of failing the
        // whole line.
        if (auto* error = std::get_if<Error>(&value))
          text += "<" + *error + ">";
        else
          text += Show(std::get<Value>(value), Format::Natural, true);
      }
    }
    text += ")";
  }
  if (const std::string line = LineOf(frame.pc); !line.empty()) text += " at " + line;
  if (frame.function != nullptr && frame.function->interrupt)
    text += " [interrupt " + std::to_string(frame.function->interruptNumber) + "]";
  return text;
}

// --- values --------------------------------------------------------------------------------

std::variant<Value, Error> SourceSession::VariableValue(const Variable& variable,
                                                        const Frame& frame) {
  // Maps the storage class to a Place. Of the classes, only pdata, registers and the stack read
  // the target or use the frame here.
  auto place = [&]() -> std::variant<Place, Error> {
    const std::uint32_t address = variable.address.value_or(0);
    switch (variable.storage) {
      case Storage::Code: return Place::Memory(Space::Code, address);
      case Storage::Data: return Place::Memory(Space::Data, address);
      case Storage::Idata: return Place::Memory(Space::Idata, address);
      case Storage::Xdata: return Place::Memory(Space::Xdata, address);
      case Storage::Pdata: {
        // 0xA0 is port P2, whose value pages pdata within xdata: P2 = 0x12 and address 0x34 give
        // xdata 0x1234.
        const auto page = ReadByte(Space::Sfr, 0xA0);
        if (!page) return Error("P2, the page of pdata, cannot be read");
        return Place::Memory(Space::Xdata,
                             static_cast<std::uint32_t>(*page) << 8 | (address & 0xFF));
      }
      case Storage::Bit:
      case Storage::Sbit: return Place::Bit(static_cast<std::uint8_t>(address));
      case Storage::Sfr: {
        if (address <= 0xFF) return Place::Memory(Space::Sfr, address);
        Place cells;  // a 16- or 32-bit SFR: one address byte per register, lowest first
        cells.kind = Place::Kind::Cells;
        // For example, address 0x8382 gives cells 0x82 then 0x83.
        for (std::uint32_t rest = address; rest != 0; rest >>= 8)
          cells.cells.push_back({Space::Sfr, static_cast<std::uint8_t>(rest & 0xFF)});
        return cells;
      }
      case Storage::Register: {
        if (variable.registers.empty())
          return Error("optimized out: the compiler keeps it nowhere here");
        // A callee overwrites its callers' register contents, so only the stop's own registers are
        // read.
        if (!frame.innermost) return Error("in registers, which an outer frame does not keep");
        const auto psw = ReadByte(Space::Sfr, kPsw);
        if (!psw) return Error("PSW cannot be read");
        Place cells;
        cells.kind = Place::Kind::Cells;
        for (const std::string& name : variable.registers) {
          // PSW bits 3 and 4 select the register bank: PSW 0x18 gives bank 3, where R0 is data
          // 0x18.
          const auto cell = RegisterCell(name, static_cast<std::uint8_t>((*psw >> 3) & 3));
          if (!cell) return Error("kept in " + name + ", which cannot be read");
          cells.cells.push_back(*cell);
        }
        return cells;
      }
      case Storage::Stack:
        if (!frame.base) return Error("on the stack of a frame whose position is not known");
        // The offset is added to base and wrapped to 8 bits of idata: base 0x40 with offset 3
        // gives 0x43.
        return Place::Memory(Space::Idata,
                             static_cast<std::uint8_t>(*frame.base + variable.stackOffset));
      case Storage::Unknown: break;
    }
    return Error("its place is not known");
  }();
  if (auto* error = std::get_if<Error>(&place)) return *error;
  // Register and stack variables need no linker address. Every other class took address 0 above
  // when it had none, so it is rejected here.
  if (variable.storage != Storage::Register && variable.storage != Storage::Stack &&
      !variable.address)
    return Error("the linker records give no address for it");
  TypePtr type = variable.type;
  Value value;
  if (!type) {
    // An overlaid local of SDCC 4.2: place without type. Its bytes run to the next variable.
    std::uint32_t size = 1;
    // 0x80 ends the directly addressed internal RAM, bounding the size of the last overlaid local.
    std::uint32_t next = 0x80;
    for (const Variable& other : info_.variables())
      if (other.storage == Storage::Data && other.address && *other.address > *variable.address)
        next = std::min(next, *other.address);
    // For example, a local at 0x20 with the next data variable at 0x23 gets 3 bytes; the size is
    // held between 1 and 8.
    size = std::clamp<std::uint32_t>(next - *variable.address, 1, 8);
    value = Value::At(MakeUnknown(size), std::get<Place>(place));
    value.note = "SDCC wrote no type for this overlaid local; build with --nooverlay for its type";
    return value;
  }
  // A variable in bit storage always reads as one bit, whatever type its record gives.
  if (variable.storage == Storage::Bit && type->kind != TypeKind::Bit) type = MakeBit();
  return Value::At(type, std::get<Place>(place));
}

std::variant<Value, Error> SourceSession::Name(std::string_view name) {
  const auto& frames = Frames();
  const Frame* frame = selected_ < frames.size() ? &frames[selected_] : nullptr;
  // Lookup order is a local visible in the selected frame, a global or static of the current
  // module, a function, then a map symbol.
  if (frame != nullptr)
    if (const Variable* local = VisibleLocal(*frame, name)) return VariableValue(*local, *frame);
  const std::string module = CurrentModule();
  if (const Variable* global = info_.FindGlobal(name, module)) {
    Frame none;
    // A global has no frame; marking the empty frame innermost lets a register-held global read
    // the current registers.
    none.innermost = true;
    return VariableValue(*global, none);
  }
  if (const Function* function = info_.FindFunction(name, module)) {
    if (!function->start)
      return Error("the linker records give no address for " + std::string(name));
    return Value::At(function->type ? function->type : MakeFunction(MakeVoid()),
                     Place::Memory(Space::Code, *function->start));
  }
  if (const Symbol* symbol = symbols_.Find(name)) {
    if (symbol->function)
      return Value::At(MakeFunction(MakeUnknown(0)), Place::Memory(Space::Code, symbol->address));
    // A map symbol without debug records is shown as one byte of unknown type at its address.
    Value value = Value::At(MakeUnknown(1), Place::Memory(symbol->space, symbol->address));
    return value;
  }
  if (info_.empty() && symbols_.empty())
    return Error("no symbol '" + std::string(name) +
                 "': no symbols are loaded (a .cdb or .map beside the HEX file gives them)");
  // The closest names the user could mean here: the frame's locals, then the program's.
  std::vector<std::string> known;
  // Suggestions come from the selected frame's locals and every map symbol, sorted and
  // deduplicated.
  if (frame != nullptr && frame->function != nullptr)
    for (const Variable* local : info_.LocalsOf(*frame->function)) known.push_back(local->name);
  for (const Symbol& symbol : symbols_.symbols()) known.push_back(symbol.name);
  std::sort(known.begin(), known.end());
  known.erase(std::unique(known.begin(), known.end()), known.end());
  return Error(UnknownSymbol(std::string(name), known));
}

std::variant<Value, Error> SourceSession::Register(std::string_view name) {
  const std::string lower = Lower(name);
  if (lower == "pc") {
    // PC is not a memory cell, so its value is read now and its place names the register.
    Value value = Value::Integer(MakeInteger(2, false), link_.Pc());
    Place place;
    place.kind = Place::Kind::Register;
    place.registerName = "PC";
    value.place = place;
    return value;
  }
  if (lower == "dptr") {
    Place cells;
    cells.kind = Place::Kind::Cells;
    // DPTR is read as DPL then DPH, low byte first.
    cells.cells = {{Space::Sfr, kDpl}, {Space::Sfr, kDph}};
    return Value::At(MakeInteger(2, false), cells);
  }
  // PSW is read only for R0..R7, whose cell depends on the bank. Other names ignore the bank, so a
  // failed PSW read does not stop them.
  const auto psw = lower.size() == 2 && lower[0] == 'r' ? ReadByte(Space::Sfr, kPsw)
                                                        : std::optional<std::uint8_t>(0);
  if (!psw) return Error("PSW cannot be read");
  if (const auto cell = RegisterCell(lower, static_cast<std::uint8_t>((*psw >> 3) & 3))) {
    Place place = Place::Memory(cell->space, cell->address);
    return Value::At(MakeInteger(1, false), place);
  }
  return Error("no register $" + std::string(name) +
               " (there are $A, $B, $SP, $PSW, $DPL, $DPH, $DPTR, $PC, $R0..$R7)");
}

const Aggregate* SourceSession::FindAggregate(std::string_view tag) {
  return info_.FindAggregate(tag, CurrentModule());
}

std::variant<Value, Error> SourceSession::Evaluate(const Expression& expression) {
  return expression.Evaluate(*this);
}

std::variant<Value, Error> SourceSession::EvaluateText(std::string_view text) {
  auto expression = Expression::Parse(text);
  if (auto* error = std::get_if<Error>(&expression)) return *error;
  return std::get<Expression>(expression).Evaluate(*this);
}

std::string SourceSession::Show(Value& value, Format format, bool brief) {
  // Addresses inside a shown value, such as pointers, are annotated as <name>. Code addresses try
  // function names first, then any space tries variable names.
  return FormatValue(
      value, *this, format,
      [this](Space space, std::uint32_t address) -> std::string {
        std::string name =
            space == Space::Code ? NameOfCode(static_cast<std::uint16_t>(address)) : std::string();
        if (name.empty()) name = NameOfData(space, address);
        return name.empty() ? name : "<" + name + ">";
      },
      brief);
}

std::variant<TypePtr, Error> SourceSession::TypeOf(std::string_view text) {
  // Text that begins with a type word is parsed as a type; anything else is evaluated, and its
  // value's type is returned.
  if (StartsWithTypeName(text)) return ParseTypeName(text, *this);
  auto value = EvaluateText(text);
  if (auto* error = std::get_if<Error>(&value)) return *error;
  return std::get<Value>(value).type;
}

std::variant<Value, Error> SourceSession::ReturnValue(const Function& function) {
  // type->target is the function's return type.
  if (!function.type || !function.type->target) return Error("the function's type is not known");
  const TypePtr& type = function.type->target;
  if (type->kind == TypeKind::Void) return Error("void");
  if (type->kind == TypeKind::Bit) {
    const auto psw = ReadByte(Space::Sfr, kPsw);
    if (!psw) return Error("PSW cannot be read");
    // A bit result comes back in the carry flag, PSW bit 7.
    return Value::Integer(MakeBit(), (*psw >> 7) & 1);
  }
  // Only scalars of up to 4 bytes are read back from registers.
  if (!IsScalar(*type) || type->size > 4)
    return Error(TypeName(*type) + " is returned in memory SDCC does not name");
  // SDCC returns in DPL, DPH, B, A: the least significant byte first.
  static constexpr std::uint8_t kCells[] = {kDpl, kDph, kB, kAcc};
  Value value;
  value.type = type;
  // For example, an int 0x1234 reads 0x34 from DPL and 0x12 from DPH.
  for (std::uint32_t i = 0; i < type->size; ++i) {
    const auto byte = ReadByte(Space::Sfr, kCells[i]);
    if (!byte) return Error("the registers cannot be read");
    value.bytes.push_back(*byte);
  }
  // The bytes are already read, so the value is marked fetched.
  value.fetched = true;
  return value;
}

// --- running -------------------------------------------------------------------------------

StepOutcome SourceSession::StepLine(LineMode mode) {
  // Frames are dropped before stepping, so the stepper sees the stop afresh, and again after,
  // because the target has moved.
  TargetChanged();
  SourceStepper stepper(info_, code_, *this, *this);
  StepOutcome outcome = stepper.Line(mode);
  TargetChanged();
  return outcome;
}

StepOutcome SourceSession::StepInstruction(bool over) {
  TargetChanged();
  SourceStepper stepper(info_, code_, *this, *this);
  StepOutcome outcome = stepper.ByInstruction(over);
  TargetChanged();
  return outcome;
}

StepOutcome SourceSession::Finish(std::size_t index, const Function** finished) {
  // Copied by value: TargetChanged below drops the cached frames, and frame is still used after
  // that call.
  const auto frames = Frames();
  if (index >= frames.size())
    return {StepOutcome::Kind::Failed, "no frame " + std::to_string(index)};
  const Frame& frame = frames[index];
  *finished = frame.function;
  // Only an outermost main has nothing to return to; a main deeper in the backtrace is finished
  // like any other frame.
  if (frame.function != nullptr && frame.function->name == "main" && index + 1 == frames.size())
    return {StepOutcome::Kind::Failed, "\"finish\" has no frame to return to outside main"};
  if (!frame.entrySp)
    return {StepOutcome::Kind::Failed,
            "where the frame's return address is, is not known: " + frame.doubt};
  std::uint8_t stack[2] = {};
  // Reads the low byte at entry SP - 1 and the high byte at entry SP, the return address as the
  // call pushed it.
  if (Read(Space::Idata, static_cast<std::uint8_t>(*frame.entrySp - 1), stack))
    return {StepOutcome::Kind::Failed, "the stack cannot be read"};
  const auto back = static_cast<std::uint16_t>(stack[1] << 8 | stack[0]);
  TargetChanged();
  SourceStepper stepper(info_, code_, *this, *this);
  // Hands RunPast the return address together with entry SP - 2, the caller's SP once the return
  // has popped the two address bytes.
  StepOutcome outcome = stepper.RunPast(back, static_cast<std::uint8_t>(*frame.entrySp - 2));
  TargetChanged();
  return outcome;
}

// --- instructions --------------------------------------------------------------------------

std::optional<Instruction> SourceSession::InstructionAt(std::uint16_t address) {
  return code_.InstructionAt(address, Namer());
}

std::string SourceSession::InstructionLine(const Instruction& instruction, bool atStop) {
  std::string bytes;
  for (std::uint8_t i = 0; i < instruction.length; ++i) {
    char byte[4];
    std::snprintf(byte, sizeof byte, "%02X ", instruction.bytes[i]);
    bytes += byte;
  }
  // Pads the byte column to 10 characters, enough for a 3-byte instruction, so the mnemonics line
  // up.
  bytes.resize(10, ' ');
  // "=> " marks the instruction at the stop.
  return std::string(atStop ? "=> " : "   ") + DescribeAddress(instruction.address) + ":  " +
         bytes + FormatInstruction(instruction);
}

}  // namespace vardek::debug::source
