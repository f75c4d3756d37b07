// AG_RegAcc and AG_AllReg: the registers of the target.
#include "host/DriverState.h"
#include "host/ExportGuard.h"
#include "host/LinkHandling.h"
#include "host/Registers.h"
#include "host/RequestGate.h"

namespace {

// Answered when access is refused, the link turn is not granted, or the call throws.
constexpr uint16_t kRefused = 1;
constexpr uint16_t kUnknownCode = 3;

// Chosen by the low 16 bits of the host's code.
enum RegisterCode : uint32_t { kRead = 1, kWrite = 2 };
enum RegisterId : uint32_t { kLastBankRegister = 7, kAcc = 0x14, kDptr = 0x18, kPc = 0x500 };

void ReadRegister(uint32_t id, RegisterValue& value) {
  using namespace vardek;
  RefreshRegisters();
  const RegisterRecord& image = RegisterImage();
  if (id <= kLastBankRegister) value.u8 = image.r[id];
  if (id == kAcc) value.u8 = image.acc;
  // DPTR is dph*256+dpl, so dph 0x12 and dpl 0x34 give 0x1234. An id matching none of these leaves
  // value as the host passed it.
  if (id == kDptr) value.u16 = static_cast<uint16_t>(image.dph * 256 + image.dpl);
  if (id == kPc) value.u32 = image.pc;
}

void WriteRegister(uint32_t id, const RegisterValue& value) {
  using namespace vardek;
  // A PC write skips ChangeRegisters: it goes out through SetPC and is kept as the last stop PC.
  if (id == kPc) {
    LastStopPC() = value.u32;
    SetPC(value.u32);
    return;
  }
  // Other ids are dropped, yet AG_RegAcc still answers 0.
  if (id > kLastBankRegister && id != kAcc && id != kDptr) return;
  ChangeRegisters([id, &value](RegisterRecord& image) {
    if (id <= kLastBankRegister) {
      image.r[id] = value.u8;
    } else if (id == kAcc) {
      image.acc = value.u8;
    } else {
      image.dpl = static_cast<uint8_t>(value.u16 & 0xFF);
      image.dph = static_cast<uint8_t>(value.u16 >> 8);
    }
  });
}

}  // namespace

extern "C" uint16_t VARDEK_CALL AG_RegAcc(uint32_t code, uint32_t id, RegisterValue* value) {
  using namespace vardek;
  return Guarded<uint16_t>(kRefused, [&]() -> uint16_t {
    if (RegisterAccessRefused()) return kRefused;
    const LinkTurn turn(TurnKind::kAccess);
    if (!turn.granted()) return kRefused;
    uint16_t result = kUnknownCode;
    // Without the host's value there is nothing to read into or to write.
    if (value != nullptr && (code & 0xFFFF) == kRead) {
      ReadRegister(id, *value);
      result = 0;
    } else if (value != nullptr && (code & 0xFFFF) == kWrite) {
      WriteRegister(id, *value);
      result = 0;
    }
    HandleTargetLost();
    return result;
  });
}

extern "C" uint16_t VARDEK_CALL AG_AllReg(uint32_t code, void* /*argument*/) {
  using namespace vardek;
  return Guarded<uint16_t>(kRefused, [&]() -> uint16_t {
    if (RegisterAccessRefused()) return kRefused;
    const LinkTurn turn(TurnKind::kAccess);
    if (!turn.granted()) return kRefused;
    uint16_t result = 0;
    switch (code & 0xFFFF) {
      case kRead: RefreshRegisters(); break;
      case kWrite:
        // Sends the whole image and then marks it valid. WriteMemory clears that mark when a write
        // touches the register banks or the SFRs in the register record.
        WriteRegisters(RegisterImage());
        HostState().registersValid = 1;
        break;
      default: result = kUnknownCode; break;
    }
    HandleTargetLost();
    return result;
  });
}
