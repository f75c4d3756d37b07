#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/SerialDevice.h"

namespace vardek {

// The byte line under CMySerial: the COM port's device, or anything else that answers like
// one (a scripted line for fuzzing the answer path). Same contracts as platform::SerialDevice.
class SerialLine {
 public:
  using OpenResult = platform::SerialDevice::OpenResult;

  virtual ~SerialLine() = default;
  virtual OpenResult Open(std::string_view deviceName) = 0;
  virtual void Close() = 0;
  virtual bool IsOpen() const = 0;
  virtual bool Configure(const platform::LineSettings& settings) = 0;
  // The number written, -1 when the line failed.
  virtual int Write(const std::uint8_t* bytes, int count, int limitMs) = 0;
  // 1 when a byte arrived within the limit, 0 when none came, -1 when the line failed.
  virtual int ReadByte(std::uint8_t& value, int limitMs) = 0;
  virtual void Purge() = 0;
  virtual void DiscardUntilQuiet(int quietMs, int limitMs) = 0;
};

// The COM port's own device.
std::unique_ptr<SerialLine> MakeDeviceLine();

}  // namespace vardek
