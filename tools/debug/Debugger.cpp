#include "debug/Debugger.h"

#if defined(_WIN32)
#include <io.h>
#define isatty _isatty
#define STDOUT_FILENO 1
#else
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "debug/HexFile.h"
#include "debug/IniSettings.h"
#include "debug/Interrupts.h"
#include "debug/RegisterDisplay.h"
#include "debug/Suggestions.h"
#include "debug/TerminalOutput.h"

namespace vardek::debug {
namespace {

constexpr std::uint32_t kStartSession = 0x100;
constexpr std::uint32_t kMenuTable = 0x307;
constexpr std::uint32_t kUpdateDialogs = 0x308;
constexpr std::uint32_t kErase = 0x313;
constexpr std::uint32_t kProgramVerify = 0x314;
constexpr std::uint32_t kResetTarget = 0x40D;
constexpr std::uint32_t kGoStop = 1, kGoStep = 2, kGoTill = 3, kGo = 4;
constexpr std::uint32_t kPcRegister = 0x500;
constexpr int kMaxCommandDepth = 4;
constexpr std::size_t kMaxMenuEntries = 64;
constexpr std::uint32_t kCodeTag = 0xFF000000u;
// What the target sent before it stopped is shown before the stop.
constexpr std::chrono::milliseconds kSerialCatchUpLimit{500};
constexpr std::chrono::milliseconds kSerialQuiet{30};
constexpr std::chrono::milliseconds kSerialSettleLimit{300};

std::string Trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
    text.pop_back();
  return text;
}

std::string ReadProjectOptions(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  return Trimmed(line);
}

double Seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::string MemoryReason(std::uint16_t result, std::uint32_t errorAddress) {
  switch (result) {
    case 1: return "the driver refused (the target runs or is gone)";
    case 2: return "the target failed the read at " + DescribeAddress(errorAddress);
    case 5: return "the target failed the write at " + DescribeAddress(errorAddress);
    default: return "the driver answered " + std::to_string(result);
  }
}

}  // namespace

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
      uart_([](std::string_view bytes) { terminal::Serial(bytes); },
            [this](const std::string& why) {
              if (uartFromUser_) Out("The target's serial line is gone (" + why + ").\n");
            },
            [] { terminal::FlushSerial(); }) {}

Debugger::~Debugger() { host_.SetListener(nullptr); }

std::filesystem::path Debugger::ProjectFile(const std::filesystem::path& project) {
  return project / "vardek-project.opt";
}

void Debugger::SetUp() {
  host_.SetListener(this);
  host_.SetRecording(false);
  host_.SetModalScript([this](HostDialog* dialog, const HostDialogOps* ops) { RunModal(dialog, ops); });
  const auto ini = IniFileIn(setup_.prefix);
  bool written = SetIniValue(ini, "Settings", "DebugType", std::to_string(setup_.debugType));
  written = SetIniValue(ini, "Settings", "ComPort", std::to_string(setup_.port)) && written;
  if (setup_.logCommands) written = SetIniValue(ini, "Settings", "LogCmd", "1") && written;
  // The driver reads its settings from the file alone: say so when ours did not get there.
  if (!written)
    Out("warning: cannot write " + ini.string() + "; the driver uses the settings it finds there\n");
  std::error_code ignored;
  std::filesystem::create_directories(setup_.project, ignored);
  host_.SetUp(setup_.project.string(), ReadProjectOptions(ProjectFile(setup_.project)));
  host_.Init(kMenuTable, reinterpret_cast<std::uintptr_t>(&menu_));
  host_.Init(kUpdateDialogs, reinterpret_cast<std::uintptr_t>(&updateDialogs_));
  Out("Driver for device family " + std::to_string(driver_.DllUv3Cap(2, nullptr)) +
      "; option text \"" + host_.enumRecord().options + "\"\n");
}

void Debugger::UseProgram(const std::filesystem::path& program) {
  program_ = program;
  std::filesystem::path source;
  symbols_ = LoadSymbolsBeside(program, &source);
  if (!symbols_.empty())
    Out("Read " + std::to_string(symbols_.symbols().size()) + " symbols from " +
        source.string() + "\n");
}

std::vector<std::string> Debugger::SymbolNames() const {
  std::vector<std::string> names;
  for (const Symbol& symbol : symbols_.symbols()) names.push_back(symbol.name);
  return names;
}

