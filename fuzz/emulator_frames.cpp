// The emulator link's answer path: every operation of the link, chosen by the input, against
// a line that answers each request from the input (well-formed frames with fuzzed contents,
// raw bytes, silence), on virtual time.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "FuzzSupport.h"
#include "emulator/CHardDebug.h"
#include "emulator/EmulatorCommands.h"
#include "emulator/FrameProtocol.h"
#include "host/DriverState.h"
#include "host/TestHooks.h"
#include "settings/DriverSettings.h"

namespace vardek::fuzz {
namespace {

// Answers each request frame from the input as soon as it is written.
class ScriptedLine final : public SerialLine {
 public:
  // Shares the input with the driver loop, so operations and answers are drawn from one stream in
  // call order.
  explicit ScriptedLine(FuzzedDataProvider& input) : input_(input) {}

  // Draw 1 gives NotFound and draw 2 gives Failed. Every other draw, including the 0 of an
  // exhausted input, opens the line.
  OpenResult Open(std::string_view) override {
    switch (input_.ConsumeIntegralInRange<int>(0, 15)) {
      case 1: return OpenResult::NotFound;
      case 2: return OpenResult::Failed;
      default: open_ = true; return OpenResult::Opened;
    }
  }
  void Close() override { open_ = false; }
  bool IsOpen() const override { return open_; }
  bool Configure(const platform::LineSettings&) override { return true; }
  // The frame length must lie in 1..kFrameBufferSize. One write in 64 fails with no answer queued;
  // otherwise the answer is queued before returning, so the link's next reads find it.
  int Write(const std::uint8_t* bytes, int count, int) override {
    VARDEK_FUZZ_CHECK(count > 0 && count <= kFrameBufferSize);
    if (input_.ConsumeIntegralInRange<int>(0, 63) == 1) return -1;
    Answer(bytes, count);
    return count;
  }
  // Returns 0 at once when nothing is pending, whatever the wait; on the fuzz clock this plays the
  // part of a timeout.
  int ReadByte(std::uint8_t& value, int) override {
    if (pending_.empty()) return 0;
    value = pending_.front();
    pending_.pop_front();
    return 1;
  }
  // Purging and waiting for quiet both just drop whatever answer is still pending.
  void Purge() override { pending_.clear(); }
  void DiscardUntilQuiet(int, int) override { pending_.clear(); }

 private:
  void Answer(const std::uint8_t* request, int count) {
    // Any unread answer to an earlier request is dropped, so reads only ever see the answer to the
    // latest request.
    pending_.clear();
    // An empty input ends in silence, so that every wait runs out. Most answers are clean,
    // so that sequences of many exchanges (flash status loops, run control) get through.
    const int kind = input_.ConsumeIntegralInRange<int>(0, 15);
    if (kind == 0) return;
    if (kind == 1) {
      // Kind 1 queues up to 600 raw bytes, with no frame structure guaranteed.
      const auto raw = input_.ConsumeBytes<std::uint8_t>(input_.ConsumeIntegralInRange(0, 600));
      pending_.assign(raw.begin(), raw.end());
      return;
    }
    // A frame with the right CRC: the request's head echoed, then the data.
    const int asked = count >= 8 ? request[6] * 256 + request[7] : 0;
    // Kind 2 draws any length up to 4 past kMaxAnswerData, so oversized answers are also tried.
    // Other kinds answer with the asked length, capped at kMaxAnswerData.
    const int length = kind == 2 ? input_.ConsumeIntegralInRange(0, kMaxAnswerData + 4)
                                 : std::min(asked, kMaxAnswerData);
    // The layout is 8 head bytes, length data bytes, 2 status bytes and 2 CRC bytes.
    std::vector<std::uint8_t> frame(static_cast<std::size_t>(length) + 12, 0);
    frame[0] = kFrameStart;
    // Head bytes 1 to 5 echo the request's; any the request lacks stay 0.
    for (int i = 1; i < 6 && i < count; ++i) frame[static_cast<std::size_t>(i)] = request[i];
    frame[6] = static_cast<std::uint8_t>(length >> 8);
    frame[7] = static_cast<std::uint8_t>(length);
    // Register values mostly from the bits the link tests (done, busy, write enabled).
    static constexpr std::array<std::uint8_t, 8> kBits{0x00, 0x01, 0x02, 0x03,
                                                       0x08, 0x0A, 0xFE, 0xFF};
    for (int i = 0; i < length; ++i) {
      // Only answers of up to 4 bytes draw from kBits; longer data is random.
      frame[static_cast<std::size_t>(i) + 8] = length <= 4 && input_.ConsumeBool()
                                                   ? input_.PickValueInArray(kBits)
                                                   : input_.ConsumeIntegral<std::uint8_t>();
    }
    // Kind 3 injects one fault: 0 sets the circuit-failure status, 1 the not-done status, and 2
    // truncates the frame. Other kinds leave both status bytes 0.
    const int fault = kind == 3 ? input_.ConsumeIntegralInRange(0, 2) : -1;
    frame[static_cast<std::size_t>(length) + 8] = fault == 0 ? kStatusCircuitFailure : 0;
    frame[static_cast<std::size_t>(length) + 9] = fault == 1 ? kStatusNotDone : 0;
    // The CRC covers the head, the data and both status bytes, and is stored high byte first after
    // them.
    const std::uint16_t crc = FrameCrc(frame.data(), static_cast<std::size_t>(length) + 10);
    frame[static_cast<std::size_t>(length) + 10] = static_cast<std::uint8_t>(crc >> 8);
    frame[static_cast<std::size_t>(length) + 11] = static_cast<std::uint8_t>(crc);
    // The frame is cut to fewer bytes than its full size, so it always ends early, even though its
    // CRC was correct.
    if (fault == 2) frame.resize(input_.ConsumeIntegralInRange<std::size_t>(0, frame.size() - 1));
    pending_.assign(frame.begin(), frame.end());
  }

