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
  bool Execute();
  // Machine cycles of the instruction at PC; 0 for BPT.
  unsigned NextInstructionCycles() const;
  // The hardware call to an interrupt vector.
  void EnterInterrupt(std::uint16_t vector);

  std::uint16_t Pc() const { return pc_; }
  void SetPc(std::uint16_t pc) { pc_ = pc; }

 private:
  struct BitRef {
    std::uint8_t byteAddress;
    std::uint8_t mask;
  };

  std::uint8_t Fetch() { return code_[pc_++]; }
  std::uint16_t FetchAddress16();
  void JumpRelative(std::uint8_t offset) {
    pc_ = static_cast<std::uint16_t>(pc_ + static_cast<std::int8_t>(offset));
  }
  void JumpRelativeIf(bool condition, std::uint8_t offset) {
    if (condition) JumpRelative(offset);
  }

  std::uint8_t& Acc() { return memory_.SfrAt(sfr::kAcc); }
  std::uint8_t& B() { return memory_.SfrAt(sfr::kB); }
  std::uint8_t& Psw() { return memory_.SfrAt(sfr::kPsw); }
  std::uint8_t& Reg(std::uint8_t opcode) {
    return memory_.iram[(Psw() & sfr::psw::kBank) | (opcode & 0x07)];
  }
  std::uint8_t& Indirect(std::uint8_t opcode) { return memory_.iram[Reg(opcode & 0x01)]; }
  std::uint16_t Dptr() const;
  void SetDptr(std::uint16_t value);
  std::uint8_t& ExternalIndirect(std::uint8_t opcode);

  std::uint8_t ReadDirect(std::uint8_t address) {
    return address < 0x80 ? memory_.iram[address] : sfrs_.Read(address);
  }
  void WriteDirect(std::uint8_t address, std::uint8_t value) {
    if (address < 0x80) {
      memory_.iram[address] = value;
    } else {
      sfrs_.Write(address, value);
    }
  }

  static BitRef BitRefOf(std::uint8_t bitAddress);
  bool ReadBit(std::uint8_t bitAddress);
  void WriteBit(std::uint8_t bitAddress, bool value);
  void ComplementBit(std::uint8_t bitAddress);
  bool JumpIfBitSetAndClear(std::uint8_t bitAddress);

  bool Carry() { return (Psw() & sfr::psw::kCy) != 0; }
  void SetCarry(bool value);
  void SetArithmeticFlags(bool cy, bool ac, bool ov);

  void Push(std::uint8_t value);
  std::uint8_t Pop();
  void Call(std::uint16_t target);
  void ReturnFromCall();

  void Add(std::uint8_t operand, bool carryIn);
  void SubtractWithBorrow(std::uint8_t operand);
  void CompareAndJump(std::uint8_t left, std::uint8_t right);
  void Multiply();
  void Divide();
  void DecimalAdjust();
  void AbsoluteJump(std::uint8_t opcode);

  Memories& memory_;
  SfrBus& sfrs_;
  InterruptController& interrupts_;
  const std::uint8_t* code_;
  std::uint16_t pc_ = 0;
};

}  // namespace vardek::sim
