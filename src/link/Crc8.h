#pragma once
#include <cstdint>

namespace orv {

// CRC-8/MAXIM (polynomial 0x31 reflected, initial value 0, no final XOR) over
// the first `count` bytes of `data`; 0 for count 0. Guards the 8-byte command
// frames in both directions.
std::uint8_t Crc8(const std::uint8_t* data, std::uint16_t count);

}  // namespace orv
