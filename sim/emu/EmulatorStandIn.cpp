/*
 * Runs the emulator's end of a serial line on a pseudo-terminal. One serving thread polls the
 * master side and feeds bytes to a RequestDecoder. For each whole request it takes a queued fault,
 * runs the command through EmulatorCommands under the model mutex, records the result and writes
 * the answer back. With a baud rate set, both directions are paced at ten bits per byte. Other
 * threads reach shared state only through the three mutexes and the atomics. They end the thread
 * by signalling an eventfd that every blocking wait also watches.
 */
#include "sim/emu/EmulatorStandIn.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <system_error>

namespace vardek::sim {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kReadChunk = 4096;
constexpr std::int64_t kBitsPerByte = 10;  // start, 8 data, stop

UniqueFd MakeWakeFd() {
  UniqueFd fd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!fd) throw std::system_error(errno, std::generic_category(), "eventfd");
  return fd;
}

// Rounds up so poll never wakes before the deadline, and gives 0 once it has passed: 2.3 ms left
// gives 3.
int MillisecondsUntil(Clock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
  return static_cast<int>(std::max<std::int64_t>(left.count(), 0));
}

// Gives nanosecond precision for ppoll, clamped at zero: 1.5 s left gives {1, 500000000}.
timespec TimespecUntil(Clock::time_point deadline) {
  const auto left = std::max(Clock::duration::zero(), deadline - Clock::now());
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(left);
  const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(left - seconds);
  return timespec{.tv_sec = seconds.count(), .tv_nsec = nanoseconds.count()};
}

}  // namespace

EmulatorStandIn::EmulatorStandIn(TargetModel& model, EmulatorOptions options)
    : model_(model),
      options_(std::move(options)),
      slavePath_(pty_.SlavePath()),
      link_(options_.prefix, options_.comPort, slavePath_),
      wakeFd_(MakeWakeFd()),
      commands_(model),
      deadPort_(options_.deadPort),
      server_([this](const std::stop_token& stop) { Serve(stop); }) {}

EmulatorStandIn::~EmulatorStandIn() {
  // A poll with no timeout cannot see the stop token, so Wake makes the wake descriptor readable
  // before the join.
  server_.request_stop();
  Wake();
  server_.join();
}

std::uint8_t EmulatorStandIn::ConnectState() const {
  const std::scoped_lock lock(modelMutex_);
  return commands_.ConnectState();
}

void EmulatorStandIn::SetConnectState(std::uint8_t state) {
  const std::scoped_lock lock(modelMutex_);
  commands_.SetConnectState(state);
}

void EmulatorStandIn::SetConnectAnswer(std::optional<std::uint8_t> state) {
  const std::scoped_lock lock(modelMutex_);
  commands_.SetConnectAnswer(state);
}

std::optional<std::uint32_t> EmulatorStandIn::LastConnectAddress() const {
  const std::scoped_lock lock(modelMutex_);
  return commands_.LastConnectAddress();
}

void EmulatorStandIn::InjectFault(const Fault& fault) {
  const std::scoped_lock lock(faultMutex_);
  faults_.Add(fault);
}

void EmulatorStandIn::ClearFaults() {
  const std::scoped_lock lock(faultMutex_);
  faults_.Clear();
}

void EmulatorStandIn::HangUp() {
  hangUpRequested_.store(true);
  Wake();
}

std::vector<RecordedRequest> EmulatorStandIn::Requests() const {
  const std::scoped_lock lock(recordMutex_);
  return records_;
}

std::vector<RecordedRequest> EmulatorStandIn::TakeRequests() {
  const std::scoped_lock lock(recordMutex_);
  return std::exchange(records_, {});
}

void EmulatorStandIn::ClearRequests() {
  const std::scoped_lock lock(recordMutex_);
  records_.clear();
}

std::size_t EmulatorStandIn::RequestCount() const {
  const std::scoped_lock lock(recordMutex_);
  return records_.size();
}

