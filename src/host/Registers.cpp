#include "host/Registers.h"

#include <mutex>

#include "host/DriverState.h"
#include "host/HeldLink.h"
#include "host/MemoryCache.h"
#include "host/RegisterView.h"
#include "host/TestHooks.h"
#include "link/CDebug.h"

namespace vardek {
namespace {

constexpr std::uint32_t kNoLinkPC = 0xFFFFFFFF;
constexpr std::uint32_t kCodeTag = 0xFF000000;
constexpr std::uint32_t kDataTag = 0xF0000000;

RegisterRecord image{};
// A stop refreshes the image on the stop thread while the run thread may read its PC.
std::mutex imageMutex;
std::atomic<std::uint32_t> lastStopPC{0};
std::atomic<bool> refreshGuard{false};

RegisterRecord CopyOfImage() {
  const std::lock_guard lock(imageMutex);
  return image;
}

void StoreImage(const RegisterRecord& record) {
  const std::lock_guard lock(imageMutex);
  image = record;
}

// Holds the refresh guard for one refresh; a second refresh that starts meanwhile does nothing.
class RefreshTurn {
 public:
  RefreshTurn() : taken_(!refreshGuard.exchange(true)) {}
  ~RefreshTurn() {
    if (taken_) refreshGuard = false;
  }
  RefreshTurn(const RefreshTurn&) = delete;
  RefreshTurn& operator=(const RefreshTurn&) = delete;
  bool taken() const { return taken_; }

 private:
  bool taken_;
};

}  // namespace

void RefreshRegisters(std::optional<std::uint32_t> stopPC) {
  const HostStateRecord& s = HostState();
  if (s.registersValid.load() != 0 || s.running.load() != 0 || TargetIsLost()) return;
  const RefreshTurn turn;
  if (!turn.taken()) return;
  RegisterRecord record = CopyOfImage();
  record.pc = stopPC ? *stopPC : ReadStopPC();
  lastStopPC = record.pc;
  // The stop thread refreshes too: hold the link for the whole refresh.
  if (const HeldLink link = HoldCurrentLink()) link->ReadRegisterFile(record);
  StoreImage(record);
}

std::uint32_t ReadStopPC() {
  const HeldLink link = HoldCurrentLink();
  if (!link) return kNoLinkPC;
  link->GetStopAddress();
  return (static_cast<std::uint32_t>(link->stopAddress) & 0x00FFFFFF) | kCodeTag;
}

void SetPC(std::uint32_t pc) {
  CDebug* link = CurrentLink();
  if (link == nullptr) return;
  link->WritePC(static_cast<int>(pc & 0xFFFF));
  const std::lock_guard lock(imageMutex);
  image.pc = pc;
}

void WriteRegisters(const RegisterRecord& record) {
  const RegisterRecord copy = record;  // the record may be the image itself
  StoreImage(copy);
  CDebug* link = CurrentLink();
  if (link == nullptr) return;
  const int written = link->WriteRegisterFile(copy);
  // R0 to R7 are internal RAM bytes of the selected bank: the cached bytes follow the target.
  const std::uint32_t bank = kDataTag | ((copy.psw >> 3) & 3U) * 8;
  if (written != 0)
    CacheStore(copy.r, bank, sizeof copy.r);
  else
    CacheInvalidate(bank, sizeof copy.r);
}

RegisterRecord ChangeRegisters(const std::function<void(RegisterRecord&)>& change) {
  RefreshRegisters();
  RegisterRecord record = CopyOfRegisterImage();
  change(record);
  WriteRegisters(record);
  return record;
}

RegisterRecord& RegisterImage() { return image; }

RegisterRecord CopyOfRegisterImage() { return CopyOfImage(); }

std::uint32_t ImagePC() {
  const std::lock_guard lock(imageMutex);
  return image.pc;
}

std::atomic<std::uint32_t>& LastStopPC() { return lastStopPC; }

void ResetRegistersForTests() {
  StoreImage(RegisterRecord{});
  lastStopPC = 0;
  refreshGuard = false;
  ResetRegisterViewForTests();
}

}  // namespace vardek
