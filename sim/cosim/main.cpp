// vardek-cosim: the co-simulation peer as a process, for the debugger and end-to-end runs.
#include <signal.h>

#include <ctime>
#include <exception>
#include <iostream>
#include <string_view>
#include <vector>

#include "sim/cosim/CoSimPeer.h"
#include "sim/cosim/CommandLine.h"
#include "formats/IntelHex.h"
#include "sim/model/TargetModel.h"
#include "sim/uart/UartRelay.h"

namespace {

constexpr int kUsageError = 2;

// Blocked in every thread, so that sigtimedwait() in main receives them.
sigset_t blockStopSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  return signals;
}

int serve(const vardek::sim::CoSimSetup& setup, const sigset_t& stopSignals) {
  vardek::sim::TargetModel model;
  if (setup.program) {
    const std::string error = model.loadProgram(vardek::formats::ReadIntelHexFile(*setup.program));
    if (!error.empty()) {
      std::cerr << "vardek-cosim: " << error << '\n';
      return 1;
    }
  }
  const vardek::sim::UartRelay uart(model);
  vardek::sim::CoSimPeer peer(model, setup.options);
  for (const auto& fault : setup.faults) peer.injectFault(fault);
  std::cout << "vardek-cosim connecting to " << setup.options.host << ":" << setup.options.port
            << '\n'
            << "vardek-cosim uart: " << uart.slavePath().string() << std::endl;
  const timespec poll{0, 50'000'000};
  while (!peer.finished()) {
    if (sigtimedwait(&stopSignals, nullptr, &poll) > 0) return 0;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const sigset_t stopSignals = blockStopSignals();
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  auto parsed = vardek::sim::parseCoSimCommandLine(args);
  if (const auto* error = std::get_if<std::string>(&parsed)) {
    std::cerr << "vardek-cosim: " << *error << "\n\n" << vardek::sim::coSimUsage();
    return kUsageError;
  }
  const auto& setup = std::get<vardek::sim::CoSimSetup>(parsed);
  if (setup.help) {
    std::cout << vardek::sim::coSimUsage();
    return 0;
  }
  try {
    return serve(setup, stopSignals);
  } catch (const std::exception& error) {
    std::cerr << "vardek-cosim: " << error.what() << '\n';
    return 1;
  }
}
