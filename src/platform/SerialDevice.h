#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "platform/UniqueFd.h"

namespace vardek::platform {

// Line settings as the Windows device control block has them.
struct LineSettings {
  std::uint32_t baudRate = 9600;  // any rate, non-standard ones too
  bool parityCheck = false;
  std::uint8_t parity = 0;        // 0 none, 1 odd, 2 even, 3 mark, 4 space
  std::uint8_t dataBits = 8;
  std::uint8_t stopBits = 0;      // 0 one, 1 one and a half, 2 two
};

// The local device behind a COM port name: "COM5" and "\\.\COM12" are
// <prefix>/dosdevices/com5 and com12, each a symbolic link to a tty.
std::filesystem::path ComPortDevice(std::string_view deviceName);

// One serial device, opened exclusively. Transfers wait at most the given time.
class SerialDevice {
 public:
  enum class OpenResult { Opened, NotFound, Failed };

  OpenResult Open(std::string_view deviceName);
  void Close() { fd_.Reset(); }
  bool IsOpen() const { return static_cast<bool>(fd_); }
  // Raw binary line with the given settings; false when the device refuses them.
  bool Configure(const LineSettings& settings);
  // Writes as many of the bytes as the line takes within the limit; the number written,
  // -1 when the device failed.
  int Write(const std::uint8_t* bytes, int count, int limitMs);
  // 1 when a byte arrived within the limit, 0 when none came, -1 when the device failed.
  int ReadByte(std::uint8_t& value, int limitMs);
  // Drops whatever waits in either direction.
  void Purge();

 private:
  UniqueFd fd_;
};

// Sets a baud rate, standard or not, on an open tty.
bool SetAnyBaudRate(int fd, std::uint32_t baudRate);
// The output baud rate of an open tty; 0 when it cannot be read.
std::uint32_t CurrentBaudRate(int fd);

}  // namespace vardek::platform
