/*
 * Blocks the stop signals and loads an Intel HEX program into the target model, reporting a failed
 * load on stderr.
 */
#include "sim/common/StandInProcess.h"

#include "formats/IntelHex.h"

namespace vardek::sim {

sigset_t BlockStopSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  // Threads created later inherit this mask, so this must run before any thread starts.
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  return signals;
}

bool LoadProgramFile(TargetModel& model, const std::filesystem::path& path, std::string_view name) {
  const std::string error = model.LoadProgram(formats::ReadIntelHexFile(path));
  if (!error.empty()) std::cerr << name << ": " << error << '\n';
  return error.empty();
}

}  // namespace vardek::sim