bool Debugger::Execute(std::string_view line) {
  auto parsed = ParseCommand(line);
  if (auto* error = std::get_if<std::string>(&parsed)) return Fail(*error);
  const auto& command = std::get<std::optional<Command>>(parsed);
  if (!command) return true;
  const bool ok = Run(*command);
  if (lost_.exchange(false)) {
    breakpoints_.SetLive(false);
    const std::lock_guard lock(stateMutex_);
    view_.reset();
  }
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
      return true;
    case CommandKind::InfoBreak: Out(breakpoints_.Describe()); return true;
    case CommandKind::Go: return Go(command);
    case CommandKind::Step: return Step(command.count.value_or(1));
    case CommandKind::Stop: return Stop();
    case CommandKind::Regs: return Registers();
    case CommandKind::SetReg: return SetRegister(command);
    case CommandKind::Examine: return Examine(command);
    case CommandKind::Write: return Write(command);
    case CommandKind::Print: return PrintSymbol(command.text);
    case CommandKind::Reset: return Reset();
    case CommandKind::History: return History();
    case CommandKind::Settings: return Settings();
    case CommandKind::Options: return DriverOptions();
    case CommandKind::FlashSetup: return FlashSetup();
    case CommandKind::Quit: quit_ = true; return true;
    case CommandKind::Uart: return SendSerial(command.text);
  }
  return Fail("unknown command");
}

bool Debugger::Fail(const std::string& message) {
  terminal::Error("error: " + message + "\n");
  return false;
}

void Debugger::Out(std::string_view text) { terminal::Out(text); }

bool Debugger::NeedSession() {
  if (connected_) return true;
  return Fail("not connected; use connect first");
}

bool Debugger::Connect() {
  if (connected_) return Fail("already connected; disconnect first");
  if (setup_.beforeConnect) {
    if (auto error = setup_.beforeConnect()) return Fail(*error);
  }
  AttachStandInSerialLine();
  lost_ = false;
  if (host_.StartSession() != 0) return Fail("connect failed: the driver did not reach the target");
  connected_ = true;
  breakpoints_.SetLive(true);
  return true;
}

bool Debugger::Disconnect() {
  if (!connected_) return Fail("not connected");
  ending_ = true;
  host_.EndSession();
  ending_ = false;
  connected_ = false;
  breakpoints_.SetLive(false);
  {
    const std::lock_guard lock(stateMutex_);
    view_.reset();
  }
  SaveOptionText(host_.enumRecord().options);
  Out("Disconnected.\n");
  return true;
}

bool Debugger::Load(const std::string& file) {
  std::filesystem::path path = file;
  if (path.empty()) {
    if (!program_) return Fail("load needs a HEX file");
    path = *program_;
  }
  auto image = ReadIntelHexFile(path);
  if (auto* error = std::get_if<std::string>(&image)) return Fail(*error);
  UseProgram(path);
  if (!NeedSession()) return false;
  plan_ = std::make_unique<DownloadPlan>(std::get<HexImage>(std::move(image)));
  progress_.SetTotal(plan_->total());
  Out("Loading " + path.string() + ": " + std::to_string(plan_->total()) + " bytes in " +
      std::to_string(plan_->blocks().size()) + " blocks\n");
  const bool erased = host_.Init(kErase) == 0;
  const bool programmed = erased && host_.Init(kProgramVerify) == 0;
  plan_.reset();
  if (!erased) return Fail("the flash erase failed; nothing was programmed");
  if (!programmed) return Fail("the download failed");
  if (lost_) return Fail("the target is gone");
  return true;
}

bool Debugger::Break(const Command& command) {
  auto resolved = ResolveCode(*command.location, symbols_);
  if (auto* error = std::get_if<std::string>(&resolved)) return Fail(*error);
  const auto& at = std::get<ResolvedLocation>(resolved);
  const std::string where = DescribeCode(static_cast<std::uint16_t>(at.address), symbols_);
  auto added = breakpoints_.Add(at.Encoded(), static_cast<std::int32_t>(command.count.value_or(1)),
                                command.action, where);
  if (auto* error = std::get_if<std::string>(&added)) return Fail(*error);
  Out("Breakpoint " + std::to_string(std::get<int>(added)) + " at " + where +
      (command.count ? ", stops at hit " + std::to_string(*command.count) : "") + "\n");
  return true;
}

