// On Windows the target's serial port is not read here yet: a terminal program on its COM port
// shows it.
#include "debug/TargetUart.h"

namespace vardek::debug {

TargetUart::TargetUart(Received received, Lost lost, Quiet quiet)
    : received_(std::move(received)), lost_(std::move(lost)), quiet_(std::move(quiet)) {}

TargetUart::~TargetUart() = default;

std::optional<std::string> TargetUart::Open(const std::filesystem::path& device, unsigned) {
  return "the target's serial port (" + device.string() +
         ") is not read on Windows; open it with a terminal program";
}

void TargetUart::Close() {}
bool TargetUart::IsOpen() const { return false; }
std::filesystem::path TargetUart::Device() const { return {}; }

std::optional<std::string> TargetUart::Send(std::string_view) {
  return std::string("no serial line to the target");
}

void TargetUart::CatchUp(std::chrono::milliseconds) {}
void TargetUart::Settle(std::chrono::milliseconds, std::chrono::milliseconds) {}

void TargetUart::Read() {}

}  // namespace vardek::debug
