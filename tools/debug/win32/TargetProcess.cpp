// On Windows the target side (vardek-emu, vardek-cosim) runs on the build machine, beside the
// system's COM ports: this program does not start it.
#include "debug/TargetProcess.h"

namespace vardek::debug {

std::optional<std::string> TargetProcess::Start(TargetProcess&,
                                                const std::filesystem::path& program,
                                                const std::vector<std::string>&,
                                                const std::filesystem::path&) {
  return "cannot start " + program.filename().string() +
         " on Windows: run it on the build machine with the port mapped to a COM port and "
         "give --port COM<N>";
}

TargetProcess::~TargetProcess() = default;

bool TargetProcess::Running() const { return false; }

bool TargetProcess::WaitForLine(const std::string&, std::chrono::milliseconds) const {
  return false;
}

std::optional<std::string> TargetProcess::LineAfter(const std::string&,
                                                    std::chrono::milliseconds) const {
  return std::nullopt;
}

void EndTargetProcessesNow() noexcept {}

void TargetProcess::Stop() {}

std::string TargetProcess::Log() const { return {}; }

// The COM ports are the system's: the options took the number from --port COM<N>.
std::optional<std::string> LinkComPort(const std::filesystem::path&, int,
                                       const std::filesystem::path&) {
  return std::nullopt;
}

std::filesystem::path FindTool(const std::string& name, const std::filesystem::path& built) {
  return built.empty() ? std::filesystem::path(name) : built;
}

}  // namespace vardek::debug