bool Debugger::Go(const Command& command) {
  if (!NeedSession()) return false;
  std::uint32_t till = 0;
  if (command.location) {
    auto resolved = ResolveCode(*command.location, symbols_);
    if (auto* error = std::get_if<std::string>(&resolved)) return Fail(*error);
    till = std::get<ResolvedLocation>(resolved).Encoded();
  }
  if (interactive_) Out("Running; Ctrl-C or stop stops it.\n");
  RunWatched([&] {
    if (command.location) driver_.AG_GoStep(kGoTill, 0, &till);
    else driver_.AG_GoStep(kGo, 0, nullptr);
  });
  return AfterRun("Stopped");
}

bool Debugger::Step(std::uint32_t count) {
  if (!NeedSession()) return false;
  RunWatched([&] { driver_.AG_GoStep(kGoStep, count, nullptr); });
  return AfterRun("Stepped to");
}

void Debugger::RunWatched(const std::function<void()>& run) {
  stopSent_ = false;
  const std::uint64_t serialBefore = uart_.ReceivedCount();
  StopWatcher::Lines lines;
  if (interactive_) {
    {
      const std::lock_guard lock(runInputMutex_);
      runInput_.clear();
      runInputEnded_ = false;
    }
    lines = [this](const std::optional<std::string>& line) { OnLineWhileRunning(line); };
  }
  watching_ = interactive_;
  stopWatcher_.Arm(
      [this](bool timedOut) {
        Out(timedOut ? "Time limit of the go reached; stopping.\n" : "\nStopping.\n");
        stopSent_ = true;
        driver_.AG_GoStep(kGoStop, 0, nullptr);
      },
      setup_.goLimit, std::move(lines));
  run();
  stopWatcher_.Disarm();
  watching_ = false;
  // A stop that met the run's end stays pending in the driver and would end the next go at
  // once; an empty step clears it.
  if (stopSent_ && connected_ && !lost_) driver_.AG_GoStep(kGoStep, 0, nullptr);
  uart_.CatchUp(kSerialCatchUpLimit);
  if (uartFromUser_ && uart_.ReceivedCount() != serialBefore)
    uart_.Settle(kSerialQuiet, kSerialSettleLimit);
  terminal::FlushSerial();
}

// On the watching thread while the target runs: an answer a message box waits for, or the
// commands that make sense now.
void Debugger::OnLineWhileRunning(const std::optional<std::string>& line) {
  {
    const std::lock_guard lock(runInputMutex_);
    if (!line) runInputEnded_ = true;
    if (!line || runInputWanted_) {
      if (line) runInput_.push_back(*line);
      runInputArrived_.notify_all();
      return;
    }
  }
  auto parsed = ParseCommand(*line);
  if (auto* error = std::get_if<std::string>(&parsed)) {
    Fail(*error);
    return;
  }
  const auto& command = std::get<std::optional<Command>>(parsed);
  if (!command) return;
  switch (command->kind) {
    case CommandKind::Stop:
      Out("Stopping.\n");
      stopSent_ = true;
      driver_.AG_GoStep(kGoStop, 0, nullptr);
      return;
    case CommandKind::Uart: SendSerial(command->text); return;
    default:
      Fail("the target is running; stop it first (stop or Ctrl-C); uart works meanwhile");
      return;
  }
}

std::optional<std::string> Debugger::ReadDuringRun(const std::string& prompt) {
  Out(prompt);
  std::unique_lock lock(runInputMutex_);
  runInputWanted_ = true;
  while (runInput_.empty() && !runInputEnded_ && interrupts::EndRequested() == 0)
    runInputArrived_.wait_for(lock, std::chrono::milliseconds(100));
  runInputWanted_ = false;
  if (runInput_.empty()) return std::nullopt;
  std::string line = std::move(runInput_.front());
  runInput_.pop_front();
  return line;
}

bool Debugger::Stop() {
  if (!NeedSession()) return false;
  // A stop sent while nothing runs would stay pending and cancel the next go at once.
  Out("The target is not running; during a go, stop or Ctrl-C stops it.\n");
  return true;
}

