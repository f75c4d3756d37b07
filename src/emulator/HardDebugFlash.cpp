// Erasing and programming the chip's SPI flash through the controller's registers.
#include "emulator/CHardDebug.h"
#include "platform/HostUi.h"

namespace vardek {
namespace {

// Flash controller registers, reached through the link's SFR reads and writes.
enum FlashRegister : int {
  SPIFADRL = 0xCA,
  SPIFADRM = 0xCB,
  SPIFADRH = 0xCC,
  SPIFCTRL = 0xCE,
  SPIFWDATA = 0xCF,
  SPIFCMD = 0xD1,
  SPIFRDATA = 0xD3,
};

// Command bytes written to SPIFCMD before the transfer that carries them is started.
enum FlashCommand : int {
  kWriteEnable = 0x06,
  kReadStatus = 0x05,
  kChipErase = 0xC7,
  kProgram = 0x02,
};

// Written to SPIFCTRL to begin a transfer; kTransferDone is the SPIFCTRL bit read back to see it
// finished.
constexpr int kStartTransfer = 0x20;
constexpr int kTransferDone = 0x08;
// Bits of the flash status read from SPIFRDATA: erase and program wait for busy to clear, write
// enable waits for its bit to be set.
constexpr int kStatusBusy = 0x01;
constexpr int kStatusWriteEnabled = 0x02;
// kDonePollLimit bounds control reads per sequence; the other three bound status reads of each
// operation.
constexpr int kDonePollLimit = 100;
constexpr int kWriteEnableLimit = 100;
constexpr int kEraseLimit = 10000;
constexpr int kProgramLimit = 500;
// Passed to Wait10Us between status reads of erase and program.
constexpr int kStatusPause10Us = 200;

// Messages for one transfer: starting it fails, a control read fails, or the done bit takes too
// many reads.
struct TransferTexts {
  const char* request;
  const char* pollError;
  const char* limit;
};

constexpr TransferTexts kWriteEnableTransfer = {"FlashWriteEnable SPIFCTRL REQUEST",
                                                "FlashWriteEnable SPIFCTRL Error!",
                                                "FlashWriteEnable bRead n>100"};
constexpr TransferTexts kEraseTransfer = {"EraseFlash SPIFCTRL REQUEST",
                                          "EraseFlash SPIFCTRL Error!", "EraseFlash  n>100"};
// Used for the transfer that sends the byte; the status polls use the next set.
constexpr TransferTexts kProgramTransfer = {"FlashWrite SPIFCTRL ", "FlashWrite ReadReg  ",
                                            "FlashWrite ReadReg n>100  "};
constexpr TransferTexts kProgramStatusTransfer = {
    "FlashWrite SPIFCTRL REQUEST", "FlashWrite SPIFCTRL Error!", "FlashWrite  n>100"};

// Shows a failing step's message; the sequence then ends with 0.
int Fail(const char* text) {
  platform::ShowMessageBox(nullptr, text, nullptr, VARDEK_MB_OK);
  return 0;
}

}  // namespace

// The transfer state of one sequence. The done flag and its read count belong to the
// sequence: once a status loop has cleared them, its first transfer waits for the done bit
// and the later ones find it still set.
class CHardDebug::FlashSequence {
 public:
  explicit FlashSequence(CHardDebug& link) : link_(link) {}

