#include "host/FlashDownload.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>

#include "host/DownloadEvents.h"
#include "host/DriverState.h"
#include "host/HostOutput.h"
#include "host/HeldLink.h"
#include "host/MemoryCache.h"
#include "link/CDebug.h"
#include "link/LinkEnvironment.h"
#include "settings/DriverSettings.h"

namespace vardek {
namespace {

// The emulator's raw commands used here.
constexpr int kCmdReadFlash = 33;   // CMD_READ_FLASH
constexpr int kCmdEraseFlash = 38;  // CMD_ERASE_FLASH
constexpr std::uint32_t kVerifyPart = 128;
// The chip's flash; the link would carry an address beyond it round to its start.
constexpr std::uint32_t kFlashSize = 0x10000;
constexpr std::uint32_t kCodeTag = 0xFF000000;
// A read answer carries at most this many bytes, whatever was asked.
constexpr std::size_t kMaxAnswerBytes = 512;
constexpr const char* kNoLinkError = "No target connected: flash download not possible.";

std::uint32_t Options() { return DriverSettings().block.Options; }

// Host callback 15: the block after `last` (null: the first). A missing callback, a null block
// and a block of length 0 all end the download.
const DownloadBlock* NextBlock(const DownloadBlock* last) {
  const HostCallback callback = LinkEnvironment().hostCallback.load();
  if (callback == nullptr) return nullptr;
  const auto* block = reinterpret_cast<const DownloadBlock*>(
      callback(VARDEK_CB_NEXT_BLOCK, reinterpret_cast<std::uintptr_t>(last)));
  return block != nullptr && block->length != 0 ? block : nullptr;
}

void ReportPercent(DownloadEvents& events, std::uint32_t done, std::uint32_t total) {
  if (total == 0) return;  // no percentage without a total
  events.Progressed(done * 100U / total);
}

void PrintFailure(const char* format, std::uint32_t address) {
  char text[64];
  std::snprintf(text, sizeof text, format, address);
  HostPrintError(text);
}

// Programs every block; true on success.
bool ProgramAll(CDebug& link, DownloadEvents& events) {
  events.Started("Loading...");
  std::uint32_t done = 0;
  for (const DownloadBlock* block = NextBlock(nullptr); block != nullptr;
       block = NextBlock(block)) {
    if (!ProgramBlock(link, *block)) {
      PrintFailure("Flash Write Failed at %04X", PastFlash(*block).value_or(block->start));
      return false;  // the end of the download closes the report
    }
    done += block->length;
    ReportPercent(events, done, block->total);
  }
  events.Progressed(100);
  HostPrint("Flash Write Done: %d bytes programmed.\n", static_cast<int>(done));
  events.Ended();
  return true;
}

// Verifies every block; true on success.
bool VerifyAll(CDebug& link, DownloadEvents& events) {
  events.Started("Verifying...");
  std::uint32_t done = 0;
  for (const DownloadBlock* block = NextBlock(nullptr); block != nullptr;
       block = NextBlock(block)) {
    std::uint32_t failingAddress = 0;
    if (!VerifyBlock(link, *block, failingAddress)) {
      PrintFailure("Flash Verify Failed at %04X", failingAddress);
      return false;
    }
    done += block->length;
    ReportPercent(events, done, block->total);
  }
  events.Progressed(100);
  HostPrint("Flash Verify Done: %d bytes verified.\n", static_cast<int>(done));
  return true;
}

// Reads part k of a block back and compares it; true when it matches.
bool VerifyPart(CDebug& link, const DownloadBlock& block, std::uint32_t offset, std::uint32_t size,
                std::uint32_t& failingAddress) {
  const std::uint32_t address = block.start + offset;
  std::array<std::uint8_t, kMaxAnswerBytes> buffer{};
  int length = static_cast<int>(size);
  int result = 0;
  if (link.ExecCommand(kCmdReadFlash, static_cast<int>(address), length, buffer.data(), result) ==
      0) {
    failingAddress = address;
    return false;
  }
  // A short answer fails at its first missing byte.
  const std::uint32_t received =
      length < 0 ? 0 : std::min(size, static_cast<std::uint32_t>(length));
  for (std::uint32_t j = 0; j < size; ++j) {
    if (j >= received || buffer[j] != block.bytes[offset + j]) {
      failingAddress = address + j;
      return false;
    }
  }
  return true;
}

}  // namespace

bool EraseStep() {
  if ((Options() & kOptionEraseFlash) == 0) return true;
  const HeldLink link = HoldCurrentLink();
  if (!link) {
    HostPrintError(kNoLinkError);
    return false;
  }
  int length = 0;
  int result = 0;
  const int erased = link->ExecCommand(kCmdEraseFlash, 0, length, nullptr, result);
  InvalidateCode();  // even a failed erase may have cleared part of the flash
  if (erased == 0) {
    HostPrintError("Flash Erase failed.");
    return false;
  }
  HostPrint("Flash Erase Done.\n");
  return true;
}

bool ProgramAndVerify() {
  HostProgressEvents events;
  return ProgramAndVerify(events);
}

bool ProgramAndVerify(DownloadEvents& events) {
  const std::uint32_t options = Options();
  bool done = true;
  const HeldLink link = HoldCurrentLink();
  if ((options & (kOptionProgramFlash | kOptionVerifyFlash)) != 0 && !link) {
    HostPrintError(kNoLinkError);
    done = false;
  } else {
    if ((options & kOptionProgramFlash) != 0) done = ProgramAll(*link, events);
    if (done && (options & kOptionVerifyFlash) != 0) done = VerifyAll(*link, events);
  }
  events.Ended();
  HostState().downloadActive = 0;
  return done;
}

bool ProgramBlock(CDebug& link, const DownloadBlock& block) {
  if (block.bytes == nullptr || PastFlash(block)) return false;
  const int written =
      link.WriteCode(static_cast<int>(block.start), static_cast<int>(block.length), block.bytes);
  CacheInvalidate(kCodeTag | block.start, block.length);
  return written != 0;
}

std::optional<std::uint32_t> PastFlash(const DownloadBlock& block) {
  // The host hands the length over as it likes; one that the code space cannot hold is no
  // length of a real buffer, must not reach the link's int count or the read-back, and fails
  // where the block starts.
  if (block.length > kFlashSize) return block.start;
  const std::uint64_t end = std::uint64_t{block.start} + block.length;
  if (end <= kFlashSize) return std::nullopt;
  return std::max<std::uint32_t>(block.start, kFlashSize);
}

bool VerifyBlock(CDebug& link, const DownloadBlock& block, std::uint32_t& failingAddress) {
  if (block.bytes == nullptr) {
    failingAddress = block.start;
    return false;
  }
  if (const std::optional<std::uint32_t> past = PastFlash(block)) {
    failingAddress = *past;
    return false;
  }
  for (std::uint32_t offset = 0; offset < block.length; offset += kVerifyPart) {
    const std::uint32_t size = std::min(kVerifyPart, block.length - offset);
    if (!VerifyPart(link, block, offset, size, failingAddress)) return false;
  }
  return true;
}

}  // namespace vardek
