#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "debug/BreakpointList.h"
#include "debug/CommandParser.h"
#include "debug/DownloadPlan.h"
#include "debug/Locations.h"
#include "debug/ProgressBar.h"
#include "debug/SourceCommands.h"
#include "debug/StopWatcher.h"
#include "debug/Symbols.h"
#include "debug/TargetUart.h"
#include "debug/TextUi.h"
#include "hoststub/HostStandIn.h"

namespace vardek::debug {

// How the driver reaches its target in this run.
struct LinkSetup {
  std::filesystem::path prefix;
  std::filesystem::path project;
  int debugType = 0;  // 0 emulator link, 1 co-simulation link
  int port = 3;       // COM number, or the TCP port of the co-simulation link
  bool logCommands = false;
  std::chrono::milliseconds goLimit{0};
  // Called before each connect (starts a co-simulation peer); an error text stops the connect.
  std::function<std::optional<std::string>()> beforeConnect;
  // After beforeConnect: the device of the target's serial port that a stand-in offers, if any.
  std::function<std::optional<std::filesystem::path>()> serialLine;
};

// The host debugger on a loaded driver: the set-up requests, the session, and every command,
// with what the driver hands back printed as it comes.
class Debugger : private hoststub::HostStandIn::Listener,
                 private SourceCommands::Host,
                 private source::TargetLink {
 public:
  Debugger(hoststub::DriverExports& driver, LinkSetup setup, LineSource input, bool interactive);
  ~Debugger() override;
  Debugger(const Debugger&) = delete;
  Debugger& operator=(const Debugger&) = delete;

  // The group 0x300 requests, the project record and the identification.
  void SetUp();
  // Loads symbols from the file beside a program.
  void UseProgram(const std::filesystem::path& program);
  // One command line; false when it failed (the error is printed).
  bool Execute(std::string_view line);
  bool quitRequested() const { return quit_; }
  // Ends a session still open; writes the project file.
  void Finish();
  // Reads the target's serial port from a device the user named (--uart); the error says why not.
  std::optional<std::string> UseSerialDevice(const std::filesystem::path& device, unsigned baud);

  const SymbolTable& symbols() const { return symbols_; }
  std::vector<std::string> SymbolNames() const;
  static std::filesystem::path ProjectFile(const std::filesystem::path& project);

 private:
  bool Run(const Command& command);
  bool Fail(const std::string& message) override;
  void Out(std::string_view text) override;
  bool NeedSession() override;

  bool Connect();
  bool Disconnect();
  void EndDriverSession();
  bool Load(const std::string& file);
  bool Break(const Command& command);
  bool Go(const Command& command);
  bool Stop();
  bool SendSerial(const std::string& bytes);
  bool Registers();
  bool SetRegister(const Command& command);
  bool Examine(const Command& command);
  bool Write(const Command& command);
  bool Reset();
  bool History();
  bool Settings();
  bool DriverOptions();
  bool FlashSetup();
  bool Help(const std::string& topic);

  bool ReadMemory(std::uint32_t encoded, std::uint8_t* buffer, std::uint32_t count,
                  const std::string& what);
  // The run loop (DebuggerRun.cpp): goes until a stop the user must see, running breakpoint
  // commands and testing conditions at each hit on the way.
  RunStop RunTarget(std::optional<std::uint16_t> till) override;
  bool RunBreakpointCommand(const BreakpointList::Entry& entry);
  // Ctrl-C, stop and the time limit stop the runs and steps between these two; the outermost
  // pair arms the watcher, and its end shows what the target sent on its serial port.
  void WatchRun();
  void EndWatch();
  void Watch(bool on) override;
  bool Interrupted() override { return interrupted_; }
  // Sends the driver the stop of a go or step under way.
  void SendStop(std::string_view why);
  void OnLineWhileRunning(const std::optional<std::string>& line);
  // A line for the driver's message box during a run, from what the watcher reads.
  std::optional<std::string> ReadDuringRun(const std::string& prompt);
  // What the target sent before it stopped goes on the terminal before the stop.
  void CatchUpSerial();
  void AttachStandInSerialLine();
  void WarnAboutSlots();
  // source::TargetLink: the source level's way to the target (DebuggerRun.cpp).
  std::optional<std::string> ReadMemory(Space space, std::uint32_t address,
                                        std::span<std::uint8_t> bytes) override;
  std::optional<std::string> WriteMemory(Space space, std::uint32_t address,
                                         std::span<const std::uint8_t> bytes) override;
  std::optional<std::string> WritePc(std::uint16_t pc) override;
  bool StepInstruction() override;
  source::RunOutcome RunUntil(std::uint16_t address) override;
  std::uint16_t Pc() override;
  bool StopRequested() override { return interrupted_; }
  void Quiet(bool on) override;
  void SaveOptionText(const char* text);
  MenuEntry* FindMenuEntry(std::string_view word) const;
  intptr_t RunModal(HostDialog* dialog, const HostDialogOps* ops);
  bool RunModeless(MenuEntry* entry);

  // What the driver hands back.
  void OnWindowMessage(const hoststub::HostStandIn::WindowMessage& message) override;
  void OnCallback(const hoststub::HostStandIn::CallbackCall& call) override;
  std::optional<int> OnMessageBox(const hoststub::HostStandIn::MessageBox& box) override;
  std::optional<std::string> OnSaveFile(
      const hoststub::HostStandIn::SaveFileRequest& request) override;
  const DownloadBlock* OnNextBlock(const DownloadBlock* last) override;

  hoststub::DriverExports& driver_;
  LinkSetup setup_;
  LineSource input_;
  bool interactive_;
  hoststub::HostStandIn host_;
  BreakpointList breakpoints_;
  SymbolTable symbols_;
  std::optional<std::filesystem::path> program_;
  std::unique_ptr<DownloadPlan> plan_;
  ProgressBar progress_;
  StopWatcher stopWatcher_;
  std::unique_ptr<SourceCommands> source_;
  bool uartFromUser_ = false;       // --uart: its loss is news; a stand-in's line ends with it
  TargetUart uart_;                 // after what its reading thread uses
  std::uint64_t serialBefore_ = 0;  // what the serial line had brought when the watch began
  // During a run the watcher owns the terminal; a message box waits here for its line.
  std::atomic<bool> watching_{false};
  std::mutex runInputMutex_;
  std::condition_variable runInputArrived_;
  std::deque<std::string> runInput_;
  bool runInputWanted_ = false;
  bool runInputEnded_ = false;

  std::mutex quietMutex_;
  // The link's output lines while a source-level step runs, with their repeats.
  std::optional<std::vector<std::pair<std::string, int>>> quietLines_;
  int quietDepth_ = 0;  // source-level steps under way (nested by breakpoint commands)
  int watchDepth_ = 0;  // runs and steps under way: the outermost arms the stop watcher
  std::mutex stateMutex_;
  std::optional<RegisterViewDescriptor> view_;
  std::atomic<bool> connected_{false};
  std::atomic<bool> interrupted_{false};  // Ctrl-C, stop or the time limit during a run
  std::atomic<bool> goRefused_{false};    // the driver could not set a breakpoint for the go
  std::atomic<bool> ending_{false};
  std::atomic<bool> lost_{false};
  bool quit_ = false;
  int runDepth_ = 0;
  MenuEntry* menu_ = nullptr;
  UpdateDialogsFunction updateDialogs_ = nullptr;
  std::vector<char> capOptions_;
};

}  // namespace vardek::debug
