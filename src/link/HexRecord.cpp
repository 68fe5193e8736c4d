/*
 * Turns binary records into Intel HEX text lines and back, and computes checksums over hex text.
 * Encoding and decoding work on the caller's buffers; two thin wrappers bind them to the shared
 * gHexRecord and gHexLine, so a caller fills one global, calls the wrapper and reads the other.
 * Both directions rest on one rule: the bytes of a record, checksum included, add up to 0 mod 256.
 */
#include "HexRecord.h"

namespace orv {

THexRecord gHexRecord{};
std::string gHexLine;

bool HexDigitToNibble(char ch, std::uint8_t& value) {
  if (ch >= '0' && ch <= '9') {
    value = static_cast<std::uint8_t>(ch - '0');
    return true;
  }
  if (ch >= 'A' && ch <= 'F') {
    value = static_cast<std::uint8_t>(ch - 'A' + 10);
    return true;
  }
  return false;
}

char NibbleToHexDigit(std::uint8_t value) { return "0123456789ABCDEF"[value & 0x0F]; }

namespace {

// Reads the hex pair at `pos`; false when either character is not a hex digit.
bool ReadHexPair(std::string_view text, std::size_t pos, std::uint8_t& byte) {
  std::uint8_t high = 0;
  std::uint8_t low = 0;
  if (pos + 1 >= text.size()) return false;
  if (!HexDigitToNibble(text[pos], high) || !HexDigitToNibble(text[pos + 1], low)) return false;
  byte = static_cast<std::uint8_t>(high * 16 + low);
  return true;
}

}  // namespace

std::uint8_t HexLineChecksum(std::string_view text, int pairCount) {
  std::uint8_t sum = 0;
  bool allHex = true;
  for (int i = 0; i < pairCount; ++i) {
    std::uint8_t high = 0;
    std::uint8_t low = 0;
    const std::size_t pos = 2 * static_cast<std::size_t>(i);
    // A bad first digit leaves the second unread, so "G5" adds 0 to the sum, while "5G" still adds
    // 80.
    const bool pairIsHex =
        pos + 1 < text.size() && HexDigitToNibble(text[pos], high) && HexDigitToNibble(text[pos + 1], low);
    allHex = allHex && pairIsHex;
    sum = static_cast<std::uint8_t>(sum + high * 16 + low);
  }
  const auto checksum = static_cast<std::uint8_t>(-sum);
  // A damaged character must never pass for a consistent record: a digit
  // garbled into a non-digit would otherwise count as 0 and could leave the
  // sum intact.
  return allHex || checksum != 0 ? checksum : 1;
}

bool EncodeRecordLine(std::span<const std::uint8_t> record, std::string& line) {
  line.assign(1, ':');  // not `= ":"`: GCC 12 warns falsely there (-Wrestrict)
  if (record.empty()) return false;
  const int n = record[kRecLength];
  // Both bounds must hold before the loop below, which reads 4 + n bytes: n = 64 needs a span of
  // 68.
  if (n > kMaxRecordData || record.size() < static_cast<std::size_t>(kRecData + n)) return false;
  line.reserve(RecordLineLength(n));
  std::uint8_t sum = 0;
  for (int i = 0; i < kRecData + n; ++i) {
    const std::uint8_t byte = record[i];
    sum = static_cast<std::uint8_t>(sum + byte);
    line += NibbleToHexDigit(byte >> 4);
    line += NibbleToHexDigit(byte);
  }
  const auto checksum = static_cast<std::uint8_t>(-sum);
  line += NibbleToHexDigit(checksum >> 4);
  line += NibbleToHexDigit(checksum);
  return true;
}

bool DecodeRecordLine(std::string_view line, THexRecord& record) {
  if (line.size() < static_cast<std::size_t>(kRecordOverhead)) return false;
  if (line[0] != ':') return false;
  std::uint8_t n = 0;
  if (!ReadHexPair(line, 1, n)) return false;
  // Stored ahead of the length checks, so a rejected line can still change the record.
  record[kRecLength] = n;
  if (n > kMaxRecordData) return false;
  if (line.size() != static_cast<std::size_t>(RecordLineLength(n))) return false;
  // Starts at 1 because the length pair is already in; the last pass, i = n + 4, stores the
  // checksum right behind the data.
  for (int i = 1; i <= n + 4; ++i)
    if (!ReadHexPair(line, 1 + 2 * static_cast<std::size_t>(i), record[i])) return false;
  // With the checksum counted in, a good line totals 0: 00 00 00 01 FF gives 256, which wraps to
  // 0.
  std::uint8_t sum = 0;
  for (int i = 0; i <= n + 4; ++i) sum = static_cast<std::uint8_t>(sum + record[i]);
  return sum == 0;
}

bool EncodeHexRecord() { return EncodeRecordLine(gHexRecord, gHexLine); }

bool DecodeHexRecord() { return DecodeRecordLine(gHexLine, gHexRecord); }

}  // namespace orv
