#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <span>
#include <thread>
#include <utility>
#include <vector>

#include "sim/emu/EmulatorCommands.h"
#include "sim/emu/Faults.h"
#include "sim/emu/Frames.h"
#include "sim/emu/PseudoTerminal.h"
#include "sim/model/TargetModel.h"

namespace vardek::sim {

struct EmulatorOptions {
  std::filesystem::path prefix;  // the link goes to <prefix>/dosdevices/com<comPort>
  int comPort = 1;
  unsigned baudRate =
      0;  // 0: unpaced; otherwise each byte, request or answer, costs 10 bits at this rate
  bool deadPort = false;       // requests are read and recorded, never carried out or answered
  bool recordRequests = true;  // off for long runs and benchmarks, where nobody reads the record
};

// A request as the emulator received it, with what went back.
struct RecordedRequest : Request {
  std::vector<std::uint8_t> answer;  // the bytes sent; empty for silence, a hang-up or a dead port
  std::optional<FaultKind> fault;    // the fault that shaped the answer
  std::chrono::steady_clock::time_point
      taken{};  // when the request was taken (after its wire time)
};

// The emulator hardware in-process: a pseudo-terminal linked as a COM port in a prefix, served by
// one thread that answers every frame from the simulated chip until destruction.
//
// A request with a wrong CRC is not carried out; it gets status B 0xAA ("ask again") so that the
// driver repeats it, and consumes no fault. Bytes before a start byte are skipped, and a partial
// frame that stalls for 250 ms is dropped, so the line resynchronises on the next 0xFE.
class EmulatorStandIn {
 public:
  static constexpr std::chrono::milliseconds kStalledFrameLimit{250};

  EmulatorStandIn(TargetModel& model, EmulatorOptions options);  // throws std::system_error
  ~EmulatorStandIn();
  EmulatorStandIn(const EmulatorStandIn&) = delete;
  EmulatorStandIn& operator=(const EmulatorStandIn&) = delete;

  const std::filesystem::path& SlavePath() const { return slavePath_; }
  const std::filesystem::path& LinkPath() const { return link_.Path(); }

  // The model, with the serving thread kept out for the duration of `use`.
  template <typename Use>
  decltype(auto) WithModel(Use&& use) {
    const std::scoped_lock lock(modelMutex_);
    return std::forward<Use>(use)(model_);
  }

  // Emulator state.
  std::uint8_t ConnectState() const;
  void SetConnectState(std::uint8_t state);
  // Answers every connect command with `state` (none: the real connect state).
  void SetConnectAnswer(std::optional<std::uint8_t> state);
  std::optional<std::uint32_t> LastConnectAddress() const;

  // Fault injection; faults apply in the order added.
  void InjectFault(const Fault& fault);
  void ClearFaults();
  void SetDeadPort(bool dead) { deadPort_.store(dead); }
  // Unplugs the emulator now, as the hang-up fault does on an answer.
  void HangUp();
  bool HungUp() const { return hungUp_.load(); }

  // Recording of every request received, oldest first.
  std::vector<RecordedRequest> Requests() const;
  std::vector<RecordedRequest> TakeRequests();
  void ClearRequests();
  std::size_t RequestCount() const;
  // True once at least `count` requests are recorded (and carried out); false after `timeout`.
  bool WaitForRequests(std::size_t count, std::chrono::milliseconds timeout) const;
  // Line bytes that belonged to no request (noise before a start byte, stalled partial frames).
  std::size_t DiscardedBytes() const { return discardedBytes_.load(); }

 private:
  void Serve(const std::stop_token& stop);
  bool ReadAndHandle(RequestDecoder& decoder);
  // False when the line is gone (hang-up) or the stand-in stops.
  bool Handle(const Request& request);
  Answer AnswerFor(const Request& request, const std::optional<Fault>& fault);
  std::optional<Fault> TakeFault(const Request& request);
  bool Send(std::span<const std::uint8_t> bytes);
  bool WriteAll(std::span<const std::uint8_t> bytes);
  bool WaitUntil(std::chrono::steady_clock::time_point deadline) const;
  // The wire time of one byte at the paced rate.
  std::chrono::nanoseconds ByteTime() const;
  void Record(RecordedRequest request);
  void Wake() const;

  TargetModel& model_;
  const EmulatorOptions options_;
  PseudoTerminal pty_;
  const std::filesystem::path slavePath_;
  ComPortLink link_;
  UniqueFd wakeFd_;

  mutable std::mutex modelMutex_;  // the model and `commands_`
  EmulatorCommands commands_;

  mutable std::mutex faultMutex_;
  FaultPlan faults_;

  mutable std::mutex recordMutex_;
  mutable std::condition_variable recorded_;
  std::vector<RecordedRequest> records_;

  std::atomic<bool> deadPort_;
  std::atomic<bool> hangUpRequested_{false};
  std::atomic<bool> hungUp_{false};
  std::atomic<std::size_t> discardedBytes_{0};
  // When the request direction of a paced line is free again (serving thread only).
  std::chrono::steady_clock::time_point requestLineFree_{};
  std::jthread server_;  // last: starts once everything above exists
};

}  // namespace vardek::sim
