/*
 * Drives the target through the driver's exported functions and the host object host_: Execute
 * parses one line, Run dispatches it, and each handler checks the session, resolves places through
 * symbols_ or source_, and reports errors through Fail. The driver calls back through
 * OnWindowMessage, OnCallback, OnMessageBox, OnSaveFile and OnNextBlock, which set flags such as
 * lost_ and goRefused_, store the register view under stateMutex_, and hand out download blocks
 * from plan_. SetUp must run before Connect; a target lost during a command ends the session after
 * that command returns.
 */
#include "debug/Debugger.h"

#if defined(_WIN32)
#include <io.h>
// Windows names the terminal test _isatty, and standard output is descriptor 1 there as well.
#define isatty _isatty
#define STDOUT_FILENO 1
#else
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "formats/IntelHex.h"
#include "debug/IniSettings.h"
#include "debug/ProjectFile.h"
#include "debug/RegisterDisplay.h"
#include "debug/Suggestions.h"
#include "debug/TerminalOutput.h"

namespace vardek::debug {
namespace {

constexpr std::uint32_t kMenuTable = 0x307;
constexpr std::uint32_t kUpdateDialogs = 0x308;
constexpr std::uint32_t kErase = 0x313;
constexpr std::uint32_t kProgramVerify = 0x314;
constexpr std::uint32_t kResetTarget = 0x40D;
constexpr std::uint32_t kPcRegister = 0x500;
// FindMenuEntry reads at most this many menu entries, even if no entry has kind -1.
constexpr std::size_t kMaxMenuEntries = 64;
// ORed onto a code address before it goes to the breakpoint list.
constexpr std::uint32_t kCodeTag = 0xFF000000u;

// Strips trailing newlines, carriage returns and blanks only; leading blanks stay.
std::string Trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
    text.pop_back();
  return text;
}

// Monotonic seconds for the progress display's timing; steady_clock does not jump when the wall
// clock is set.
double Seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Turns a nonzero AG_MemAcc result into words; errorAddress is the address the driver left in the
// record.
std::string MemoryReason(std::uint16_t result, std::uint32_t errorAddress) {
  switch (result) {
    case 1: return "the driver refused (the target runs or is gone)";
    case 2: return "the target failed the read at " + DescribeAddress(errorAddress);
    case 5: return "the target failed the write at " + DescribeAddress(errorAddress);
    default: return "the driver answered " + std::to_string(result);
  }
}

}  // namespace

// breakpoints_ takes host_.breakpointList, so host_ must be built first; source_ gets this
// Debugger as both its host and its target link, and progress_ is told whether standard output is
// a terminal.
Debugger::Debugger(hoststub::DriverExports& driver, LinkSetup setup, LineSource input,
                   bool interactive)
    : driver_(driver),
      setup_(std::move(setup)),
      input_(std::move(input)),
      interactive_(interactive),
      host_(driver),
      breakpoints_(host_.breakpointList, driver.AG_BreakFunc),
      progress_([this](std::string_view text) { Out(text); }, ::isatty(STDOUT_FILENO) != 0,
                &Seconds),
      source_(std::make_unique<SourceCommands>(static_cast<SourceCommands::Host&>(*this),
                                               static_cast<source::TargetLink&>(*this), symbols_,
                                               breakpoints_)),
      uart_([](std::string_view bytes) { terminal::Serial(bytes); },
            [this](const std::string& why) {
              // A lost serial line is reported only when the user chose the device; a line
              // attached from setup_.serialLine drops without a message.
              if (uartFromUser_) Out("The target's serial line is gone (" + why + ").\n");
            },
            [] { terminal::FlushSerial(); }) {}

// Unhooks the listener so the host makes no further calls into this object.
Debugger::~Debugger() { host_.SetListener(nullptr); }

std::filesystem::path Debugger::ProjectFile(const std::filesystem::path& project) {
  return project / "vardek-project.opt";
}

