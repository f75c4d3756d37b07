// The co-simulation link's side of the line protocol: the opening exchange (accept, the
// greeting, the two declarations), then the link's operations chosen by the input, every
// line from the peer taken from the input; on virtual time. Also the value-line round trip.
#include <fuzzer/FuzzedDataProvider.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "LinkProbe.h"
#include "cosim/CCoverDebug.h"
#include "cosim/SignalLines.h"
#include "host/DriverState.h"
#include "host/TestHooks.h"

namespace vardek::fuzz {
namespace {

// Handles no process has open: closing them fails harmlessly.
constexpr int kServerHandle = 1'000'001;
// It is paired with kServerHandle. Neither value is a handle this process holds.
constexpr int kClientHandle = 1'000'002;

// The callbacks take no context argument, so they reach the current input and link through these
// globals. Each is set only while one input runs.
FuzzedDataProvider* peer = nullptr;
CCoverDebug* link = nullptr;
// Owns the text that GetLine returns. Its pointer stays valid until the next GetLine call replaces
// it.
std::string lastLine;

// Ignores its arguments and hands back the fixed server handle, so no socket is ever made.
int MakeServer(int, int) { return kServerHandle; }

// One draw in eight fails the accept with ETIMEDOUT or ECONNABORTED in errno. Otherwise the peer
// name points at a static array, which outlives the call, and the client handle is returned.
int AcceptServer(int, char** peerName) {
  static char name[] = "127.0.0.1";
  if (peer->ConsumeIntegralInRange(0, 7) == 1) {
    errno = peer->ConsumeBool() ? ETIMEDOUT : ECONNABORTED;
    return -1;
  }
  *peerName = name;
  return kClientHandle;
}

// One send in 64 reports failure with -1. Apart from being non-null, the outgoing text is not
// examined.
int PutLine(int, const char* text) {
  VARDEK_FUZZ_CHECK(text != nullptr);
  return peer->ConsumeIntegralInRange(0, 63) == 1 ? -1 : 0;
}

// A value line the link can act on: as many words as declared (give or take), most of them
// 0 or 1, the rest anything.
std::string ValueLine() {
  // Sizes the line to the FromClient count the link has recorded, or to 3 when no link is set.
  const int declared =
      link != nullptr ? static_cast<int>(test::LinkProbe::FromClientCount(*link)) : 3;
  // The count varies by one either way; a declared count of 3 gives 2, 3 or 4 words. A result of
  // -1 runs the loop zero times.
  const int words = declared + peer->ConsumeIntegralInRange(-1, 1);
  // An optional leading space and the occasional doubled separator below test how the link splits
  // on extra blanks.
  std::string line = peer->ConsumeBool() ? " " : "";
  for (int i = 0; i < words; ++i) {
    const int pick = peer->ConsumeIntegralInRange(0, 3);
    // Picks 0 and 1 are written as themselves, so half the words are bits. The others are any
    // int32, negatives included.
    line += pick < 2 ? std::to_string(pick) : std::to_string(peer->ConsumeIntegral<std::int32_t>());
    line += peer->ConsumeIntegralInRange(0, 7) == 0 ? "  " : " ";
  }
  return line + "\n";
}

// Lines a peer sends while opening, the declarations in their usual and in other forms.
constexpr const char* kOpeningLines[] = {"Hello",
                                         "ToClient request cmd ack address dataout",
                                         "FromClient finished bp_stopped datain",
                                         "ToClient  clock request  cmd ack address dataout reset",
                                         "FromClient irq finished  bp_stopped datain  busy",
                                         "ToClient request request cmd ack address dataout",
                                         "FromClient",
                                         ""};

// ConsumeIntegralInRange returns the low end of its range once the data runs out, so the 0 case is
// what an exhausted input reaches.
char* GetLine(int, int) {
  // An empty input ends the connection.
  switch (peer->ConsumeIntegralInRange(0, 7)) {
    case 0: return nullptr;
    // Arbitrary text of up to 4096 bytes, which may hold newlines or control bytes.
    case 1: lastLine = peer->ConsumeRandomLengthString(4096); break;
    case 2: lastLine = peer->PickValueInArray(kOpeningLines); break;
    default: lastLine = ValueLine(); break;
  }
  // Points into lastLine, so the link must be finished with it before its next GetLine call.
  return lastLine.data();
}

// Formats up to 40 int32 values and splits the line again; each word must convert back to its
// value. With zero values the line must split into zero words.
void CheckValueLineRoundTrip(FuzzedDataProvider& input) {
  std::vector<std::int32_t> values(input.ConsumeIntegralInRange(0, 40));
  for (auto& value : values) value = input.ConsumeIntegral<std::int32_t>();
  std::string line;
  FormatValueLine(values, line);
  const std::vector<std::string_view> words = SplitWords(line);
  VARDEK_FUZZ_CHECK(words.size() == values.size());
  for (std::size_t i = 0; i < words.size(); ++i)
    VARDEK_FUZZ_CHECK(WordValue(words[i]) == values[i]);
}

// ConsumeBytes returns fewer bytes when the input is short. The resize pads with zeros, so the
// buffer always holds exactly count bytes.
std::vector<std::uint8_t> Buffer(FuzzedDataProvider& input, int count) {
  auto bytes = input.ConsumeBytes<std::uint8_t>(static_cast<std::size_t>(count));
  bytes.resize(static_cast<std::size_t>(count));
  return bytes;
}

void RunOperation(CCoverDebug& cosim, FuzzedDataProvider& input) {
  // The address range reaches 16 past each end of the 64 KB space, so that bounds handling at the
  // edges is exercised.
  const int address = input.ConsumeIntegralInRange(-16, 0x10010);
  const int count = input.ConsumeIntegralInRange(0, 300);
  switch (input.ConsumeIntegralInRange(0, 23)) {
    case 0: {
      auto b = Buffer(input, count);
      cosim.ReadInData(address, count, b.data());
      break;
    }
    case 1: {
      auto b = Buffer(input, count);
      cosim.ReadExtData(address, count, b.data());
      break;
    }
    case 2: {
      auto b = Buffer(input, count);
      cosim.ReadCode(address, count, b.data());
      break;
    }
    case 3: {
      auto b = Buffer(input, count);
      cosim.WriteCode(address, count, b.data());
      break;
    }
    case 4: {
      auto b = Buffer(input, count);
      cosim.WriteExtData(address, count, b.data());
      break;
    }
    case 5: {
      auto b = Buffer(input, count);
      cosim.WriteInData(address, count, b.data());
      break;
    }
    case 6: {
      int value = 0;
      // Masking keeps the SFR address within 0..255; for example, -16 becomes 0xF0.
      cosim.ReadSfr(address & 0xFF, value);
      break;
    }
    case 7: cosim.WriteSfr(address & 0xFF, input.ConsumeIntegral<std::uint8_t>()); break;
    case 8: cosim.EraseChip(); break;
    case 9: cosim.ResetTarget(input.ConsumeIntegralInRange(0, 2)); break;
    case 10: cosim.StepTarget(); break;
    case 11: cosim.GoTarget(); break;
    case 12: {
      int replaced = 0;
      cosim.SetBreakpoint(address, replaced);
      break;
    }
    case 13: cosim.DeleteBreakpoint(address); break;
    case 14: cosim.GetStopAddress(); break;
    case 15: cosim.WritePC(address); break;
    case 16: {
      RegisterRecord record{};
      cosim.ReadRegisterFile(record);
      break;
    }
    case 17: {
      RegisterRecord record{};
      const auto bytes = input.ConsumeBytes<std::uint8_t>(sizeof record);
      // Bytes not supplied by a short input keep the zeros from value-initialisation.
      std::copy(bytes.begin(), bytes.end(), reinterpret_cast<std::uint8_t*>(&record));
      cosim.WriteRegisterFile(record);
      break;
    }
    case 18: {
      int value = 0;
      cosim.ReadCodeByte(address, value);
      break;
    }
    case 19: cosim.StopTarget(); break;
    case 20:
      // Sends an arbitrary command word of up to 16 characters with the drawn address and count.
      test::LinkProbe::SendCommand(cosim, input.ConsumeRandomLengthString(16), address, count);
      break;
    case 21: cosim.WriteFlash(address, count); break;
    case 22: {
      // The download's read-back and erase, and a command the link does not know.
      constexpr int kCommands[] = {33, 38, 11};
      std::uint8_t buffer[256] = {};
      int length = count;
      int result = 0;
      cosim.ExecCommand(input.PickValueInArray(kCommands), address, length, buffer, result);
      // The link may shorten the length it reports, but must never report more than was asked for.
      VARDEK_FUZZ_CHECK(length <= count);
      break;
    }
    // Only draw 23 lands here.
    default: cosim.IsDisconnected(); break;
  }
}

}  // namespace
}  // namespace vardek::fuzz

