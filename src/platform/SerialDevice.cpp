/*
 * Holds the shared serial-device logic: stripping the device-namespace prefix from port names, and
 * serving byte reads from a buffer that the platform's Fill refills, which also lets a line be
 * drained until quiet.
 */
#include "platform/SerialDevice.h"

#include <algorithm>

#include "platform/Deadline.h"

namespace vardek::platform {

std::string_view WithoutDeviceNamespace(std::string_view deviceName) {
  if (deviceName.substr(0, kDeviceNamespace.size()) == kDeviceNamespace)
    deviceName.remove_prefix(kDeviceNamespace.size());
  return deviceName;
}

bool SerialDevice::IsOpen() const { return static_cast<bool>(fd_); }

int SerialDevice::ReadByte(std::uint8_t& value, int limitMs) {
  if (!fd_) return -1;
  // Refills only once every buffered byte is consumed; a timeout (0) or a failure (-1) passes
  // straight through.
  if (next_ == end_) {
    const int filled = Fill(limitMs);
    if (filled <= 0) return filled;
  }
  value = buffer_[next_++];
  return 1;
}

void SerialDevice::DiscardUntilQuiet(int quietMs, int limitMs) {
  next_ = end_ = 0;
  if (!fd_) return;
  const auto deadline = SteadyClock::now() + std::chrono::milliseconds(limitMs);
  // Each pass waits at most quietMs, capped by the overall time left; with quietMs 50 and limitMs
  // 200, a line that keeps sending stops being read after 200 ms.
  for (int left = limitMs; left > 0; left = RemainingMs(deadline)) {
    if (Fill(std::min(quietMs, left)) <= 0) break;  // quiet, or the line failed
  }
  Purge();
}

}  // namespace vardek::platform