// Order matters: the listener and modal-form hook go in before any driver call, the ini settings
// are written before host_.SetUp so the driver can read them, and the menu and dialog tables are
// registered after.
void Debugger::SetUp() {
  host_.SetListener(this);
  host_.SetRecording(false);
  host_.SetModalScript(
      [this](HostDialog* dialog, const HostDialogOps* ops) { RunModal(dialog, ops); });
  const auto ini = IniFileIn(setup_.prefix);
  bool written = SetIniValue(ini, "Settings", "DebugType", std::to_string(setup_.debugType));
  // The call comes before && written so every setting is still attempted after an earlier one
  // failed.
  written = SetIniValue(ini, "Settings", "ComPort", std::to_string(setup_.port)) && written;
  if (setup_.logCommands) written = SetIniValue(ini, "Settings", "LogCmd", "1") && written;
  // The driver reads its settings from the file alone: say so when ours did not get there.
  if (!written)
    Out("warning: cannot write " + ini.string() +
        "; the driver uses the settings it finds there\n");
  std::error_code ignored;
  std::filesystem::create_directories(setup_.project, ignored);
  const ProjectOptions options = ReadProjectOptions(ProjectFile(setup_.project));
  if (!options.problem.empty())
    Out("warning: cannot read " + ProjectFile(setup_.project).string() + ": " + options.problem +
        "; the driver starts from its own option text\n");
  host_.SetUp(setup_.project.string(), options.text);
  // The driver is handed the addresses of menu_ and updateDialogs_ as integers; FindMenuEntry
  // later reads menu_ as an array of entries.
  host_.Init(kMenuTable, reinterpret_cast<std::uintptr_t>(&menu_));
  host_.Init(kUpdateDialogs, reinterpret_cast<std::uintptr_t>(&updateDialogs_));
  Out("Driver for device family " + std::to_string(driver_.DllUv3Cap(2, nullptr)) +
      "; option text \"" + host_.enumRecord().options + "\"\n");
}

void Debugger::UseProgram(const std::filesystem::path& program) {
  program_ = program;
  std::filesystem::path source;
  // symbols_ is replaced even when nothing is found beside the program; source receives the file
  // the symbols came from, for the message.
  symbols_ = LoadSymbolsBeside(program, &source);
  source_->UseProgram(program);
  if (!symbols_.empty())
    Out("Read " + std::to_string(symbols_.symbols().size()) + " symbols from " + source.string() +
        "\n");
}

std::vector<std::string> Debugger::SymbolNames() const {
  std::vector<std::string> names;
  for (const Symbol& symbol : symbols_.symbols()) names.push_back(symbol.name);
  return names;
}

// A parse error fails the line and an empty or comment line succeeds with nothing run. lost_ is
// exchanged after the handler, so a loss seen during the command ends the session once, here and
// not inside the driver's message.
bool Debugger::Execute(std::string_view line) {
  auto parsed = ParseCommand(line);
  if (auto* error = std::get_if<std::string>(&parsed)) return Fail(*error);
  const auto& command = std::get<std::optional<Command>>(parsed);
  if (!command) return true;
  const bool ok = Run(*command);
  if (lost_.exchange(false)) EndDriverSession();
  return ok;
}

void Debugger::Finish() {
  if (connected_) Disconnect();
}

std::optional<std::string> Debugger::UseSerialDevice(const std::filesystem::path& device,
                                                     unsigned baud) {
  uartFromUser_ = true;
  return uart_.Open(device, baud);
}

// A stand-in's serial port comes with it, and a new peer brings a new one.
void Debugger::AttachStandInSerialLine() {
  // A device given by the user always wins; otherwise setup_.serialLine supplies one, and it is
  // opened at 9600 baud only when it differs from the device already open.
  if (uartFromUser_ || !setup_.serialLine) return;
  const auto device = setup_.serialLine();
  if (!device || (uart_.IsOpen() && uart_.Device() == *device)) return;
  if (auto error = uart_.Open(*device, 9600))
    Out("warning: the target's serial output is not shown: " + *error + "\n");
}

