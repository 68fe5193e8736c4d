#pragma once
#include <algorithm>
#include <array>
#include <cstdint>

#include "Crc8.h"

namespace orv {

// An 8-byte command frame: byte 0 is the command code with bit 7 set, bytes 1-6
// the parameters, byte 7 the CRC-8 of bytes 0-6. The same layout both ways.
inline constexpr int kFrameSize = 8;

// Code 255 sends the blank wake-up frame: eight zero bytes, no command.
inline constexpr std::uint8_t kBlankFrameCode = 255;

using TCommandFrame = std::array<std::uint8_t, kFrameSize>;

// The frame of command `code` with its six parameters: the code with bit 7
// set, the parameters, the CRC. Code kBlankFrameCode gives the blank frame.
inline TCommandFrame MakeCommandFrame(std::uint8_t code, const std::array<std::uint8_t, 6>& params) {
  TCommandFrame frame{};
  if (code == kBlankFrameCode) return frame;
  frame[0] = static_cast<std::uint8_t>(code | 0x80);
  std::copy(params.begin(), params.end(), frame.begin() + 1);
  frame[kFrameSize - 1] = Crc8(frame.data(), kFrameSize - 1);
  return frame;
}

inline constexpr std::uint8_t kCmdIdentify = 1;
inline constexpr std::uint8_t kCmdBootloaderEntry = 2;

// The two bytes the logger's application requires in bytes 3 and 4 of the
// bootloader-entry command before it leaves for its bootloader; fixed by the
// firmware of the loggers we serve and set at build time.
inline constexpr std::uint16_t kBootGuard = ORV_BOOT_GUARD;
inline constexpr std::uint8_t kBootGuardFirst = kBootGuard >> 8;
inline constexpr std::uint8_t kBootGuardSecond = kBootGuard & 0xFF;

}  // namespace orv
