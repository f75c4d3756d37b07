// The emulator link's memory, register and reset operations.
#include <algorithm>
#include <string>

#include "emulator/CHardDebug.h"
#include "emulator/EmulatorCommands.h"
#include "link/TextFormat.h"
#include "platform/Clock.h"

namespace vardek {
namespace {

// Code transfers go in pieces of at most this many bytes: 450 bytes go as 200, 200 and 50.
constexpr int kCodePiece = 200;
// Milliseconds between the halt and the reset in ResetTarget.
constexpr int kResetPauseMs = 100;

// The SFRs of the register record, in the order they are read and written.
struct RecordSfr {
  // The SFR address handed to ReadSfr and WriteSfr.
  int address;
  // The RegisterRecord member that holds this SFR's byte.
  std::uint8_t RegisterRecord::*field;
};
// ReadRegisterFile and WriteRegisterFile walk this table in order. The register bank is handled
// after the whole table, so its address comes from the PSW that has just been read or written.
constexpr RecordSfr kRecordSfrs[] = {
    {0x81, &RegisterRecord::sp},  {0xD0, &RegisterRecord::psw}, {0xF0, &RegisterRecord::b},
    {0xE0, &RegisterRecord::acc}, {0x82, &RegisterRecord::dpl}, {0x83, &RegisterRecord::dph},
    {0x80, &RegisterRecord::p0},  {0x90, &RegisterRecord::p1},  {0xA0, &RegisterRecord::p2},
    {0xB0, &RegisterRecord::p3},
};

// Bits 3 and 4 of the PSW pick one of four 8-byte banks: psw 0x18 gives 3 * 8 = 24, psw 0x08 gives
// 8.
int BankAddress(std::uint8_t psw) { return ((psw >> 3) & 3) * 8; }

}  // namespace

// A failed ExecCommand returns 0 before the base read. Otherwise the base class receives the
// filled buffer, with length as ExecCommand left it.
int CHardDebug::ReadInData(int address, int count, std::uint8_t* buffer) {
  int length = count;
  int result = 0;
  if (ExecCommand(CMD_READ_IDATA, address, length, buffer, result) == 0) return 0;
  return CDebug::ReadInData(address, length, buffer);
}

int CHardDebug::ReadExtData(int address, int count, std::uint8_t* buffer) {
  int length = count;
  int result = 0;
  if (ExecCommand(CMD_READ_XDATA, address, length, buffer, result) == 0) return 0;
  return CDebug::ReadExtData(address, length, buffer);
}

int CHardDebug::WriteInData(int address, int count, const std::uint8_t* buffer) {
  // A failed Exchange returns 0, and the base write does not run.
  if (!Exchange(CMD_WRITE_IDATA, address, count, const_cast<std::uint8_t*>(buffer))) return 0;
  return CDebug::WriteInData(address, count, buffer);
}

int CHardDebug::WriteExtData(int address, int count, const std::uint8_t* buffer) {
  if (!Exchange(CMD_WRITE_XDATA, address, count, const_cast<std::uint8_t*>(buffer))) return 0;
  return CDebug::WriteExtData(address, count, buffer);
}

// Resets the target only once. resetDone is set only after a successful reset, so a failed one is
// tried again on the next call, and later calls return 1 without touching the target.
int CHardDebug::ResetOnce() {
  if (resetDone != 0) return 1;
  if (ResetTarget(0) == 0) return 0;
  resetDone = 1;
  return 1;
}

// Sends the code transfer in pieces, each at its own offset. The first failed piece returns 0, and
// earlier pieces stay done. A count of zero or less sends nothing and returns 1 once ResetOnce
// succeeds.
int CHardDebug::TransferCode(int command, int address, int count, std::uint8_t* buffer) {
  if (ResetOnce() == 0) return 0;
  for (int offset = 0; offset < count; offset += kCodePiece) {
    const int piece = std::min(kCodePiece, count - offset);
    if (!Exchange(command, address + offset, piece, buffer + offset)) return 0;
  }
  return 1;
}

int CHardDebug::ReadCode(int address, int count, std::uint8_t* buffer) {
  if (TransferCode(CMD_READ_CODE, address, count, buffer) == 0) return 0;
  return CDebug::ReadCode(address, count, buffer);
}

int CHardDebug::WriteCode(int address, int count, const std::uint8_t* buffer) {
  if (TransferCode(CMD_WRITE_CODE, address, count, const_cast<std::uint8_t*>(buffer)) == 0)
    return 0;
  return CDebug::WriteCode(address, count, buffer);
}

// Unlike ReadCode, this skips ResetOnce and the base class. value changes only when the exchange
// succeeds.
int CHardDebug::ReadCodeByte(int address, int& value) {
  std::uint8_t byte = 0;
  if (!ExchangeRead(CMD_READ_CODE, address, 1, &byte)) return 0;
  value = byte;
  // Bank switching of single-byte code reads stays disabled: no bank register is written.
  if (LogIsWriting()) {
    LogLine(FormatText("-- Read PM OK! Addr=%xh,Code=%xH.\r\n", static_cast<unsigned>(address),
                       static_cast<unsigned>(value)));
  }
  return 1;
}

int CHardDebug::PrepareTarget() {
  if (ResetOnce() == 0) return 0;
  return Exchange(CMD_PREPARE) ? 1 : 0;
}

int CHardDebug::ReadPC(int& pc) {
  std::uint8_t bytes[2] = {};
  if (!ExchangeRead(CMD_READ_PC, 0, 2, bytes)) return 0;
  // The high byte comes first: bytes 0x12 and 0x34 give 0x1234.
  pc = bytes[0] * 256 + bytes[1];
  return 1;
}

int CHardDebug::ReadSfr(int address, int& value) {
  // Addresses 0 and 1 stand for the PC, and value receives all 16 bits of it. Other addresses read
  // one SFR byte.
  if (address == 0 || address == 1) {
    if (ReadPC(value) == 0) return 0;
  } else {
    std::uint8_t byte = 0;
    if (!ExchangeRead(CMD_READ_SFR, address, 1, &byte)) return 0;
    value = byte;
  }
  return CDebug::ReadSfr(address, value);
}

int CHardDebug::WriteSfr(int address, int value) {
  if (address == 0 || address == 1) {
    if (WritePC(value) == 0) return 0;
  } else {
    // Only the low byte is sent: 0x1FF goes out as 0xFF.
    std::uint8_t byte = static_cast<std::uint8_t>(value);
    if (!Exchange(CMD_WRITE_SFR, address, 1, &byte)) return 0;
  }
  return CDebug::WriteSfr(address, value);
}

int CHardDebug::WritePC(int pc) {
  // High byte first, the same order ReadPC decodes.
  std::uint8_t bytes[2] = {static_cast<std::uint8_t>(pc >> 8), static_cast<std::uint8_t>(pc)};
  if (!Exchange(CMD_WRITE_PC, 0, 2, bytes)) return 0;
  return CDebug::WritePC(pc);
}

// Any failure returns 0 and leaves the record partly filled. Values are cut to 8 bits, so a PC
// read through addresses 0 or 1 would not fit.
int CHardDebug::ReadRegisterFile(RegisterRecord& record) {
  for (const RecordSfr& sfr : kRecordSfrs) {
    int value = 0;
    if (ReadSfr(sfr.address, value) == 0) return 0;
    record.*sfr.field = static_cast<std::uint8_t>(value);
  }
  if (ReadInData(BankAddress(record.psw), 8, record.r) == 0) return 0;
  return CDebug::ReadRegisterFile(record);
}

// Writes stop at the first failure, and the writes before it stay in the target.
int CHardDebug::WriteRegisterFile(const RegisterRecord& record) {
  for (const RecordSfr& sfr : kRecordSfrs) {
    if (WriteSfr(sfr.address, record.*sfr.field) == 0) return 0;
  }
  if (WriteInData(BankAddress(record.psw), 8, record.r) == 0) return 0;
  return CDebug::WriteRegisterFile(record);
}

// bpStopped is refreshed from the target after the halt. Either step failing gives 0.
int CHardDebug::SendStop() {
  if (!Exchange(CMD_HALT) || ReadBreakStatus(bpStopped) == 0) return 0;
  LogLine("-- Stop OK!\r\n");
  return 1;
}

int CHardDebug::SendReset() {
  if (!Exchange(CMD_RESET)) return 0;
  LogLine("-- Reset OK!\r\n");
  return 1;
}

// The base class's result is ignored, and mode goes only to it. The target is halted, then reset
// after the pause.
int CHardDebug::ResetTarget(int mode) {
  CDebug::ResetTarget(mode);
  if (SendStop() == 0) return 0;
  platform::Sleep(kResetPauseMs);
  return SendReset();
}

}  // namespace vardek
