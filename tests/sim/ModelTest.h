/*
 * Gives each simulator test its own TargetModel, which gtest builds fresh for every test. Tests
 * place hand-assembled instruction bytes in code memory with LoadCode, then drive the model with
 * Step or Run. The op and bit namespaces name the opcode and bit-address bytes, so a program's
 * byte list reads as instructions.
 */
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "sim/model/TargetModel.h"

namespace vardek::sim {

// A fresh chip with hand-assembled code.
class ModelTest : public testing::Test {
 protected:
  // Places the bytes in code memory from `address` upward, one per address. For example, {kSjmp,
  // kToSelf} at 0x0020 fills 0x0020 and 0x0021.
  void LoadCode(std::uint16_t address, std::initializer_list<std::uint8_t> bytes) {
    model.Write(MemorySpace::Code, address, std::vector<std::uint8_t>(bytes));
  }

  // Steps until PC reaches `address`, at most `limit` instructions; false when it never does.
  bool StepUntil(std::uint16_t address, int limit = 10'000) {
    // PC is checked before each step. An address that is already reached counts without running
    // anything, and the final check catches arrival on the last of the `limit` steps.
    for (int i = 0; i < limit; ++i) {
      if (model.Pc() == address) return true;
      model.Step();
    }
    return model.Pc() == address;
  }

  // No state carries from one test to the next, because each test gets a new fixture.
  TargetModel model;
};

// Opcodes the hand-assembled programs use.
namespace op {
inline constexpr std::uint8_t kNop = 0x00;
inline constexpr std::uint8_t kLjmp = 0x02;
inline constexpr std::uint8_t kIncA = 0x04;
inline constexpr std::uint8_t kJnb = 0x30;
inline constexpr std::uint8_t kReti = 0x32;
inline constexpr std::uint8_t kMovADirect = 0xE5;
inline constexpr std::uint8_t kMovDirectA = 0xF5;
inline constexpr std::uint8_t kMovAImmediate = 0x74;
inline constexpr std::uint8_t kMovDirectImmediate = 0x75;
inline constexpr std::uint8_t kMovR0Immediate = 0x78;
inline constexpr std::uint8_t kMovR1Immediate = 0x79;
inline constexpr std::uint8_t kSjmp = 0x80;
inline constexpr std::uint8_t kBpt = 0xA5;
inline constexpr std::uint8_t kClrBit = 0xC2;
inline constexpr std::uint8_t kSetbBit = 0xD2;
inline constexpr std::uint8_t kIncR7 = 0x0F;
// As the operand of SJMP, 0xFE is -2, which lands back on the two-byte jump itself and gives an
// endless loop.
inline constexpr std::uint8_t kToSelf = 0xFE;  // relative offset of a jump to itself
}  // namespace op

// Bit addresses.
namespace bit {
inline constexpr std::uint8_t kAcc3 = 0xE3;
inline constexpr std::uint8_t kRi = 0x98;
inline constexpr std::uint8_t kTi = 0x99;
inline constexpr std::uint8_t kIt0 = 0x88;
inline constexpr std::uint8_t kIe0 = 0x89;
inline constexpr std::uint8_t kTf0 = 0x8D;
inline constexpr std::uint8_t kTf1 = 0x8F;
inline constexpr std::uint8_t kEx0 = 0xA8;
inline constexpr std::uint8_t kEt0 = 0xA9;
inline constexpr std::uint8_t kEt1 = 0xAB;
inline constexpr std::uint8_t kEs = 0xAC;
inline constexpr std::uint8_t kEa = 0xAF;
inline constexpr std::uint8_t kInt0 = 0xB2;
}  // namespace bit

}  // namespace vardek::sim
