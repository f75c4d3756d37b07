#pragma once

#include <cstdint>

namespace vardek {

// The emulator's wire commands.
enum EmulatorCommand : int {
  CMD_CONNECT_INIT = 2,
  CMD_CONNECT_DONE = 4,
  CMD_RESET = 5,
  CMD_HALT = 6,
  CMD_BREAK_STATUS = 7,
  CMD_STEP = 8,
  CMD_RUN = 9,
  CMD_WRITE_IDATA = 10,
  CMD_READ_IDATA = 11,
  CMD_WRITE_SFR = 12,
  CMD_READ_SFR = 13,
  CMD_WRITE_XDATA = 14,
  CMD_READ_XDATA = 15,
  CMD_WRITE_CODE = 16,
  CMD_READ_CODE = 17,
  CMD_PREPARE = 18,
  CMD_WRITE_PC = 19,
  CMD_READ_PC = 20,
  CMD_SET_BREAK = 21,
  CMD_CLEAR_BREAKS = 22,
  CMD_QUERY_RUN = 24,
  CMD_QUERY_STOP = 25,
  CMD_READ_FLASH = 33,
  CMD_ERASE_FLASH = 38,
  CMD_CONNECT = 254,
  CMD_DISCONNECT = 255,
};

// Result codes of an exchange.
enum ExchangeResult : int {
  kResultSuccess = 0,
  kResultNoAnswer = 1,
  kResultBadAnswer = 2,
  kResultNotDone = 16,
  kResultCircuitFailure = 17,
};

// Read commands ask for data and carry none; every other command carries its data.
constexpr bool IsReadCommand(int command) {
  switch (command) {
    case 0:
    case 7:
    case 11:
    case 13:
    case 15:
    case 17:
    case 20:
    case 23:
    case 24:
    case 25:
    case 33:
    case 254: return true;
    default: return false;
  }
}

}  // namespace vardek
