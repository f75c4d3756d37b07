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

// Builds the target model from the setup, attaches the emulator and the UART relay to it, prints
// both terminal paths, then blocks until one of the stop signals arrives. It returns 1 only when
// the program file fails to load.
int Serve(const EmulatorSetup& setup, const sigset_t& stopSignals) {
  vardek::sim::TargetModel model;
  if (setup.program && !vardek::sim::LoadProgramFile(model, *setup.program, "vardek-emu")) return 1;
  model.SetFlashBehaviour(setup.flash);
  model.Flash().SetUnprogrammableByte(setup.corruptFlashByte);
  vardek::sim::EmulatorStandIn emulator(model, setup.options);
  if (setup.connected) emulator.SetConnectState(1);
  emulator.SetConnectAnswer(setup.connectAnswer);
  for (const auto& fault : setup.faults) emulator.InjectFault(fault);
  const vardek::sim::UartRelay uart(model);

  // Both paths already exist when this is printed, since the emulator and the relay are
  // constructed above.
  std::cout << "vardek-emu ready: slave " << emulator.SlavePath().string() << " link "
            << emulator.LinkPath().string() << '\n'
            << "vardek-emu uart: " << uart.SlavePath().string() << std::endl;
  int signal = 0;
  // Which stop signal arrived is not checked. The emulator, relay and model are destroyed on
  // return, in reverse order of construction.
  sigwait(&stopSignals, &signal);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  return vardek::sim::RunStandIn<EmulatorSetup>("vardek-emu", argc, argv,
                                                vardek::sim::ParseEmulatorCommandLine,
                                                vardek::sim::EmulatorUsage(), Serve);
}
