#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "link/CDebug.h"

namespace vardek::test {

// What the recording links of one test did, and how they are to answer.
struct LinkJournal {
  std::vector<std::string> calls;
  int destroyed = 0;
  int openResult = 1;
  int disconnected = 0;  // what IsDisconnected answers
  int resetResult = 1;
  std::function<void()> onPrepare;  // runs inside PrepareTarget

  // Run control and breakpoints.
  int pc = 0;  // what GetStopAddress finds
  int stepResult = 1;
  int setBreakpointResult = 1;
  std::function<int(int)> setBreakpointAnswer;  // when set, answers SetBreakpoint by address
  std::function<void()> onStep;                 // runs inside StepTarget, before it answers
  std::function<void()> onGo;                   // runs inside GoTarget
  // GoTarget waits for a stop, as the links do for a breakpoint that never comes. Like
  // theirs, StopTarget reaches only a go that already waits: one before is dropped. A go
  // that no stop reaches gives up after goWaitLimit and counts in goTimedOut.
  bool goWaitsForStop = false;
  std::chrono::milliseconds goWaitLimit{2000};
  bool goWaiting = false;  // under `mutex`
  int goTimedOut = 0;
  // Flash and raw commands.
  std::vector<std::uint8_t> flash = std::vector<std::uint8_t>(0x10000, 0xFF);
  int writeCodeResult = 1;
  int execResult = 1;
  int readFlashShortBy = 0;  // a flash read answers this many bytes fewer than asked
  // Memory and registers; code memory is `flash`.
  std::vector<std::uint8_t> idata = std::vector<std::uint8_t>(0x100, 0);
  std::vector<std::uint8_t> sfr = std::vector<std::uint8_t>(0x100, 0);
  std::vector<std::uint8_t> xdata = std::vector<std::uint8_t>(0x10000, 0);
  RegisterRecord registers{};  // what ReadRegisterFile finds; the PC is `pc`
  std::function<bool(const std::string& call)> fails;  // makes a memory or register call fail

  // Guards `calls` and the go/stop hand-over between two host threads.
  std::mutex mutex;
  std::condition_variable stopped;
  bool stopCame = false;
  // True once a go waits for its stop, false after `limit`.
  bool WaitForWaitingGo(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex);
    return stopped.wait_for(lock, limit, [this] { return goWaiting; });
  }
  std::vector<std::string> Calls() {
    const std::lock_guard lock(mutex);
    return calls;
  }

  int Count(const std::string& call) const {
    int n = 0;
    for (const auto& c : calls) n += c == call ? 1 : 0;
    return n;
  }
};

// A link that records the operations the host interface calls and answers as told; the base
// operations still run, so the command log sees them.
class RecordingLink final : public CDebug {
 public:
  explicit RecordingLink(std::shared_ptr<LinkJournal> journal) : journal_(std::move(journal)) {}
  ~RecordingLink() override { ++journal_->destroyed; }

  int Open(int port, int speed) override {
    Note("Open(" + std::to_string(port) + "," + std::to_string(speed) + ")");
    CDebug::Open(port, speed);
    return journal_->openResult;
  }
  void Close() override {
    Note("Close");
    CDebug::Close();
  }
  int IsDisconnected() override { return journal_->disconnected; }
  int PrepareTarget() override {
    Note("PrepareTarget");
    if (journal_->onPrepare) journal_->onPrepare();
    return 1;
  }
  int ResetTarget(int mode) override {
    Note("ResetTarget");
    CDebug::ResetTarget(mode);
    return journal_->resetResult;
  }
  int EraseChip() override {
    Note("EraseChip");
    return 1;
  }
  int WriteFlash(int, int) override { return 1; }
  int ReadCodeByte(int, int&) override { return 1; }
  int ExecCommand(int command, int address, int& length, std::uint8_t* data, int& result) override {
    Note("ExecCommand(" + std::to_string(command) + "," + Hex(address) + "," +
         std::to_string(length) + ")");
    result = 0;
    if (journal_->execResult == 0) return 0;
    if (command == 33 && data != nullptr) {  // flash read
      const int count = std::max(0, length - journal_->readFlashShortBy);
      for (int i = 0; i < count; ++i)
        data[i] = journal_->flash[static_cast<std::size_t>((address + i) & 0xFFFF)];
      length = count;
    }
    if (command == 38) std::fill(journal_->flash.begin(), journal_->flash.end(), 0xFF);
    return 1;
  }
  int WriteCode(int address, int count, const std::uint8_t* buffer) override {
    Note("WriteCode(" + Hex(address) + "," + std::to_string(count) + ")");
    if (journal_->writeCodeResult == 0) return 0;
    for (int i = 0; i < count; ++i)
      journal_->flash[static_cast<std::size_t>((address + i) & 0xFFFF)] = buffer[i];
    return CDebug::WriteCode(address, count, buffer);
  }
  int StepTarget() override {
    Note("StepTarget");
    if (journal_->onStep) journal_->onStep();
    return journal_->stepResult;
  }
  int GoTarget() override {
    Note("GoTarget");
    if (journal_->onGo) journal_->onGo();
    if (journal_->goWaitsForStop) {
      std::unique_lock lock(journal_->mutex);
      journal_->stopCame = false;  // a stop from before this go is not for it
      journal_->goWaiting = true;
      journal_->stopped.notify_all();
      if (!journal_->stopped.wait_for(lock, journal_->goWaitLimit,
                                      [this] { return journal_->stopCame; }))
        ++journal_->goTimedOut;
      journal_->goWaiting = false;
      journal_->stopCame = false;
    }
    return 1;
  }
  int StopTarget() override {
    Note("StopTarget");
    {
      const std::lock_guard lock(journal_->mutex);
      if (!journal_->goWaiting) return 1;  // no go to take it
      journal_->stopCame = true;
    }
    journal_->stopped.notify_all();
    return 1;
  }
  int SetBreakpoint(int address, int&) override {
    Note("SetBreakpoint(" + Hex(address) + ")");
    if (journal_->setBreakpointAnswer) return journal_->setBreakpointAnswer(address);
    return journal_->setBreakpointResult;
  }
  int DeleteBreakpoint(int address) override {
    Note("DeleteBreakpoint(" + Hex(address) + ")");
    return 1;
  }
  int GetStopAddress() override {
    Note("GetStopAddress");
    stopAddress = journal_->pc;
    return 1;
  }

