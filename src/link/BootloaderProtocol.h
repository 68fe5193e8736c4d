#pragma once
#include <cstdint>

namespace orv {

// What the logger's bootloader BL3 speaks, in hex-record lines.

// A logger that runs BL3 answers the identify frame with this class.
inline constexpr std::uint16_t kClassBootloaderBl3 = 0xC802;

// Record types: 64-byte data blocks, and one-byte bootloader commands.
inline constexpr std::uint8_t kRecordTypeData = 0;
inline constexpr std::uint8_t kRecordTypeCommand = 5;

// Command codes, the data byte of a command record. The memory read carries
// the block number in the record's address field.
inline constexpr std::uint8_t kBlInfoRequest = 0x20;       // answer: 6 data bytes
inline constexpr std::uint8_t kBlMemoryRead = 0x30;        // answer: the block's 64 bytes
inline constexpr std::uint8_t kBlProgrammingStart = 0x31;  // answer: 1 data byte
inline constexpr std::uint8_t kBlApplicationStart = 0x33;  // no answer

// The address field of a data record is a block number: block n holds the
// byte addresses n x 64 to n x 64 + 63.
inline constexpr std::uint8_t kBlockLength = 64;

// The block of the interrupt vectors. The logger must not boot from a
// half-written image, so the updater writes it after every other block.
inline constexpr std::uint16_t kVectorBlock = 0x03DF;

}  // namespace orv
