// The co-simulation link: value lines and the command handshake.
#include <algorithm>
#include <cctype>

#include "cosim/CCoverDebug.h"
#include "cosim/SignalLines.h"

namespace vardek {

// A position of -1 means the peer never declared that signal: setting it does nothing and reading
// it gives 0.
void CCoverDebug::Set(int position, int value) {
  if (position >= 0) toClientValue[static_cast<std::size_t>(position)] = value;
}

int CCoverDebug::Get(int position) const {
  return position >= 0 ? fromClientValue[static_cast<std::size_t>(position)] : 0;
}

// A name missing from the map is ignored here, and GetFromClient returns 0 for it.
void CCoverDebug::SetToClient(std::string_view name, int value) {
  if (const auto found = toClientIndex.find(std::string(name)); found != toClientIndex.end())
    Set(found->second, value);
}

int CCoverDebug::GetFromClient(std::string_view name) const {
  const auto found = fromClientIndex.find(std::string(name));
  return found != fromClientIndex.end() ? Get(found->second) : 0;
}

// One exchange is one line sent and one line received; any failure marks the connection lost, so
// later exchanges fail at once.
int CCoverDebug::ExchangeSignals() {
  if (clientSocket < 0 || !socket.Bound()) return 0;
  // Every value for the peer goes out on each exchange, in the order the peer declared the names.
  FormatValueLine(toClientValue, valueLine_);
  LimitLineWait();
  if (socket.sockPutLine(clientSocket, valueLine_.c_str()) != 0) {
    ConnectionLost("send");
    return 0;
  }
  const char* line = socket.sockGetLine(clientSocket, 0);
  if (line == nullptr) {
    ConnectionLost("receive");
    return 0;
  }
  // Words beyond the declared positions are not even split off; missing ones keep their
  // values.
  const std::vector<std::string_view> words = SplitWords(line, fromClientValue.size());
  for (std::size_t k = 0; k < words.size(); ++k) fromClientValue[k] = WordValue(words[k]);
  return 1;
}

// Each call moves the handshake forward by at most one state and makes one exchange, except at
// Complete, which resets to Idle and returns kDone with no exchange; a command therefore takes at
// least four calls and three exchanges, and bpStopped and lastDataIn are taken only when the peer
// raises finished.
CCoverDebug::StepResult CCoverDebug::HandshakeStep(int code, int address, int data) {
  switch (handshakeState) {
    case kIdle:
      Set(positions_.request, 1);
      Set(positions_.cmd, code);
      Set(positions_.ack, 0);
      Set(positions_.address, address);
      Set(positions_.dataout, data);
      bpStopped = 0;
      handshakeState = kWaitFinished;
      break;
    case kWaitFinished:
      if (Get(positions_.finished) == 1) {
        Set(positions_.request, 0);
        Set(positions_.ack, 1);
        bpStopped = Get(positions_.bpStopped) != 0 ? 1 : 0;
        lastDataIn = Get(positions_.datain);
        handshakeState = kWaitRelease;
      }
      break;
    case kWaitRelease:
      if (Get(positions_.finished) == 0) {
        Set(positions_.ack, 0);
        handshakeState = kComplete;
      }
      break;
    case kComplete: handshakeState = kIdle; return StepResult::kDone;
    default: return StepResult::kError;
  }
  return ExchangeSignals() != 0 ? StepResult::kWaitAck : StepResult::kError;
}

int CCoverDebug::SendCommand(std::string_view name, int address, int data) {
  // Names are upper-cased before lookup, so "read_pm" and "READ_PM" find the same code; an unknown
  // name fails without any exchange.
  std::string upper(name);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const std::optional<int> code = commandNames.Find(upper);
  if (!code) return 0;
  handshakeState = kIdle;
  // The peer sets the pace, but a command it never finishes must not hold the host, nor a
  // stop that waits behind it, for longer than the limit: a slow peer gets fewer exchanges.
  auto end = SteadyClock::now() + std::chrono::milliseconds(limits.commandLimitMs);
  // During the opening, a command may not run past the opening's own deadline.
  if (opening_) end = std::min(end, openingEnd_);
  for (int steps = 1;; ++steps) {
    switch (HandshakeStep(*code, address, data)) {
      case StepResult::kDone: return 1;
      case StepResult::kError: return 0;
      case StepResult::kWaitAck: break;
    }
    // steps counts only kWaitAck results, so the first of the two bounds to be reached ends the
    // command; the handshake state left partway through is reset by the next SendCommand.
    if (steps >= limits.commandMaxSteps || SteadyClock::now() >= end) {
      messageText = "Command " + upper + " not finished by the peer.\r\n";
      LogLine("   " + messageText);
      ShowMessage(messageText);
      return 0;
    }
  }
}

}  // namespace vardek