bool Debugger::Run(const Command& command) {
  switch (command.kind) {
    case CommandKind::Help: return Help(command.text);
    case CommandKind::Connect: return Connect();
    case CommandKind::Disconnect: return Disconnect();
    case CommandKind::Load: return Load(command.text);
    case CommandKind::Break: return Break(command);
    case CommandKind::Delete:
      // delete without numbers removes every breakpoint; with numbers it stops at the first
      // failure, and earlier removals stay done.
      if (command.values.empty()) {
        breakpoints_.RemoveAll();
        return true;
      }
      for (const auto number : command.values)
        if (auto error = breakpoints_.Remove(static_cast<int>(number))) return Fail(*error);
      return true;
    case CommandKind::Enable:
    case CommandKind::Disable:
      for (const auto number : command.values)
        if (auto error = breakpoints_.SetEnabled(static_cast<int>(number),
                                                 command.kind == CommandKind::Enable))
          return Fail(*error);
      // Only enabling makes more breakpoints active, so only it calls WarnAboutSlots.
      if (command.kind == CommandKind::Enable) WarnAboutSlots();
      return true;
    case CommandKind::InfoBreak: Out(breakpoints_.Describe()); return true;
    case CommandKind::Go: return Go(command);
    case CommandKind::Step:
    case CommandKind::Source: return source_->Execute(command);
    case CommandKind::Stop: return Stop();
    case CommandKind::Regs: return Registers();
    case CommandKind::SetReg: return SetRegister(command);
    case CommandKind::Examine: return Examine(command);
    case CommandKind::Write: return Write(command);
    case CommandKind::Reset: return Reset();
    case CommandKind::History: return History();
    case CommandKind::Settings: return Settings();
    case CommandKind::Options: return DriverOptions();
    case CommandKind::FlashSetup: return FlashSetup();
    // Quit only sets quit_; nothing is disconnected here.
    case CommandKind::Quit: quit_ = true; return true;
    case CommandKind::Uart: return SendSerial(command.text);
  }
  // Reached only for a kind value outside the enumeration.
  return Fail("unknown command");
}

bool Debugger::Fail(const std::string& message) {
  terminal::Error("error: " + message + "\n");
  return false;
}

void Debugger::Out(std::string_view text) { terminal::Out(text); }

// Handlers that need the driver session call this first; it prints the error itself.
bool Debugger::NeedSession() {
  if (connected_) return true;
  return Fail("not connected; use connect first");
}

bool Debugger::Connect() {
  if (connected_) return Fail("already connected; disconnect first");
  // beforeConnect may refuse the connect with a message; the serial line is attached before the
  // session starts so output from its start can reach it.
  if (setup_.beforeConnect) {
    if (auto error = setup_.beforeConnect()) return Fail(*error);
  }
  AttachStandInSerialLine();
  // Cleared so a loss from an earlier session does not end the new one.
  lost_ = false;
  if (host_.StartSession() != 0) return Fail("connect failed: the driver did not reach the target");
  connected_ = true;
  breakpoints_.SetLive(true);
  return true;
}

bool Debugger::Disconnect() {
  if (!connected_) return Fail("not connected");
  EndDriverSession();
  Out("Disconnected.\n");
  return true;
}

// Ends the driver's session as a host does when the user ends debugging, and after the target
// was lost: a lost link stays with the driver, with its caches, until the session ends.
void Debugger::EndDriverSession() {
  // ending_ marks the target-gone message this EndSession posts as expected, so OnWindowMessage
  // does not report a loss.
  ending_ = true;
  host_.EndSession();
  ending_ = false;
  connected_ = false;
  breakpoints_.SetLive(false);
  {
    // The view is dropped under the lock OnCallback takes when it stores one.
    const std::lock_guard lock(stateMutex_);
    view_.reset();
  }
  // The option text is saved at every session end, after a lost target too.
  SaveOptionText(host_.enumRecord().options);
}

bool Debugger::Load(const std::string& file) {
  std::filesystem::path path = file;
  // An empty name reloads the last program used.
  if (path.empty()) {
    if (!program_) return Fail("load needs a HEX file");
    path = *program_;
  }
  auto image = formats::ReadIntelHexFile(path);
  if (auto* error = std::get_if<std::string>(&image)) return Fail(*error);
  // The file is read and its symbols taken before the session check, so load without a session
  // still gives symbols but programs nothing.
  UseProgram(path);
  if (!NeedSession()) return false;
  // plan_ lives only across the erase and program calls, during which OnNextBlock hands its blocks
  // to the driver.
  plan_ = std::make_unique<DownloadPlan>(std::get<formats::HexImage>(std::move(image)));
  progress_.SetTotal(plan_->total());
  Out("Loading " + path.string() + ": " + std::to_string(plan_->total()) + " bytes in " +
      std::to_string(plan_->blocks().size()) + " blocks\n");
  const bool erased = host_.Init(kErase) == 0;
  const bool programmed = erased && host_.Init(kProgramVerify) == 0;
  plan_.reset();
  if (!erased) return Fail("the flash erase failed; nothing was programmed");
  // Marked changed once the erase succeeded, whether or not programming then worked.
  source_->CodeChanged();
  if (!programmed) return Fail("the download failed");
  if (lost_) return Fail("the target is gone");
  return true;
}