bool Debugger::SendSerial(const std::string& bytes) {
  if (!uart_.IsOpen())
    return Fail(setup_.serialLine && !uartFromUser_
                    ? "no serial line to the target yet; it comes with connect"
                    : "no serial line to the target; give --uart DEVICE for the board's UART");
  if (auto error = uart_.Send(bytes)) return Fail(*error);
  return true;
}

bool Debugger::AfterRun(const char* what) {
  if (lost_ || !connected_) return Fail("the target is gone");
  const auto pc = static_cast<std::uint16_t>(host_.pcVariable & 0xFFFF);
  const std::string where = DescribeCode(pc, symbols_);
  if (const auto* hit = breakpoints_.At(kCodeTag | pc))
    Out("Breakpoint " + std::to_string(hit->number) + ", " + where + "\n");
  else
    Out(std::string(what) + " " + where + "\n");
  RunQueuedCommands();
  return true;
}

void Debugger::RunQueuedCommands() {
  std::vector<std::string> commands;
  {
    const std::lock_guard lock(stateMutex_);
    commands.swap(queuedCommands_);
  }
  if (runDepth_ >= kMaxCommandDepth) {
    if (!commands.empty()) Fail("breakpoint commands nest too deep; skipped");
    return;
  }
  ++runDepth_;
  for (const std::string& command : commands) {
    Out("(breakpoint command) " + command + "\n");
    Execute(command);
  }
  --runDepth_;
}

bool Debugger::Registers() {
  if (!NeedSession()) return false;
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
  if (auto error = ChangeRegister(*view, command.text, command.values.at(0))) return Fail(*error);
  return true;
}

bool Debugger::ReadMemory(std::uint32_t encoded, std::uint8_t* buffer, std::uint32_t count,
                          const std::string& what) {
  AddressRecord record{encoded, 0};
  const std::uint16_t result = driver_.AG_MemAcc(1, buffer, &record, count);
  if (result != 0) return Fail("cannot read " + what + ": " + MemoryReason(result, record.errorAddress));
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
  std::vector<std::uint8_t> bytes(command.values.begin(), command.values.end());
  if (auto error = CheckExtent(at, static_cast<std::uint32_t>(bytes.size()))) return Fail(*error);
  AddressRecord record{at.Encoded(), 0};
  const std::uint16_t result =
      driver_.AG_MemAcc(2, bytes.data(), &record, static_cast<std::uint32_t>(bytes.size()));
  if (result != 0)
    return Fail("cannot write " + command.location->where + ": " +
                MemoryReason(result, record.errorAddress));
  return true;
}

bool Debugger::PrintSymbol(const std::string& name) {
  const Symbol* symbol = symbols_.Find(name);
  if (symbol == nullptr)
    return Fail(symbols_.empty() ? "no symbols loaded (a .cdb or .map beside the HEX file gives them)"
                                 : UnknownSymbol(name, symbols_));
  if (symbol->function) {
    Out(name + " is a function at " + DescribeCode(symbol->address, symbols_) + "\n");
    return true;
  }
  if (!NeedSession()) return false;
  std::vector<std::uint8_t> bytes(std::min<std::uint32_t>(symbol->size, 256));
  if (!ReadMemory(EncodeAddress(symbol->space, symbol->address), bytes.data(),
                  static_cast<std::uint32_t>(bytes.size()), name))
    return false;
  Out(FormatValue(*symbol, bytes) + "\n");
  return true;
}

bool Debugger::Reset() {
  if (!NeedSession()) return false;
  host_.Init(kResetTarget);
  {
    const std::lock_guard lock(stateMutex_);
    queuedCommands_.clear();  // the "U $" that follows a reset only asks to show the PC
  }
  RegisterValue pc{};
  driver_.AG_RegAcc(1, kPcRegister, &pc);
  if (lost_) return Fail("the target is gone");
  Out("Reset; PC " + DescribeCode(static_cast<std::uint16_t>(pc.u32 & 0xFFFF), symbols_) + "\n");
  return true;
}

