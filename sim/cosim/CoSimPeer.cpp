/*
 * Plays the peer side of a line-based co-simulation link over TCP. A background thread connects to
 * the link, retrying until a server listens, then exchanges the greeting and the signal
 * declarations and answers each value line. The words of a value line are matched to the to-client
 * names by position. A requested command runs on the target model through PeerCommands under the
 * model mutex, and the reply lists the from-client signals. Faults, keyed by value-line index,
 * alter single replies, and recorded exchanges and commands wake waiters through a condition
 * variable.
 */
#include "sim/cosim/CoSimPeer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstdlib>
#include <system_error>
#include <utility>

#include "socketutil/LineChannel.h"

namespace vardek::sim {
namespace {

using SteadyClock = std::chrono::steady_clock;

// Pause between refused connection attempts while the link's server is not yet listening.
constexpr auto kConnectRetry = std::chrono::milliseconds(10);
constexpr auto kIdleWait = std::chrono::milliseconds(500);
// Poll interval while a command has not yet produced a result.
constexpr auto kStopPoll = std::chrono::microseconds(50);
constexpr std::int32_t kExtraSignalValue = 1;  // read by a link that gets positions wrong

std::string TrimmedRight(std::string_view text) {
  const std::size_t last = text.find_last_not_of(" \t\r\n");
  return last == std::string_view::npos ? std::string() : std::string(text.substr(0, last + 1));
}

// Words cut at blanks, runs of blanks as one.
std::vector<std::string> Words(std::string_view text) {
  // Only spaces split words: "a  b" gives an empty piece between the spaces, which is skipped.
  // Tabs and line endings at the edges are trimmed, and "1\t2" stays one word.
  std::vector<std::string> out;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = std::min(text.find(' ', at), text.size());
    if (std::string word = TrimmedRight(text.substr(at, end - at));
        !word.empty() && word.find_first_not_of(" \t\r\n") != std::string::npos)
      out.push_back(word.substr(word.find_first_not_of(" \t\r\n")));
    at = end + 1;
  }
  return out;
}

// The names of a declaration line: the first word is a label.
std::vector<std::string> DeclaredNames(std::string_view line) {
  // For "ToClient request cmd" this gives request and cmd; a line without any space yields itself,
  // trimmed, as the only name.
  const std::size_t space = line.find(' ');
  if (space == std::string_view::npos) {
    std::string name = TrimmedRight(line);
    return name.empty() ? std::vector<std::string>{} : std::vector<std::string>{name};
  }
  return Words(line.substr(space + 1));
}

std::int32_t NumberOf(const std::string& word) {
  // Base-10 strtol: text that is not a number reads as 0, and a value beyond 32 bits is reduced by
  // the cast.
  return static_cast<std::int32_t>(std::strtol(word.c_str(), nullptr, 10));
}

}  // namespace

// Binding to port 0 makes the kernel pick a free port, which getsockname reads back before the
// socket is closed.
int FreeLoopbackPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::system_error(errno, std::generic_category(), "socket");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  const bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
                  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0;
  ::close(fd);
  if (!ok) throw std::system_error(errno, std::generic_category(), "bind");
  return ntohs(address.sin_port);
}

CoSimPeer::CoSimPeer(TargetModel& model, CoSimOptions options)
    : model_(model), options_(std::move(options)), commands_(model) {
  // Maps each to-client name to its word position in value lines, so the declaration order decides
  // which number is request, cmd and so on.
  const std::vector<std::string> toClient = DeclaredNames(options_.toClientDeclaration);
  for (std::size_t k = 0; k < toClient.size(); ++k) signals_.toClient[toClient[k]] = k;
  signals_.fromClient = DeclaredNames(options_.fromClientDeclaration);
  // Gives a Slow fault on the first value line a full answer, built from the initial state, to
  // repeat.
  lastAnswer_ = AnswerLine(false);
  lastAnswerWords_.assign(signals_.fromClient.size(), "0");  // the link starts with zeros
  for (const PeerFault& fault : options_.faults) faults_.Add(fault);
  thread_ = std::jthread([this](const std::stop_token& stop) { Serve(stop); });
}

CoSimPeer::~CoSimPeer() {
  // Stop is requested first; shutdown then wakes a GetLine or Put blocked on the socket, so
  // Converse returns and join does not hang.
  thread_.request_stop();
  DropConnection();
  thread_.join();
}

void CoSimPeer::InjectFault(const PeerFault& fault) {
  const std::scoped_lock lock(faultMutex_);
  faults_.Add(fault);
}

void CoSimPeer::ClearFaults() {
  const std::scoped_lock lock(faultMutex_);
  faults_.Clear();
}