bool EmulatorStandIn::WaitForRequests(std::size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(recordMutex_);
  return recorded_.wait_for(lock, timeout, [&] { return records_.size() >= count; });
}

void EmulatorStandIn::Record(RecordedRequest request) {
  // With recording off, WaitForRequests with a positive count returns false only at its timeout.
  if (!options_.recordRequests) return;
  {
    const std::scoped_lock lock(recordMutex_);
    records_.push_back(std::move(request));
  }
  recorded_.notify_all();
}

void EmulatorStandIn::Wake() const {
  const std::uint64_t one = 1;
  [[maybe_unused]] const auto written = ::write(wakeFd_.Get(), &one, sizeof one);
}

// The wake descriptor is never drained: it is only signalled to end the serving loop.
void EmulatorStandIn::Serve(const std::stop_token& stop) {
  // A paced line waits a few microseconds per byte: the system's default slack of 50 us on
  // every timed wait would make the line slower than its rate.
  ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
  RequestDecoder decoder;
  auto lastByte = Clock::now();
  while (!stop.stop_requested() && !hangUpRequested_.load()) {
    std::array<pollfd, 2> fds{pollfd{.fd = pty_.Master(), .events = POLLIN, .revents = 0},
                              pollfd{.fd = wakeFd_.Get(), .events = POLLIN, .revents = 0}};
    // Only a partial frame needs a timeout; with nothing pending the thread sleeps until bytes or
    // a wake arrive.
    const int timeout = decoder.MidFrame() ? MillisecondsUntil(lastByte + kStalledFrameLimit) : -1;
    const int ready = ::poll(fds.data(), fds.size(), timeout);
    if (ready < 0 && errno == EINTR) continue;
    // Readiness on the wake descriptor, from the destructor or HangUp, ends the loop; any poll
    // error other than EINTR ends it too.
    if (ready < 0 || fds[1].revents != 0) break;
    if (ready == 0) {
      decoder.DropPartial();
      discardedBytes_.store(decoder.DiscardedBytes());
      continue;
    }
    if (!ReadAndHandle(decoder)) break;
    lastByte = Clock::now();
  }
  // Only a hang-up closes the pty here; a plain stop leaves it open.
  if (hangUpRequested_.load()) {
    pty_.Close();
    hungUp_.store(true);
  }
}

bool EmulatorStandIn::ReadAndHandle(RequestDecoder& decoder) {
  std::array<std::uint8_t, kReadChunk> buffer{};
  const auto count = ::read(pty_.Master(), buffer.data(), buffer.size());
  if (count < 0 && (errno == EAGAIN || errno == EINTR)) return true;
  if (count <= 0) return false;  // the line is gone
  std::vector<Request> requests;
  decoder.Feed(std::span(buffer).first(static_cast<std::size_t>(count)), requests);
  discardedBytes_.store(decoder.DiscardedBytes());
  // A paced line carries requests at its speed too: what was read now has not fully arrived
  // before its bytes' wire time after the line was last busy.
  if (options_.baudRate != 0) {
    // max queues back-to-back reads. At 9600 baud, 13 bytes read on an idle line free it about
    // 13.5 ms from now. Bytes read 5 ms later are queued after that point, not after now.
    requestLineFree_ = std::max(Clock::now(), requestLineFree_) + ByteTime() * count;
    if (!requests.empty() && !WaitUntil(requestLineFree_)) return false;
  }
  for (const auto& request : requests) {
    if (!Handle(request)) return false;
  }
  return true;
}

