#pragma once
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace orv {

// The bootloader speaks Intel HEX text records without line ends:
// ":" length(1) address-high(1) address-low(1) type(1) data(length) checksum(1),
// every byte as two upper-case hex digits.
inline constexpr int kMaxRecordData = 64;
inline constexpr int kRecordOverhead = 11;  // ":" plus 5 bytes of 2 digits
inline constexpr int kMaxRecordLine = kRecordOverhead + 2 * kMaxRecordData;  // 139

// Text length of a record line with `dataCount` data bytes.
constexpr int RecordLineLength(int dataCount) { return kRecordOverhead + 2 * dataCount; }

// Byte positions in gHexRecord.
inline constexpr int kRecLength = 0;
inline constexpr int kRecAddrHigh = 1;
inline constexpr int kRecAddrLow = 2;
inline constexpr int kRecType = 3;
inline constexpr int kRecData = 4;

// The record buffer: length, address high, address low, type, data; after a
// decode the received checksum follows the data. Only the update worker uses
// it, one update at a time.
using THexRecord = std::array<std::uint8_t, 256>;
extern THexRecord gHexRecord;

// The current record line (8-bit text): written by EncodeHexRecord, read by
// DecodeHexRecord.
extern std::string gHexLine;

// Writes the line for `record` (length, address high, address low, type,
// data) into `line`. False, and `line` ":", when the length byte is above 64
// or `record` holds fewer bytes than its length asks for. Reentrant: touches
// nothing but its arguments.
bool EncodeRecordLine(std::span<const std::uint8_t> record, std::string& line);

// Parses `line` into `record`. True only for a well-formed line of upper-case
// hex digits, exactly 2n + 11 characters, with a correct checksum; the received
// checksum then follows the data. After false `record` is not to be relied on.
// Reentrant: touches nothing but its arguments.
bool DecodeRecordLine(std::string_view line, THexRecord& record);

// EncodeRecordLine from gHexRecord into gHexLine.
bool EncodeHexRecord();

// DecodeRecordLine from gHexLine into gHexRecord.
bool DecodeHexRecord();

// Two's complement (mod 256) of the sum of the `pairCount` bytes written as hex
// pairs from the start of `text`; 0 for pairs that include their own checksum.
// Characters that are not hex digits, or are missing at the end of `text`,
// count as 0, but never make the result 0.
std::uint8_t HexLineChecksum(std::string_view text, int pairCount);

// '0'-'9' -> 0-9, 'A'-'F' -> 10-15, true; anything else (lower case included)
// false with `value` unchanged.
bool HexDigitToNibble(char ch, std::uint8_t& value);

// The digit '0'-'9' or 'A'-'F' for the low four bits of `value`.
char NibbleToHexDigit(std::uint8_t value);

constexpr std::uint16_t MakeWord(std::uint8_t hi, std::uint8_t lo) {
  return static_cast<std::uint16_t>(hi * 256U + lo);
}

}  // namespace orv
