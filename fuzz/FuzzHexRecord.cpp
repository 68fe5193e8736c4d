// Feeds arbitrary bytes to the hex-record codec: as a line to decode, as a
// record to encode and as text for the checksum helper. Besides not crashing,
// the decoder must agree with the checksum helper that the link uses on
// answers, and whatever one side accepts the other must turn back unchanged.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "FuzzCheck.h"
#include "link/HexRecord.h"

namespace {

using orv::fuzz::Require;

// The length byte that the characters after ':' name, when both are digits.
bool NamedLength(std::string_view line, int& length) {
  std::uint8_t high = 0;
  std::uint8_t low = 0;
  if (line.size() < 3 || !orv::HexDigitToNibble(line[1], high) || !orv::HexDigitToNibble(line[2], low))
    return false;
  length = high * 16 + low;
  return true;
}

void CheckDecode(std::string_view line) {
  orv::THexRecord record{};
  const bool decoded = orv::DecodeRecordLine(line, record);

  // The same judgement reached through the checksum helper: a ':' line of the
  // length its length byte names, whose pairs sum to 0.
  int n = 0;
  const bool consistent = !line.empty() && line[0] == ':' && NamedLength(line, n) &&
                          n <= orv::kMaxRecordData && line.size() == std::size_t(orv::RecordLineLength(n)) &&
                          orv::HexLineChecksum(line.substr(1), n + 5) == 0;
  Require(decoded == consistent, "DecodeRecordLine accepts exactly the lines whose checksum comes to 0");
  if (!decoded) return;

  std::string again;
  Require(orv::EncodeRecordLine(std::span(record.data(), std::size_t(orv::kRecData + n)), again),
          "a decoded record encodes");
  Require(again == line, "a decoded record encodes to the line it came from");
}

void CheckEncode(std::span<const std::uint8_t> bytes) {
  std::string line = "x";
  const bool encoded = orv::EncodeRecordLine(bytes, line);
  const bool fits = !bytes.empty() && bytes[0] <= orv::kMaxRecordData &&
                    bytes.size() >= std::size_t(orv::kRecData + bytes[0]);
  Require(encoded == fits, "EncodeRecordLine refuses only an oversized or incomplete record");
  if (!encoded) {
    Require(line == ":", "a refused record leaves the line \":\"");
    return;
  }
  const std::size_t used = orv::kRecData + bytes[0];
  Require(line.size() == std::size_t(orv::RecordLineLength(bytes[0])), "an encoded line has 2n + 11 characters");
  orv::THexRecord back{};
  Require(orv::DecodeRecordLine(line, back), "an encoded line decodes");
  Require(std::equal(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(used), back.begin()),
          "an encoded line decodes to its record");
}

void CheckChecksum(std::string_view text) {
  const int pairs = static_cast<int>(text.size() / 2);
  if (orv::HexLineChecksum(text, pairs) == 0) {
    const auto digits = text.substr(0, 2 * std::size_t(pairs));
    Require(std::ranges::all_of(digits, [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }),
            "a checksum of 0 means every pair was hex digits");
  }
  // One pair more than the text holds: a missing character never passes.
  Require(orv::HexLineChecksum(text, pairs + 1) != 0, "a pair missing at the end never sums to 0");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  CheckDecode(text);
  CheckEncode(std::span(data, size));
  CheckChecksum(text);
  return 0;
}
