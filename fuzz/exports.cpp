// The twelve exports with host records whose contents come from the input, called in an
// order the input chooses, the host's side played by the host stand-in and the target by a
// recording link whose operations fail where the input says; on virtual time.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "RecordingLink.h"
#include "StaticExports.h"
#include "host/DriverState.h"
#include "host/LinkHandling.h"
#include "host/TestHooks.h"
#include "hoststub/HostStandIn.h"

namespace vardek::fuzz {
namespace {

// Codes each export knows, and a few it does not.
constexpr std::array<std::uint32_t, 14> kInitCodes{0x100, 0x201, 0x204,   0x207, 0x30B,
                                                   0x313, 0x314, 0x321,   0x40C, 0x40D,
                                                   0x0,   0x1FF, 0x10100, 0xFFFF};

template <typename T>
T Record(FuzzedDataProvider& input) {
  T record{};
  const auto bytes = input.ConsumeBytes<std::uint8_t>(sizeof(T));
  if (!bytes.empty()) std::memcpy(&record, bytes.data(), bytes.size());
  return record;
}

// Holds what the records of one input point to, for as long as the input runs.
struct Storage {
  std::deque<std::vector<std::uint8_t>> buffers;
  std::deque<std::string> texts;
  std::deque<HostBreakpoint> breakpoints;
  std::deque<EnumRecord> enumRecords;  // the driver remembers the last one until the session ends
  std::vector<DownloadBlock> blocks;

