#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

#include "emulator/CMySerial.h"
#include "link/CDebug.h"

namespace vardek {

class CMessageDlg;

// The target link to the emulator, the debug adapter on a COM port. Every operation is one
// or more framed exchanges through ExecCommand.
class CHardDebug : public CDebug {
 public:
  static constexpr int kBreakpointSlots = 4;
  static constexpr int kFreeSlot = 0xFFFF;
  static constexpr int kScanFirstPort = 1;
  static constexpr int kScanLastPort = 14;

  // connectAddress: the address field of the connect command, the deliverable's own value.
  explicit CHardDebug(std::uint32_t connectAddress);
  // A link whose port runs on the given line instead of the COM port's device.
  CHardDebug(std::uint32_t connectAddress, std::unique_ptr<SerialLine> line);
  CHardDebug();
  ~CHardDebug() override;

  void InitModule() override;
  int IsDisconnected() override;
  void Close() override;
  int Open(int port, int speed) override;
  int ReadInData(int address, int count, std::uint8_t* buffer) override;
  int ReadExtData(int address, int count, std::uint8_t* buffer) override;
  int ReadCode(int address, int count, std::uint8_t* buffer) override;
  int PrepareTarget() override;
  int WriteCode(int address, int count, const std::uint8_t* buffer) override;
  int WriteExtData(int address, int count, const std::uint8_t* buffer) override;
  int WriteInData(int address, int count, const std::uint8_t* buffer) override;
  int ReadSfr(int address, int& value) override;
  int WriteSfr(int address, int value) override;
  int EraseChip() override;
  int WriteBlock(int length, const std::uint8_t* bytes) override;
  int ResetTarget(int mode) override;
  int StopTarget() override;
  int StepTarget() override;
  int GoTarget() override;
  int SetBreakpoint(int address, int& replacedCode) override;
  int DeleteBreakpoint(int address) override;
  int GetStopAddress() override;
  int WritePC(int pc) override;
  int ReadRegisterFile(RegisterRecord& record) override;
  int WriteRegisterFile(const RegisterRecord& record) override;
  int WriteFlash(int address, int value) override;
  int ReadCodeByte(int address, int& value) override;
  int ExecCommand(int command, int address, int& length, std::uint8_t* data, int& result) override;

  // Flash sequences through the SPI flash controller.
  int FlashWriteEnable();

  CMySerial& serial() { return serial_; }

  // Set by StopTarget, cleared by the wait loop once it has acted on it.
  std::atomic<std::uint8_t> stopRequest{0};
  int resetDone = 0;
  std::array<int, kBreakpointSlots> bpSlots{};
  int bpMask = 0;

 private:
  class FlashSequence;

  // One exchange: a request without data, or one that sends or fetches `length` bytes.
  bool Exchange(int command, int address = 0, int length = 0, std::uint8_t* data = nullptr);
  // A read exchange that must bring back exactly `length` bytes.
  bool ExchangeRead(int command, int address, int length, std::uint8_t* data);
  bool TryPort(int port, int speed, CMessageDlg& window);
  int ConnectEmulator();
  int ReadBreakStatus(int& flag);
  int ReadPC(int& pc);
  int SendStop();
  int SendReset();
  int SendRun();
  int SendStep();
  int QueryRunning();
  int QueryStopped();
  int WaitBreakpoint();
  int SetBreakSlot(int slot, int address);
  int ClearBreaks();
  int ResetOnce();
  // Code memory moves in pieces of 200 bytes.
  int TransferCode(int command, int address, int count, std::uint8_t* buffer);
  void ReportLoss(int result);
  // Writes the port found by the scan as ComPort; a failure is shown in the host's output.
  void SaveFoundPort(int port);

  const std::uint32_t connectAddress_;
  CMySerial serial_;
  // Exchanges whose failure does not mean a lost target: probing ports while connecting,
  // and the farewell when closing.
  std::atomic<bool> lossReported_{true};
  // Set while a go is in progress, so that a stop request never waits for a loop that
  // does not run.
  std::atomic<bool> goActive_{false};
};

}  // namespace vardek
