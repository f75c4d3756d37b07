// The co-simulation link: memory, SFR, PC and register-file operations, one command per byte.
#include "cosim/CCoverDebug.h"
#include "cosim/TargetAddress.h"
#include "link/TextFormat.h"
#include "settings/DriverSettings.h"

namespace vardek {
namespace {

// Bytes from a caller's buffer travel as signed 8-bit numbers.
int Signed(std::uint8_t byte) { return static_cast<std::int8_t>(byte); }
// Keeps only the lowest eight bits, so a value of -1 from a signed byte becomes 0xFF.
int LowByte(int value) { return value & 0xFF; }
unsigned AsHex(int value) { return static_cast<unsigned>(value); }
// Reads the driver setting at every call, so a change of the setting applies from the next read or
// write on.
bool FlashInUse() { return DriverSettings().bUseFlash.load() != 0; }

// The two addresses of the unlock sequences below; both EraseChip and WriteCodeByte write them
// first, then second, then first again.
constexpr int kUnlock1 = 0xAAA, kUnlock2 = 0x555;

// Clears the register-read guard on every way out.
class ReadGuard {
 public:
  // While the guard is 1, ReadRegisterFile returns 1 at once without reading; the destructor sets
  // it back to 0 even when a failed read returns early.
  explicit ReadGuard(int& guard) : guard_(guard) { guard_ = 1; }
  ~ReadGuard() { guard_ = 0; }
  ReadGuard(const ReadGuard&) = delete;
  ReadGuard& operator=(const ReadGuard&) = delete;

