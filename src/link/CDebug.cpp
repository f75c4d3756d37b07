/*
 * A target link that reaches no hardware. Most of its operations write a line to the link's log
 * and return 1, and IsDisconnected returns 1. The constructor runs InitModule, which resets the
 * link's bookkeeping and clears the cache returned by RomCache(). Open opens the log and Close
 * logs, shows and closes it; the rest are helpers for host output, file checks and short waits.
 */
#include "link/CDebug.h"

#include <string_view>

#include "link/LinkEnvironment.h"
#include "link/RomCache.h"
#include "link/TextFormat.h"
#include "platform/Clock.h"
#include "platform/Paths.h"

namespace vardek {
namespace {

// The cast hands %x an unsigned value; a negative int prints as its bit pattern, so -1 prints as
// ffffffff.
unsigned AsHex(int value) { return static_cast<unsigned>(value); }

}  // namespace

CDebug::CDebug() {
  // During construction this runs the base version, so every new link starts reset; its
  // log line is lost because no log is open yet.
  InitModule();
}

CDebug::~CDebug() = default;

void CDebug::InitModule() {
  commandNames.Fill();
  RomCache().Clear();
  registerReadGuard = 0;
  breakpoints.clear();
  stopAddress = 0;
  bpStopped = 0;
  // Pending code and PC start at -1, not 0.
  pendingCode = -1;
  pendingPC = -1;
  LogLine("Init Debug Module OK!\r\n");
}

int CDebug::IsDisconnected() { return 1; }

void CDebug::Close() {
  LogLine("Target Closed.\r\n");
  ShowMessage("Target Closed.\r\n");
  log_.Close();
}

// Port and speed are ignored. A refusal text from the log is shown to the host, but Open still
// reports success.
int CDebug::Open(int /*port*/, int /*speed*/) {
  if (const auto refused = log_.Open()) ShowMessage(*refused);
  return 1;
}

// The line holds the label, the address in hex, the count, and then two uppercase hex digits per
// byte: bytes 0x3A and 0x05 give "3A05". With null bytes or a count of zero or less, only the
// header and line end are written.
void CDebug::LogMemory(const char* what, int address, int count, const std::uint8_t* bytes) {
  // Formatting many bytes costs time; only do it when the line is written.
  if (!log_.IsWriting()) return;
  std::string line = FormatText("%s Addr=%xh,nCount=%d,pBuf=", what, AsHex(address), count);
  line.reserve(line.size() + 2 * static_cast<std::size_t>(count > 0 ? count : 0) + 2);
  static constexpr std::string_view kHex = "0123456789ABCDEF";
  for (int i = 0; bytes != nullptr && i < count; ++i) {
    line += kHex[bytes[i] >> 4];
    line += kHex[bytes[i] & 0x0F];
  }
  line += "\r\n";
  log_.Write(line);
}

// The buffer is not filled here, so the log shows whatever the caller's buffer already holds.
int CDebug::ReadInData(int address, int count, std::uint8_t* buffer) {
  LogMemory("Read In Mems OK!", address, count, buffer);
  return 1;
}

int CDebug::ReadExtData(int address, int count, std::uint8_t* buffer) {
  LogMemory("Read Ext Mems OK!", address, count, buffer);
  return 1;
}

int CDebug::ReadCode(int address, int count, std::uint8_t* buffer) {
  LogMemory("Read PMs OK!", address, count, buffer);
  return 1;
}

int CDebug::PrepareTarget() { return 1; }

int CDebug::WriteCode(int address, int count, const std::uint8_t* buffer) {
  LogMemory("Write PMs OK!", address, count, buffer);
  return 1;
}

int CDebug::WriteExtData(int address, int count, const std::uint8_t* buffer) {
  LogMemory("Write Ext Mems OK!", address, count, buffer);
  return 1;
}

int CDebug::WriteInData(int address, int count, const std::uint8_t* buffer) {
  LogMemory("Write In Mems OK!", address, count, buffer);
  return 1;
}

// The value is left unchanged and logged as the caller passed it.
int CDebug::ReadSfr(int address, int& value) {
  if (log_.IsWriting())
    LogLine(FormatText("Read Reg OK! addr=%xH,Value=%xH.\r\n", AsHex(address), AsHex(value)));
  return 1;
}

int CDebug::WriteSfr(int address, int value) {
  if (log_.IsWriting())
    LogLine(FormatText("Write Reg OK! addr=%xH,Value=%xH.\r\n", AsHex(address), AsHex(value)));
  return 1;
}

int CDebug::SwitchToDebug() {
  LogLine("Switch2Debug...\r\n");
  return 1;
}

int CDebug::SwitchToDownload() {
  LogLine("Switch2Down...\r\n");
  return 1;
}

int CDebug::WriteBlock(int /*length*/, const std::uint8_t* /*bytes*/) {
  LogLine("WriteBlock...\r\n");
  return 1;
}

int CDebug::ReadBlock(int /*length*/, std::uint8_t* /*buffer*/) {
  LogLine("ReadBlock...\r\n");
  return 1;
}

int CDebug::ResetTarget(int /*mode*/) {
  LogLine("RunReset...\r\n");
  return 1;
}

int CDebug::StopTarget() {
  LogLine("Stop Pressed.\r\n");
  return 1;
}

int CDebug::StepTarget() {
  LogLine("Step Into...\r\n");
  return 1;
}

int CDebug::GoTarget() {
  LogLine("GoCmd...\r\n");
  return 1;
}

int CDebug::SetBreakpoint(int /*address*/, int& /*replacedCode*/) {
  LogLine("SetBp...\r\n");
  return 1;
}

int CDebug::DeleteBreakpoint(int /*address*/) {
  LogLine("Delete Bp...\r\n");
  return 1;
}

// stopAddress is not changed here. The log shows it with 1 when the link environment marks a
// breakpoint stop, else 0.
int CDebug::GetStopAddress() {
  if (log_.IsWriting()) {
    const int decreasedBy = LinkEnvironment().stoppedAtBreakpoint.load() != 0 ? 1 : 0;
    LogLine(FormatText("GetStopAddr OK,PC=%xH (Decreased By %d).\r\n", AsHex(stopAddress),
                       decreasedBy));
  }
  return 1;
}

int CDebug::WritePC(int pc) {
  if (log_.IsWriting()) LogLine(FormatText("Write PC OK! PC=%xh.\r\n", AsHex(pc)));
  return 1;
}

int CDebug::ReadRegisterFile(RegisterRecord& /*record*/) { return 1; }

int CDebug::WriteRegisterFile(const RegisterRecord& /*record*/) { return 1; }

// A line of 48 spaces is printed first. Trailing spaces, tabs, CR and LF are then cut, and an
// all-blank text prints as an empty line.
void CDebug::ShowMessage(std::string text) {
  PrintHostLine(std::string(48, ' ').c_str());
  const std::size_t end = text.find_last_not_of(" \t\r\n");
  text.erase(end == std::string::npos ? 0 : end + 1);
  PrintHostLine(text.c_str());
}

void CDebug::LogLine(std::string_view text) { log_.Write(text); }

// Returns whatever the ROM cache's Store reports.
int CDebug::StoreRomCache(int address, std::uint8_t byte) {
  return RomCache().Store(address, byte);
}

int CDebug::FileExists(std::string_view path) { return platform::FileExists(path) ? 1 : 0; }

// Busy-waits in units of 10 µs: elapsed ticks times 100000 over the frequency is the elapsed time
// in those units. With a frequency of 10,000,000 and count 3, it returns after 300 ticks. A count
// of zero or less returns at once.
void CDebug::Wait10Us(int count) {
  platform::Clock& clock = platform::CurrentClock();
  const std::int64_t frequency = clock.Frequency();
  const std::int64_t start = clock.Counter();
  std::int64_t now = clock.Counter();
  while ((now - start) * 100000 / frequency < count) now = clock.Counter();
}

}  // namespace vardek
