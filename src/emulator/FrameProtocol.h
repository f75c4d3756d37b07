#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace vardek {

// CRC-16 of the frames: polynomial 0x1021, initial value 0, most significant bit first.
std::uint16_t FrameCrc(const std::uint8_t* bytes, std::size_t count);

inline constexpr std::uint8_t kFrameStart = 0xFE;
inline constexpr int kFrameBufferSize = 528;
inline constexpr int kRequestOverhead = 10;  // start, command, address, length, CRC
inline constexpr int kMaxRequestData = kFrameBufferSize - kRequestOverhead;
inline constexpr int kAnswerHead = 8;  // start, five bytes, data length
inline constexpr int kMaxAnswerData = 512;
inline constexpr std::uint8_t kStatusNotDone = 0xAA;
inline constexpr std::uint8_t kStatusCircuitFailure = 1;

// One request frame: start, command, address and length big-endian, the data of a write
// command, the CRC high byte first.
struct RequestFrame {
  std::array<std::uint8_t, kFrameBufferSize> bytes{};
  int size = 0;
};

// Nothing when the data would not fit the frame.
std::optional<RequestFrame> BuildRequest(int command, std::uint32_t address, int length,
                                         const std::uint8_t* data);

}  // namespace vardek
