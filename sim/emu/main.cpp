// vardek-emu: the emulator stand-in as a process, for the debugger and end-to-end runs.
#include <signal.h>

#include <cstdio>
#include <exception>
#include <iostream>
#include <string_view>
#include <vector>

#include "sim/emu/CommandLine.h"
#include "sim/emu/EmulatorStandIn.h"
#include "formats/IntelHex.h"
#include "sim/model/TargetModel.h"
#include "sim/uart/UartRelay.h"

namespace {

using vardek::sim::EmulatorSetup;

constexpr int kUsageError = 2;

// Blocked in every thread, so that sigwait() in main receives them.
sigset_t blockStopSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  return signals;
}

bool loadProgram(vardek::sim::TargetModel& model, const std::filesystem::path& path) {
  const std::string error = model.loadProgram(vardek::formats::ReadIntelHexFile(path));
  if (!error.empty()) std::cerr << "vardek-emu: " << error << '\n';
  return error.empty();
}

int serve(const EmulatorSetup& setup, const sigset_t& stopSignals) {
  vardek::sim::TargetModel model;
  if (setup.program && !loadProgram(model, *setup.program)) return 1;
  model.setFlashBehaviour(setup.flash);
  model.flash().setUnprogrammableByte(setup.corruptFlashByte);
  vardek::sim::EmulatorStandIn emulator(model, setup.options);
  if (setup.connected) emulator.setConnectState(1);
  emulator.setConnectAnswer(setup.connectAnswer);
  for (const auto& fault : setup.faults) emulator.injectFault(fault);
  const vardek::sim::UartRelay uart(model);

  std::cout << "vardek-emu ready: slave " << emulator.slavePath().string() << " link "
            << emulator.linkPath().string() << '\n'
            << "vardek-emu uart: " << uart.slavePath().string() << std::endl;
  int signal = 0;
  sigwait(&stopSignals, &signal);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const sigset_t stopSignals = blockStopSignals();
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  auto parsed = vardek::sim::parseEmulatorCommandLine(args);
  if (const auto* error = std::get_if<std::string>(&parsed)) {
    std::cerr << "vardek-emu: " << *error << "\n\n" << vardek::sim::emulatorUsage();
    return kUsageError;
  }
  const auto& setup = std::get<EmulatorSetup>(parsed);
  if (setup.help) {
    std::cout << vardek::sim::emulatorUsage();
    return 0;
  }
  try {
    return serve(setup, stopSignals);
  } catch (const std::exception& error) {
    std::cerr << "vardek-emu: " << error.what() << '\n';
    return 1;
  }
}