  FuzzedDataProvider& input_;
  bool open_ = false;
  std::deque<std::uint8_t> pending_;
};

// RawExchange picks from these known codes half the time and otherwise uses any byte as a command.
constexpr std::array<int, 26> kCommands{
    CMD_CONNECT_INIT, CMD_CONNECT_DONE, CMD_RESET,       CMD_HALT,        CMD_BREAK_STATUS,
    CMD_STEP,         CMD_RUN,          CMD_WRITE_IDATA, CMD_READ_IDATA,  CMD_WRITE_SFR,
    CMD_READ_SFR,     CMD_WRITE_XDATA,  CMD_READ_XDATA,  CMD_WRITE_CODE,  CMD_READ_CODE,
    CMD_PREPARE,      CMD_WRITE_PC,     CMD_READ_PC,     CMD_SET_BREAK,   CMD_CLEAR_BREAKS,
    CMD_QUERY_RUN,    CMD_QUERY_STOP,   CMD_READ_FLASH,  CMD_ERASE_FLASH, CMD_CONNECT,
    CMD_DISCONNECT};

// A buffer of exactly the asked size, so that any access beyond it is caught.
std::vector<std::uint8_t> Buffer(FuzzedDataProvider& input, int count) {
  auto bytes = input.ConsumeBytes<std::uint8_t>(static_cast<std::size_t>(count));
  bytes.resize(static_cast<std::size_t>(count));
  return bytes;
}

void RawExchange(CHardDebug& link, FuzzedDataProvider& input) {
  const int command = input.ConsumeBool() ? input.PickValueInArray(kCommands)
                                          : input.ConsumeIntegral<std::uint8_t>();
  const int address = input.ConsumeIntegral<int>();
  // The range includes negative lengths and lengths up to 16 past the largest answer.
  const int asked = input.ConsumeIntegralInRange(-2, kMaxAnswerData + 16);
  std::vector<std::uint8_t> data = Buffer(input, std::max(asked, 0));
  int length = asked;
  int result = -1;
  const int done =
      link.ExecCommand(command, address, length, data.empty() ? nullptr : data.data(), result);
  // A nonzero return must come with kResultSuccess, and a zero return with any other result.
  if (done != 0) {
    VARDEK_FUZZ_CHECK(result == kResultSuccess);
    // An answer never brings more than was asked for.
    if (IsReadCommand(command)) VARDEK_FUZZ_CHECK(length >= 0 && length <= std::max(asked, 0));
  } else {
    VARDEK_FUZZ_CHECK(result != kResultSuccess);
  }
}

void RunOperation(CHardDebug& link, FuzzedDataProvider& input) {
  const int address = input.ConsumeIntegralInRange(-16, 0x10010);
  const int count = input.ConsumeIntegralInRange(0, 700);
  // Draw 26 falls to the default, which only queries the disconnection state.
  switch (input.ConsumeIntegralInRange(0, 26)) {
    case 0: RawExchange(link, input); break;
    case 1: {
      auto b = Buffer(input, count);
      link.ReadInData(address, count, b.data());
      break;
    }
    case 2: {
      auto b = Buffer(input, count);
      link.ReadExtData(address, count, b.data());
      break;
    }
    case 3: {
      auto b = Buffer(input, count);
      link.ReadCode(address, count, b.data());
      break;
    }
    case 4: {
      auto b = Buffer(input, count);
      link.WriteCode(address, count, b.data());
      break;
    }
    case 5: {
      auto b = Buffer(input, count);
      link.WriteExtData(address, count, b.data());
      break;
    }
    case 6: {
      auto b = Buffer(input, count);
      link.WriteInData(address, count, b.data());
      break;
    }
    case 7: {
      int value = 0;
      link.ReadSfr(address & 0xFF, value);
      break;
    }
    case 8: link.WriteSfr(address & 0xFF, input.ConsumeIntegral<std::uint8_t>()); break;
    case 9: link.EraseChip(); break;
    case 10: link.WriteFlash(address, input.ConsumeIntegral<std::uint8_t>()); break;
    case 11: link.ResetTarget(input.ConsumeIntegralInRange(0, 2)); break;
    case 12: link.StepTarget(); break;
    case 13: link.GoTarget(); break;
    case 14: {
      int replaced = 0;
      if (link.SetBreakpoint(address, replaced) != 0) {
        // A breakpoint that was set holds a slot of its own.
        const auto& slots = link.bpSlots;
        VARDEK_FUZZ_CHECK(std::count(slots.begin(), slots.end(), address) >= 1);
      }
      break;
    }
    case 15: link.DeleteBreakpoint(address); break;
    case 16: link.GetStopAddress(); break;
    case 17: link.WritePC(address); break;
    case 18: {
      RegisterRecord record{};
      link.ReadRegisterFile(record);
      break;
    }
    case 19: {
      RegisterRecord record{};
      const auto bytes = input.ConsumeBytes<std::uint8_t>(sizeof record);
      std::copy(bytes.begin(), bytes.end(), reinterpret_cast<std::uint8_t*>(&record));
      link.WriteRegisterFile(record);
      break;
    }
    case 20: {
      int value = 0;
      link.ReadCodeByte(address, value);
      break;
    }
    case 21: link.PrepareTarget(); break;
    case 22:
      // Tries ports from -1 to 16 with any 16-bit second argument.
      link.Open(input.ConsumeIntegralInRange(-1, 16), input.ConsumeIntegral<std::uint16_t>());
      break;
    case 23:
      // Reopening the line after Close lets the operations that follow run on an open line again.
      link.Close();
      link.serial().Open(1);
      break;
    case 24: link.FlashWriteEnable(); break;
    case 25: link.StopTarget(); break;
    default: link.IsDisconnected(); break;
  }
  // The slot bookkeeping stays within its four slots.
  VARDEK_FUZZ_CHECK((link.bpMask & ~0x0F) == 0);
}

}  // namespace
}  // namespace vardek::fuzz

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  vardek::fuzz::FuzzPrefix();
  vardek::fuzz::InstallQuietHost();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vardek;
  static fuzz::FuzzClock clock;
  ResetDriverForTests();
  FuzzedDataProvider input(data, size);
  // Each input chooses bUseFlash before the link is built.
  DriverSettings().bUseFlash = input.ConsumeBool() ? 1 : 0;
  {
    // The link takes ownership of the scripted line.
    CHardDebug link(0x10000000u, std::make_unique<fuzz::ScriptedLine>(input));
    // Opens the line before any operation, as the driver loop expects an open line from the start.
    link.serial().Open(1);
    // At most 64 operations, stopping early once the input is used up.
    for (int i = 0; i < 64 && input.remaining_bytes() > 0; ++i) fuzz::RunOperation(link, input);
    link.Close();
  }
  // Cleared again so that this input's driver state does not reach the next one.
  ResetDriverForTests();
  return 0;
}
