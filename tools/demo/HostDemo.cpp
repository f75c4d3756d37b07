// Loads a deliverable, starts and ends one debug session as the host would, and prints
// everything the driver handed back to the host.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "hoststub/DriverLibrary.h"
#include "hoststub/HostStandIn.h"

namespace {

void PrintUsage() {
  std::puts(
      "usage: vardek-host-demo [--driver PATH] [--project FOLDER]\n"
      "  Loads the driver (default: the built Vardek_5V), starts a debug session with the\n"
      "  configuration in $VARDEK_PREFIX (default ~/.vardek), ends it, and prints what the\n"
      "  host received: output lines, window messages and message boxes.");
}

}  // namespace

int main(int argc, char** argv) {
  // The project folder defaults to the working directory.
  std::string driverPath = VARDEK_DEFAULT_DRIVER;
  std::string project = std::filesystem::current_path().string();
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      PrintUsage();
      return 0;
    }
    // Both options need a value after them. A trailing --driver or --project falls through to the
    // unknown-argument path and exits with status 2.
    if ((arg == "--driver" || arg == "--project") && i + 1 < argc) {
      (arg == "--driver" ? driverPath : project) = argv[++i];
      continue;
    }
    std::fprintf(stderr, "unknown argument: %s\n", arg.c_str());
    PrintUsage();
    return 2;
  }
  std::string error;
  // false loads the driver in place, with no private copy.
  auto driver = vardek::hoststub::DriverLibrary::Load(driverPath, false, &error);
  if (!driver) {
    std::fprintf(stderr, "cannot load %s: %s\n", driverPath.c_str(), error.c_str());
    return 1;
  }
  vardek::hoststub::HostStandIn host(*driver);
  host.SetUp(project);
  std::printf("driver: %s (device family %u)\n", driverPath.c_str(),
              driver->DllUv3Cap(2, nullptr));
  // The session is ended before anything is printed, so the lists below include everything the
  // driver handed back during both start and end.
  const std::uint32_t started = host.StartSession();
  host.EndSession();
  for (const auto& text : host.WindowTexts()) std::printf("message window: %s\n", text.c_str());
  for (const auto& line : host.OutputLines()) std::printf("output: %s\n", line.c_str());
  for (const auto& m : host.Messages())
    std::printf("window message %s: wParam %lu%s%s\n", m.posted ? "posted" : "sent",
                static_cast<unsigned long>(m.wParam), m.text.empty() ? "" : " text ",
                m.text.c_str());
  for (const auto& box : host.MessageBoxes())
    std::printf("message box [%s]: %s\n", box.caption.c_str(), box.text.c_str());
  std::printf("option text: %s\n", host.enumRecord().options);
  // Exit status 0 means StartSession returned 0; any other value exits with 1. Argument errors
  // exit with 2 and load failures with 1.
  return started == 0 ? 0 : 1;
}
