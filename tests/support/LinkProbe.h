#pragma once

#include <cstddef>
#include <string_view>

#include "cosim/CCoverDebug.h"
#include "emulator/CMySerial.h"

namespace vardek::test {

// What tests, benchmarks and fuzzers read or drive inside the links.
class LinkProbe {
 public:
  // The emulator's port: a shorter bound on one transfer, for tests that wait for silence.
  static void SetTransferLimit(CMySerial& serial, int milliseconds) {
    serial.transferLimitMs_ = milliseconds;
  }

  // The co-simulation link.
  static bool LibraryLoaded(const CCoverDebug& link) { return link.socketModule.IsLoaded(); }
  static int ServerSocket(const CCoverDebug& link) { return link.serverSocket; }
  // Signals the peer declared, both ways.
  static std::size_t SignalCount(const CCoverDebug& link) {
    return link.toClientIndex.size() + link.fromClientIndex.size();
  }
  static std::size_t FromClientCount(const CCoverDebug& link) {
    return link.fromClientValue.size();
  }

  // One command by name; 1 when the peer finished it, its answer in LastDataIn.
  static int SendCommand(CCoverDebug& link, std::string_view name, int address, int data) {
    return link.SendCommand(name, address, data);
  }
  static int LastDataIn(const CCoverDebug& link) { return link.lastDataIn; }

  // The opening exchange over the given socket functions, as if the server were already made.
  static int Serve(CCoverDebug& link, const SocketEntries& entries, int serverHandle) {
    link.socket = entries;
    link.serverSocket = serverHandle;
    return link.ServeClient();
  }
};

}  // namespace vardek::test
