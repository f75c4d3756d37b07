#include "host/RequestGate.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "host/DriverState.h"
#include "host/TestHooks.h"
#include "platform/HostUi.h"

namespace vardek {
namespace {

// How often a waiting thread looks at its window messages (and a stop at the go).
constexpr std::chrono::milliseconds kWaitSlice{5};

struct Gate {
  std::mutex mutex;
  std::condition_variable changed;
  // Turns are served in the order of their tickets.
  std::uint64_t nextTicket = 0;
  std::uint64_t serving = 0;
  int busy = 0;  // run and long turns held or awaited
  int runs = 0;  // run turns held or awaited
  std::uint64_t runsEnded = 0;
  std::thread::id holder{};  // none while no turn is held

  void Reset() {
    nextTicket = serving = runsEnded = 0;
    busy = runs = 0;
    holder = {};
  }
};

Gate& TheGate() {
  static Gate gate;
  return gate;
}

// Set while the calling thread waits for a turn.
thread_local bool waitingForTurn = false;

// Waits until `done`, with the gate's lock held around every look; between looks the thread
// dispatches one window message.
template <typename Done>
void WaitUntil(std::unique_lock<std::mutex>& lock, Done done) {
  Gate& gate = TheGate();
  while (!gate.changed.wait_for(lock, kWaitSlice, done)) {
    lock.unlock();
    platform::DispatchOneMessage();
    lock.lock();
  }
}

}  // namespace

LinkTurn::LinkTurn(TurnKind kind) : kind_(kind) {
  Gate& gate = TheGate();
  std::unique_lock lock(gate.mutex);
  if (gate.holder == std::this_thread::get_id()) {
    granted_ = nested_ = true;
    return;
  }
  // Waiting for a nested turn would wait for this thread's own.
  if (waitingForTurn) return;
  if (kind_ == TurnKind::kAccess && gate.busy > 0) return;
  if (kind_ != TurnKind::kAccess) ++gate.busy;
  if (kind_ == TurnKind::kRun) ++gate.runs;
  const std::uint64_t ticket = gate.nextTicket++;
  waitingForTurn = true;
  WaitUntil(lock, [&] { return gate.serving == ticket; });
  waitingForTurn = false;
  gate.holder = std::this_thread::get_id();
  granted_ = true;
}

LinkTurn::~LinkTurn() {
  if (!granted_ || nested_) return;
  Gate& gate = TheGate();
  {
    const std::lock_guard lock(gate.mutex);
    gate.holder = {};
    ++gate.serving;
    if (kind_ != TurnKind::kAccess) --gate.busy;
    if (kind_ == TurnKind::kRun) {
      --gate.runs;
      ++gate.runsEnded;
      // A stop that came during this run, its tail included, belonged to it.
      HostState().stopRequested = 0;
    }
  }
  gate.changed.notify_all();
}

StopRequest RequestStop() {
  Gate& gate = TheGate();
  const std::lock_guard lock(gate.mutex);
  HostState().stopRequested = 1;
  StopRequest stop;
  stop.runUnderWay = gate.runs > 0;
  // A stop from inside a turn (a host callback during a request) or from a thread that
  // waits for one cannot wait for the run: the run may be waiting for that very thread.
  stop.mayWait = gate.holder != std::this_thread::get_id() && !waitingForTurn;
  stop.runEnd = gate.runsEnded + 1;
  return stop;
}

void WaitForRunEnd(const StopRequest& stop, const std::function<void()>& poll) {
  if (!stop.runUnderWay || !stop.mayWait) return;
  Gate& gate = TheGate();
  const auto ended = [&] { return gate.runsEnded >= stop.runEnd; };
  std::unique_lock lock(gate.mutex);
  while (!ended()) {
    lock.unlock();
    poll();
    platform::DispatchOneMessage();
    lock.lock();
    gate.changed.wait_for(lock, kWaitSlice, ended);
  }
}

void ResetRequestGateForTests() {
  Gate& gate = TheGate();
  const std::lock_guard lock(gate.mutex);
  gate.Reset();
}

}  // namespace vardek