 private:
  int& guard_;
};

// Ties an SFR address to the RegisterRecord byte it fills, so reading and writing the register
// file both walk one table in the same order.
struct SfrSlot {
  int address;
  std::uint8_t RegisterRecord::*field;
};
// The bank registers are handled after this whole table, so R0 to R7 always come from the bank
// that the record's PSW selects.
constexpr SfrSlot kRegisterSfrs[] = {{0x81, &RegisterRecord::sp},  {0xD0, &RegisterRecord::psw},
                                     {0xF0, &RegisterRecord::b},   {0xE0, &RegisterRecord::acc},
                                     {0x82, &RegisterRecord::dpl}, {0x83, &RegisterRecord::dph},
                                     {0x80, &RegisterRecord::p0},  {0x90, &RegisterRecord::p1},
                                     {0xA0, &RegisterRecord::p2},  {0xB0, &RegisterRecord::p3}};

// Bits 3 and 4 of the PSW choose one of four banks of eight bytes: for psw 0x18, (0x18 >> 3) & 3
// is 3, so R0 to R7 are internal bytes 24 to 31.
int BankBase(std::uint8_t psw) { return ((psw >> 3) & 3) * 8; }

}  // namespace

// The first command sends the start address and the count, and each later zero-filled exchange
// brings in one byte through lastDataIn; on a failure, the bytes already read stay in the buffer.
int CCoverDebug::BurstRead(const char* command, int address, int count, std::uint8_t* buffer) {
  if (SendCommand(command, address, count) == 0) return 0;
  for (int i = 0; i < count; ++i) {
    if (SendCommand(command, 0, 0) == 0) return 0;
    buffer[i] = static_cast<std::uint8_t>(lastDataIn);
  }
  return 1;
}

// The first command sends the address and count, and each byte then goes out as a signed number;
// with storeInRomCache, the ROM cache is updated byte by byte, so a write that stops partway
// leaves the cache matching exactly the bytes that were sent.
int CCoverDebug::BurstWrite(const char* command, int address, int count, const std::uint8_t* buffer,
                            bool storeInRomCache) {
  if (SendCommand(command, address, count) == 0) return 0;
  for (int i = 0; i < count; ++i) {
    if (SendCommand(command, 0, Signed(buffer[i])) == 0) return 0;
    if (storeInRomCache) StoreRomCache(CodeAddress(address + i), buffer[i]);
  }
  return 1;
}

int CCoverDebug::ReadInData(int address, int count, std::uint8_t* buffer) {
  if (IsDisconnected() != 0 || buffer == nullptr) return 0;
  if (count == 0) return 1;
  if (BurstRead("READ_IN_DM_BURST", InternalAddress(address), count, buffer) == 0) return 0;
  // The base class gets the buffer as the peer filled it, and its result is the result of this
  // method.
  return CDebug::ReadInData(address, count, buffer);
}

int CCoverDebug::ReadExtData(int address, int count, std::uint8_t* buffer) {
  if (IsDisconnected() != 0 || buffer == nullptr) return 0;
  if (count == 0) return 1;
  if (BurstRead("READ_EXT_DM_BURST", ExternalAddress(address), count, buffer) == 0) return 0;
  return CDebug::ReadExtData(address, count, buffer);
}

// Has no zero-count shortcut: a count of 0 or less sends nothing and goes straight to the base
// class; each byte goes through ReadCodeByte, which also refreshes the ROM cache.
int CCoverDebug::ReadCode(int address, int count, std::uint8_t* buffer) {
  if (IsDisconnected() != 0 || buffer == nullptr) return 0;
  for (int i = 0; i < count; ++i) {
    int value = 0;
    if (ReadCodeByte(CodeAddress(address + i), value) == 0) return 0;
    buffer[i] = static_cast<std::uint8_t>(value);
  }
  return CDebug::ReadCode(address, count, buffer);
}

int CCoverDebug::PrepareTarget() { return 1; }

int CCoverDebug::WriteCode(int address, int count, const std::uint8_t* buffer) {
  if (IsDisconnected() != 0 || buffer == nullptr) return 0;
  if (count == 0) return 1;
  // With flash, each byte goes through the program sequence and its read-back; without it, one
  // burst writes every byte and fills the ROM cache.
  if (FlashInUse()) {
    for (int i = 0; i < count; ++i) {
      if (WriteCodeByte(CodeAddress(address + i), Signed(buffer[i])) == 0) return 0;
    }
  } else if (BurstWrite("WRITE_PM_BURST", CodeAddress(address), count, buffer, true) == 0) {
    return 0;
  }
  return CDebug::WriteCode(address, count, buffer);
}

int CCoverDebug::WriteExtData(int address, int count, const std::uint8_t* buffer) {
  if (IsDisconnected() != 0 || buffer == nullptr) return 0;
  if (count == 0) return 1;
  if (BurstWrite("WRITE_EXT_DM_BURST", ExternalAddress(address), count, buffer, false) == 0)
    return 0;
  return CDebug::WriteExtData(address, count, buffer);
}

int CCoverDebug::WriteInData(int address, int count, const std::uint8_t* buffer) {
  if (IsDisconnected() != 0 || buffer == nullptr) return 0;
  if (count == 0) return 1;
  if (BurstWrite("WRITE_IN_DM_BURST", InternalAddress(address), count, buffer, false) == 0)
    return 0;
  return CDebug::WriteInData(address, count, buffer);
}

int CCoverDebug::ReadSfr(int address, int& value) {
  if (IsDisconnected() != 0) return 0;
  // SFR addresses 0 and 1 stand for the PC's low and high bytes, and their values are returned
  // without masking to eight bits.
  if (address == 0) {
    if (ReadPCL(value) == 0) return 0;
  } else if (address == 1) {
    if (ReadPCH(value) == 0) return 0;
  } else {
    if (SendCommand("READ_SFR", InternalAddress(address), 0) == 0) return 0;
    value = LowByte(lastDataIn);
  }
  return CDebug::ReadSfr(address, value);
}

int CCoverDebug::WriteSfr(int address, int value) {
  if (IsDisconnected() != 0) return 0;
  int done = 0;
  if (address == 0)
    done = WritePCL(value);
  else if (address == 1)
    done = WritePCH(value);
  else
    done = SendCommand("WRITE_SFR", InternalAddress(address), value);
  if (done == 0) return 0;
  return CDebug::WriteSfr(address, value);
}

// Only sends the six unlock and erase writes and does not wait for the erase to end;
// EraseCodeMemory polls the flash afterwards for that.
int CCoverDebug::EraseChip() {
  static constexpr int kSequence[][2] = {{kUnlock1, 0xAA}, {kUnlock2, 0x55}, {kUnlock1, 0x80},
                                         {kUnlock1, 0xAA}, {kUnlock2, 0x55}, {kUnlock1, 0x10}};
  for (const auto& [address, data] : kSequence) {
    if (SendCommand("WRITE_PM", address, data) == 0) return 0;
  }
  return 1;
}

// For pc 0x1234, PCL gets 0x34 and then PCH gets 0x12; if PCL fails, PCH is not written.
int CCoverDebug::WritePC(int pc) {
  if (WritePCL(pc & 0xFF) == 0 || WritePCH((pc >> 8) & 0xFF) == 0) return 0;
  return CDebug::WritePC(pc);
}

int CCoverDebug::ReadRegisterFile(RegisterRecord& record) {
  if (IsDisconnected() != 0) return 0;
  // A read while the guard is set reports success and leaves the record as it was.
  if (registerReadGuard != 0) return 1;
  {
    const ReadGuard guard(registerReadGuard);
    for (const SfrSlot& slot : kRegisterSfrs) {
      int value = 0;
      if (ReadSfr(slot.address, value) == 0) return 0;
      record.*slot.field = static_cast<std::uint8_t>(value);
    }
    // Uses the PSW just read from the target, so the bank matches the target's current state.
    const int bank = BankBase(record.psw);
    for (int i = 0; i < 8; ++i) {
      int value = 0;
      if (ReadInDataByte(bank + i, value) == 0) return 0;
      record.r[i] = static_cast<std::uint8_t>(value);
    }
  }
  return CDebug::ReadRegisterFile(record);
}

int CCoverDebug::WriteRegisterFile(const RegisterRecord& record) {
  if (IsDisconnected() != 0) return 0;
  // PC first, then the SFRs, then the bank registers, where the bank is chosen by record.psw and
  // not by the PSW the target had before; this method sets no guard.
  if (WritePC(static_cast<int>(record.pc)) == 0) return 0;
  for (const SfrSlot& slot : kRegisterSfrs) {
    if (WriteSfr(slot.address, record.*slot.field) == 0) return 0;
  }
  const int bank = BankBase(record.psw);
  for (int i = 0; i < 8; ++i) {
    if (WriteInDataByte(bank + i, record.r[i]) == 0) return 0;
  }
  return CDebug::WriteRegisterFile(record);
}

int CCoverDebug::WriteFlash(int /*address*/, int /*value*/) { return 1; }

int CCoverDebug::ReadCodeByte(int address, int& value) {
  address = CodeAddress(address);
  if (SendCommand("READ_PM", address, 0) == 0) return 0;
  value = LowByte(lastDataIn);
  // Each byte read is written into the ROM cache, so breakpoint setting and erase polling keep the
  // cache up to date as they go.
  StoreRomCache(address, static_cast<std::uint8_t>(value));
  LogLine(FormatText("   Read PM OK! Addr=%xh,Code=%xH.\r\n", AsHex(address), AsHex(value)));
  return 1;
}

int CCoverDebug::ReadInDataByte(int address, int& value) {
  if (IsDisconnected() != 0) return 0;
  address = InternalAddress(address);
  if (SendCommand("READ_IN_DM", address, 0) == 0) return 0;
  value = LowByte(lastDataIn);
  LogLine(FormatText("   Read In Mem OK! Addr=%xh,Code=%xH.\r\n", AsHex(address), AsHex(value)));
  return 1;
}

int CCoverDebug::WriteInDataByte(int address, int value) {
  return SendCommand("WRITE_IN_DM", InternalAddress(address), value);
}

// With flash, three unlock writes come before the byte itself, and the byte is then read back
// until its low byte matches.
int CCoverDebug::WriteCodeByte(int address, int value) {
  address = CodeAddress(address);
  if (FlashInUse()) {
    static constexpr int kProgram[][2] = {{kUnlock1, 0xAA}, {kUnlock2, 0x55}, {kUnlock1, 0xA0}};
    for (const auto& [unlockAddress, data] : kProgram) {
      if (SendCommand("WRITE_PM", unlockAddress, data) == 0) return 0;
    }
    if (SendCommand("WRITE_PM", address, value) == 0) return 0;
    // A byte that never reads back as written (not erased, flash worn) fails the write
    // instead of polling for ever.
    int readBack = 0;
    int polls = 0;
    do {
      // The limit counts read-backs: with 1000, at most 1000 reads are made, and with 0 the write
      // fails before any read; each read-back also refreshes the ROM cache.
      if (++polls > limits.flashPollLimit || ReadCodeByte(address, readBack) == 0) return 0;
    } while (LowByte(readBack) != LowByte(value));
  } else if (SendCommand("WRITE_PM", address, value) == 0) {
    return 0;
  }
  // A signed byte value of -1 compares as 0xFF above and is stored as 0xFF here.
  StoreRomCache(address, static_cast<std::uint8_t>(value));
  LogLine(FormatText("   Write PM OK! Addr=%xh,Code=%xH.\r\n", AsHex(address), AsHex(value)));
  return 1;
}

int CCoverDebug::ReadPCL(int& value) {
  if (SendCommand("READ_PCL", 0, 0) == 0) return 0;
  // The peer's value is passed on as received, not masked to eight bits.
  value = lastDataIn;
  return 1;
}

int CCoverDebug::ReadPCH(int& value) {
  if (SendCommand("READ_PCH", 0, 0) == 0) return 0;
  value = lastDataIn;
  return 1;
}

int CCoverDebug::WritePCL(int value) { return SendCommand("WRITE_PCL", 0, value); }

int CCoverDebug::WritePCH(int value) { return SendCommand("WRITE_PCH", 0, value); }

}  // namespace vardek
