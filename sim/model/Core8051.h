#pragma once

#include <cstdint>

#include "sim/model/InterruptController.h"
#include "sim/model/Memories.h"
#include "sim/model/SfrBus.h"

namespace vardek::sim {

// The MCS-51 instruction set. execute() runs one instruction; the reserved opcode 0xA5 is the
// breakpoint instruction BPT, which traps with PC one past it. ACC, PSW, SP, DPTR and the register
// banks live in Memories; every other SFR access goes through the SfrBus.
class Core8051 {
 public:
  static constexpr std::uint8_t kBreakInstruction = 0xA5;
  // The hardware call to an interrupt vector costs one machine cycle, as in ucsim's s51, the
  // reference this core is checked against (Intel's documentation gives two).
  static constexpr unsigned kInterruptEntryCycles = 1;

  Core8051(Memories& memory, SfrBus& sfrs, InterruptController& interrupts,
           const std::uint8_t* code)
      : memory_(memory), sfrs_(sfrs), interrupts_(interrupts), code_(code) {}

  // Runs the instruction at PC; false when it was BPT.
  bool execute();
  // Machine cycles of the instruction at PC; 0 for BPT.
  unsigned nextInstructionCycles() const;
  // The hardware call to an interrupt vector.
  void enterInterrupt(std::uint16_t vector);

  std::uint16_t pc() const { return pc_; }
  void setPc(std::uint16_t pc) { pc_ = pc; }

 private:
  struct BitRef {
    std::uint8_t byteAddress;
    std::uint8_t mask;
  };

  std::uint8_t fetch() { return code_[pc_++]; }
  std::uint16_t fetchAddress16();
  void jumpRelative(std::uint8_t offset) {
    pc_ = static_cast<std::uint16_t>(pc_ + static_cast<std::int8_t>(offset));
  }
  void jumpRelativeIf(bool condition, std::uint8_t offset) {
    if (condition) jumpRelative(offset);
  }

  std::uint8_t& acc() { return memory_.sfrAt(sfr::kAcc); }
  std::uint8_t& b() { return memory_.sfrAt(sfr::kB); }
  std::uint8_t& psw() { return memory_.sfrAt(sfr::kPsw); }
  std::uint8_t& reg(std::uint8_t opcode) {
    return memory_.iram[(psw() & sfr::psw::kBank) | (opcode & 0x07)];
  }
  std::uint8_t& indirect(std::uint8_t opcode) { return memory_.iram[reg(opcode & 0x01)]; }
  std::uint16_t dptr() const;
  void setDptr(std::uint16_t value);
  std::uint8_t& externalIndirect(std::uint8_t opcode);

  std::uint8_t readDirect(std::uint8_t address) {
    return address < 0x80 ? memory_.iram[address] : sfrs_.read(address);
  }
  void writeDirect(std::uint8_t address, std::uint8_t value) {
    if (address < 0x80) {
      memory_.iram[address] = value;
    } else {
      sfrs_.write(address, value);
    }
  }

  static BitRef bitRef(std::uint8_t bitAddress);
  bool readBit(std::uint8_t bitAddress);
  void writeBit(std::uint8_t bitAddress, bool value);
  void complementBit(std::uint8_t bitAddress);
  bool jumpIfBitSetAndClear(std::uint8_t bitAddress);

  bool carry() { return (psw() & sfr::psw::kCy) != 0; }
  void setCarry(bool value);
  void setArithmeticFlags(bool cy, bool ac, bool ov);

  void push(std::uint8_t value);
  std::uint8_t pop();
  void call(std::uint16_t target);
  void returnFromCall();

  void add(std::uint8_t operand, bool carryIn);
  void subtractWithBorrow(std::uint8_t operand);
  void compareAndJump(std::uint8_t left, std::uint8_t right);
  void multiply();
  void divide();
  void decimalAdjust();
  void absoluteJump(std::uint8_t opcode);

  Memories& memory_;
  SfrBus& sfrs_;
  InterruptController& interrupts_;
  const std::uint8_t* code_;
  std::uint16_t pc_ = 0;
};

}  // namespace vardek::sim
