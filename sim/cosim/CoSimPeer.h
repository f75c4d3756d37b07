#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "sim/cosim/PeerCommands.h"
#include "sim/cosim/PeerFaults.h"
#include "sim/model/TargetModel.h"

namespace vardek::sim {

struct CoSimOptions {
  std::string host = "127.0.0.1";
  int port = 0;
  std::string firstLine = "vardek-cosim 1";
  std::string toClientDeclaration = "ToClient request cmd ack address dataout";
  std::string fromClientDeclaration = "FromClient finished bp_stopped datain";
  // How long an answer to WAITBP waits for the target to stop before it says "not yet".
  std::chrono::milliseconds waitAnswerLimit{1};
  bool recordLines = true;  // off for long runs and benchmarks, where nobody reads the record
  // Faults planned before the peer connects, so that none can miss the lines it is meant for.
  std::vector<PeerFault> faults;
};

// A command as the peer carried it out.
struct PeerCommand {
  std::int32_t code = 0;
  std::int32_t address = 0;
  std::int32_t data = 0;
  bool operator==(const PeerCommand&) const = default;
};

// One value line of the link and what went back; no answer for silence or a drop.
struct PeerExchange {
  std::string received;
  std::optional<std::string> answered;
};

// The co-simulation peer in-process: one thread connects to the link's server (trying again
// until it is there), reads "Hello", sends its first line and both declarations, then answers
// every value line of the link from the target model, until destruction or a drop.
class CoSimPeer {
 public:
  CoSimPeer(TargetModel& model, CoSimOptions options);
  ~CoSimPeer();
  CoSimPeer(const CoSimPeer&) = delete;
  CoSimPeer& operator=(const CoSimPeer&) = delete;

  template <typename Use>
  decltype(auto) WithModel(Use&& use) {
    const std::scoped_lock lock(modelMutex_);
    return std::forward<Use>(use)(model_);
  }

  void InjectFault(const PeerFault& fault);
  void ClearFaults();
  // Closes the connection now, as the drop fault does.
  void DropConnection();

  bool Connected() const { return connected_.load(); }
  // Value lines received so far, counted before they are answered.
  std::uint64_t LinesReceived() const { return received_.load(); }
  bool Finished() const { return finished_.load(); }  // the connection has ended
  std::string Greeting() const;                       // the first line the link sent
  std::vector<PeerExchange> Exchanges() const;
  std::vector<PeerCommand> Commands() const;
  std::vector<PeerCommand> TakeCommands();
  void ClearRecords();
  bool WaitForCommands(std::size_t count, std::chrono::milliseconds timeout) const;
  bool WaitUntilFinished(std::chrono::milliseconds timeout) const;

 private:
  struct Signals {
    std::unordered_map<std::string, std::size_t> toClient;  // name -> bound position
    std::vector<std::string> fromClient;                    // name per position
  };

  void Serve(const std::stop_token& stop);
  int ConnectToLink(const std::stop_token& stop);
  void Converse(int fd);
  std::optional<std::string> Answer(const std::string& line, const std::optional<PeerFault>& fault);
  void Act(const std::vector<std::int32_t>& values);
  std::int32_t ToClientValue(const std::vector<std::int32_t>& values, const char* name) const;
  std::string AnswerLine(bool shortened);
  void Record(PeerExchange exchange);
  void SetFd(int fd);

  TargetModel& model_;
  const CoSimOptions options_;
  Signals signals_;

  mutable std::mutex modelMutex_;
  PeerCommands commands_;
  std::mutex faultMutex_;
  PeerFaultPlan faults_;

  // The handshake as the peer sees it.
  bool finishedSignal_ = false;
  bool bpStopped_ = false;
  std::int32_t datain_ = 0;
  bool lastRequest_ = false;
  std::optional<PeerCommand> pending_;  // requested, not finished yet
  std::vector<std::string> lastAnswerWords_;
  std::string lastAnswer_;
  std::uint64_t lines_ = 0;

  mutable std::mutex recordMutex_;
  mutable std::condition_variable recorded_;
  std::string greeting_;
  std::vector<PeerExchange> exchanges_;
  std::vector<PeerCommand> executed_;

  std::mutex fdMutex_;
  int fd_ = -1;
  std::atomic<bool> connected_{false};
  std::atomic<std::uint64_t> received_{0};
  std::atomic<bool> finished_{false};
  std::jthread thread_;  // last: starts once everything above exists
};

// A loopback port that nothing listens on right now.
int FreeLoopbackPort();

}  // namespace vardek::sim
