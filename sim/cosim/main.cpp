// vardek-cosim: the co-simulation peer as a process, for the debugger and end-to-end runs.
#include <signal.h>

#include <ctime>
#include <iostream>

#include "sim/common/StandInProcess.h"
#include "sim/cosim/CoSimPeer.h"
#include "sim/cosim/CommandLine.h"
#include "sim/model/TargetModel.h"
#include "sim/uart/UartRelay.h"

namespace {

// Loading a bad HEX image ends with status 1 before anything is printed. Otherwise the relay and
// peer start, and the two promised lines are printed.
int Serve(const vardek::sim::CoSimSetup& setup, const sigset_t& stopSignals) {
  vardek::sim::TargetModel model;
  if (setup.program && !vardek::sim::LoadProgramFile(model, *setup.program, "vardek-cosim"))
    return 1;
  const vardek::sim::UartRelay uart(model);
  vardek::sim::CoSimOptions options = setup.options;
  options.faults = setup.faults;
  vardek::sim::CoSimPeer peer(model, options);
  std::cout << "vardek-cosim connecting to " << setup.options.host << ":" << setup.options.port
            << '\n'
            << "vardek-cosim uart: " << uart.SlavePath().string() << std::endl;
  // Each pass waits up to 50 ms for a stop signal, so Finished is checked about twenty times a
  // second. A stop signal or the end of the connection both give status 0.
  const timespec poll{0, 50'000'000};
  while (!peer.Finished()) {
    if (sigtimedwait(&stopSignals, nullptr, &poll) > 0) return 0;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  return vardek::sim::RunStandIn<vardek::sim::CoSimSetup>("vardek-cosim", argc, argv,
                                                          vardek::sim::ParseCoSimCommandLine,
                                                          vardek::sim::CoSimUsage(), Serve);
}
