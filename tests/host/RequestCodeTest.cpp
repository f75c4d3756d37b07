// Request codes are 32-bit arguments. AG_HistFunc, DllUv3Cap and EnumUv351 compare the whole
// value; every other export takes only its low 16 bits, so a high bit changes nothing.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "HostFixture.h"
#include "host/DriverState.h"

namespace vardek {
namespace {

// Bit 16 lies just above the low 16 bits that most exports read, so OR-ing it into a served code
// shows which exports look at the whole value.
constexpr std::uint32_t kHighBit = 0x10000;

// What a call did, as far as the host can tell: the result, the window messages sent, the
// state it set and the link operations it called.
struct Outcome {
  std::uintptr_t result = 0;
  std::size_t messages = 0;
  std::uint32_t hostMessage = 0;
  std::vector<std::string> linkCalls;
  // Defaulted equality compares all four fields. Two runs match only if the result, the message
  // count, hostMessage and the ordered link call list all agree.
  bool operator==(const Outcome&) const = default;
};

// gtest uses this overload to print an Outcome in a failure message. It prints the number of link
// calls, not their names.
void PrintTo(const Outcome& o, std::ostream* out) {
  *out << "result " << o.result << ", " << o.messages << " messages, hostMessage " << o.hostMessage
       << ", " << o.linkCalls.size() << " link calls";
}

struct CodeCase {
  const char* name;
  std::uint32_t code;  // a request the export serves
  bool wholeValue;     // compares the whole value: the high bit makes the code unknown
  std::function<std::uintptr_t(hoststub::HostStandIn&, hoststub::DriverExports&, std::uint32_t)>
      call;
};

void PrintTo(const CodeCase& c, std::ostream* out) { *out << c.name; }

std::vector<CodeCase> Cases() {
  static std::uint8_t buffer[16];
  static AddressRecord address{0xF0000030, 0};
  static AttributeRequest attribute{};
  static RegisterValue value{};
  static std::uint32_t encoded = 0xFF000000;
  static HostBreakpoint record{};
  static const char text[] = "hi";
  return {
      {"AG_Init", 0x311, false,
       [](auto&, auto& e, std::uint32_t c) { return e.AG_Init(c, 0x4711); }},
      {"AG_MemAcc", 1, false,
       [](auto&, auto& e, std::uint32_t c) { return e.AG_MemAcc(c, buffer, &address, 16); }},
      {"AG_MemAtt", 2, false,
       [](auto&, auto& e, std::uint32_t c) { return e.AG_MemAtt(c, 0, &attribute); }},
      {"AG_RegAcc", 1, false,
       [](auto&, auto& e, std::uint32_t c) { return e.AG_RegAcc(c, 0, &value); }},
      {"AG_AllReg", 1, false,
       [](auto&, auto& e, std::uint32_t c) { return e.AG_AllReg(c, nullptr); }},
      {"AG_BpInfo", 1, false,
       [](auto&, auto& e, std::uint32_t c) { return e.AG_BpInfo(c, &encoded); }},
      {"AG_BreakFunc", 1, false,
       [](auto&, auto& e, std::uint32_t c) {
         // AG_BreakFunc returns a pointer, which is cast so every case yields the same integer
         // result type.
         return reinterpret_cast<std::uintptr_t>(e.AG_BreakFunc(c, 0, &encoded, &record));
       }},
      {"AG_GoStep", 1, false,
       [](auto&, auto& e, std::uint32_t c) { return e.AG_GoStep(c, 1, &encoded); }},
      {"AG_Serial", 1, false,
       [](auto&, auto& e, std::uint32_t c) { return e.AG_Serial(c, 0, 2, text); }},
      {"AG_HistFunc", 1, true,
       [](auto&, auto& e, std::uint32_t c) { return e.AG_HistFunc(c, 0, 0); }},
      {"DllUv3Cap", 2, true,
       [](auto&, auto& e, std::uint32_t c) { return e.DllUv3Cap(c, nullptr); }},
      {"EnumUv351", 2, true,
       [](auto& host, auto& e, std::uint32_t c) { return e.EnumUv351(&host.enumRecord(), c); }},
  };
}

class RequestCodeTest : public test::HostFixture, public ::testing::WithParamInterface<CodeCase> {
 protected:
  // Host records, the link call log and hostMessage are cleared before each call. This makes the
  // two runs of a case comparable field by field instead of accumulating.
  Outcome Run(std::uint32_t code) {
    host.ClearRecords();
    staticJournal->calls.clear();
    HostState().hostMessage = 0;
    Outcome outcome;
    outcome.result = GetParam().call(host, exports, code);
    outcome.messages = host.Messages().size();
    outcome.hostMessage = HostState().hostMessage.load();
    outcome.linkCalls = staticJournal->calls;
    return outcome;
  }
};

// A session is started first. For whole-value exports the high bit must give result 0 and some
// outcome different from the served code. For the others, every field of the outcome must equal
// the served one.
TEST_P(RequestCodeTest, AHighBitInTheCodeIsIgnoredOrMakesTheCodeUnknown) {
  ASSERT_EQ(Init(0x100), 0U);
  const Outcome served = Run(GetParam().code);
  const Outcome withHighBit = Run(GetParam().code | kHighBit);
  if (GetParam().wholeValue) {
    EXPECT_EQ(withHighBit.result, 0U);
    EXPECT_NE(served, withHighBit);
  } else {
    EXPECT_EQ(withHighBit, served);
  }
}

// ValuesIn takes the vector once at instantiation; each case's name field becomes its test name.
INSTANTIATE_TEST_SUITE_P(Exports, RequestCodeTest, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vardek
