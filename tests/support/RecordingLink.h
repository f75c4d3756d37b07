#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "link/CDebug.h"

namespace vardek::test {

// What the recording links of one test did, and how they are to answer.
struct LinkJournal {
  std::vector<std::string> calls;
  int destroyed = 0;
  int openResult = 1;
  int disconnected = 0;    // what IsDisconnected answers
  int resetResult = 1;
  std::function<void()> onPrepare;  // runs inside PrepareTarget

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
  int ExecCommand(int, int, int&, std::uint8_t*, int& result) override {
    result = 0;
    return 1;
  }

 private:
  void Note(std::string call) { journal_->calls.push_back(std::move(call)); }
  std::shared_ptr<LinkJournal> journal_;
};

}  // namespace vardek::test