  bool Write(int reg, int value, const char* failure) {
    // Fail returns 0, so a failed step shows its message and yields false.
    return link_.WriteSfr(reg, value) != 0 || Fail(failure) != 0;
  }
  bool Read(int reg, int& value, const char* failure) {
    return link_.ReadSfr(reg, value) != 0 || Fail(failure) != 0;
  }
  bool StartAndWait(const TransferTexts& texts) {
    if (!Write(SPIFCTRL, kStartTransfer, texts.request)) return false;
    // Skipped entirely when an earlier transfer of this sequence already saw the done bit.
    while (!done_) {
      int control = 0;
      if (!Read(SPIFCTRL, control, texts.pollError)) return false;
      done_ = (control & kTransferDone) != 0;
      // Checked after the read, so between ClearDone calls at most 100 control reads succeed; the
      // 101st ends the sequence whatever it found.
      if (reads_ >= kDonePollLimit) return Fail(texts.limit) != 0;
      ++reads_;
    }
    return true;
  }
  void ClearDone() {
    done_ = false;
    reads_ = 0;
  }
  // Reads the flash status until it shows `until`; a status read beyond the limit fails.
  bool PollStatus(const char* commandFailure, const TransferTexts& texts, const char* dataFailure,
                  const char* limitText, int limit, bool pause, bool (*until)(int status)) {
    ClearDone();
    int status = 0;
    int count = 0;
    do {
      if (!Write(SPIFCMD, kReadStatus, commandFailure) || !StartAndWait(texts) ||
          !Read(SPIFRDATA, status, dataFailure))
        return false;
      // Checked before `until`, so with a limit of 100 only the first 100 status reads can end the
      // loop; the 101st fails unchecked.
      if (count >= limit) return Fail(limitText) != 0;
      // Only erase and program pause; write enable polls back to back.
      if (pause) CDebug::Wait10Us(kStatusPause10Us);
      ++count;
    } while (!until(status));
    return true;
  }

 private:
  CHardDebug& link_;
  bool done_ = false;
  int reads_ = 0;
};

int CHardDebug::FlashWriteEnable() {
  FlashSequence sequence(*this);
  if (!sequence.Write(SPIFCMD, kWriteEnable, "FlashWriteEnable  WRITE_ENABLE Error!") ||
      !sequence.StartAndWait(kWriteEnableTransfer))
    return 0;
  // Polls status until the write-enabled bit is set, reusing the enable transfer's messages.
  const bool enabled = sequence.PollStatus(
      "FlashWriteEnable SPIFCTRL READ_STATUS", kWriteEnableTransfer,
      "FlashWriteEnable SPIFRDATA Error!", "FlashWriteEnable  cnt>100", kWriteEnableLimit, false,
      [](int status) { return (status & kStatusWriteEnabled) != 0; });
  return enabled ? 1 : 0;
}

int CHardDebug::EraseChip() {
  // A failed enable has already shown its own message; this adds a second one before returning 0.
  if (FlashWriteEnable() == 0) return Fail("EraseFlash  FlashWriteEnable Error!");
  // A new sequence, so its done flag and read count start from zero after write enable.
  FlashSequence sequence(*this);
  if (!sequence.Write(SPIFCMD, kChipErase, "EraseFlash  Chip Erase Error!") ||
      !sequence.StartAndWait(kEraseTransfer))
    return 0;
  const bool erased =
      sequence.PollStatus("EraseFlash  READ_STATUS Error!", kEraseTransfer,
                          "EraseFlash SPIFRDATA Error!", "EraseFlash  cnt>10000", kEraseLimit, true,
                          [](int status) { return (status & kStatusBusy) == 0; });
  return erased ? 1 : 0;
}

int CHardDebug::WriteFlash(int address, int value) {
  if (FlashWriteEnable() == 0) return Fail("FlashWrite  FlashWriteEnable Error!");
  FlashSequence sequence(*this);
  // The 24-bit address goes low, middle, high: 0x012345 writes 0x45, 0x23, 0x01. Only value's low
  // byte is programmed.
  if (!sequence.Write(SPIFCMD, kProgram, "FlashWrite SPIFCMD") ||
      !sequence.Write(SPIFADRL, address & 0xFF, "FlashWrite SPIFADRL") ||
      !sequence.Write(SPIFADRM, (address >> 8) & 0xFF, "FlashWrite SPIFADRM") ||
      !sequence.Write(SPIFADRH, (address >> 16) & 0xFF, "FlashWrite SPIFADRH") ||
      !sequence.Write(SPIFWDATA, value & 0xFF, "FlashWrite SPIFWDATA") ||
      !sequence.StartAndWait(kProgramTransfer))
    return 0;
  // Up to 500 status reads, each after a pause, until busy clears.
  const bool programmed =
      sequence.PollStatus("FlashWrite  READ_STATUS Error!", kProgramStatusTransfer,
                          "FlashWrite SPIFRDATA Error!", "FlashWrite  cnt>500", kProgramLimit, true,
                          [](int status) { return (status & kStatusBusy) == 0; });
  return programmed ? 1 : 0;
}

}  // namespace vardek
