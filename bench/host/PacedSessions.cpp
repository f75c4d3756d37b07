#include "PacedSessions.h"

#include <cstdio>

namespace vardek::bench {
namespace {

constexpr int kFirstPort = 7;

}  // namespace

PacedSessions::PacedSessions(const std::vector<unsigned>& bauds, std::string optionText,
                             std::string extraIni, bool recordRequests)
    : extraIni_(std::move(extraIni)) {
  int port = kFirstPort;
  for (const unsigned baud : bauds) {
    Line line;
    line.port = port++;
    line.model = std::make_unique<sim::TargetModel>();
    sim::EmulatorOptions options;
    options.prefix = prefix_.root();
    options.comPort = line.port;
    options.baudRate = baud;
    options.recordRequests = recordRequests;
    line.emulator = std::make_unique<sim::EmulatorStandIn>(*line.model, options);
    lines_.emplace(baud, std::move(line));
  }
  std::string error;
  driver_ = hoststub::DriverLibrary::Load(VARDEK_DRIVER_5V, true, &error);
  if (!driver_) {
    std::fprintf(stderr, "cannot load the deliverable: %s\n", error.c_str());
    return;
  }
  host_ = std::make_unique<hoststub::HostStandIn>(*driver_);
  host_->SetUp(prefix_.project().string(), optionText);
}

PacedSessions::~PacedSessions() {
  End();
  host_.reset();
  driver_.reset();
}

bool PacedSessions::Start(unsigned baud) {
  End();
  const Line& line = lines_.at(baud);
  // Every request re-reads the configuration: the session's port and speed are the file's.
  prefix_.WriteIni("[Settings]\r\nComPort=" + std::to_string(line.port) +
                   "\r\nBaudRate=" + std::to_string(baud) + "\r\n" + extraIni_);
  open_ = host_->StartSession() == 0;
  return open_;
}

void PacedSessions::End() {
  if (open_) host_->EndSession();
  open_ = false;
}

}  // namespace vardek::bench
