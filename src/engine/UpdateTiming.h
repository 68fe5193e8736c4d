#pragma once
// What sets the pace of an update run: the line rate and the worker's fixed
// pauses around the application start. The worker and the estimate of a
// run's duration (UpdateEstimate.h) both take them from here.
#include <cstdint>

namespace orv {

// The logger's line: 8N1, so 10 bits a character.
inline constexpr std::int32_t kLineBaudRate = 9600;
inline constexpr std::int32_t kBitsPerCharacter = 10;

// Before the application start, and for the new application to boot before
// it is identified.
inline constexpr std::uint32_t kPauseBeforeApplicationStartMs = 500;
inline constexpr std::uint32_t kPauseForApplicationBootMs = 4000;

// Data bytes of the bootloader's answer to the programming start.
inline constexpr std::uint8_t kProgrammingStartAnswerLength = 1;

}  // namespace orv
