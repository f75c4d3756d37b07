// One session driven by three host threads at once through the built deliverable, against the
// emulator stand-in with its line paced at 115200 baud: one thread goes, goes till, steps and
// waits for the stops; one polls and writes memory and registers and presses stop at any
// moment; one sets, changes and deletes breakpoints. Nothing may lose the target, lose a stop,
// read a stale value or leave a breakpoint slot in use.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <initializer_list>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "TempPrefix.h"
#include "hoststub/DriverLibrary.h"
#include "hoststub/HostStandIn.h"
#include "sim/emu/EmulatorStandIn.h"

namespace vardek {
namespace {

using namespace std::chrono_literals;
using sim::MemorySpace;

constexpr int kPort = 6;
constexpr int kRounds = 200;
constexpr const char* kTooManyBreakpoints = "warring! SetBp too much number !";

// Counters in internal RAM 0x30 to 0x33, and two calls in every pass of the loop:
//   0000 LJMP 0030
//   0030 MOV SP,#50   0033 INC 30   0035 LCALL 0040   0038 INC 31   003A LCALL 0048
//   003D SJMP 0033
//   0040 INC 32       0042 RET
//   0048 INC 33       004A RET
std::vector<std::uint8_t> Program() {
  std::vector<std::uint8_t> code(0x50, 0x00);
  const auto put = [&](std::size_t at, std::initializer_list<std::uint8_t> bytes) {
    std::copy(bytes.begin(), bytes.end(), code.begin() + static_cast<std::ptrdiff_t>(at));
  };
  put(0x00, {0x02, 0x00, 0x30});
  put(0x30,
      {0x75, 0x81, 0x50, 0x05, 0x30, 0x12, 0x00, 0x40, 0x05, 0x31, 0x12, 0x00, 0x48, 0x80, 0xF4});
  put(0x40, {0x05, 0x32, 0x22});
  put(0x48, {0x05, 0x33, 0x22});
  return code;
}

// Where the program can stand after a stop: the start of one of its instructions.
const std::set<std::uint32_t> kInstructions = {0x00, 0x30, 0x33, 0x35, 0x38, 0x3A,
                                               0x3D, 0x40, 0x42, 0x48, 0x4A};
constexpr std::array<std::uint32_t, 6> kBreakpointPlaces = {0x33, 0x35, 0x38, 0x3A, 0x40, 0x48};
constexpr std::array<std::uint32_t, 3> kReachedTill = {0x38, 0x40, 0x48};
constexpr std::uint32_t kNeverReached = 0x60;

constexpr std::uint32_t kCode = 0xFF000000;
constexpr std::uint32_t kXdataArea = 0x2000;  // the program never touches these
constexpr std::uint32_t kIdataArea = 0xA0;
constexpr std::size_t kAreaSize = 32;

class ConcurrentSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sim::EmulatorOptions options;
    options.prefix = prefix_.root();
    options.comPort = kPort;
    options.baudRate = 115200;
    options.recordRequests = false;
    emulator_ = std::make_unique<sim::EmulatorStandIn>(model_, options);
    emulator_->WithModel([](sim::TargetModel& m) {
      m.Write(MemorySpace::Code, 0, Program());
      m.SetPc(0);
    });
    std::string error;
    driver_ = hoststub::DriverLibrary::Load(VARDEK_DRIVER_5V, true, &error);
    ASSERT_NE(driver_, nullptr) << error;
    host_ = std::make_unique<hoststub::HostStandIn>(*driver_);
    prefix_.WriteIni("[Settings]\r\nComPort=" + std::to_string(kPort) + "\r\nbUseFlash=1\r\n");
    host_->SetUp(prefix_.project().string(), "-S6 -B115200 -O7");  // every cache on
    ASSERT_EQ(host_->StartSession(), 0U);
    for (std::size_t i = 0; i < kBreakpointPlaces.size(); ++i) {
      records_[i].flags = VARDEK_BP_EXECUTION;
      records_[i].address = kCode | kBreakpointPlaces[i];
      records_[i].passCount = 1;
    }
  }
  void TearDown() override {
    if (host_) host_->EndSession();
  }

