// vardek-emu: the emulator stand-in as a process, for the debugger and end-to-end runs.
#include <signal.h>

#include <iostream>

#include "sim/common/StandInProcess.h"
#include "sim/emu/CommandLine.h"
#include "sim/emu/EmulatorStandIn.h"
#include "sim/model/TargetModel.h"
#include "sim/uart/UartRelay.h"

namespace {

using vardek::sim::EmulatorSetup;

int serve(const EmulatorSetup& setup, const sigset_t& stopSignals) {
  vardek::sim::TargetModel model;
  if (setup.program && !vardek::sim::loadProgramFile(model, *setup.program, "vardek-emu")) return 1;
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
  return vardek::sim::runStandIn<EmulatorSetup>("vardek-emu", argc, argv,
                                                vardek::sim::parseEmulatorCommandLine,
                                                vardek::sim::emulatorUsage(), serve);
}