bool Debugger::History() {
  if (!NeedSession()) return false;
  const std::uint32_t count = driver_.AG_HistFunc(3, 0, 0);
  Out("Trace history: " + std::to_string(count) + " entries\n");
  for (std::uint32_t i = 0; i < count && i < 256; ++i) {
    const std::uint32_t entry = driver_.AG_HistFunc(1, static_cast<std::int32_t>(i), 0);
    Out("  " + std::to_string(i) + ": " + DescribeCode(static_cast<std::uint16_t>(entry), symbols_) + "\n");
  }
  return true;
}

MenuEntry* Debugger::FindMenuEntry(std::string_view word) const {
  if (menu_ == nullptr) return nullptr;
  for (std::size_t i = 0; i < kMaxMenuEntries && menu_[i].kind != -1; ++i) {
    MenuEntry& entry = menu_[i];
    if (entry.text != nullptr && std::string_view(entry.text).find(word) != std::string_view::npos &&
        entry.function != nullptr)
      return &entry;
  }
  return nullptr;
}

intptr_t Debugger::RunModal(HostDialog* dialog, const HostDialogOps* ops) {
  return RunTextForm(dialog, ops, input_, [this](std::string_view text) { Out(text); });
}

bool Debugger::RunModeless(MenuEntry* entry) {
  const std::size_t before = host_.Windows().size();
  entry->function(entry);
  const auto windows = host_.Windows();
  for (std::size_t index = before; index < windows.size(); ++index) {
    if (windows[index].destroyed) continue;
    auto gone = [this, index] {
      const auto now = host_.Windows();
      return index >= now.size() || now[index].destroyed;
    };
    RunTextForm(windows[index].dialog, windows[index].ops, input_,
                [this](std::string_view text) { Out(text); }, gone);
  }
  return true;
}

void Debugger::SaveOptionText(const char* text) {
  std::ofstream out(ProjectFile(setup_.project), std::ios::trunc);
  out << text << "\n";
  if (!out.flush())
    Out("warning: cannot write " + ProjectFile(setup_.project).string() +
        "; the option text is not kept for the next run\n");
}

bool Debugger::Settings() {
  if (connected_) {
    if (MenuEntry* entry = FindMenuEntry("Settings")) {
      entry->function(entry);
      return true;
    }
  }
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
  if (entry == nullptr) return Fail("the driver's menu has no options entry");
  return RunModeless(entry);
}

bool Debugger::Help(const std::string& topic) {
  if (topic.empty()) {
    std::string text;
    for (const CommandInfo& info : CommandTable()) {
      char line[256];
      std::snprintf(line, sizeof line, "  %-36s %s\n", std::string(info.usage).c_str(),
                    std::string(info.summary).c_str());
      text += line;
    }
    Out(text + "help COMMAND explains one, with an example; Tab completes commands, symbols, "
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
    case VARDEK_MSG_PRINT_DOWNLOAD: Out(message.text); break;
    case VARDEK_MSG_TARGET_GONE:
      // Every session end posts it too; only an unexpected one means the target was lost.
      if (!ending_ && connected_.exchange(false)) {
        lost_ = true;
        Out("The target is gone; connect again.\n");
      }
      break;
    case VARDEK_MSG_SERIAL: {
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
      view_ = call.view;
      break;
    }
    case VARDEK_CB_COMMAND: {
      const std::string text = Trimmed(call.text);
      if (text.empty()) break;
      const std::lock_guard lock(stateMutex_);
      queuedCommands_.push_back(text);
      break;
    }
    case VARDEK_CB_OUTPUT_LINE: {
      // The driver sets its messages off with a line of blanks; a terminal needs none.
      const std::string text = Trimmed(call.text);
      if (text.find_first_not_of(' ') != std::string::npos) Out(text + "\n");
      break;
    }
    default: break;
  }
}

std::optional<int> Debugger::OnMessageBox(const hoststub::HostStandIn::MessageBox& box) {
  // A box that comes with the stop itself cannot wait for the thread that reads the answers.
  const bool askable = interactive_ && !stopWatcher_.OnWatchingThread();
  const LineSource duringRun = [this](const std::string& prompt) { return ReadDuringRun(prompt); };
  return AskMessageBox(box.text, box.caption, box.type, askable, watching_ ? duringRun : input_,
                       [this](std::string_view text) { Out(text); });
}

const DownloadBlock* Debugger::OnNextBlock(const DownloadBlock* last) {
  return plan_ ? plan_->Next(last) : nullptr;
}

}  // namespace vardek::debug