void CoSimPeer::DropConnection() {
  const std::scoped_lock lock(fdMutex_);
  // Only shutdown here: the serving thread keeps the descriptor and closes it after Converse
  // returns.
  if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
}

void CoSimPeer::SetFd(int fd) {
  const std::scoped_lock lock(fdMutex_);
  fd_ = fd;
}

std::string CoSimPeer::Greeting() const {
  const std::scoped_lock lock(recordMutex_);
  return greeting_;
}

std::vector<PeerExchange> CoSimPeer::Exchanges() const {
  const std::scoped_lock lock(recordMutex_);
  return exchanges_;
}

std::vector<PeerCommand> CoSimPeer::Commands() const {
  const std::scoped_lock lock(recordMutex_);
  return executed_;
}

std::vector<PeerCommand> CoSimPeer::TakeCommands() {
  const std::scoped_lock lock(recordMutex_);
  return std::exchange(executed_, {});
}

void CoSimPeer::ClearRecords() {
  const std::scoped_lock lock(recordMutex_);
  exchanges_.clear();
  executed_.clear();
}

bool CoSimPeer::WaitForCommands(std::size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(recordMutex_);
  return recorded_.wait_for(lock, timeout, [&] { return executed_.size() >= count; });
}

bool CoSimPeer::WaitUntilFinished(std::chrono::milliseconds timeout) const {
  std::unique_lock lock(recordMutex_);
  return recorded_.wait_for(lock, timeout, [&] { return finished_.load(); });
}

void CoSimPeer::Record(PeerExchange exchange) {
  if (!options_.recordLines) return;
  {
    const std::scoped_lock lock(recordMutex_);
    exchanges_.push_back(std::move(exchange));
  }
  recorded_.notify_all();
}

void CoSimPeer::Serve(const std::stop_token& stop) {
  const int fd = ConnectToLink(stop);
  if (fd >= 0) {
    connected_ = true;
    Converse(fd);
    // Cleared before close, so a later DropConnection cannot shut down an unrelated socket that
    // reuses the number.
    SetFd(-1);
    ::close(fd);
  }
  {
    const std::scoped_lock lock(recordMutex_);
    // Set under recordMutex_, so a WaitUntilFinished caller checking its predicate cannot miss the
    // notification.
    finished_ = true;
  }
  recorded_.notify_all();
}

int CoSimPeer::ConnectToLink(const std::stop_token& stop) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(options_.port));
  if (::inet_pton(AF_INET, options_.host.c_str(), &address.sin_addr) != 1) return -1;
  while (!stop.stop_requested()) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
      const int on = 1;
      ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
      SetFd(fd);
      // The destructor may have asked to stop before the descriptor was known.
      if (stop.stop_requested()) ::shutdown(fd, SHUT_RDWR);
      return fd;
    }
    ::close(fd);
    std::this_thread::sleep_for(kConnectRetry);
  }
  return -1;
}

void CoSimPeer::Converse(int fd) {
  socketutil::LineChannel channel(fd);
  channel.SetLimit(std::chrono::duration_cast<std::chrono::milliseconds>(kIdleWait));
  // Waits for a line as long as the link likes; ends when the connection does.
  const auto nextLine = [&]() -> std::optional<std::string> {
    for (;;) {
      if (const auto line = channel.GetLine()) return std::string(*line);
      // A timeout loops again unless a stop was requested; end of stream or any other failure ends
      // the conversation.
      if (channel.LastFailure().code != ETIMEDOUT || thread_.get_stop_token().stop_requested())
        return std::nullopt;
    }
  };
  const auto hello = nextLine();
  if (!hello) return;
  {
    const std::scoped_lock lock(recordMutex_);
    greeting_ = *hello;
  }
  // The three setup lines go out only after the greeting, in this order: first line, to-client
  // declaration, from-client declaration.
  for (const std::string& line :
       {options_.firstLine, options_.toClientDeclaration, options_.fromClientDeclaration}) {
    if (!channel.Put(line + "\n")) return;
  }
  while (const auto line = nextLine()) {
    ++received_;
    std::optional<PeerFault> fault;
    {
      const std::scoped_lock lock(faultMutex_);
      // Value lines are numbered from zero, not counting the greeting, and the plan is asked for a
      // fault at that index.
      fault = faults_.TakeFor(lines_++);
    }
    std::optional<std::string> reply = Answer(*line, fault);
    Record(PeerExchange{*line, reply});
    // A dropped line is recorded first; returning without a reply then lets Serve close the
    // connection.
    if (fault && fault->kind == PeerFaultKind::Drop) return;
    if (reply && !channel.Put(*reply + "\n")) return;
  }
}

