// COM ports through the system's serial driver, with overlapped transfers so that every wait
// can be abandoned at its limit.
#include "platform/SerialDevice.h"

#include <windows.h>

#include <algorithm>
#include <cctype>
#include <string>

#include "platform/win32/WideText.h"

namespace vardek::platform {
namespace {

constexpr DWORD kQueueBytes = 2048;
constexpr DWORD kReadIntervalMs = 100;
constexpr DWORD kPurgeAll = PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR;

BYTE StopBitsCode(std::uint8_t stopBits) {
  switch (stopBits) {
    case 1: return ONE5STOPBITS;
    case 2: return TWOSTOPBITS;
    default: return ONESTOPBIT;
  }
}

// Waits for an overlapped transfer that went pending; the bytes moved, 0 when nothing moved
// within the limit, -1 when it failed. A transfer still pending at the limit is cancelled (the
// caller purges), but what it moved before the cancel took hold still counts: a read can
// finish just then, and its bytes would otherwise be lost from the middle of an answer.
long FinishTransfer(HANDLE port, OVERLAPPED& operation, int limitMs) {
  const DWORD waited =
      ::WaitForSingleObject(operation.hEvent, static_cast<DWORD>(std::max(limitMs, 0)));
  const bool signalled = waited == WAIT_OBJECT_0;
  if (!signalled) ::CancelIo(port);
  DWORD moved = 0;
  const BOOL finished = ::GetOverlappedResult(port, &operation, &moved, TRUE);
  if (moved > 0) return static_cast<long>(moved);
  if (signalled) return finished ? 0 : -1;
  return waited == WAIT_TIMEOUT ? 0 : -1;
}

// Starts an overlapped read or write of count bytes and waits for it; bytes moved, 0 when
// nothing moved within the limit, -1 on failure.
long Transfer(HANDLE port, HANDLE event, bool writing, void* bytes, DWORD count, int limitMs) {
  OVERLAPPED operation{};
  operation.hEvent = event;
  ::ResetEvent(event);
  DWORD moved = 0;
  const BOOL done = writing ? ::WriteFile(port, bytes, count, &moved, &operation)
                            : ::ReadFile(port, bytes, count, &moved, &operation);
  if (done) return static_cast<long>(moved);
  if (::GetLastError() != ERROR_IO_PENDING) return -1;
  return FinishTransfer(port, operation, limitMs);
}

// Bytes that wait in the input queue; -1 when the port failed.
long QueuedInput(HANDLE port) {
  DWORD errors = 0;
  COMSTAT status{};
  if (!::ClearCommError(port, &errors, &status)) return -1;
  return static_cast<long>(status.cbInQue);
}

}  // namespace

// "COM5" and "\\.\COM12" both become the device-namespace form, which reaches every port.
std::filesystem::path ComPortDevice(std::string_view deviceName) {
  std::string upper(WithoutDeviceNamespace(deviceName));
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return Widen(std::string(kDeviceNamespace) + upper);
}

SerialDevice::OpenResult SerialDevice::Open(std::string_view deviceName) {
  Close();
  // No sharing: another program holding the port makes the open fail.
  UniqueHandle port(::CreateFileW(ComPortDevice(deviceName).c_str(), GENERIC_READ | GENERIC_WRITE,
                                  0, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OVERLAPPED, nullptr));
  if (!port) {
    const DWORD error = ::GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? OpenResult::NotFound
                                                                          : OpenResult::Failed;
  }
  UniqueHandle readEvent(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  UniqueHandle writeEvent(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!readEvent || !writeEvent) return OpenResult::Failed;
  fd_ = std::move(port);
  readEvent_ = std::move(readEvent);
  writeEvent_ = std::move(writeEvent);
  next_ = end_ = 0;
  return OpenResult::Opened;
}

void SerialDevice::Close() {
  if (fd_) ::CancelIo(fd_.get());
  readEvent_.Reset();
  writeEvent_.Reset();
  fd_.Reset();
  next_ = end_ = 0;
}

bool SerialDevice::Configure(const LineSettings& settings) {
  if (!fd_) return false;
  // A one-byte read completes as soon as a byte is there and otherwise stays pending: the
  // transfer's own limit is the only one.
  COMMTIMEOUTS timeouts{};
  timeouts.ReadIntervalTimeout = kReadIntervalMs;
  ::SetCommTimeouts(fd_.get(), &timeouts);
  if (!::SetupComm(fd_.get(), kQueueBytes, kQueueBytes)) return false;
  DCB line{};
  line.DCBlength = sizeof line;
  if (!::GetCommState(fd_.get(), &line)) return false;
  line.BaudRate = settings.baudRate;
  line.fBinary = TRUE;
  line.fParity = settings.parityCheck ? TRUE : FALSE;
  line.ByteSize = settings.dataBits;
  line.Parity = settings.parity;
  line.StopBits = StopBitsCode(settings.stopBits);
  line.fDtrControl = DTR_CONTROL_DISABLE;  // DTR held low
  line.fAbortOnError = FALSE;
  // No software flow control: XON and XOFF are data bytes in a frame. Hardware flow control
  // stays as the port had it.
  line.fOutX = FALSE;
  line.fInX = FALSE;
  return ::SetCommState(fd_.get(), &line) != 0;
}

int SerialDevice::Write(const std::uint8_t* bytes, int count, int limitMs) {
  if (!fd_) return -1;
  if (count <= 0) return 0;
  // A transfer abandoned at its limit is cancelled; the caller purges.
  return static_cast<int>(Transfer(fd_.get(), writeEvent_.get(), true,
                                   const_cast<std::uint8_t*>(bytes), static_cast<DWORD>(count),
                                   limitMs));
}

int SerialDevice::Fill(int limitMs) {
  const long queued = QueuedInput(fd_.get());
  if (queued < 0) return -1;
  // Take all that waits in one read; with nothing there, wait for one byte. A read of bytes
  // already queued still may go pending for a moment: it gets the same limit.
  const DWORD wanted = queued > 0 ? static_cast<DWORD>(std::min<long>(queued, buffer_.size())) : 1;
  const long got = Transfer(fd_.get(), readEvent_.get(), false, buffer_.data(), wanted, limitMs);
  if (got <= 0) return static_cast<int>(got);
  next_ = 0;
  end_ = static_cast<std::size_t>(got);
  return 1;
}

void SerialDevice::Purge() {
  next_ = end_ = 0;
  if (!fd_) return;
  DWORD errors = 0;
  ::ClearCommError(fd_.get(), &errors, nullptr);
  ::PurgeComm(fd_.get(), kPurgeAll);
}

}  // namespace vardek::platform
