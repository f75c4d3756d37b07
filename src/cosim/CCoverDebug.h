#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "cosim/SocketLibrary.h"
#include "link/CDebug.h"
#include "platform/DynamicLibrary.h"

namespace vardek {
namespace test {
class LinkProbe;
}

// The target link to a simulation of the chip: a TCP server for one co-simulation peer,
// reached through the socket library. Every operation is made of commands, each carried by a
// request/acknowledge handshake over one value line each way per step.
class CCoverDebug : public CDebug {
 public:
  enum class StepResult { kDone, kWaitAck, kError };
  enum HandshakeState { kIdle = 0, kWaitFinished = 1, kWaitRelease = 2, kComplete = 3 };

  // Bounds where the protocol has none of its own.
  struct Limits {
    // The whole opening (the wait for a peer, its declarations and the reset) ends by then.
    int peerWaitMs = 60000;
    int acceptSliceMs = 1000;      // one wait of the library for a peer
    int acceptRetryPauseMs = 100;  // after an accept that failed at once
    int lineWaitMs = 30000;        // the library's wait for one line either way
    // A command the peer has not finished this long after it was requested fails, and so does
    // one that has taken this many exchanges, whichever comes first.
    int commandLimitMs = 30000;
    int commandMaxSteps = 1000000;
    int flashPollLimit = 1000;  // read-backs of a programmed flash byte
  };

  CCoverDebug();
  // `libraryFolder`: where the socket library is loaded from; none, the program's own folder.
  explicit CCoverDebug(const Limits& limits,
                       std::optional<std::string> libraryFolder = std::nullopt);
  ~CCoverDebug() override;

  void InitModule() override;
  int IsDisconnected() override;
  void Close() override;
  int Open(int port, int speed) override;
  int ReadInData(int address, int count, std::uint8_t* buffer) override;
  int ReadExtData(int address, int count, std::uint8_t* buffer) override;
  int ReadCode(int address, int count, std::uint8_t* buffer) override;
  int PrepareTarget() override;
  int WriteCode(int address, int count, const std::uint8_t* buffer) override;
  int WriteExtData(int address, int count, const std::uint8_t* buffer) override;
  int WriteInData(int address, int count, const std::uint8_t* buffer) override;
  int ReadSfr(int address, int& value) override;
  int WriteSfr(int address, int value) override;
  int EraseChip() override;
  int ResetTarget(int mode) override;
  int StopTarget() override;
  int StepTarget() override;
  int GoTarget() override;
  int SetBreakpoint(int address, int& replacedCode) override;
  int DeleteBreakpoint(int address) override;
  int GetStopAddress() override;
  int WritePC(int pc) override;
  int ReadRegisterFile(RegisterRecord& record) override;
  int WriteRegisterFile(const RegisterRecord& record) override;
  int WriteFlash(int address, int value) override;
  int ReadCodeByte(int address, int& value) override;
  int ExecCommand(int command, int address, int& length, std::uint8_t* data, int& result) override;

 private:
  // What tests reach inside the link.
  friend class test::LinkProbe;

  // Server and opening exchange.
  int LoadSocketLibrary();
  void FreeSocketLibrary();
  int ServeClient();
  void CloseSocket(int& handle);
  void SendLine(std::string text);
  std::string GetHostFolder(bool cutAfterSeparator) const;
  std::string GetLocalHostName() const;
  std::string GetLocalAddresses() const;

  // Command protocol.
  void SetToClient(std::string_view name, int value);
  int GetFromClient(std::string_view name) const;
  int ExchangeSignals();
  StepResult HandshakeStep(int code, int address, int data);
  int SendCommand(std::string_view name, int address, int data);

  // Memory and registers, byte by byte.
  int ReadInDataByte(int address, int& value);
  int WriteInDataByte(int address, int value);
  int WriteCodeByte(int address, int value);
  int ReadPCL(int& value);
  int ReadPCH(int& value);
  int WritePCL(int value);
  int WritePCH(int value);

  // Run control.
  int SendStep();
  int SendRun();
  int WaitBreakpoint();
  int SendStop();

  // The download's erase: the flash's chip erase, or 0xFF written over program memory that
  // is not flash.
  int EraseCodeMemory();

  const Limits limits;
  const std::optional<std::string> libraryFolder_;

  SocketEntries socket;
  std::string messageText;
  platform::DynamicLibrary socketModule;
  int serverSocket = -1;
  int clientSocket = -1;
  std::atomic<std::uint8_t> stopRequest{0};
  std::unordered_map<std::string, int> toClientIndex;
  std::vector<std::int32_t> toClientValue;
  std::unordered_map<std::string, int> fromClientIndex;
  std::vector<std::int32_t> fromClientValue;
  int handshakeState = kIdle;
  int lastDataIn = 0;

  // Positions of the handshake signals, found once after the declarations.
  struct HandshakePositions {
    int request = -1, cmd = -1, ack = -1, address = -1, dataout = -1;
    int finished = -1, bpStopped = -1, datain = -1;
  };
  // The names the link needs that the peer did not declare.
  std::vector<std::string> MissingSignals() const;
  int OpenServer(int port, int speed);
  int OpeningNotFinished();
  void ReadDeclarations();
  // Takes one declaration line; false, with the maps empty, for a line too long or with too
  // many names.
  bool Declare(const char* direction, std::string_view line,
               std::unordered_map<std::string, int>& index, std::vector<std::int32_t>& values);
  void Set(int position, int value);
  int Get(int position) const;
  // A line that could not be sent or received ends the connection: later operations fail at
  // once instead of waiting again.
  void ConnectionLost(const char* what);
  std::optional<std::string> ReceiveLine();
  int BurstRead(const char* command, int address, int count, std::uint8_t* buffer);
  int BurstWrite(const char* command, int address, int count, const std::uint8_t* buffer,
                 bool storeInRomCache);
  int SendWithCode(bool run);
  // A go while breakpoints are in flash: step by step until the PC reaches one of them, the
  // program's own breakpoint instruction runs, or a stop is requested.
  int StepToBreakpoint();

  using SteadyClock = std::chrono::steady_clock;
  // The line wait the library should use now: shorter than usual when the opening's end is
  // nearer; set only when it changes.
  void LimitLineWait();
  bool OpeningOverdue() const { return opening_ && SteadyClock::now() >= openingEnd_; }
  int OpeningMillisecondsLeft() const;

  HandshakePositions positions_;
  // Real time, not the driver's clock: these bound waits on the peer, which no test clock
  // shortens.
  bool opening_ = false;
  SteadyClock::time_point openingEnd_{};
  int lineWaitSet_ = -1;
  bool serving_ = false;  // the opening exchange is done and the peer still answers
  // Breakpoints a flash cannot take as an instruction: a go steps to them.
  std::set<int> steppedBreakpoints_;
  bool steppingShown_ = false;
  std::string valueLine_;
  // True from the start of a go until it returns, so that a stop never waits for a wait
  // that does not run.
  std::atomic<bool> goActive_{false};
};

}  // namespace vardek