bool Debugger::Break(const Command& command) {
  // location is required here; the condition is checked before anything is added, so a bad
  // expression leaves the list unchanged.
  auto resolved = source_->ResolveCode(*command.location);
  if (auto* error = std::get_if<std::string>(&resolved)) return Fail(*error);
  const auto& at = std::get<source::CodeLocation>(resolved);
  if (!command.condition.empty())
    if (auto error = source_->CheckCondition(command.condition)) return Fail(*error);
  const std::string where = source_->DescribeAddress(at.address);
  auto added =
      breakpoints_.Add(kCodeTag | at.address, static_cast<std::int32_t>(command.count.value_or(1)),
                       command.action, where);
  if (auto* error = std::get_if<std::string>(&added)) return Fail(*error);
  BreakpointList::Entry* entry = breakpoints_.Get(std::get<int>(added));
  entry->temporary = command.temporary;
  entry->condition = command.condition;
  if (!command.condition.empty()) breakpoints_.Ignore(entry->number, entry->passes - 1);
  std::string text = std::string(command.temporary ? "Temporary breakpoint " : "Breakpoint ") +
                     std::to_string(entry->number) + " at " + where;
  if (const std::string line = source_->LineOf(at.address); !line.empty()) text += ": " + line;
  if (command.count) text += ", stops at hit " + std::to_string(*command.count);
  if (!command.condition.empty()) text += ", if " + command.condition;
  Out(text + "\n");
  // others holds the line's further addresses, so a line with code at three places prints 3.
  if (!at.others.empty())
    Out("(the line has code at " + std::to_string(at.others.size() + 1) +
        " places; the breakpoint is at the first)\n");
  WarnAboutSlots();
  return true;
}

bool Debugger::Go(const Command& command) {
  if (!NeedSession()) return false;
  // till is the optional run-until address; source_ reports RunTarget's result with the word
  // Stopped.
  std::optional<std::uint16_t> till;
  if (command.location) {
    auto resolved = source_->ResolveCode(*command.location);
    if (auto* error = std::get_if<std::string>(&resolved)) return Fail(*error);
    till = std::get<source::CodeLocation>(resolved).address;
  }
  if (interactive_) Out("Running; Ctrl-C or stop stops it.\n");
  return source_->Report(RunTarget(till), "Stopped");
}

bool Debugger::Stop() {
  if (!NeedSession()) return false;
  // A stop sent while nothing runs would stay pending and cancel the next go at once.
  Out("The target is not running; during a go, stop or Ctrl-C stops it.\n");
  return true;
}

bool Debugger::SendSerial(const std::string& bytes) {
  // The message depends on whether a device is still expected from connect (serialLine set and
  // none given by the user) or must be given on the command line.
  if (!uart_.IsOpen())
    return Fail(setup_.serialLine && !uartFromUser_
                    ? "no serial line to the target yet; it comes with connect"
                    : "no serial line to the target; give --uart DEVICE for the board's UART");
  if (auto error = uart_.Send(bytes)) return Fail(*error);
  return true;
}

bool Debugger::Registers() {
  if (!NeedSession()) return false;
  // view_ is copied under stateMutex_ because OnCallback may replace it from another thread;
  // rendering uses the copy.
  std::optional<RegisterViewDescriptor> view;
  {
    const std::lock_guard lock(stateMutex_);
    view = view_;
  }
  if (!view) return Fail("the driver described no register view");
  Out(RenderRegisters(*view));
  return true;
}

bool Debugger::SetRegister(const Command& command) {
  if (!NeedSession()) return false;
  std::optional<RegisterViewDescriptor> view;
  {
    const std::lock_guard lock(stateMutex_);
    view = view_;
  }
  if (!view) return Fail("the driver described no register view");
  // values.at(0) is the new register value and throws if the command carries none.
  if (auto error = ChangeRegister(*view, command.text, command.values.at(0))) return Fail(*error);
  source_->TargetChanged();
  return true;
}