// Both are process-wide and done once: the prefix directory and a host whose message boxes stay
// silent.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  vardek::fuzz::FuzzPrefix();
  vardek::fuzz::InstallQuietHost();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vardek;
  // The clock is built on the first input and stays installed, so virtual time keeps running
  // across inputs.
  static fuzz::FuzzClock clock;
  // Resetting before and after each input keeps driver state from one input out of the next.
  ResetDriverForTests();
  FuzzedDataProvider input(data, size);
  fuzz::peer = &input;
  // Runs when the first draw is 0, so one input in sixteen takes this path, and so does an empty
  // input. It consumes bytes before the link starts.
  if (input.ConsumeIntegralInRange(0, 15) == 0) fuzz::CheckValueLineRoundTrip(input);
  {
    CCoverDebug::Limits limits;
    // The fuzz clock returns from sleeps at once, so a wait of this length costs no real time.
    limits.peerWaitMs = 3000;
    CCoverDebug cosim(limits);
    // Lets ValueLine size its lines to this link's declarations.
    fuzz::link = &cosim;
    SocketEntries socket;
    socket.sockMakeServer = &fuzz::MakeServer;
    socket.sockAcceptServer = &fuzz::AcceptServer;
    socket.sockPutLine = &fuzz::PutLine;
    socket.sockGetLine = &fuzz::GetLine;
    // Runs the opening exchange through the four callbacks above, taking each peer line from the
    // input.
    test::LinkProbe::Serve(cosim, socket, fuzz::kServerHandle);
    // At most 32 operations, stopping early once the input is used up.
    for (int i = 0; i < 32 && input.remaining_bytes() > 0; ++i) fuzz::RunOperation(cosim, input);
    cosim.Close();
    // Cleared before cosim is destroyed, so the callbacks never reach a dead link.
    fuzz::link = nullptr;
  }
  fuzz::peer = nullptr;
  ResetDriverForTests();
  return 0;
}
