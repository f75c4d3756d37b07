#pragma once

#include <cstdint>
#include <functional>

namespace vardek {

// The host calls the exports from several threads, but the target link carries one exchange
// at a time: a second one that starts meanwhile fails and counts as a lost target. Requests
// that use the link therefore take turns, one at a time, in the order they came.
//
// The contract:
// - A go or step request (AG_GoStep codes 2 to 4) holds a run turn from before its first
//   exchange until its tail has read the registers back. While a run turn is held or awaited,
//   memory and register requests are refused, as while the target runs; they never wait for
//   a run.
// - Memory and register requests hold an access turn. They wait only for the access turn
//   before them, which is short.
// - Downloads, the target reset and the prepare request hold a long turn: they wait for
//   every turn before them and refuse access turns as a run does.
// - The stop takes no turn: it has to reach the go that holds the link. It marks the stop
//   request and, when a run turn is under way, waits until that run has ended, tail included,
//   so that the host finds the target stopped and its registers read when the stop returns.
// - A thread that holds a turn is granted nested turns at once (a host callback may come back
//   into the driver on the same thread); a thread that waits for a turn is refused nested ones.
// - Every wait dispatches the waiting thread's window messages, so that a run thread that
//   sends the host window a message meanwhile never waits for a thread that waits for it.
enum class TurnKind { kAccess, kRun, kLong };

class LinkTurn {
 public:
  explicit LinkTurn(TurnKind kind);
  ~LinkTurn();
  LinkTurn(const LinkTurn&) = delete;
  LinkTurn& operator=(const LinkTurn&) = delete;

  // False when the request is refused and must not touch the link.
  bool granted() const { return granted_; }

 private:
  const TurnKind kind_;
  bool granted_ = false;
  bool nested_ = false;
};

// What a stop found when it was requested.
struct StopRequest {
  bool runUnderWay = false;  // a run turn was held or awaited
  bool mayWait = false;      // the asking thread may wait for that run to end
  std::uint64_t runEnd = 0;  // the count of ended runs that means this run has ended
};

// Sets the driver's stop request, in one step against the end of the runs: a stop that
// finds a run under way belongs to that run and is cleared when it ends; one that finds
// none stays for the next run.
StopRequest RequestStop();
// Waits until the run that the stop found has ended; `poll` runs every few milliseconds
// meanwhile, on the calling thread.
void WaitForRunEnd(const StopRequest& stop, const std::function<void()>& poll);

}  // namespace vardek