bool EmulatorStandIn::Handle(const Request& request) {
  RecordedRequest entry{request, {}, std::nullopt, Clock::now()};
  // A dead port records the request with no answer and no fault, and keeps serving.
  if (deadPort_.load()) {
    Record(std::move(entry));
    return true;
  }
  // The fault is taken before the command runs, so a fault that replaces the command also keeps it
  // from changing the model.
  const std::optional<Fault> fault = TakeFault(request);
  const Answer answer = AnswerFor(request, fault);
  entry.fault = fault ? std::optional(fault->kind) : std::nullopt;
  entry.answer = fault ? FaultyAnswerBytes(*fault, answer) : EncodeAnswer(answer);
  // Recorded before it goes out, so that whoever holds the answer also finds the record.
  const std::vector<std::uint8_t> bytes = entry.answer;
  Record(std::move(entry));
  // A hang-up sends nothing; returning false ends the loop, which then closes the pty.
  if (fault && fault->kind == FaultKind::HangUp) {
    hangUpRequested_.store(true);
    return false;
  }
  return Send(bytes);
}

std::optional<Fault> EmulatorStandIn::TakeFault(const Request& request) {
  // A request with a bad CRC leaves the queue untouched, so the fault waits for the repeated
  // request.
  if (!request.crcOk) return std::nullopt;
  const std::scoped_lock lock(faultMutex_);
  return faults_.TakeFor(request.command);
}

Answer EmulatorStandIn::AnswerFor(const Request& request, const std::optional<Fault>& fault) {
  Answer answer = EmulatorCommands::BlankAnswer(request);
  if (!request.crcOk) {
    answer.statusB = frame::kStatusNotDone;
    return answer;
  }
  // A fault that answers in place of the command gets the blank answer; FaultyAnswerBytes fills in
  // its status.
  if (fault && !fault->CommandIsCarriedOut()) return answer;
  // The lock is held only around the command, so a slow paced send never blocks WithModel.
  const std::scoped_lock lock(modelMutex_);
  return commands_.Execute(request);
}

bool EmulatorStandIn::Send(std::span<const std::uint8_t> bytes) {
  if (options_.baudRate == 0) return WriteAll(bytes);
  const auto perByte = ByteTime();
  auto deadline = Clock::now();
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Deadlines add up from one start, so waking late for one byte does not delay the rest: 12
    // bytes at 9600 baud end about 12.5 ms after the start.
    deadline += perByte;
    if (!WaitUntil(deadline) || !WriteAll(bytes.subspan(i, 1))) return false;
  }
  return true;
}

std::chrono::nanoseconds EmulatorStandIn::ByteTime() const {
  // 115200 baud gives 10 * 1e9 / 115200 = 86,805 ns per byte.
  return std::chrono::nanoseconds(kBitsPerByte * 1'000'000'000 / options_.baudRate);
}

bool EmulatorStandIn::WriteAll(std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const auto written = ::write(pty_.Master(), bytes.data(), bytes.size());
    if (written > 0) {
      bytes = bytes.subspan(static_cast<std::size_t>(written));
      continue;
    }
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 && errno != EAGAIN) return false;
    // The driver is not reading and the line is full: wait for room, or for the end.
    std::array<pollfd, 2> fds{pollfd{.fd = pty_.Master(), .events = POLLOUT, .revents = 0},
                              pollfd{.fd = wakeFd_.Get(), .events = POLLIN, .revents = 0}};
    // Waits with no timeout; only room on the line or the wake descriptor ends the wait.
    if (::poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR) return false;
    if (fds[1].revents != 0) return false;
  }
  return true;
}

bool EmulatorStandIn::WaitUntil(Clock::time_point deadline) const {
  pollfd wakeUp{.fd = wakeFd_.Get(), .events = POLLIN, .revents = 0};
  for (;;) {
    const timespec left = TimespecUntil(deadline);
    const int ready = ::ppoll(&wakeUp, 1, &left, nullptr);
    // Timeout means the deadline was reached. A readable wake descriptor or an error returns
    // false, and EINTR retries with the time still left.
    if (ready == 0) return true;
    if (ready > 0 || errno != EINTR) return false;
  }
}

}  // namespace vardek::sim