std::optional<std::string> CoSimPeer::Answer(const std::string& line,
                                             const std::optional<PeerFault>& fault) {
  // Slow, Empty, Silence and Drop answer without acting on the line, so no command runs and the
  // handshake state is unchanged. Short and Long act normally and only alter the reply.
  if (fault) {
    switch (fault->kind) {
      case PeerFaultKind::Slow:
        std::this_thread::sleep_for(std::chrono::milliseconds(fault->delayMs));
        return lastAnswer_;
      case PeerFaultKind::Empty: return std::string();
      case PeerFaultKind::Silence:
      case PeerFaultKind::Drop: return std::nullopt;
      case PeerFaultKind::Short:
      case PeerFaultKind::Long: break;
    }
  }
  std::vector<std::int32_t> values;
  for (const std::string& word : Words(line)) values.push_back(NumberOf(word));
  Act(values);
  const bool shortened = fault && fault->kind == PeerFaultKind::Short;
  std::string reply = AnswerLine(shortened);
  if (fault && fault->kind == PeerFaultKind::Long) {
    while (reply.size() + 2 <= fault->bytes) reply += " 0";
  }
  return reply;
}

std::int32_t CoSimPeer::ToClientValue(const std::vector<std::int32_t>& values,
                                      const char* name) const {
  const auto found = signals_.toClient.find(name);
  // An undeclared name, or a line with too few words, reads as 0.
  if (found == signals_.toClient.end() || found->second >= values.size()) return 0;
  return values[found->second];
}

void CoSimPeer::Act(const std::vector<std::int32_t>& values) {
  const bool request = ToClientValue(values, "request") != 0;
  const bool ack = ToClientValue(values, "ack") != 0;
  const PeerCommand asked{ToClientValue(values, "cmd"), ToClientValue(values, "address"),
                          ToClientValue(values, "dataout")};
  // A request without an acknowledgement while we show "finished": the link gave up on the
  // last command and starts a new one.
  if (finishedSignal_ && request && !ack) {
    finishedSignal_ = false;
    pending_.reset();
  }
  // While finished shows, only ack matters: it clears finished and the pending command, and a
  // request held together with ack is not run again.
  if (finishedSignal_) {
    if (ack) {
      finishedSignal_ = false;
      pending_.reset();
    }
  } else if (request) {
    // A new command: the request rose, or another one replaced a command still waiting
    // (STOP during WAITBP).
    if (!lastRequest_ || !pending_ || *pending_ != asked) {
      pending_ = asked;
      {
        const std::scoped_lock lock(recordMutex_);
        executed_.push_back(asked);
      }
      recorded_.notify_all();
    }
    // Execute gives nothing until the command is done. It is polled every 50 microseconds under
    // the model mutex until waitAnswerLimit passes; if the command is still not done, finished
    // stays 0 and the next line retries it.
    const auto deadline = SteadyClock::now() + options_.waitAnswerLimit;
    for (;;) {
      std::optional<CommandResult> result;
      {
        const std::scoped_lock lock(modelMutex_);
        result = commands_.Execute(asked.code, asked.address, asked.data);
      }
      if (result) {
        finishedSignal_ = true;
        bpStopped_ = result->bpStopped;
        datain_ = result->datain;
        break;
      }
      if (SteadyClock::now() >= deadline) break;
      std::this_thread::sleep_for(kStopPoll);
    }
  }
  lastRequest_ = request;
}

std::string CoSimPeer::AnswerLine(bool shortened) {
  std::vector<std::string> full;
  for (const std::string& name : signals_.fromClient) {
    std::int32_t value = kExtraSignalValue;
    if (name == "finished")
      value = finishedSignal_ ? 1 : 0;
    else if (name == "bp_stopped")
      value = bpStopped_ ? 1 : 0;
    else if (name == "datain")
      value = datain_;
    full.push_back(std::to_string(value));
  }
  std::vector<std::string> out = full;
  // Words left out keep the value the link holds, which must be the same.
  while (shortened && !out.empty() && out.size() <= lastAnswerWords_.size() &&
         out.back() == lastAnswerWords_[out.size() - 1])
    out.pop_back();
  // Stores the full words, not the shortened ones, so the next comparison is against every value
  // the link now holds.
  lastAnswerWords_ = full;
  const auto join = [](const std::vector<std::string>& words) {
    std::string line;
    for (const std::string& word : words) {
      if (!line.empty()) line += ' ';
      line += word;
    }
    return line;
  };
  lastAnswer_ = join(full);
  return join(out);
}

}  // namespace vardek::sim