  void Fail(const std::string& what) {
    const std::lock_guard lock(failuresMutex_);
    if (failures_.size() < 20) failures_.push_back(what);
  }
  std::uint16_t ModelPc() {
    return emulator_->WithModel([](sim::TargetModel& m) { return m.Pc(); });
  }
  bool ModelRunning() {
    return emulator_->WithModel([](sim::TargetModel& m) { return m.IsRunning(); });
  }
  std::vector<std::uint8_t> ModelBytes(MemorySpace space, std::uint32_t address, std::size_t n) {
    std::vector<std::uint8_t> bytes(n);
    emulator_->WithModel([&](sim::TargetModel& m) { m.Read(space, address, bytes); });
    return bytes;
  }
  // Rebuilds the host's list from the records in it; the list mutex is held.
  void LinkList() {
    HostBreakpoint* head = nullptr;
    for (std::size_t i = records_.size(); i-- > 0;) {
      if (!inList_[i]) continue;
      records_[i].next = head;
      head = &records_[i];
    }
    host_->breakpointList = head;
  }
  int EnabledCount() const {
    int n = 0;
    for (std::size_t i = 0; i < records_.size(); ++i)
      n += inList_[i] && (records_[i].flags & VARDEK_BP_ENABLED) != 0 ? 1 : 0;
    return n;
  }
  bool EnabledAt(std::uint32_t address) const {
    for (std::size_t i = 0; i < records_.size(); ++i) {
      if (inList_[i] && (records_[i].flags & VARDEK_BP_ENABLED) != 0 &&
          records_[i].address == address)
        return true;
    }
    return false;
  }

  void RunThread();
  void PollThread(unsigned seed);
  void BreakpointThread(unsigned seed);
  // Presses stop; a go that had begun must have ended by the time it returns.
  void PressStop();
  // The list for a change, unless a run keeps it for more than a moment.
  bool TryLockList() {
    for (int i = 0; i < 20; ++i) {
      if (listMutex_.try_lock()) return true;
      std::this_thread::sleep_for(1ms);
    }
    return false;
  }

  test::TempPrefix prefix_;
  sim::TargetModel model_;
  std::unique_ptr<sim::EmulatorStandIn> emulator_;
  std::unique_ptr<hoststub::DriverLibrary> driver_;
  std::unique_ptr<hoststub::HostStandIn> host_;

  // The host's breakpoint list; changed and walked (by a run) only under listMutex_.
  std::mutex listMutex_;
  std::array<HostBreakpoint, kBreakpointPlaces.size()> records_{};
  std::array<bool, kBreakpointPlaces.size()> inList_{};

  std::atomic<bool> done_{false};
  std::atomic<int> goesBegun_{0};
  std::atomic<int> goesEnded_{0};
  std::atomic<int> stopsBesideAGo_{0};
  std::atomic<int> refusedGoes_{0};
  std::atomic<int> servedPolls_{0};
  std::atomic<int> refusedPolls_{0};

  std::mutex failuresMutex_;
  std::vector<std::string> failures_;
};

void ConcurrentSessionTest::RunThread() {
  std::mt19937 random(7);
  for (int round = 0; round < kRounds; ++round) {
    const int kind = round % 5;
    std::uint32_t till =
        kCode | (kind == 2 ? kNeverReached : kReachedTill[random() % kReachedTill.size()]);
    const std::uint32_t code = kind == 3 ? 2 : (kind == 1 || kind == 2) ? 3 : 4;
    std::unique_lock list(listMutex_);
    const int enabled = EnabledCount();
    const bool refused =
        code != 2 && (enabled > 4 || (code == 3 && enabled == 4 && !EnabledAt(till)));
    const std::uint16_t pcBefore = ModelPc();
    goesBegun_ = round + 1;
    driver_->AG_GoStep(code, 1 + random() % 3, &till);
    goesEnded_ = round + 1;
    list.unlock();
    if (refused) {
      ++refusedGoes_;
      if (ModelPc() != pcBefore) Fail("a go refused for its breakpoints moved the target");
    }
    RegisterValue pc{};
    const std::uint16_t result = driver_->AG_RegAcc(1, 0x500, &pc);
    if (result != 0) {
      Fail("PC read after a run answered " + std::to_string(result));
      continue;
    }
    if (pc.u32 != (kCode | ModelPc())) Fail("PC read back differs from the chip's");
    if (kInstructions.count(pc.u32 & 0xFFFF) == 0) Fail("the program left its code (stale SP?)");
    // A user looks at the stop for a moment: the other threads get the link meanwhile.
    std::this_thread::sleep_for(std::chrono::milliseconds(random() % 20));
  }
}