  int ReadInData(int address, int count, std::uint8_t* buffer) override {
    return Read("ReadInData", journal_->idata, 0xFF, address, count, buffer);
  }
  int ReadExtData(int address, int count, std::uint8_t* buffer) override {
    return Read("ReadExtData", journal_->xdata, 0xFFFF, address, count, buffer);
  }
  int ReadCode(int address, int count, std::uint8_t* buffer) override {
    return Read("ReadCode", journal_->flash, 0xFFFF, address, count, buffer);
  }
  int WriteInData(int address, int count, const std::uint8_t* buffer) override {
    return Write("WriteInData", journal_->idata, 0xFF, address, count, buffer);
  }
  int WriteExtData(int address, int count, const std::uint8_t* buffer) override {
    return Write("WriteExtData", journal_->xdata, 0xFFFF, address, count, buffer);
  }
  int ReadSfr(int address, int& value) override {
    const std::string call = "ReadSfr(" + Hex(address) + ")";
    if (Refused(call)) return 0;
    value = journal_->sfr[static_cast<std::size_t>(address & 0xFF)];
    return CDebug::ReadSfr(address, value);
  }
  int WriteSfr(int address, int value) override {
    const std::string call = "WriteSfr(" + Hex(address) + "," + Hex(value) + ")";
    if (Refused(call)) return 0;
    journal_->sfr[static_cast<std::size_t>(address & 0xFF)] = static_cast<std::uint8_t>(value);
    return CDebug::WriteSfr(address, value);
  }
  int WritePC(int pc) override {
    if (Refused("WritePC(" + Hex(pc) + ")")) return 0;
    journal_->pc = pc;
    return CDebug::WritePC(pc);
  }
  int ReadRegisterFile(RegisterRecord& record) override {
    if (Refused("ReadRegisterFile")) return 0;
    const std::uint32_t pc = record.pc;  // the link never fills the PC
    record = journal_->registers;
    record.pc = pc;
    return CDebug::ReadRegisterFile(record);
  }
  int WriteRegisterFile(const RegisterRecord& record) override {
    if (Refused("WriteRegisterFile")) return 0;
    journal_->registers = record;
    return CDebug::WriteRegisterFile(record);
  }

  static std::string Hex(int value) {
    char text[16];
    std::snprintf(text, sizeof text, "%X", static_cast<unsigned>(value));
    return text;
  }

 private:
  // Notes the call; true when the test makes it fail.
  bool Refused(const std::string& call) {
    Note(call);
    return journal_->fails && journal_->fails(call);
  }
  int Read(const char* what, const std::vector<std::uint8_t>& memory, int mask, int address,
           int count, std::uint8_t* buffer) {
    const std::string call =
        std::string(what) + "(" + Hex(address) + "," + std::to_string(count) + ")";
    if (Refused(call)) return 0;
    for (int i = 0; i < count; ++i)
      buffer[i] = memory[static_cast<std::size_t>((address + i) & mask)];
    return 1;
  }
  int Write(const char* what, std::vector<std::uint8_t>& memory, int mask, int address, int count,
            const std::uint8_t* buffer) {
    const std::string call =
        std::string(what) + "(" + Hex(address) + "," + std::to_string(count) + ")";
    if (Refused(call)) return 0;
    for (int i = 0; i < count; ++i)
      memory[static_cast<std::size_t>((address + i) & mask)] = buffer[i];
    return 1;
  }
  void Note(std::string call) {
    const std::lock_guard lock(journal_->mutex);
    journal_->calls.push_back(std::move(call));
  }
  std::shared_ptr<LinkJournal> journal_;
};

}  // namespace vardek::test