bool Debugger::ReadMemory(std::uint32_t encoded, std::uint8_t* buffer, std::uint32_t count,
                          const std::string& what) {
  // The driver fills the record's error address on a failure, which MemoryReason then reports.
  AddressRecord record{encoded, 0};
  const std::uint16_t result = driver_.AG_MemAcc(1, buffer, &record, count);
  if (result != 0)
    return Fail("cannot read " + what + ": " + MemoryReason(result, record.errorAddress));
  return true;
}

bool Debugger::Examine(const Command& command) {
  if (!NeedSession()) return false;
  auto resolved = Resolve(*command.location, symbols_, Space::Data);
  if (auto* error = std::get_if<std::string>(&resolved)) return Fail(*error);
  const auto& at = std::get<ResolvedLocation>(resolved);
  // Without a count: the symbol, or a few lines up to the end of the space.
  const std::uint32_t count =
      command.count.value_or(at.symbol != nullptr ? at.symbol->size : std::min(16u, BytesLeft(at)));
  // A count running past the space is refused, also when the user gave it.
  if (auto error = CheckExtent(at, count)) return Fail(*error);
  std::vector<std::uint8_t> bytes(count);
  if (!ReadMemory(at.Encoded(), bytes.data(), count, command.location->where)) return false;
  Out(HexDump(at.space, at.address, bytes));
  return true;
}

bool Debugger::Write(const Command& command) {
  if (!NeedSession()) return false;
  auto resolved = Resolve(*command.location, symbols_, Space::Data);
  if (auto* error = std::get_if<std::string>(&resolved)) return Fail(*error);
  const auto& at = std::get<ResolvedLocation>(resolved);
  // Each value is narrowed to its low byte when copied.
  std::vector<std::uint8_t> bytes(command.values.begin(), command.values.end());
  if (auto error = CheckExtent(at, static_cast<std::uint32_t>(bytes.size()))) return Fail(*error);
  AddressRecord record{at.Encoded(), 0};
  const std::uint16_t result =
      driver_.AG_MemAcc(2, bytes.data(), &record, static_cast<std::uint32_t>(bytes.size()));
  // source_ is told of the change before the result is checked, so it hears of it whether or not
  // the write succeeded.
  if (at.space == Space::Code)
    source_->CodeChanged();
  else
    source_->TargetChanged();
  if (result != 0)
    return Fail("cannot write " + command.location->where + ": " +
                MemoryReason(result, record.errorAddress));
  return true;
}

bool Debugger::Reset() {
  if (!NeedSession()) return false;
  // The reset's result is not checked; a loss shows up through lost_ after the PC read.
  host_.Init(kResetTarget);
  source_->TargetChanged();
  RegisterValue pc{};
  driver_.AG_RegAcc(1, kPcRegister, &pc);
  if (lost_) return Fail("the target is gone");
  // Only the PC's low 16 bits are shown, as a code address.
  Out("Reset; PC " + source_->DescribeAddress(static_cast<std::uint16_t>(pc.u32 & 0xFFFF)) + "\n");
  return true;
}

bool Debugger::History() {
  if (!NeedSession()) return false;
  // The driver gives the count; at most the first 256 entries are printed, each from its low 16
  // bits as a code address.
  const std::uint32_t count = driver_.AG_HistFunc(3, 0, 0);
  Out("Trace history: " + std::to_string(count) + " entries\n");
  for (std::uint32_t i = 0; i < count && i < 256; ++i) {
    const std::uint32_t entry = driver_.AG_HistFunc(1, static_cast<std::int32_t>(i), 0);
    Out("  " + std::to_string(i) + ": " +
        source_->DescribeAddress(static_cast<std::uint16_t>(entry)) + "\n");
  }
  return true;
}

MenuEntry* Debugger::FindMenuEntry(std::string_view word) const {
  if (menu_ == nullptr) return nullptr;
  // Returns the first entry whose text contains word anywhere and that has a function; the scan
  // stops at kind -1 or after kMaxMenuEntries.
  for (std::size_t i = 0; i < kMaxMenuEntries && menu_[i].kind != -1; ++i) {
    MenuEntry& entry = menu_[i];
    if (entry.text != nullptr &&
        std::string_view(entry.text).find(word) != std::string_view::npos &&
        entry.function != nullptr)
      return &entry;
  }
  return nullptr;
}

