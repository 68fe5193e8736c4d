#include "Crc8.h"

#include <array>

namespace orv {
namespace {

// Entry i is the CRC of the single byte i, so one table step per byte.
constexpr std::array<std::uint8_t, 256> MakeCrc8Table() {
  std::array<std::uint8_t, 256> table{};
  for (unsigned i = 0; i < 256; ++i) {
    std::uint8_t crc = static_cast<std::uint8_t>(i);
    for (int bit = 0; bit < 8; ++bit)
      crc = (crc & 1U) ? static_cast<std::uint8_t>((crc >> 1) ^ 0x8CU) : static_cast<std::uint8_t>(crc >> 1);
    table[i] = crc;
  }
  return table;
}

constexpr auto kCrc8Table = MakeCrc8Table();

}  // namespace

std::uint8_t Crc8(const std::uint8_t* data, std::uint16_t count) {
  std::uint8_t crc = 0;
  for (std::uint16_t i = 0; i < count; ++i) crc = kCrc8Table[crc ^ data[i]];
  return crc;
}

}  // namespace orv
