/*
 * Executes 8051 instructions one per Execute call. Each call fetches the opcode at pc_ and
 * dispatches on it through a single switch. Operands are fetched in encoding order, so pc_ already
 * points at the next instruction when jumps and MOVC @A+PC use it. Register, internal, external
 * and SFR state lives in memory_ and program bytes in code_. The bit, stack, flag and arithmetic
 * helpers hold the shared rules for the opcode cases. Execute returns false only for the break
 * opcode. NextInstructionCycles reads the cost of the opcode at pc_ without fetching it, so a
 * caller can ask before calling Execute.
 */
#include "sim/model/Core8051.h"

#include <array>
#include <utility>

namespace vardek::sim {
namespace {

// PSW flag masks shared by the arithmetic helpers and the carry opcodes.
constexpr std::uint8_t kCy = sfr::psw::kCy;
constexpr std::uint8_t kAc = sfr::psw::kAc;
constexpr std::uint8_t kOv = sfr::psw::kOv;

// Machine cycles per opcode, row = high nibble, column = low nibble. 0xA5 (BPT) never completes.
constexpr std::array<std::uint8_t, 256> kCycles{
    // 0  1  2  3  4  5  6  7  8  9  A  B  C  D  E  F
    1, 2, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,  // 0x
    2, 2, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,  // 1x
    2, 2, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,  // 2x
    2, 2, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,  // 3x
    2, 2, 1, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,  // 4x
    2, 2, 1, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,  // 5x
    2, 2, 1, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,  // 6x
    2, 2, 2, 2, 1, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,  // 7x
    2, 2, 2, 2, 4, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2,  // 8x
    2, 2, 2, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,  // 9x
    2, 2, 1, 2, 4, 0, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2,  // Ax
    2, 2, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2,  // Bx
    2, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,  // Cx
    2, 2, 1, 1, 1, 2, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2,  // Dx
    2, 2, 2, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,  // Ex
    2, 2, 2, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,  // Fx
};

// Rotates one bit without the carry: RotateRight turns 0x81 into 0xC0, and RotateLeft turns 0x81
// into 0x03.
std::uint8_t RotateRight(std::uint8_t value) {
  return static_cast<std::uint8_t>(value >> 1 | value << 7);
}
std::uint8_t RotateLeft(std::uint8_t value) {
  return static_cast<std::uint8_t>(value << 1 | value >> 7);
}

}  // namespace

// Looks up the opcode at pc_ without advancing pc_.
unsigned Core8051::NextInstructionCycles() const { return kCycles[code_[pc_]]; }

// High byte first, as LJMP, LCALL and MOV DPTR encode it: bytes 0x12 then 0x34 give 0x1234.
std::uint16_t Core8051::FetchAddress16() {
  const std::uint8_t high = Fetch();
  const std::uint8_t low = Fetch();
  return static_cast<std::uint16_t>(high << 8 | low);
}

// DPH is the high byte and DPL the low byte of the 16-bit pointer.
std::uint16_t Core8051::Dptr() const {
  return static_cast<std::uint16_t>(memory_.SfrAt(sfr::kDph) << 8 | memory_.SfrAt(sfr::kDpl));
}

void Core8051::SetDptr(std::uint16_t value) {
  memory_.SfrAt(sfr::kDph) = static_cast<std::uint8_t>(value >> 8);
  memory_.SfrAt(sfr::kDpl) = static_cast<std::uint8_t>(value);
}

// MOVX @Ri: P2 supplies the high address byte, as on a part with an external memory bus.
std::uint8_t& Core8051::ExternalIndirect(std::uint8_t opcode) {
  // The low bit of the opcode selects R0 or R1. With P2 = 0x12 and R1 = 0x34, the external address
  // is 0x1234.
  return memory_.xram[static_cast<std::size_t>(memory_.SfrAt(sfr::kP2)) << 8 | Reg(opcode & 0x01)];
}

// Bit addresses below 0x80 fall in bytes 0x20 to 0x2F, eight bits per byte: bit 0x0B is mask 0x08
// of byte 0x21. From 0x80 up, the bit belongs to the byte whose address has the low three bits
// cleared: bit 0xD7 is mask 0x80 of byte 0xD0.
Core8051::BitRef Core8051::BitRefOf(std::uint8_t bitAddress) {
  const auto byteAddress =
      static_cast<std::uint8_t>(bitAddress < 0x80 ? 0x20 + (bitAddress >> 3) : bitAddress & 0xF8);
  return {byteAddress, static_cast<std::uint8_t>(1u << (bitAddress & 0x07))};
}

bool Core8051::ReadBit(std::uint8_t bitAddress) {
  const BitRef bit = BitRefOf(bitAddress);
  return (ReadDirect(bit.byteAddress) & bit.mask) != 0;
}

void Core8051::WriteBit(std::uint8_t bitAddress, bool value) {
  const BitRef bit = BitRefOf(bitAddress);
  // Read-modify-write of the whole byte through ReadDirect and WriteDirect, so the other seven
  // bits are written back as they were read.
  const std::uint8_t latch = ReadDirect(bit.byteAddress);
  WriteDirect(bit.byteAddress,
              static_cast<std::uint8_t>(value ? latch | bit.mask : latch & ~bit.mask));
}

void Core8051::ComplementBit(std::uint8_t bitAddress) {
  const BitRef bit = BitRefOf(bitAddress);
  WriteDirect(bit.byteAddress, static_cast<std::uint8_t>(ReadDirect(bit.byteAddress) ^ bit.mask));
}

// Returns whether the bit was set. The byte is written back, with the bit cleared, only in that
// case.
bool Core8051::JumpIfBitSetAndClear(std::uint8_t bitAddress) {
  const BitRef bit = BitRefOf(bitAddress);
  const std::uint8_t latch = ReadDirect(bit.byteAddress);
  if (!(latch & bit.mask)) return false;
  WriteDirect(bit.byteAddress, static_cast<std::uint8_t>(latch & ~bit.mask));
  return true;
}

void Core8051::SetCarry(bool value) {
  Psw() = static_cast<std::uint8_t>(value ? Psw() | kCy : Psw() & ~kCy);
}

// All three flags are replaced together. The other PSW bits are kept.
void Core8051::SetArithmeticFlags(bool cy, bool ac, bool ov) {
  Psw() = static_cast<std::uint8_t>((Psw() & ~(kCy | kAc | kOv)) | (cy ? kCy : 0) | (ac ? kAc : 0) |
                                    (ov ? kOv : 0));
}

void Core8051::Push(std::uint8_t value) {
  // SP is taken by reference, so the stored SFR changes. It is incremented before the store and
  // wraps as an 8-bit value.
  std::uint8_t& sp = memory_.SfrAt(sfr::kSp);
  ++sp;
  memory_.iram[sp] = value;
}

std::uint8_t Core8051::Pop() {
  // Reads before decrementing, the mirror of Push, so a Push followed by a Pop returns the same
  // byte and SP.
  std::uint8_t& sp = memory_.SfrAt(sfr::kSp);
  const std::uint8_t value = memory_.iram[sp];
  --sp;
  return value;
}

void Core8051::Call(std::uint16_t target) {
  // The low byte is pushed first, so ReturnFromCall pops the high byte first. pc_ here must
  // already be the return address.
  Push(static_cast<std::uint8_t>(pc_));
  Push(static_cast<std::uint8_t>(pc_ >> 8));
  pc_ = target;
}

void Core8051::ReturnFromCall() {
  const std::uint8_t high = Pop();
  const std::uint8_t low = Pop();
  pc_ = static_cast<std::uint16_t>(high << 8 | low);
}

// Only pushes the PC and jumps. The interrupt state is updated separately, by RETI.
void Core8051::EnterInterrupt(std::uint16_t vector) { Call(vector); }

// AJMP and ACALL: 11-bit target within the 2 KiB page of the next instruction.
void Core8051::AbsoluteJump(std::uint8_t opcode) {
  // pc_ here is already past the low byte. For example, with pc_ = 0x1235, opcode 0xE1 and low
  // byte 0x42, the result is 0x1000 | 0x700 | 0x42 = 0x1742.
  const std::uint8_t low = Fetch();
  pc_ = static_cast<std::uint16_t>((pc_ & 0xF800) | (opcode & 0xE0) << 3 | low);
}

void Core8051::Add(std::uint8_t operand, bool carryIn) {
  // Carries out of bits 3, 6 and 7 give AC, OV and CY. For 0x7F + 0x01: sum 0x80, no carry out of
  // bit 7, a carry out of bit 6 and bit 3, so CY = 0, AC = 1 and OV = 1.
  const unsigned a = Acc();
  const unsigned c = carryIn ? 1 : 0;
  const unsigned sum = a + operand + c;
  const bool carryOut7 = sum > 0xFF;
  const bool carryOut3 = (a & 0x0F) + (operand & 0x0F) + c > 0x0F;
  const bool carryOut6 = (a & 0x7F) + (operand & 0x7F) + c > 0x7F;
  Acc() = static_cast<std::uint8_t>(sum);
  SetArithmeticFlags(carryOut7, carryOut3, carryOut7 != carryOut6);
}

void Core8051::SubtractWithBorrow(std::uint8_t operand) {
  // Borrows replace carries. For 0x80 - 0x01 with CY clear: the result is 0x7F, with no borrow at
  // bit 7 but a borrow at bits 6 and 3, so CY = 0, AC = 1 and OV = 1.
  const int a = Acc();
  const int c = Carry() ? 1 : 0;
  const int difference = a - operand - c;
  const bool borrow7 = difference < 0;
  const bool borrow3 = (a & 0x0F) - (operand & 0x0F) - c < 0;
  const bool borrow6 = (a & 0x7F) - (operand & 0x7F) - c < 0;
  Acc() = static_cast<std::uint8_t>(difference);
  SetArithmeticFlags(borrow7, borrow3, borrow7 != borrow6);
}

void Core8051::CompareAndJump(std::uint8_t left, std::uint8_t right) {
  // The offset is the last byte of every CJNE form, so it is fetched after the caller has fetched
  // or read the operands. The unsigned compare sets CY: 0x05 against 0x10 sets it and jumps; equal
  // operands clear it and fall through.
  const std::uint8_t offset = Fetch();
  SetCarry(left < right);
  JumpRelativeIf(left != right, offset);
}

void Core8051::Multiply() {
  // The product splits with its low byte in A and its high byte in B. For 0x80 * 0x03 = 0x180: A =
  // 0x80, B = 0x01, OV set and CY cleared.
  const unsigned product = static_cast<unsigned>(Acc()) * B();
  Acc() = static_cast<std::uint8_t>(product);
  B() = static_cast<std::uint8_t>(product >> 8);
  Psw() = static_cast<std::uint8_t>((Psw() & ~(kCy | kOv)) | (product > 0xFF ? kOv : 0));
}

// Division by zero sets OV and leaves A and B as they were.
void Core8051::Divide() {
  // CY and OV are cleared before the zero check, so a division by zero ends with CY clear and OV
  // set.
  const std::uint8_t divisor = B();
  Psw() = static_cast<std::uint8_t>(Psw() & ~(kCy | kOv));
  if (divisor == 0) {
    Psw() |= kOv;
    return;
  }
  const std::uint8_t dividend = Acc();
  Acc() = static_cast<std::uint8_t>(dividend / divisor);
  B() = static_cast<std::uint8_t>(dividend % divisor);
}

// DA A sets CY when an adjustment carries out of bit 7 and never clears it.
void Core8051::DecimalAdjust() {
  // Both corrections can fire. For A = 0x9A with AC and CY clear: the low nibble exceeds 9, giving
  // 0xA0. The high nibble then exceeds 9, giving 0x100, so CY is set and A = 0x00.
  unsigned a = Acc();
  bool cy = Carry();
  if ((a & 0x0F) > 9 || (Psw() & kAc)) {
    a += 0x06;
    if (a > 0xFF) cy = true;
    a &= 0xFF;
  }
  if ((a & 0xF0) > 0x90 || cy) {
    a += 0x60;
    if (a > 0xFF) cy = true;
    a &= 0xFF;
  }
  Acc() = static_cast<std::uint8_t>(a);
  SetCarry(cy);
}

bool Core8051::Execute() {
  // Fetch advances pc_, so every operand byte below is consumed in encoding order.
  const std::uint8_t op = Fetch();
  switch (op) {
    case 0x00:  // NOP
      break;
    case 0x01:
    case 0x21:
    case 0x41:
    case 0x61:
    case 0x81:
    case 0xA1:
    case 0xC1:
    case 0xE1:  // AJMP
      AbsoluteJump(op);
      break;
    case 0x11:
    case 0x31:
    case 0x51:
    case 0x71:
    case 0x91:
    case 0xB1:
    case 0xD1:
    case 0xF1: {  // ACALL
      // pc_ is past the opcode and the address byte is still unread, so the return address is one
      // further. AbsoluteJump consumes that byte and leaves the target in pc_. Restoring pc_
      // before Call makes it push the return address.
      const std::uint16_t returnAddress = static_cast<std::uint16_t>(pc_ + 1);
      AbsoluteJump(op);
      const std::uint16_t target = pc_;
      pc_ = returnAddress;
      Call(target);
      break;
    }
    case 0x02:  // LJMP
      pc_ = FetchAddress16();
      break;
    case 0x12:  // LCALL
      Call(FetchAddress16());
      break;
    case 0x22:  // RET
      ReturnFromCall();
      break;
    case 0x32:  // RETI
      ReturnFromCall();
      // The PC is restored first, then the interrupt state is told the handler has ended. A plain
      // RET leaves the interrupt state untouched.
      interrupts_.ReturnFromInterrupt();
      break;
    case 0x03:  // RR A
      Acc() = RotateRight(Acc());
      break;
    case 0x13: {  // RRC A
      const std::uint8_t a = Acc();
      // The old bit 0 becomes CY and the old CY becomes bit 7. A = 0x01 with CY clear gives A =
      // 0x00 and CY set.
      Acc() = static_cast<std::uint8_t>(a >> 1 | (Carry() ? 0x80 : 0));
      SetCarry(a & 0x01);
      break;
    }
    case 0x23:  // RL A
      Acc() = RotateLeft(Acc());
      break;
    case 0x33: {  // RLC A
      const std::uint8_t a = Acc();
      Acc() = static_cast<std::uint8_t>(a << 1 | (Carry() ? 0x01 : 0));
      SetCarry(a & 0x80);
      break;
    }
    // Increments and decrements wrap at 8 bits and leave every PSW flag unchanged.
    case 0x04:  // INC A
      ++Acc();
      break;
    case 0x05: {  // INC direct
      const std::uint8_t address = Fetch();
      // Direct operands go through ReadDirect and WriteDirect, not a reference, unlike the @Ri and
      // Rn forms.
      WriteDirect(address, static_cast<std::uint8_t>(ReadDirect(address) + 1));
      break;
    }
    case 0x06:
    case 0x07:  // INC @Ri
      ++Indirect(op);
      break;
    case 0x08:
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x0E:
    case 0x0F:  // INC Rn
      ++Reg(op);
      break;
    case 0x14:  // DEC A
      --Acc();
      break;
    case 0x15: {  // DEC direct
      const std::uint8_t address = Fetch();
      WriteDirect(address, static_cast<std::uint8_t>(ReadDirect(address) - 1));
      break;
    }
    case 0x16:
    case 0x17:  // DEC @Ri
      --Indirect(op);
      break;
    case 0x18:
    case 0x19:
    case 0x1A:
    case 0x1B:
    case 0x1C:
    case 0x1D:
    case 0x1E:
    case 0x1F:  // DEC Rn
      --Reg(op);
      break;
    // The bit is cleared only when it was set, which is exactly when the jump is taken.
    case 0x10: {  // JBC bit, rel
      const std::uint8_t bit = Fetch();
      const std::uint8_t offset = Fetch();
      JumpRelativeIf(JumpIfBitSetAndClear(bit), offset);
      break;
    }
    case 0x20: {  // JB bit, rel
      const std::uint8_t bit = Fetch();
      const std::uint8_t offset = Fetch();
      JumpRelativeIf(ReadBit(bit), offset);
      break;
    }
    case 0x30: {  // JNB bit, rel
      const std::uint8_t bit = Fetch();
      const std::uint8_t offset = Fetch();
      JumpRelativeIf(!ReadBit(bit), offset);
      break;
    }
    case 0x40:  // JC
      JumpRelativeIf(Carry(), Fetch());
      break;
    case 0x50:  // JNC
      JumpRelativeIf(!Carry(), Fetch());
      break;
    case 0x60:  // JZ
      JumpRelativeIf(Acc() == 0, Fetch());
      break;
    case 0x70:  // JNZ
      JumpRelativeIf(Acc() != 0, Fetch());
      break;
    case 0x80:  // SJMP
      JumpRelative(Fetch());
      break;
    case 0x73:  // JMP @A+DPTR
      // The sum wraps at 16 bits. No flags change.
      pc_ = static_cast<std::uint16_t>(Acc() + Dptr());
      break;

    // ADD and ADDC, in immediate, direct, @Ri and Rn forms. Only the 0x3x row feeds in the carry.
    case 0x24: Add(Fetch(), false); break;
    case 0x25: Add(ReadDirect(Fetch()), false); break;
    case 0x26:
    case 0x27: Add(Indirect(op), false); break;
    case 0x28:
    case 0x29:
    case 0x2A:
    case 0x2B:
    case 0x2C:
    case 0x2D:
    case 0x2E:
    case 0x2F: Add(Reg(op), false); break;
    case 0x34: Add(Fetch(), Carry()); break;
    case 0x35: Add(ReadDirect(Fetch()), Carry()); break;
    case 0x36:
    case 0x37: Add(Indirect(op), Carry()); break;
    case 0x38:
    case 0x39:
    case 0x3A:
    case 0x3B:
    case 0x3C:
    case 0x3D:
    case 0x3E:
    case 0x3F: Add(Reg(op), Carry()); break;
    // SUBB has no form without borrow, so CY is always subtracted. Code that wants a plain
    // subtract must clear CY first.
    case 0x94: SubtractWithBorrow(Fetch()); break;
    case 0x95: SubtractWithBorrow(ReadDirect(Fetch())); break;
    case 0x96:
    case 0x97: SubtractWithBorrow(Indirect(op)); break;
    case 0x98:
    case 0x99:
    case 0x9A:
    case 0x9B:
    case 0x9C:
    case 0x9D:
    case 0x9E:
    case 0x9F: SubtractWithBorrow(Reg(op)); break;

    case 0x42: {  // ORL direct, A
      const std::uint8_t address = Fetch();
      // The logical operations on a direct byte write the result back through WriteDirect. The
      // forms that target A change A in place.
      WriteDirect(address, ReadDirect(address) | Acc());
      break;
    }
    case 0x43: {  // ORL direct, #data
      const std::uint8_t address = Fetch();
      const std::uint8_t data = Fetch();
      WriteDirect(address, ReadDirect(address) | data);
      break;
    }
    case 0x44: Acc() |= Fetch(); break;
    case 0x45: Acc() |= ReadDirect(Fetch()); break;
    case 0x46:
    case 0x47: Acc() |= Indirect(op); break;
    case 0x48:
    case 0x49:
    case 0x4A:
    case 0x4B:
    case 0x4C:
    case 0x4D:
    case 0x4E:
    case 0x4F: Acc() |= Reg(op); break;
    case 0x52: {  // ANL direct, A
      const std::uint8_t address = Fetch();
      WriteDirect(address, ReadDirect(address) & Acc());
      break;
    }
    case 0x53: {  // ANL direct, #data
      const std::uint8_t address = Fetch();
      const std::uint8_t data = Fetch();
      WriteDirect(address, ReadDirect(address) & data);
      break;
    }
    case 0x54: Acc() &= Fetch(); break;
    case 0x55: Acc() &= ReadDirect(Fetch()); break;
    case 0x56:
    case 0x57: Acc() &= Indirect(op); break;
    case 0x58:
    case 0x59:
    case 0x5A:
    case 0x5B:
    case 0x5C:
    case 0x5D:
    case 0x5E:
    case 0x5F: Acc() &= Reg(op); break;
    case 0x62: {  // XRL direct, A
      const std::uint8_t address = Fetch();
      WriteDirect(address, ReadDirect(address) ^ Acc());
      break;
    }
    case 0x63: {  // XRL direct, #data
      const std::uint8_t address = Fetch();
      const std::uint8_t data = Fetch();
      WriteDirect(address, ReadDirect(address) ^ data);
      break;
    }
    case 0x64: Acc() ^= Fetch(); break;
    case 0x65: Acc() ^= ReadDirect(Fetch()); break;
    case 0x66:
    case 0x67: Acc() ^= Indirect(op); break;
    case 0x68:
    case 0x69:
    case 0x6A:
    case 0x6B:
    case 0x6C:
    case 0x6D:
    case 0x6E:
    case 0x6F: Acc() ^= Reg(op); break;

    // The carry operations. The slash forms use the complement of the bit, and only CY changes.
    case 0x72: SetCarry(ReadBit(Fetch()) || Carry()); break;   // ORL C, bit
    case 0xA0: SetCarry(!ReadBit(Fetch()) || Carry()); break;  // ORL C, /bit
    case 0x82: SetCarry(ReadBit(Fetch()) && Carry()); break;   // ANL C, bit
    case 0xB0: SetCarry(!ReadBit(Fetch()) && Carry()); break;  // ANL C, /bit
    case 0x92: WriteBit(Fetch(), Carry()); break;              // MOV bit, C
    case 0xA2: SetCarry(ReadBit(Fetch())); break;              // MOV C, bit
    case 0xB2: ComplementBit(Fetch()); break;                  // CPL bit
    case 0xB3: SetCarry(!Carry()); break;                      // CPL C
    case 0xC2: WriteBit(Fetch(), false); break;                // CLR bit
    case 0xC3: SetCarry(false); break;                         // CLR C
    case 0xD2: WriteBit(Fetch(), true); break;                 // SETB bit
    case 0xD3: SetCarry(true); break;                          // SETB C

    case 0x74: Acc() = Fetch(); break;  // MOV A, #data
    case 0x75: {                        // MOV direct, #data
      const std::uint8_t address = Fetch();
      WriteDirect(address, Fetch());
      break;
    }
    case 0x76:
    case 0x77: Indirect(op) = Fetch(); break;
    case 0x78:
    case 0x79:
    case 0x7A:
    case 0x7B:
    case 0x7C:
    case 0x7D:
    case 0x7E:
    case 0x7F: Reg(op) = Fetch(); break;
    case 0x85: {  // MOV direct, direct (source first)
      const std::uint8_t source = Fetch();
      const std::uint8_t destination = Fetch();
      WriteDirect(destination, ReadDirect(source));
      break;
    }
    case 0x86:
    case 0x87: WriteDirect(Fetch(), Indirect(op)); break;
    case 0x88:
    case 0x89:
    case 0x8A:
    case 0x8B:
    case 0x8C:
    case 0x8D:
    case 0x8E:
    case 0x8F: WriteDirect(Fetch(), Reg(op)); break;
    case 0xA6:
    case 0xA7: Indirect(op) = ReadDirect(Fetch()); break;
    case 0xA8:
    case 0xA9:
    case 0xAA:
    case 0xAB:
    case 0xAC:
    case 0xAD:
    case 0xAE:
    case 0xAF: Reg(op) = ReadDirect(Fetch()); break;
    case 0xE5: Acc() = ReadDirect(Fetch()); break;
    case 0xE6:
    case 0xE7: Acc() = Indirect(op); break;
    case 0xE8:
    case 0xE9:
    case 0xEA:
    case 0xEB:
    case 0xEC:
    case 0xED:
    case 0xEE:
    case 0xEF: Acc() = Reg(op); break;
    case 0xF5: WriteDirect(Fetch(), Acc()); break;
    case 0xF6:
    case 0xF7: Indirect(op) = Acc(); break;
    case 0xF8:
    case 0xF9:
    case 0xFA:
    case 0xFB:
    case 0xFC:
    case 0xFD:
    case 0xFE:
    case 0xFF: Reg(op) = Acc(); break;
    // MOV DPTR takes its immediate high byte first. INC DPTR wraps from 0xFFFF to 0x0000.
    case 0x90: SetDptr(FetchAddress16()); break;
    case 0xA3: SetDptr(static_cast<std::uint16_t>(Dptr() + 1)); break;

    case 0x83:  // MOVC A, @A+PC
      // pc_ is the address after this one-byte opcode, and the sum wraps at 16 bits.
      Acc() = code_[static_cast<std::uint16_t>(pc_ + Acc())];
      break;
    case 0x93:  // MOVC A, @A+DPTR
      Acc() = code_[static_cast<std::uint16_t>(Dptr() + Acc())];
      break;
    // MOVX through DPTR uses the full 16-bit pointer. The @Ri forms use P2 as the high byte.
    case 0xE0: Acc() = memory_.xram[Dptr()]; break;
    case 0xE2:
    case 0xE3: Acc() = ExternalIndirect(op); break;
    case 0xF0: memory_.xram[Dptr()] = Acc(); break;
    case 0xF2:
    case 0xF3: ExternalIndirect(op) = Acc(); break;

    case 0x84: Divide(); break;
    case 0xA4: Multiply(); break;
    case 0xD4: DecimalAdjust(); break;
    // The only opcode that makes Execute return false. Its fetch has already advanced pc_.
    case kBreakInstruction: return false;

    case 0xB4: {  // CJNE A, #data, rel
      // The immediate byte precedes the offset in the encoding, so it must be fetched before
      // CompareAndJump fetches the offset.
      const std::uint8_t data = Fetch();
      CompareAndJump(Acc(), data);
      break;
    }
    case 0xB5: {  // CJNE A, direct, rel
      // The direct byte is read before the offset is fetched, matching the order of the
      // instruction bytes.
      const std::uint8_t value = ReadDirect(Fetch());
      CompareAndJump(Acc(), value);
      break;
    }
    case 0xB6:
    case 0xB7: {  // CJNE @Ri, #data, rel
      const std::uint8_t data = Fetch();
      CompareAndJump(Indirect(op), data);
      break;
    }
    case 0xB8:
    case 0xB9:
    case 0xBA:
    case 0xBB:
    case 0xBC:
    case 0xBD:
    case 0xBE:
    case 0xBF: {  // CJNE Rn, #data, rel
      const std::uint8_t data = Fetch();
      CompareAndJump(Reg(op), data);
      break;
    }
    case 0xD5: {  // DJNZ direct, rel
      const std::uint8_t address = Fetch();
      const std::uint8_t offset = Fetch();
      // The decremented value is stored before the test. A count of 0 becomes 0xFF and jumps.
      const auto value = static_cast<std::uint8_t>(ReadDirect(address) - 1);
      WriteDirect(address, value);
      JumpRelativeIf(value != 0, offset);
      break;
    }
    case 0xD8:
    case 0xD9:
    case 0xDA:
    case 0xDB:
    case 0xDC:
    case 0xDD:
    case 0xDE:
    case 0xDF: {  // DJNZ Rn, rel
      const std::uint8_t offset = Fetch();
      // The register is decremented in place and then tested. A register holding 1 falls through
      // with 0.
      JumpRelativeIf(--Reg(op) != 0, offset);
      break;
    }

    case 0xC0:  // PUSH direct
      // The source is read before Push increments SP.
      Push(ReadDirect(Fetch()));
      break;
    case 0xD0: {  // POP direct
      const std::uint8_t address = Fetch();
      // The stack byte is popped, and SP lowered, before the destination is written.
      WriteDirect(address, Pop());
      break;
    }
    case 0xC4:  // SWAP A
      // The nibbles are exchanged: 0x12 becomes 0x21.
      Acc() = static_cast<std::uint8_t>(Acc() << 4 | Acc() >> 4);
      break;
    case 0xC5: {  // XCH A, direct
      const std::uint8_t address = Fetch();
      const std::uint8_t value = ReadDirect(address);
      WriteDirect(address, Acc());
      Acc() = value;
      break;
    }
    case 0xC6:
    case 0xC7: std::swap(Acc(), Indirect(op)); break;
    case 0xC8:
    case 0xC9:
    case 0xCA:
    case 0xCB:
    case 0xCC:
    case 0xCD:
    case 0xCE:
    case 0xCF: std::swap(Acc(), Reg(op)); break;
    case 0xD6:
    case 0xD7: {  // XCHD A, @Ri
      // Only the low nibbles are exchanged. With A = 0x12 and @Ri = 0x34, the result is A = 0x14
      // and @Ri = 0x32.
      std::uint8_t& other = Indirect(op);
      const std::uint8_t a = Acc();
      Acc() = static_cast<std::uint8_t>((a & 0xF0) | (other & 0x0F));
      other = static_cast<std::uint8_t>((other & 0xF0) | (a & 0x0F));
      break;
    }
    case 0xE4: Acc() = 0; break;                                  // CLR A
    case 0xF4: Acc() = static_cast<std::uint8_t>(~Acc()); break;  // CPL A
  }
  // An opcode that matches no case has no effect beyond its fetch and still counts as executed.
  return true;
}

}  // namespace vardek::sim