intptr_t Debugger::RunModal(HostDialog* dialog, const HostDialogOps* ops) {
  // The driver's modal dialogs run as text forms reading from input_, so a script answers them
  // with its lines.
  return RunTextForm(dialog, ops, input_, [this](std::string_view text) { Out(text); });
}

bool Debugger::RunModeless(MenuEntry* entry) {
  // Windows past the old count are the ones the menu function opened; each live one runs as a form
  // until gone reports it removed or destroyed, reading host_.Windows() afresh each time since the
  // list can change while the form runs.
  const std::size_t before = host_.Windows().size();
  entry->function(entry);
  const auto windows = host_.Windows();
  for (std::size_t index = before; index < windows.size(); ++index) {
    if (windows[index].destroyed) continue;
    auto gone = [this, index] {
      const auto now = host_.Windows();
      return index >= now.size() || now[index].destroyed;
    };
    RunTextForm(
        windows[index].dialog, windows[index].ops, input_,
        [this](std::string_view text) { Out(text); }, gone);
  }
  return true;
}

void Debugger::SaveOptionText(const char* text) {
  // A failure only warns; the session goes on without the saved text.
  if (const auto problem = WriteProjectOptions(ProjectFile(setup_.project), text))
    Out("warning: cannot write " + ProjectFile(setup_.project).string() + ": " + *problem +
        "; the option text is not kept for the next run\n");
}

bool Debugger::Settings() {
  // While connected, the driver's own Settings menu entry is used; otherwise, or without such an
  // entry, the options go through DllUv3Cap on a copy.
  if (connected_) {
    if (MenuEntry* entry = FindMenuEntry("Settings")) {
      entry->function(entry);
      return true;
    }
  }
  // capOptions_ is zero-filled to the full options size and the copy leaves its last byte zero, so
  // the driver gets a terminated, writable copy; the record takes it back only when DllUv3Cap
  // returns 1.
  capOptions_.assign(VARDEK_ENUM_OPTIONS_SIZE, '\0');
  std::strncpy(capOptions_.data(), host_.enumRecord().options, capOptions_.size() - 1);
  CapRequest request{};
  request.name = host_.enumRecord().name;
  request.options = capOptions_.data();
  if (driver_.DllUv3Cap(1, &request) == 1) {
    std::strncpy(host_.enumRecord().options, capOptions_.data(), VARDEK_ENUM_OPTIONS_SIZE - 1);
    SaveOptionText(capOptions_.data());
    Out("Settings taken; option text \"" + std::string(capOptions_.data()) + "\"\n");
  }
  return true;
}

bool Debugger::FlashSetup() {
  // Same copy-and-accept steps as Settings with request 110 and no menu path, so it runs without a
  // session too.
  capOptions_.assign(VARDEK_ENUM_OPTIONS_SIZE, '\0');
  std::strncpy(capOptions_.data(), host_.enumRecord().options, capOptions_.size() - 1);
  CapRequest request{};
  request.name = host_.enumRecord().name;
  request.options = capOptions_.data();
  if (driver_.DllUv3Cap(110, &request) == 1) {
    std::strncpy(host_.enumRecord().options, capOptions_.data(), VARDEK_ENUM_OPTIONS_SIZE - 1);
    SaveOptionText(capOptions_.data());
    Out("Flash download setup taken; option text \"" + std::string(capOptions_.data()) + "\"\n");
  }
  return true;
}

bool Debugger::DriverOptions() {
  MenuEntry* entry = FindMenuEntry("Options");
  // Fails while menu_ is null or no entry's text contains Options.
  if (entry == nullptr) return Fail("the driver's menu has no options entry");
  return RunModeless(entry);
}

bool Debugger::Help(const std::string& topic) {
  if (topic.empty()) {
    std::string text;
    for (const CommandInfo& info : CommandTable()) {
      // usage is padded to 36 columns; snprintf cuts a line longer than 255 characters.
      char line[256];
      std::snprintf(line, sizeof line, "  %-36s %s\n", std::string(info.usage).c_str(),
                    std::string(info.summary).c_str());
      text += line;
    }
    Out(text +
        "help COMMAND explains one, with an example; Tab completes commands, symbols, "
        "spaces and files.\n");
    return true;
  }
  const CommandInfo* info = FindCommandInfo(topic);
  if (info == nullptr)
    return Fail("no command '" + topic + "'" + DidYouMean(ClosestNames(topic, CommandNames())));
  std::string text = std::string(info->usage) + "\n  " + std::string(info->summary) + "\n";
  if (!info->aliases.empty()) text += "  Also: " + std::string(info->aliases) + "\n";
  text += "  Example: " + std::string(info->example) + "\n";
  Out(text);
  return true;
}

