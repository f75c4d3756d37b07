#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "link/CommandLog.h"
#include "link/CommandNames.h"
#include "vardek/host_interface.h"

namespace vardek {

// The target link: the one interface through which the host interface reaches a target.
// Operations return 1 for success and 0 for failure. The base implementations write their
// command-log line and report success; a link calls them after its own work succeeded
// (memory, register, PC and stop-address operations) or before it (run control and
// breakpoints), so that every operation leaves its line.
//
// Threads: the host interface calls the operations one at a time (host/RequestGate.h), with
// two exceptions. While the go thread waits in GoTarget, the stop thread calls StopTarget:
// the link hands the stop to the waiting go and returns once the go has acted on it. The
// stop thread calls it again every few milliseconds until the run has ended, since it
// cannot tell a go that is about to wait from one that waits; a StopTarget without a go in
// progress returns at once, and a go drops any stop request older than itself. And a
// session's end or a new session may Close the link while an operation is in progress on
// another thread (see LinkUse in host/LinkHandling.h): Close must be safe against it, and
// the operation then fails; the command log already is.
class CDebug {
 public:
  CDebug();
  virtual ~CDebug();
  CDebug(const CDebug&) = delete;
  CDebug& operator=(const CDebug&) = delete;

  virtual void InitModule();
  virtual int IsDisconnected();
  virtual void Close();
  virtual int Open(int port, int speed);
  virtual int ReadInData(int address, int count, std::uint8_t* buffer);
  virtual int ReadExtData(int address, int count, std::uint8_t* buffer);
  virtual int ReadCode(int address, int count, std::uint8_t* buffer);
  virtual int PrepareTarget();
  virtual int WriteCode(int address, int count, const std::uint8_t* buffer);
  virtual int WriteExtData(int address, int count, const std::uint8_t* buffer);
  virtual int WriteInData(int address, int count, const std::uint8_t* buffer);
  virtual int ReadSfr(int address, int& value);
  virtual int WriteSfr(int address, int value);
  virtual int EraseChip() = 0;
  virtual int SwitchToDebug();
  virtual int SwitchToDownload();
  virtual int WriteBlock(int length, const std::uint8_t* bytes);
  virtual int ReadBlock(int length, std::uint8_t* buffer);
  virtual int ResetTarget(int mode);
  virtual int StopTarget();
  virtual int StepTarget();
  virtual int GoTarget();
  virtual int SetBreakpoint(int address, int& replacedCode);
  virtual int DeleteBreakpoint(int address);
  virtual int GetStopAddress();
  virtual int WritePC(int pc);
  virtual int ReadRegisterFile(RegisterRecord& record);
  virtual int WriteRegisterFile(const RegisterRecord& record);
  virtual int WriteFlash(int address, int value) = 0;
  virtual int ReadCodeByte(int address, int& value) = 0;
  virtual int ExecCommand(int command, int address, int& length, std::uint8_t* data,
                          int& result) = 0;

  // One line in the host's output: a blank line of 48 blanks first, then the text without
  // its trailing blanks, tabs and line breaks.
  void ShowMessage(std::string text);
  void LogLine(std::string_view text);
  // Records a code byte in the driver-wide ROM cache; 0 for an address outside 0..0xFFFF.
  int StoreRomCache(int address, std::uint8_t byte);
  int FileExists(std::string_view path);
  // Busy-waits count times 10 microseconds on the performance counter.
  static void Wait10Us(int count);

  // Common state of every link.
  int stopAddress = 0;
  CommandNameTable commandNames;
  std::map<int, int> breakpoints;  // code address -> the byte the breakpoint replaced
  int pendingPC = -1;
  int pendingCode = -1;
  int bpStopped = 0;
  int registerReadGuard = 0;

 protected:
  bool LogIsWriting() const { return log_.IsWriting(); }

 private:
  void LogMemory(const char* what, int address, int count, const std::uint8_t* bytes);

  CommandLog log_;
};

}  // namespace vardek