  std::uint8_t* Buffer(FuzzedDataProvider& input, std::size_t count) {
    auto& bytes = buffers.emplace_back(input.ConsumeBytes<std::uint8_t>(count));
    bytes.resize(count);
    return bytes.data();
  }
  char* Text(FuzzedDataProvider& input, std::size_t capacity) {
    std::string& text = texts.emplace_back(input.ConsumeRandomLengthString(capacity));
    text.resize(std::max(text.size(), capacity - 1));
    return text.data();
  }
};

// The host's breakpoint list: records from the input, with a command text now and then.
HostBreakpoint* BreakpointList(FuzzedDataProvider& input, Storage& storage) {
  HostBreakpoint* head = nullptr;
  const int count = input.ConsumeIntegralInRange(0, 6);
  for (int i = 0; i < count; ++i) {
    HostBreakpoint& bp = storage.breakpoints.emplace_back(Record<HostBreakpoint>(input));
    bp.command = input.ConsumeBool() ? storage.Text(input, 64) : nullptr;
    bp.next = head;
    head = &bp;
  }
  return head;
}

void CallExport(hoststub::HostStandIn& host, FuzzedDataProvider& input, Storage& storage) {
  const hoststub::DriverExports& e = host.driver();
  const std::uint32_t code = input.ConsumeBool()
                                 ? input.ConsumeIntegralInRange<std::uint32_t>(0, 16)
                                 : input.ConsumeIntegral<std::uint32_t>();
  switch (input.ConsumeIntegralInRange(0, 12)) {
    case 0: {
      const auto count = input.ConsumeIntegralInRange<std::uint32_t>(0, 0x1100);
      AddressRecord address{input.ConsumeIntegral<std::uint32_t>(), 0};
      e.AG_MemAcc(code, storage.Buffer(input, count), &address, count);
      break;
    }
    case 1: {
      AttributeRequest request{};
      request.at.address = input.ConsumeIntegral<std::uint32_t>();
      request.count = input.ConsumeIntegralInRange<std::uint32_t>(0, 0x20000);
      e.AG_MemAtt(code, input.ConsumeIntegral<std::uint32_t>(), &request);
      break;
    }
    case 2: {
      RegisterValue value = Record<RegisterValue>(input);
      e.AG_RegAcc(code, input.ConsumeIntegral<std::uint32_t>(),
                  input.ConsumeBool() ? &value : nullptr);
      break;
    }
    case 3: {
      RegisterRecord record = Record<RegisterRecord>(input);
      e.AG_AllReg(code, &record);
      break;
    }
    case 4: {
      std::uint32_t address = input.ConsumeIntegral<std::uint32_t>();
      e.AG_BpInfo(code, input.ConsumeBool() ? &address : nullptr);
      break;
    }
    case 5: {
      std::uint32_t address = input.ConsumeIntegral<std::uint32_t>();
      host.breakpointList = BreakpointList(input, storage);
      HostBreakpoint* record = host.breakpointList != nullptr && input.ConsumeBool()
                                   ? host.breakpointList
                                   : BreakpointList(input, storage);
      e.AG_BreakFunc(code, input.ConsumeIntegral<std::uint32_t>(), &address, record);
      break;
    }
    case 6: {
      std::uint32_t address = input.ConsumeIntegral<std::uint32_t>();
      // A step count in the billions is stepped one by one, as the host asked: bounded here
      // so that an input ends in its time and the link's journal in its memory.
      const auto count = input.ConsumeIntegralInRange<std::uint32_t>(0, 300);
      e.AG_GoStep(code, count, &address);
      break;
    }
    case 7: {
      const auto count = input.ConsumeIntegralInRange<std::uint32_t>(0, 600);
      e.AG_Serial(code, input.ConsumeIntegral<std::uint32_t>(), count,
                  storage.Buffer(input, count));
      break;
    }
    case 8:
      e.AG_HistFunc(code, input.ConsumeIntegral<std::int32_t>(),
                    input.ConsumeIntegral<std::int32_t>());
      break;
    case 9: {
      CapRequest request{};
      request.name = input.ConsumeBool() ? storage.Text(input, 300) : nullptr;
      // The host's buffer for the option text, as every host keeps it.
      request.options =
          input.ConsumeBool() ? storage.Text(input, VARDEK_ENUM_OPTIONS_SIZE) : nullptr;
      e.DllUv3Cap(input.ConsumeBool() ? input.PickValueInArray({1u, 2u, 100u, 110u}) : code,
                  &request);
      break;
    }
    case 10: {
      // Name and option fields as the host has them: full of anything, maybe without an end.
      EnumRecord& record = storage.enumRecords.emplace_back(Record<EnumRecord>(input));
      record.projectFolder = input.ConsumeBool() ? host.enumRecord().projectFolder : nullptr;
      e.EnumUv351(&record, input.ConsumeBool() ? 2 : code);
      break;
    }
    case 11: {
      // A download: blocks from the input, handed out one by one by the host.
      storage.blocks.clear();
      const int count = input.ConsumeIntegralInRange(0, 4);
      for (int i = 0; i < count; ++i) {
        const auto length = input.ConsumeIntegralInRange<std::uint32_t>(0, 300);
        storage.blocks.push_back(DownloadBlock{input.ConsumeIntegral<std::uint32_t>(), length,
                                               storage.Buffer(input, length),
                                               input.ConsumeIntegral<std::uint32_t>()});
      }
      host.SetDownloadBlocks(storage.blocks);
      e.AG_Init(0x313, 0);
      e.AG_Init(0x314, 0);
      break;
    }
    default: e.AG_Init(input.PickValueInArray(kInitCodes), 0); break;
  }
}

}  // namespace
}  // namespace vardek::fuzz

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::filesystem::create_directories(vardek::fuzz::FuzzPrefix() / "project");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vardek;
  static fuzz::FuzzClock clock;
  ResetDriverForTests();
  FuzzedDataProvider input(data, size);
  auto journal = std::make_shared<test::LinkJournal>();
  auto staticJournal = std::make_shared<test::LinkJournal>();
  // The target fails an operation where the input says.
  journal->fails = [&input](const std::string&) {
    return input.ConsumeIntegralInRange(0, 15) == 1;
  };
  journal->openResult = input.ConsumeIntegralInRange(0, 7) != 1 ? 1 : 0;
  {
    test::RecordingLink staticLink(staticJournal);
    SetLinksForTests([journal](int) { return std::make_unique<test::RecordingLink>(journal); },
                     &staticLink);
    hoststub::DriverExports exports = test::StaticExports();
    fuzz::Storage storage;
    {
      hoststub::HostStandIn host(exports);
      host.SetRecording(false);
      const std::string options = input.ConsumeRandomLengthString(64);
      host.SetUp((fuzz::FuzzPrefix() / "project").string(), options);
      if (input.ConsumeBool()) host.StartSession();
      for (int i = 0; i < 48 && input.remaining_bytes() > 0; ++i)
        fuzz::CallExport(host, input, storage);
      host.EndSession();
      host.breakpointList = nullptr;
    }
    ResetDriverForTests();
  }
  return 0;
}