void Debugger::OnWindowMessage(const hoststub::HostStandIn::WindowMessage& message) {
  switch (message.wParam) {
    case VARDEK_MSG_PRINT:
    case VARDEK_MSG_PRINT_DOWNLOAD:
      // The driver's only word that a go did not start: its go returns as if it had run.
      if (message.text.find("can't setup break") != std::string::npos) goRefused_ = true;
      Out(message.text);
      break;
    case VARDEK_MSG_TARGET_GONE:
      // Every session end posts it too; only an unexpected one means the target was lost.
      if (!ending_ && connected_.exchange(false)) {
        // connected_ is already false here, so later commands see no session; Execute ends the
        // driver's session once the current command returns.
        lost_ = true;
        Out("The target is gone; connect again.\n");
      }
      break;
    case VARDEK_MSG_SERIAL: {
      // A null data pointer prints an empty serial line instead of reading.
      const auto* data = static_cast<const char*>(message.serial.data);
      Out("serial: " + (data != nullptr ? std::string(data, message.serial.count) : std::string()) +
          "\n");
      break;
    }
    default: break;
  }
}

void Debugger::OnCallback(const hoststub::HostStandIn::CallbackCall& call) {
  switch (call.code) {
    case VARDEK_CB_PROGRESS: progress_.Report(call.progress); break;
    case VARDEK_CB_REGISTER_VIEW: {
      const std::lock_guard lock(stateMutex_);
      // Stored under stateMutex_ for Registers and SetRegister, which copy it out.
      view_ = call.view;
      break;
    }
    // Breakpoint commands stay with the debugger, which runs them at each hit; the only
    // command text the driver hands over is the "U $" after a reset, which asks to show the PC.
    case VARDEK_CB_COMMAND: break;
    case VARDEK_CB_OUTPUT_LINE: {
      // The driver sets its messages off with a line of blanks; a terminal needs none.
      const std::string text = Trimmed(call.text);
      if (text.find_first_not_of(' ') == std::string::npos) break;
      {
        // While quietLines_ is set, lines are gathered instead of printed and a run of equal lines
        // folds into a count: A, A, B gives (A, 2) and (B, 1).
        const std::lock_guard lock(quietMutex_);
        if (quietLines_) {
          if (!quietLines_->empty() && quietLines_->back().first == text)
            ++quietLines_->back().second;
          else
            quietLines_->emplace_back(text, 1);
          break;
        }
      }
      Out(text + "\n");
      break;
    }
    default: break;
  }
}

std::optional<int> Debugger::OnMessageBox(const hoststub::HostStandIn::MessageBox& box) {
  // A box that comes with the stop itself cannot wait for the thread that reads the answers.
  const bool askable = interactive_ && !stopWatcher_.OnWatchingThread();
  const LineSource duringRun = [this](const std::string& prompt) { return ReadDuringRun(prompt); };
  // While the target runs (watching_), answers come from ReadDuringRun instead of input_.
  return AskMessageBox(box.text, box.caption, box.type, askable, watching_ ? duringRun : input_,
                       [this](std::string_view text) { Out(text); });
}

std::optional<std::string> Debugger::OnSaveFile(
    const hoststub::HostStandIn::SaveFileRequest& request) {
  Out(AskFileText(request.title, request.filter));
  // From the same place as the forms' lines: a script answers with its next line.
  const auto answer = input_("file name (empty cancels): ");
  // End of input gives an empty name, the same as cancelling; trailing blanks and line ends are
  // trimmed.
  return answer ? Trimmed(*answer) : std::string();
}

const DownloadBlock* Debugger::OnNextBlock(const DownloadBlock* last) {
  // Without plan_, outside Load, the driver gets no blocks.
  return plan_ ? plan_->Next(last) : nullptr;
}

}  // namespace vardek::debug
