#include "sim/model/Core8051.h"

#include <array>
#include <utility>

namespace vardek::sim {
namespace {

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

std::uint8_t rotateRight(std::uint8_t value) {
  return static_cast<std::uint8_t>(value >> 1 | value << 7);
}
std::uint8_t rotateLeft(std::uint8_t value) {
  return static_cast<std::uint8_t>(value << 1 | value >> 7);
}

}  // namespace

unsigned Core8051::nextInstructionCycles() const { return kCycles[code_[pc_]]; }

std::uint16_t Core8051::fetchAddress16() {
  const std::uint8_t high = fetch();
  const std::uint8_t low = fetch();
  return static_cast<std::uint16_t>(high << 8 | low);
}

std::uint16_t Core8051::dptr() const {
  return static_cast<std::uint16_t>(memory_.sfrAt(sfr::kDph) << 8 | memory_.sfrAt(sfr::kDpl));
}

void Core8051::setDptr(std::uint16_t value) {
  memory_.sfrAt(sfr::kDph) = static_cast<std::uint8_t>(value >> 8);
  memory_.sfrAt(sfr::kDpl) = static_cast<std::uint8_t>(value);
}

// MOVX @Ri: P2 supplies the high address byte, as on a part with an external memory bus.
std::uint8_t& Core8051::externalIndirect(std::uint8_t opcode) {
  return memory_.xram[static_cast<std::size_t>(memory_.sfrAt(sfr::kP2)) << 8 | reg(opcode & 0x01)];
}

Core8051::BitRef Core8051::bitRef(std::uint8_t bitAddress) {
  const auto byteAddress =
      static_cast<std::uint8_t>(bitAddress < 0x80 ? 0x20 + (bitAddress >> 3) : bitAddress & 0xF8);
  return {byteAddress, static_cast<std::uint8_t>(1u << (bitAddress & 0x07))};
}

bool Core8051::readBit(std::uint8_t bitAddress) {
  const BitRef bit = bitRef(bitAddress);
  return (readDirect(bit.byteAddress) & bit.mask) != 0;
}

void Core8051::writeBit(std::uint8_t bitAddress, bool value) {
  const BitRef bit = bitRef(bitAddress);
  const std::uint8_t latch = readDirect(bit.byteAddress);
  writeDirect(bit.byteAddress,
              static_cast<std::uint8_t>(value ? latch | bit.mask : latch & ~bit.mask));
}

void Core8051::complementBit(std::uint8_t bitAddress) {
  const BitRef bit = bitRef(bitAddress);
  writeDirect(bit.byteAddress, static_cast<std::uint8_t>(readDirect(bit.byteAddress) ^ bit.mask));
}

bool Core8051::jumpIfBitSetAndClear(std::uint8_t bitAddress) {
  const BitRef bit = bitRef(bitAddress);
  const std::uint8_t latch = readDirect(bit.byteAddress);
  if (!(latch & bit.mask)) return false;
  writeDirect(bit.byteAddress, static_cast<std::uint8_t>(latch & ~bit.mask));
  return true;
}

void Core8051::setCarry(bool value) {
  psw() = static_cast<std::uint8_t>(value ? psw() | kCy : psw() & ~kCy);
}

void Core8051::setArithmeticFlags(bool cy, bool ac, bool ov) {
  psw() = static_cast<std::uint8_t>((psw() & ~(kCy | kAc | kOv)) | (cy ? kCy : 0) | (ac ? kAc : 0) |
                                    (ov ? kOv : 0));
}

void Core8051::push(std::uint8_t value) {
  std::uint8_t& sp = memory_.sfrAt(sfr::kSp);
  ++sp;
  memory_.iram[sp] = value;
}

std::uint8_t Core8051::pop() {
  std::uint8_t& sp = memory_.sfrAt(sfr::kSp);
  const std::uint8_t value = memory_.iram[sp];
  --sp;
  return value;
}

void Core8051::call(std::uint16_t target) {
  push(static_cast<std::uint8_t>(pc_));
  push(static_cast<std::uint8_t>(pc_ >> 8));
  pc_ = target;
}

void Core8051::returnFromCall() {
  const std::uint8_t high = pop();
  const std::uint8_t low = pop();
  pc_ = static_cast<std::uint16_t>(high << 8 | low);
}

void Core8051::enterInterrupt(std::uint16_t vector) { call(vector); }

// AJMP and ACALL: 11-bit target within the 2 KiB page of the next instruction.
void Core8051::absoluteJump(std::uint8_t opcode) {
  const std::uint8_t low = fetch();
  pc_ = static_cast<std::uint16_t>((pc_ & 0xF800) | (opcode & 0xE0) << 3 | low);
}

void Core8051::add(std::uint8_t operand, bool carryIn) {
  const unsigned a = acc();
  const unsigned c = carryIn ? 1 : 0;
  const unsigned sum = a + operand + c;
  const bool carryOut7 = sum > 0xFF;
  const bool carryOut3 = (a & 0x0F) + (operand & 0x0F) + c > 0x0F;
  const bool carryOut6 = (a & 0x7F) + (operand & 0x7F) + c > 0x7F;
  acc() = static_cast<std::uint8_t>(sum);
  setArithmeticFlags(carryOut7, carryOut3, carryOut7 != carryOut6);
}

void Core8051::subtractWithBorrow(std::uint8_t operand) {
  const int a = acc();
  const int c = carry() ? 1 : 0;
  const int difference = a - operand - c;
  const bool borrow7 = difference < 0;
  const bool borrow3 = (a & 0x0F) - (operand & 0x0F) - c < 0;
  const bool borrow6 = (a & 0x7F) - (operand & 0x7F) - c < 0;
  acc() = static_cast<std::uint8_t>(difference);
  setArithmeticFlags(borrow7, borrow3, borrow7 != borrow6);
}

void Core8051::compareAndJump(std::uint8_t left, std::uint8_t right) {
  const std::uint8_t offset = fetch();
  setCarry(left < right);
  jumpRelativeIf(left != right, offset);
}

void Core8051::multiply() {
  const unsigned product = static_cast<unsigned>(acc()) * b();
  acc() = static_cast<std::uint8_t>(product);
  b() = static_cast<std::uint8_t>(product >> 8);
  psw() = static_cast<std::uint8_t>((psw() & ~(kCy | kOv)) | (product > 0xFF ? kOv : 0));
}

// Division by zero sets OV and leaves A and B as they were.
void Core8051::divide() {
  const std::uint8_t divisor = b();
  psw() = static_cast<std::uint8_t>(psw() & ~(kCy | kOv));
  if (divisor == 0) {
    psw() |= kOv;
    return;
  }
  const std::uint8_t dividend = acc();
  acc() = static_cast<std::uint8_t>(dividend / divisor);
  b() = static_cast<std::uint8_t>(dividend % divisor);
}

// DA A sets CY when an adjustment carries out of bit 7 and never clears it.
void Core8051::decimalAdjust() {
  unsigned a = acc();
  bool cy = carry();
  if ((a & 0x0F) > 9 || (psw() & kAc)) {
    a += 0x06;
    if (a > 0xFF) cy = true;
    a &= 0xFF;
  }
  if ((a & 0xF0) > 0x90 || cy) {
    a += 0x60;
    if (a > 0xFF) cy = true;
    a &= 0xFF;
  }
  acc() = static_cast<std::uint8_t>(a);
  setCarry(cy);
}

bool Core8051::execute() {
  const std::uint8_t op = fetch();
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
      absoluteJump(op);
      break;
    case 0x11:
    case 0x31:
    case 0x51:
    case 0x71:
    case 0x91:
    case 0xB1:
    case 0xD1:
    case 0xF1: {  // ACALL
      const std::uint16_t returnAddress = static_cast<std::uint16_t>(pc_ + 1);
      absoluteJump(op);
      const std::uint16_t target = pc_;
      pc_ = returnAddress;
      call(target);
      break;
    }
    case 0x02:  // LJMP
      pc_ = fetchAddress16();
      break;
    case 0x12:  // LCALL
      call(fetchAddress16());
      break;
    case 0x22:  // RET
      returnFromCall();
      break;
    case 0x32:  // RETI
      returnFromCall();
      interrupts_.returnFromInterrupt();
      break;
    case 0x03:  // RR A
      acc() = rotateRight(acc());
      break;
    case 0x13: {  // RRC A
      const std::uint8_t a = acc();
      acc() = static_cast<std::uint8_t>(a >> 1 | (carry() ? 0x80 : 0));
      setCarry(a & 0x01);
      break;
    }
    case 0x23:  // RL A
      acc() = rotateLeft(acc());
      break;
    case 0x33: {  // RLC A
      const std::uint8_t a = acc();
      acc() = static_cast<std::uint8_t>(a << 1 | (carry() ? 0x01 : 0));
      setCarry(a & 0x80);
      break;
    }
    case 0x04:  // INC A
      ++acc();
      break;
    case 0x05: {  // INC direct
      const std::uint8_t address = fetch();
      writeDirect(address, static_cast<std::uint8_t>(readDirect(address) + 1));
      break;
    }
    case 0x06:
    case 0x07:  // INC @Ri
      ++indirect(op);
      break;
    case 0x08:
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x0E:
    case 0x0F:  // INC Rn
      ++reg(op);
      break;
    case 0x14:  // DEC A
      --acc();
      break;
    case 0x15: {  // DEC direct
      const std::uint8_t address = fetch();
      writeDirect(address, static_cast<std::uint8_t>(readDirect(address) - 1));
      break;
    }
    case 0x16:
    case 0x17:  // DEC @Ri
      --indirect(op);
      break;
    case 0x18:
    case 0x19:
    case 0x1A:
    case 0x1B:
    case 0x1C:
    case 0x1D:
    case 0x1E:
    case 0x1F:  // DEC Rn
      --reg(op);
      break;
    case 0x10: {  // JBC bit, rel
      const std::uint8_t bit = fetch();
      const std::uint8_t offset = fetch();
      jumpRelativeIf(jumpIfBitSetAndClear(bit), offset);
      break;
    }
    case 0x20: {  // JB bit, rel
      const std::uint8_t bit = fetch();
      const std::uint8_t offset = fetch();
      jumpRelativeIf(readBit(bit), offset);
      break;
    }
    case 0x30: {  // JNB bit, rel
      const std::uint8_t bit = fetch();
      const std::uint8_t offset = fetch();
      jumpRelativeIf(!readBit(bit), offset);
      break;
    }
    case 0x40:  // JC
      jumpRelativeIf(carry(), fetch());
      break;
    case 0x50:  // JNC
      jumpRelativeIf(!carry(), fetch());
      break;
    case 0x60:  // JZ
      jumpRelativeIf(acc() == 0, fetch());
      break;
    case 0x70:  // JNZ
      jumpRelativeIf(acc() != 0, fetch());
      break;
    case 0x80:  // SJMP
      jumpRelative(fetch());
      break;
    case 0x73:  // JMP @A+DPTR
      pc_ = static_cast<std::uint16_t>(acc() + dptr());
      break;

    case 0x24: add(fetch(), false); break;
    case 0x25: add(readDirect(fetch()), false); break;
    case 0x26:
    case 0x27: add(indirect(op), false); break;
    case 0x28:
    case 0x29:
    case 0x2A:
    case 0x2B:
    case 0x2C:
    case 0x2D:
    case 0x2E:
    case 0x2F: add(reg(op), false); break;
    case 0x34: add(fetch(), carry()); break;
    case 0x35: add(readDirect(fetch()), carry()); break;
    case 0x36:
    case 0x37: add(indirect(op), carry()); break;
    case 0x38:
    case 0x39:
    case 0x3A:
    case 0x3B:
    case 0x3C:
    case 0x3D:
    case 0x3E:
    case 0x3F: add(reg(op), carry()); break;
    case 0x94: subtractWithBorrow(fetch()); break;
    case 0x95: subtractWithBorrow(readDirect(fetch())); break;
    case 0x96:
    case 0x97: subtractWithBorrow(indirect(op)); break;
    case 0x98:
    case 0x99:
    case 0x9A:
    case 0x9B:
    case 0x9C:
    case 0x9D:
    case 0x9E:
    case 0x9F: subtractWithBorrow(reg(op)); break;

    case 0x42: {  // ORL direct, A
      const std::uint8_t address = fetch();
      writeDirect(address, readDirect(address) | acc());
      break;
    }
    case 0x43: {  // ORL direct, #data
      const std::uint8_t address = fetch();
      const std::uint8_t data = fetch();
      writeDirect(address, readDirect(address) | data);
      break;
    }
    case 0x44: acc() |= fetch(); break;
    case 0x45: acc() |= readDirect(fetch()); break;
    case 0x46:
    case 0x47: acc() |= indirect(op); break;
    case 0x48:
    case 0x49:
    case 0x4A:
    case 0x4B:
    case 0x4C:
    case 0x4D:
    case 0x4E:
    case 0x4F: acc() |= reg(op); break;
    case 0x52: {  // ANL direct, A
      const std::uint8_t address = fetch();
      writeDirect(address, readDirect(address) & acc());
      break;
    }
    case 0x53: {  // ANL direct, #data
      const std::uint8_t address = fetch();
      const std::uint8_t data = fetch();
      writeDirect(address, readDirect(address) & data);
      break;
    }
    case 0x54: acc() &= fetch(); break;
    case 0x55: acc() &= readDirect(fetch()); break;
    case 0x56:
    case 0x57: acc() &= indirect(op); break;
    case 0x58:
    case 0x59:
    case 0x5A:
    case 0x5B:
    case 0x5C:
    case 0x5D:
    case 0x5E:
    case 0x5F: acc() &= reg(op); break;
    case 0x62: {  // XRL direct, A
      const std::uint8_t address = fetch();
      writeDirect(address, readDirect(address) ^ acc());
      break;
    }
    case 0x63: {  // XRL direct, #data
      const std::uint8_t address = fetch();
      const std::uint8_t data = fetch();
      writeDirect(address, readDirect(address) ^ data);
      break;
    }
    case 0x64: acc() ^= fetch(); break;
    case 0x65: acc() ^= readDirect(fetch()); break;
    case 0x66:
    case 0x67: acc() ^= indirect(op); break;
    case 0x68:
    case 0x69:
    case 0x6A:
    case 0x6B:
    case 0x6C:
    case 0x6D:
    case 0x6E:
    case 0x6F: acc() ^= reg(op); break;

    case 0x72: setCarry(readBit(fetch()) || carry()); break;   // ORL C, bit
    case 0xA0: setCarry(!readBit(fetch()) || carry()); break;  // ORL C, /bit
    case 0x82: setCarry(readBit(fetch()) && carry()); break;   // ANL C, bit
    case 0xB0: setCarry(!readBit(fetch()) && carry()); break;  // ANL C, /bit
    case 0x92: writeBit(fetch(), carry()); break;              // MOV bit, C
    case 0xA2: setCarry(readBit(fetch())); break;              // MOV C, bit
    case 0xB2: complementBit(fetch()); break;                  // CPL bit
    case 0xB3: setCarry(!carry()); break;                      // CPL C
    case 0xC2: writeBit(fetch(), false); break;                // CLR bit
    case 0xC3: setCarry(false); break;                         // CLR C
    case 0xD2: writeBit(fetch(), true); break;                 // SETB bit
    case 0xD3: setCarry(true); break;                          // SETB C

    case 0x74: acc() = fetch(); break;  // MOV A, #data
    case 0x75: {                        // MOV direct, #data
      const std::uint8_t address = fetch();
      writeDirect(address, fetch());
      break;
    }
    case 0x76:
    case 0x77: indirect(op) = fetch(); break;
    case 0x78:
    case 0x79:
    case 0x7A:
    case 0x7B:
    case 0x7C:
    case 0x7D:
    case 0x7E:
    case 0x7F: reg(op) = fetch(); break;
    case 0x85: {  // MOV direct, direct (source first)
      const std::uint8_t source = fetch();
      const std::uint8_t destination = fetch();
      writeDirect(destination, readDirect(source));
      break;
    }
    case 0x86:
    case 0x87: writeDirect(fetch(), indirect(op)); break;
    case 0x88:
    case 0x89:
    case 0x8A:
    case 0x8B:
    case 0x8C:
    case 0x8D:
    case 0x8E:
    case 0x8F: writeDirect(fetch(), reg(op)); break;
    case 0xA6:
    case 0xA7: indirect(op) = readDirect(fetch()); break;
    case 0xA8:
    case 0xA9:
    case 0xAA:
    case 0xAB:
    case 0xAC:
    case 0xAD:
    case 0xAE:
    case 0xAF: reg(op) = readDirect(fetch()); break;
    case 0xE5: acc() = readDirect(fetch()); break;
    case 0xE6:
    case 0xE7: acc() = indirect(op); break;
    case 0xE8:
    case 0xE9:
    case 0xEA:
    case 0xEB:
    case 0xEC:
    case 0xED:
    case 0xEE:
    case 0xEF: acc() = reg(op); break;
    case 0xF5: writeDirect(fetch(), acc()); break;
    case 0xF6:
    case 0xF7: indirect(op) = acc(); break;
    case 0xF8:
    case 0xF9:
    case 0xFA:
    case 0xFB:
    case 0xFC:
    case 0xFD:
    case 0xFE:
    case 0xFF: reg(op) = acc(); break;
    case 0x90: setDptr(fetchAddress16()); break;
    case 0xA3: setDptr(static_cast<std::uint16_t>(dptr() + 1)); break;

    case 0x83:  // MOVC A, @A+PC
      acc() = code_[static_cast<std::uint16_t>(pc_ + acc())];
      break;
    case 0x93:  // MOVC A, @A+DPTR
      acc() = code_[static_cast<std::uint16_t>(dptr() + acc())];
      break;
    case 0xE0: acc() = memory_.xram[dptr()]; break;
    case 0xE2:
    case 0xE3: acc() = externalIndirect(op); break;
    case 0xF0: memory_.xram[dptr()] = acc(); break;
    case 0xF2:
    case 0xF3: externalIndirect(op) = acc(); break;

    case 0x84: divide(); break;
    case 0xA4: multiply(); break;
    case 0xD4: decimalAdjust(); break;
    case kBreakInstruction: return false;

    case 0xB4: {  // CJNE A, #data, rel
      const std::uint8_t data = fetch();
      compareAndJump(acc(), data);
      break;
    }
    case 0xB5: {  // CJNE A, direct, rel
      const std::uint8_t value = readDirect(fetch());
      compareAndJump(acc(), value);
      break;
    }
    case 0xB6:
    case 0xB7: {  // CJNE @Ri, #data, rel
      const std::uint8_t data = fetch();
      compareAndJump(indirect(op), data);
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
      const std::uint8_t data = fetch();
      compareAndJump(reg(op), data);
      break;
    }
    case 0xD5: {  // DJNZ direct, rel
      const std::uint8_t address = fetch();
      const std::uint8_t offset = fetch();
      const auto value = static_cast<std::uint8_t>(readDirect(address) - 1);
      writeDirect(address, value);
      jumpRelativeIf(value != 0, offset);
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
      const std::uint8_t offset = fetch();
      jumpRelativeIf(--reg(op) != 0, offset);
      break;
    }

    case 0xC0:  // PUSH direct
      push(readDirect(fetch()));
      break;
    case 0xD0: {  // POP direct
      const std::uint8_t address = fetch();
      writeDirect(address, pop());
      break;
    }
    case 0xC4:  // SWAP A
      acc() = static_cast<std::uint8_t>(acc() << 4 | acc() >> 4);
      break;
    case 0xC5: {  // XCH A, direct
      const std::uint8_t address = fetch();
      const std::uint8_t value = readDirect(address);
      writeDirect(address, acc());
      acc() = value;
      break;
    }
    case 0xC6:
    case 0xC7: std::swap(acc(), indirect(op)); break;
    case 0xC8:
    case 0xC9:
    case 0xCA:
    case 0xCB:
    case 0xCC:
    case 0xCD:
    case 0xCE:
    case 0xCF: std::swap(acc(), reg(op)); break;
    case 0xD6:
    case 0xD7: {  // XCHD A, @Ri
      std::uint8_t& other = indirect(op);
      const std::uint8_t a = acc();
      acc() = static_cast<std::uint8_t>((a & 0xF0) | (other & 0x0F));
      other = static_cast<std::uint8_t>((other & 0xF0) | (a & 0x0F));
      break;
    }
    case 0xE4: acc() = 0; break;                                  // CLR A
    case 0xF4: acc() = static_cast<std::uint8_t>(~acc()); break;  // CPL A
  }
  return true;
}

}  // namespace vardek::sim
