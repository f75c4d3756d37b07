#pragma once

#include <cstdint>

namespace vardek {

// What a flash download reports while it works. Every Started is followed by an Ended;
// an Ended may also come without a Started.
class DownloadEvents {
 public:
  virtual ~DownloadEvents() = default;
  virtual void Started(const char* label) = 0;
  virtual void Progressed(std::uint32_t percent) = 0;  // 0 to 100
  virtual void Ended() = 0;
};

// The host's progress indicator: host callback 2 with the driver-wide ProgressRecord.
class HostProgressEvents final : public DownloadEvents {
 public:
  void Started(const char* label) override;
  void Progressed(std::uint32_t percent) override;
  void Ended() override;
};

}  // namespace vardek
