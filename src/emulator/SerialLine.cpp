/*
 * Supplies the device-backed SerialLine. DeviceLine forwards every call unchanged to the
 * platform::SerialDevice it owns, so its results, limits and failures are the device's own.
 * MakeDeviceLine hands each caller a new, separate DeviceLine as a unique_ptr.
 */
#include "emulator/SerialLine.h"

namespace vardek {
namespace {

class DeviceLine final : public SerialLine {
 public:
  OpenResult Open(std::string_view deviceName) override { return device_.Open(deviceName); }
  void Close() override { device_.Close(); }
  bool IsOpen() const override { return device_.IsOpen(); }
  bool Configure(const platform::LineSettings& settings) override {
    return device_.Configure(settings);
  }
  int Write(const std::uint8_t* bytes, int count, int limitMs) override {
    return device_.Write(bytes, count, limitMs);
  }
  int ReadByte(std::uint8_t& value, int limitMs) override {
    return device_.ReadByte(value, limitMs);
  }
  void Purge() override { device_.Purge(); }
  void DiscardUntilQuiet(int quietMs, int limitMs) override {
    device_.DiscardUntilQuiet(quietMs, limitMs);
  }

 private:
  // Owned by value, so the device lives and dies with its DeviceLine.
  platform::SerialDevice device_;
};

}  // namespace

std::unique_ptr<SerialLine> MakeDeviceLine() { return std::make_unique<DeviceLine>(); }

}  // namespace vardek
