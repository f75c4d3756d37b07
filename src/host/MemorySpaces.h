#pragma once

#include <cstdint>

namespace vardek {

// The error tags of the memory spaces: a failed transfer answers with its start address
// ORed with the tag of its space.
inline constexpr std::uint32_t kTagData = 0xF0000000;
inline constexpr std::uint32_t kTagIdata = 0xF3000000;
inline constexpr std::uint32_t kTagExternal = 0x01000000;
inline constexpr std::uint32_t kTagPdata = 0xFE000000;
inline constexpr std::uint32_t kTagCode = 0xFF000000;

// The tag of an encoded address's space.
std::uint32_t SpaceTag(std::uint32_t address);

// The largest block a link accepts in one call.
inline constexpr std::uint32_t kLinkBlock = 255;

// Readers and writers of one request inside one space, through the current link. Each
// returns 0, or the tagged start address when a link call failed or no link is current.
// The DATA and IDATA ones expect a request that ends inside the 256-byte space.
std::uint32_t ReadData(std::uint32_t address, std::uint8_t* buffer, std::uint32_t count);
std::uint32_t ReadSfrBytes(std::uint32_t address, std::uint8_t* buffer, std::uint32_t count);
std::uint32_t ReadIdata(std::uint32_t address, std::uint8_t* buffer, std::uint32_t count);
std::uint32_t ReadExternal(std::uint32_t address, std::uint8_t* buffer, std::uint32_t count);
std::uint32_t ReadCodeBytes(std::uint32_t address, std::uint8_t* buffer, std::uint32_t count);

std::uint32_t WriteData(std::uint32_t address, const std::uint8_t* buffer, std::uint32_t count);
std::uint32_t WriteSfrBytes(std::uint32_t address, const std::uint8_t* buffer, std::uint32_t count);
std::uint32_t WriteIdata(std::uint32_t address, const std::uint8_t* buffer, std::uint32_t count);
std::uint32_t WriteExternal(std::uint32_t address, const std::uint8_t* buffer, std::uint32_t count);
std::uint32_t WriteCodeBytes(std::uint32_t address, const std::uint8_t* buffer,
                             std::uint32_t count);

}  // namespace vardek