void ConcurrentSessionTest::PressStop() {
  const int begun = goesBegun_.load();
  const bool inGo = begun > goesEnded_.load();
  const std::uint32_t result = driver_->AG_GoStep(1, 0, nullptr);
  if (result != 1) Fail("stop answered " + std::to_string(result));
  if (!inGo) return;
  ++stopsBesideAGo_;
  // The stop returns once the run has ended; the run thread counts it a moment later.
  const auto deadline = std::chrono::steady_clock::now() + 1s;
  while (goesEnded_.load() < begun && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(1ms);
  if (goesEnded_.load() < begun) Fail("a stop did not end the go it was pressed during");
}

void ConcurrentSessionTest::PollThread(unsigned seed) {
  std::mt19937 random(seed);
  std::array<std::uint8_t, kAreaSize> xdata{};
  std::array<std::uint8_t, kAreaSize> idata{};
  std::uint16_t dptr = 0;
  const auto counted = [&](std::uint16_t result, const char* what) {
    if (result == 1) {
      ++refusedPolls_;  // the target runs
      return false;
    }
    ++servedPolls_;
    if (result != 0) Fail(std::string(what) + " answered " + std::to_string(result));
    return result == 0;
  };
  while (!done_.load()) {
    const unsigned op = random() % 10;
    const std::size_t k = random() % kAreaSize;
    const auto byte = static_cast<std::uint8_t>(random());
    if (op <= 3) {
      const bool external = op <= 1;
      const std::uint32_t address =
          external ? 0x01000000 | (kXdataArea + k) : 0xF3000000 | (kIdataArea + k);
      auto& expected = external ? xdata : idata;
      std::uint8_t value = byte;
      AddressRecord record{address, 0};
      if (counted(driver_->AG_MemAcc(2, &value, &record, 1), "memory write")) expected[k] = byte;
      record = AddressRecord{address, 0};
      if (counted(driver_->AG_MemAcc(1, &value, &record, 1), "memory read") && value != expected[k])
        Fail("memory read back a stale value");
    } else if (op == 4) {
      std::array<std::uint8_t, 4> counters{};
      AddressRecord record{0xF0000030, 0};
      counted(driver_->AG_MemAcc(1, counters.data(), &record, 4), "counter read");
    } else if (op == 5) {
      RegisterValue value{};
      if (counted(driver_->AG_RegAcc(1, 0x18, &value), "DPTR read") && value.u16 != dptr)
        Fail("DPTR read back a stale value");
      counted(driver_->AG_RegAcc(1, 0x14, &value), "ACC read");
    } else if (op == 6) {
      RegisterValue value{};
      value.u16 = static_cast<std::uint16_t>(random());
      if (counted(driver_->AG_RegAcc(2, 0x18, &value), "DPTR write")) dptr = value.u16;
    } else if (ModelRunning() || (op == 7 && random() % 4 == 0)) {
      PressStop();  // beside a run, or at any other moment
    }
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 3000));
  }
  // What the driver answered last is what the chip holds.
  EXPECT_EQ(ModelBytes(MemorySpace::Xdata, kXdataArea, kAreaSize),
            std::vector<std::uint8_t>(xdata.begin(), xdata.end()));
  EXPECT_EQ(ModelBytes(MemorySpace::Idata, kIdataArea, kAreaSize),
            std::vector<std::uint8_t>(idata.begin(), idata.end()));
  const std::uint16_t chipDptr = emulator_->WithModel([](sim::TargetModel& m) {
    return static_cast<std::uint16_t>(m.ReadSfr(0x83) << 8 | m.ReadSfr(0x82));
  });
  EXPECT_EQ(chipDptr, dptr);
}

