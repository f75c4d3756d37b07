#include "emulator/CMySerial.h"

#include <algorithm>

#include "emulator/FrameProtocol.h"
#include "platform/Clock.h"

namespace vardek {
namespace {

constexpr int kBitsPerCharacter = 10;  // start, 8 data, stop
// Quiet for this many characters ends the discard; USB adapters deliver in bursts a few
// milliseconds apart, so never less than kMinQuietMs.
constexpr int kQuietCharacters = 8;
constexpr int kMinQuietMs = 20;
constexpr int kDiscardMarginMs = 100;

int CharactersMs(std::uint32_t baud, int characters) {
  const std::uint64_t rate = baud > 0 ? baud : 1;
  return static_cast<int>((std::uint64_t{1000} * kBitsPerCharacter * characters + rate - 1) / rate);
}

}  // namespace

CMySerial::Claim::Claim(CMySerial& serial) : serial_(serial), held_(serial.TryHold()) {}

CMySerial::Claim::~Claim() {
  if (held_) serial_.Release();
}

bool CMySerial::TryHold() {
  std::thread::id free{};
  if (!holder_.compare_exchange_strong(free, std::this_thread::get_id())) return false;
  busy = 1;
  return true;
}

void CMySerial::Release() {
  busy = 0;
  holder_ = std::thread::id{};
}

void CMySerial::SetLineParams(std::uint32_t baud, int parityCheckFlag, std::uint8_t parityCode,
                              std::uint8_t dataBitsCount, std::uint8_t stopBitsCode) {
  baudRate = baud;
  parityCheck = parityCheckFlag;
  parity = parityCode;
  dataBits = dataBitsCount;
  stopBits = stopBitsCode;
}

std::string CMySerial::DeviceName(int port) {
  return (port <= 9 ? "COM" : "\\\\.\\COM") + std::to_string(port);
}

int CMySerial::Open(int port) {
  portNumber = port;
  const std::string name = DeviceName(port);
  for (int attempt = 0; attempt < kOpenTries; ++attempt) {
    {
      const std::lock_guard lock(deviceMutex_);
      const auto opened = device_->Open(name);
      if (opened == SerialLine::OpenResult::NotFound) return 0;
      if (opened == SerialLine::OpenResult::Opened) {
        const platform::LineSettings settings{baudRate, (parityCheck & 1) != 0, parity, dataBits,
                                              stopBits};
        const bool configured = device_->Configure(settings);
        if (!configured) device_->Close();
        open_ = configured;
        return configured ? 1 : 0;
      }
    }
    // Held by another program: try again a little later.
    platform::Sleep(kRetryPauseMs);
    Close();
  }
  return 0;
}

void CMySerial::Close() {
  const std::lock_guard lock(deviceMutex_);
  open_ = false;
  device_->Close();
}

bool CMySerial::Transfer(bool writing, const std::uint8_t* bytes, int count,
                         std::uint8_t* readByte) {
  // Inside this thread's exchange the port is already held; otherwise hold it for this one
  // transfer, or fail at once when another thread has it.
  const bool ownExchange = holder_.load() == std::this_thread::get_id();
  if (!ownExchange && !TryHold()) return false;
  int done = -1;
  {
    const std::lock_guard lock(deviceMutex_);
    if (device_->IsOpen()) {
      const int limit = transferLimitMs_.load();
      done = writing ? device_->Write(bytes, count, limit) : device_->ReadByte(*readByte, limit);
      const int wanted = writing ? count : 1;
      // An abandoned transfer: drop what is queued so that a late answer does not stay behind.
      if (done != wanted && overlappedMode != 0) device_->Purge();
    }
  }
  if (!ownExchange) Release();
  return done == (writing ? count : 1);
}

int CMySerial::Write(const std::uint8_t* bytes, int count) {
  return Transfer(true, bytes, std::clamp(count, 0, kMaxTransfer), nullptr) ? 1 : 0;
}

int CMySerial::ReadByte(int& value) {
  std::uint8_t byte = 0;
  if (!Transfer(false, nullptr, 0, &byte)) return 0;
  value = byte;
  return 1;
}

int CMySerial::QuietTimeMs() const {
  return std::max(kMinQuietMs, CharactersMs(baudRate, kQuietCharacters));
}

void CMySerial::DiscardRest() {
  if (holder_.load() != std::this_thread::get_id()) return;  // another thread's answer
  // Bounded: a whole frame's wire time, the quiet time and a margin for adapter latency.
  const int limit = CharactersMs(baudRate, kFrameBufferSize) + QuietTimeMs() + kDiscardMarginMs;
  const std::lock_guard lock(deviceMutex_);
  device_->DiscardUntilQuiet(QuietTimeMs(), limit);
}

}  // namespace vardek
