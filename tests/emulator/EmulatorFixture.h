#pragma once

#include <algorithm>
#include <list>
#include <optional>
#include <vector>

#include "DriverFixture.h"
#include "emulator/CHardDebug.h"
#include "emulator/ConnectAddress.h"
#include "emulator/EmulatorCommands.h"
#include "link/LinkEnvironment.h"
#include "sim/emu/EmulatorStandIn.h"
#include "sim/model/TargetModel.h"
#include "settings/DriverSettings.h"

namespace vardek::test {

using Bytes = std::vector<std::uint8_t>;

// The emulator link against the emulator stand-in on a real pseudo-terminal, with a host
// that records what the user is shown.
class EmulatorFixture : public DriverFixture {
 protected:
  static constexpr int kPort = 3;
  static constexpr int kSpeed = 115200;

  EmulatorFixture() {
    SetUpHost();
    DriverSettings().bUseFlash = 1;
  }
  ~EmulatorFixture() override {
    if (link.IsDisconnected() == 0) link.serial().Close();
  }

  // baud: 0 answers at once; otherwise the line is paced both ways at that rate.
  sim::EmulatorStandIn& StartEmulator(int port = kPort, unsigned baud = 0) {
    sim::EmulatorOptions options;
    options.prefix = prefix.root();
    options.comPort = port;
    options.baudRate = baud;
    return emulators.emplace_back(model, options);
  }
  // Starts the stand-in and connects the link to it; the requests of the connect are dropped.
  // baud: a line paced at that rate, and the link set to the same speed.
  sim::EmulatorStandIn& Connected(unsigned baud = 0) {
    sim::EmulatorStandIn& emulator = StartEmulator(kPort, baud);
    EXPECT_EQ(link.Open(kPort, baud != 0 ? static_cast<int>(baud) : kSpeed), 1);
    emulator.ClearRequests();
    host.ClearRecords();
    return emulator;
  }
  sim::EmulatorStandIn& emu() { return emulators.front(); }

  std::vector<int> Commands() {
    std::vector<int> codes;
    for (const auto& r : emu().Requests()) codes.push_back(r.command);
    return codes;
  }
  std::vector<std::string> BoxTexts() const {
    std::vector<std::string> texts;
    for (const auto& box : host.MessageBoxes()) texts.push_back(box.text);
    return texts;
  }
  template <typename Use>
  decltype(auto) WithModel(Use&& use) {
    return emu().WithModel(std::forward<Use>(use));
  }
  void LoadCode(std::uint16_t address, const Bytes& bytes) {
    WithModel([&](sim::TargetModel& m) { m.Write(sim::MemorySpace::Code, address, bytes); });
  }

  sim::TargetModel model;
  std::list<sim::EmulatorStandIn> emulators;
  CHardDebug link{kConnectAddress5V};
};

inline const std::string kTimeoutBox = "命令请求超时!请检查或复位仿真器。";
inline const std::string kCircuitBox = "电路请求失败!请检查仿真器连接。";

}  // namespace vardek::test
