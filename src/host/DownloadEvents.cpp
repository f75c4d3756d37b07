/*
 * Reports download progress through the host callback. Started, Progressed and Ended fill in one
 * file-scope ProgressRecord, then pass its address to the host. With no callback registered,
 * nothing is sent, but the record still changes.
 */
#include "host/DownloadEvents.h"

#include <algorithm>

#include "link/LinkEnvironment.h"
#include "vardek/host_interface.h"

namespace vardek {
namespace {

constexpr std::uint32_t kPercentMaximum = 100;

// The host may keep the record's address while its indicator shows; it outlives every call.
ProgressRecord progressRecord{};

void Report() {
  if (const HostCallback callback = LinkEnvironment().hostCallback.load())
    callback(VARDEK_CB_PROGRESS, reinterpret_cast<std::uintptr_t>(&progressRecord));
}

}  // namespace

void HostProgressEvents::Started(const char* label) {
  progressRecord.kind = VARDEK_PROGRESS_START;
  progressRecord.percent = 0;
  progressRecord.zero = 0;
  progressRecord.maximum = kPercentMaximum;
  progressRecord.label = label;
  Report();
}

void HostProgressEvents::Progressed(std::uint32_t percent) {
  progressRecord.kind = VARDEK_PROGRESS_PERCENT;
  // Capped at the maximum: 150 is reported as 100.
  progressRecord.percent = std::min(percent, kPercentMaximum);
  Report();
}

// Only the kind changes; percent and label keep their last values.
void HostProgressEvents::Ended() {
  progressRecord.kind = VARDEK_PROGRESS_END;
  Report();
}

}  // namespace vardek
