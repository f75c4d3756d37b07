/*
 * Gives the direct addresses of the SFRs the model handles, and the bit masks inside them that the
 * core, SfrBus, the interrupt controller and the serial port test.
 */
#pragma once

#include <cstdint>

// Special function register addresses and bits of the Vardek chip: the standard 8051 set plus the
// SPI flash controller block.
namespace vardek::sim::sfr {

inline constexpr std::uint8_t kP0 = 0x80;
inline constexpr std::uint8_t kSp = 0x81;
inline constexpr std::uint8_t kDpl = 0x82;
inline constexpr std::uint8_t kDph = 0x83;
inline constexpr std::uint8_t kPcon = 0x87;
inline constexpr std::uint8_t kTcon = 0x88;
inline constexpr std::uint8_t kTmod = 0x89;
inline constexpr std::uint8_t kTl0 = 0x8A;
inline constexpr std::uint8_t kTl1 = 0x8B;
inline constexpr std::uint8_t kTh0 = 0x8C;
inline constexpr std::uint8_t kTh1 = 0x8D;
inline constexpr std::uint8_t kP1 = 0x90;
inline constexpr std::uint8_t kScon = 0x98;
inline constexpr std::uint8_t kSbuf = 0x99;
inline constexpr std::uint8_t kP2 = 0xA0;
inline constexpr std::uint8_t kIe = 0xA8;
inline constexpr std::uint8_t kP3 = 0xB0;
inline constexpr std::uint8_t kIp = 0xB8;
// SfrBus treats the whole span 0xCA to 0xD3 as having read side effects. PSW inside it is caught
// first, and addresses in the span that the flash controller does not own fall back to plain
// storage.
inline constexpr std::uint8_t kSpifAdrL = 0xCA;
inline constexpr std::uint8_t kSpifAdrM = 0xCB;
inline constexpr std::uint8_t kSpifAdrH = 0xCC;
inline constexpr std::uint8_t kSpifCtrl = 0xCE;
inline constexpr std::uint8_t kSpifWData = 0xCF;
inline constexpr std::uint8_t kPsw = 0xD0;
inline constexpr std::uint8_t kSpifCmd = 0xD1;
inline constexpr std::uint8_t kSpifRData = 0xD3;
inline constexpr std::uint8_t kAcc = 0xE0;
inline constexpr std::uint8_t kB = 0xF0;

namespace psw {
inline constexpr std::uint8_t kCy = 0x80;
inline constexpr std::uint8_t kAc = 0x40;
// Two bank bits that Core8051 ORs with the register number, so bank 2 (0x10) with R3 addresses
// IRAM 0x13.
inline constexpr std::uint8_t kBank = 0x18;
inline constexpr std::uint8_t kOv = 0x04;
// Parity is not stored; SfrBus fills it in from ACC on each PSW read.
inline constexpr std::uint8_t kP = 0x01;
}  // namespace psw

namespace tcon {
inline constexpr std::uint8_t kTf1 = 0x80;
inline constexpr std::uint8_t kTr1 = 0x40;
inline constexpr std::uint8_t kTf0 = 0x20;
inline constexpr std::uint8_t kTr0 = 0x10;
inline constexpr std::uint8_t kIe1 = 0x08;
// ITx set makes IEx edge-triggered; ITx clear makes IEx follow the pin level.
inline constexpr std::uint8_t kIt1 = 0x04;
inline constexpr std::uint8_t kIe0 = 0x02;
inline constexpr std::uint8_t kIt0 = 0x01;
}  // namespace tcon

namespace ie {
inline constexpr std::uint8_t kEa = 0x80;
inline constexpr std::uint8_t kSources = 0x1F;  // ES ET1 EX1 ET0 EX0; IP uses the same bit order
}  // namespace ie

namespace scon {
inline constexpr std::uint8_t kRen = 0x10;
inline constexpr std::uint8_t kTi = 0x02;
inline constexpr std::uint8_t kRi = 0x01;
}  // namespace scon

namespace p3 {
// P3 pin masks; a low INT0 or INT1 pin requests its external interrupt.
inline constexpr std::uint8_t kInt0 = 0x04;
inline constexpr std::uint8_t kInt1 = 0x08;
inline constexpr std::uint8_t kT0 = 0x10;
inline constexpr std::uint8_t kT1 = 0x20;
}  // namespace p3

}  // namespace vardek::sim::sfr