void ConcurrentSessionTest::BreakpointThread(unsigned seed) {
  std::mt19937 random(seed);
  while (!done_.load()) {
    if (TryLockList()) {
      const std::size_t i = random() % records_.size();
      HostBreakpoint& record = records_[i];
      std::uint32_t address = record.address;
      switch (random() % 4) {
        case 0:  // a new breakpoint, or one deleted
          if (inList_[i]) {
            driver_->AG_BreakFunc(2, 0, &address, &record);
            inList_[i] = false;
          } else {
            record.flags = VARDEK_BP_EXECUTION | VARDEK_BP_ENABLED;
            record.passCount = 1;
            if (driver_->AG_BreakFunc(5, 0, &address, &record) == &record) {
              inList_[i] = true;
              driver_->AG_BreakFunc(1, 0, &address, &record);
            }
          }
          break;
        case 1:  // enabled or disabled
          record.flags ^= VARDEK_BP_ENABLED;
          driver_->AG_BreakFunc(4, 0, &address, &record);
          break;
        case 2: record.passCount = 1 + static_cast<std::int32_t>(random() % 3); break;
        default: driver_->AG_BpInfo(1, &address); break;
      }
      LinkList();
      listMutex_.unlock();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1 + random() % 15));
  }
}

TEST_F(ConcurrentSessionTest, ThreeHostThreadsNeverLoseTheTargetAStopOrABreakpointSlot) {
  const auto start = std::chrono::steady_clock::now();
  std::thread poll([this] { PollThread(11); });
  std::thread breakpoints([this] { BreakpointThread(23); });
  RunThread();
  done_ = true;
  poll.join();
  breakpoints.join();
  const auto seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf(
      "%d rounds in %.1f s: %d stops beside a go, %d goes refused for their breakpoints, "
      "%d polls served, %d refused\n",
      kRounds, seconds, stopsBesideAGo_.load(), refusedGoes_.load(), servedPolls_.load(),
      refusedPolls_.load());

  EXPECT_TRUE(failures_.empty()) << ::testing::PrintToString(failures_);
  EXPECT_EQ(host_->CountMessages(VARDEK_MSG_TARGET_GONE), 0);
  for (const auto& box : host_->MessageBoxes()) EXPECT_EQ(box.text, kTooManyBreakpoints);
  EXPECT_GT(stopsBesideAGo_.load(), 10);
  EXPECT_GT(servedPolls_.load(), 100);

  // Every slot is free, in the emulator and in the driver: four breakpoints go in at once.
  for (std::size_t slot = 0; slot < sim::TargetModel::kBreakpointSlots; ++slot) {
    EXPECT_FALSE(emulator_->WithModel([slot](sim::TargetModel& m) { return m.Breakpoint(slot); }))
        << "slot " << slot;
  }
  const std::size_t boxes = host_->MessageBoxes().size();
  for (std::size_t i = 0; i < records_.size(); ++i) {
    inList_[i] = i < 4;
    records_[i].flags = VARDEK_BP_EXECUTION | VARDEK_BP_ENABLED;
    records_[i].passCount = 1;
  }
  LinkList();
  EXPECT_EQ(driver_->AG_GoStep(4, 0, nullptr), 0U);
  EXPECT_EQ(host_->MessageBoxes().size(), boxes);
  EXPECT_TRUE(std::find(kBreakpointPlaces.begin(), kBreakpointPlaces.begin() + 4, ModelPc()) !=
              kBreakpointPlaces.begin() + 4);
}

}  // namespace
}  // namespace vardek
