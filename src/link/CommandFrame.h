#pragma once
#include <cstdint>

namespace orv {

// An 8-byte command frame: byte 0 is the command code with bit 7 set, bytes 1-6
// the parameters, byte 7 the CRC-8 of bytes 0-6. The same layout both ways.
inline constexpr int kFrameSize = 8;

// Code 255 sends the blank wake-up frame: eight zero bytes, no command.
inline constexpr std::uint8_t kBlankFrameCode = 255;

inline constexpr std::uint8_t kCmdIdentify = 1;
inline constexpr std::uint8_t kCmdBootloaderEntry = 2;

// The two bytes the logger's application requires in bytes 3 and 4 of the
// bootloader-entry command before it leaves for its bootloader; fixed by the
// firmware of the loggers we serve and set at build time.
inline constexpr std::uint16_t kBootGuard = ORV_BOOT_GUARD;
inline constexpr std::uint8_t kBootGuardFirst = kBootGuard >> 8;
inline constexpr std::uint8_t kBootGuardSecond = kBootGuard & 0xFF;

}  // namespace orv
