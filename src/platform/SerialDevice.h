#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string_view>

#if defined(_WIN32)
#include "platform/win32/UniqueHandle.h"
#else
#include "platform/posix/UniqueFd.h"
#endif

namespace vardek::platform {

// Line settings as the Windows device control block has them.
struct LineSettings {
  std::uint32_t baudRate = 9600;  // any rate, non-standard ones too
  bool parityCheck = false;
  std::uint8_t parity = 0;  // 0 none, 1 odd, 2 even, 3 mark, 4 space
  std::uint8_t dataBits = 8;
  std::uint8_t stopBits = 0;  // 0 one, 1 one and a half, 2 two
};

// The device-namespace prefix a COM port name may carry, as in "\\.\COM12".
inline constexpr std::string_view kDeviceNamespace = "\\\\.\\";
// The port name without that prefix: "COM12" for "COM12" and "\\.\COM12".
std::string_view WithoutDeviceNamespace(std::string_view deviceName);

// The local device behind a COM port name: "COM5" and "\\.\COM12" are
// <prefix>/dosdevices/com5 and com12, each a symbolic link to a tty.
std::filesystem::path ComPortDevice(std::string_view deviceName);

// One serial device, held exclusively while it is open; closing leaves the tty as it was
// found, so that the next open (by any user) succeeds. Transfers wait at most the given
// time. Not safe for concurrent use: the owner serialises transfers, Open and Close.
class SerialDevice {
 public:
  enum class OpenResult { Opened, NotFound, Failed };

  SerialDevice() = default;
  ~SerialDevice() { Close(); }
  SerialDevice(const SerialDevice&) = delete;
  SerialDevice& operator=(const SerialDevice&) = delete;

  OpenResult Open(std::string_view deviceName);
  void Close();
  bool IsOpen() const;
  // A binary line with the given settings: every byte value passes unchanged both ways (no
  // software flow control, no translation, no echo). False when the device refuses them.
  bool Configure(const LineSettings& settings);
  // Writes as many of the bytes as the line takes within the limit; the number written,
  // -1 when the device failed.
  int Write(const std::uint8_t* bytes, int count, int limitMs);
  // 1 when a byte arrived within the limit, 0 when none came, -1 when the device failed.
  // Served from a buffer that one read fills with whatever the line holds.
  int ReadByte(std::uint8_t& value, int limitMs);
  // Drops whatever waits in either direction, the read buffer included.
  void Purge();
  // Reads and drops input until the line has been quiet for quietMs (at most limitMs in
  // all), then purges: the rest of an answer that is still on its way goes too.
  void DiscardUntilQuiet(int quietMs, int limitMs);

 private:
  // 1 when bytes were buffered, 0 when none came within the limit, -1 on failure.
  int Fill(int limitMs);

#if defined(_WIN32)
  UniqueHandle fd_;
  UniqueHandle readEvent_;  // manual-reset events of the overlapped transfers
  UniqueHandle writeEvent_;
#else
  UniqueFd fd_;
  bool releaseExclusive_ = false;  // we set the exclusive flag and must clear it again
#endif
  std::array<std::uint8_t, 4096> buffer_{};
  std::size_t next_ = 0;  // next unread byte in buffer_
  std::size_t end_ = 0;   // one past the last buffered byte
};

#if !defined(_WIN32)
// Sets a baud rate, standard or not, on an open tty.
bool SetAnyBaudRate(int fd, std::uint32_t baudRate);
// The output baud rate of an open tty; 0 when it cannot be read.
std::uint32_t CurrentBaudRate(int fd);
#endif

}  // namespace vardek::platform
