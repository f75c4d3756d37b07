// The co-simulation link: the raw download commands the host sends for a flash download (the
// erase and the read-back of a verify), carried out with this link's own commands.
#include <algorithm>
#include <vector>

#include "cosim/CCoverDebug.h"
#include "cosim/TargetAddress.h"
#include "link/TextFormat.h"
#include "settings/DriverSettings.h"

namespace vardek {
namespace {

// The host's raw commands, in the emulator's numbering.
constexpr int kReadFlash = 33;
constexpr int kEraseFlash = 38;

constexpr int kCodeSize = 0x10000;
constexpr int kErased = 0xFF;
// The most one read-back takes, whatever the length asks: the size of the host's buffer.
constexpr int kMaxReadBack = 256;

}  // namespace

int CCoverDebug::ExecCommand(int command, int address, int& length, std::uint8_t* data,
                             int& result) {
  switch (command) {
    case kEraseFlash: return EraseCodeMemory();
    case kReadFlash: {
      if (data == nullptr || length < 0) return 0;
      const int count = std::min(length, kMaxReadBack);
      if (ReadCode(CodeAddress(address), count, data) == 0) return 0;
      length = count;
      result = 0;
      return 1;
    }
    default:
      // Nothing else has a meaning on this link: not done is not reported as done.
      LogLine(FormatText("   Command %d not possible on this link.\r\n", command));
      return 0;
  }
}

int CCoverDebug::EraseCodeMemory() {
  if (DriverSettings().bUseFlash.load() == 0) {
    // Program memory the peer writes as it is: erased means 0xFF everywhere.
    const std::vector<std::uint8_t> erased(kCodeSize, kErased);
    if (IsDisconnected() != 0 ||
        BurstWrite("WRITE_PM_BURST", 0, kCodeSize, erased.data(), true) == 0)
      return 0;
    LogLine("   Erase PM OK!\r\n");
    return 1;
  }
  if (EraseChip() == 0) return 0;
  // The flash reads 0xFF once the erase has ended; a peer that ignored it never does.
  for (int polls = 0; polls < limits.flashPollLimit; ++polls) {
    int value = 0;
    if (ReadCodeByte(0, value) == 0) return 0;
    if ((value & 0xFF) == kErased) {
      for (int address = 0; address < kCodeSize; ++address) StoreRomCache(address, kErased);
      LogLine("   Erase PM OK!\r\n");
      return 1;
    }
  }
  return 0;
}

}  // namespace vardek
