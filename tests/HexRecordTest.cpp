/*
 * Checks the conversion between record bytes and their text line: a colon, upper-case hex pairs
 * and a checksum that brings the sum of all bytes to zero modulo 256. EncodeHexRecord and
 * DecodeHexRecord work between the globals gHexRecord and gHexLine, while EncodeRecordLine and
 * DecodeRecordLine use the caller's variables. The globals keep their content from one test to the
 * next, so a test sets the parts it depends on first.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "link/HexRecord.h"

namespace orv {
namespace {

struct TEncodeCase {
  // The checksum is not part of these bytes; it appears only in the line.
  std::vector<std::uint8_t> record;  // length, address high, address low, type, data
  std::string line;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// TEncodeCase. Failures then show the line instead of raw bytes.
void PrintTo(const TEncodeCase& c, std::ostream* os) { *os << '"' << c.line << '"'; }

class EncodeHexRecordCases : public ::testing::TestWithParam<TEncodeCase> {};

TEST_P(EncodeHexRecordCases, WritesTheLineAndDecodesBack) {
  const auto& c = GetParam();
  // Filler behind the record shows up in the line if the encoder takes more bytes than the length
  // allows.
  gHexRecord.fill(0xEE);
  std::copy(c.record.begin(), c.record.end(), gHexRecord.begin());
  ASSERT_TRUE(EncodeHexRecord());
  EXPECT_EQ(gHexLine, c.line);

  // Wipes the input of the encoder, so the bytes compared below can only come from decoding
  // gHexLine.
  gHexRecord.fill(0xEE);
  ASSERT_TRUE(DecodeHexRecord());
  for (std::size_t i = 0; i < c.record.size(); ++i) EXPECT_EQ(gHexRecord[i], c.record[i]) << "byte " << i;
}

// The info request shows the checksum: 0x01 + 0x05 + 0x20 is 0x26, and 0x100 - 0x26 is 0xDA.
INSTANTIATE_TEST_SUITE_P(
    Records, EncodeHexRecordCases,
    ::testing::Values(TEncodeCase{{0, 0, 0, 1}, ":00000001FF"},               // end record
                      TEncodeCase{{1, 0, 0, 5, 0x20}, ":0100000520DA"},       // info request
                      TEncodeCase{{1, 0, 0, 5, 0x31}, ":0100000531C9"},       // programming start
                      TEncodeCase{{1, 0, 0, 5, 0x33}, ":0100000533C7"},       // application start
                      TEncodeCase{{1, 0x00, 0x60, 5, 0x30}, ":01006005306A"}  // memory read of block 0x0060
                      ));

TEST(EncodeHexRecord, SixtyFourDataBytesMakeTheLongestLine) {
  // The filler also lands in the address and type bytes; type 0xA5 passes both ways, so neither
  // direction checks the type.
  gHexRecord.fill(0xA5);
  gHexRecord[kRecLength] = 64;
  ASSERT_TRUE(EncodeHexRecord());
  EXPECT_EQ(gHexLine.size(), 139U);
  EXPECT_TRUE(DecodeHexRecord());
}

TEST(EncodeHexRecord, RefusesMoreThanSixtyFourDataBytes) {
  gHexRecord[kRecLength] = 65;
  EXPECT_FALSE(EncodeHexRecord());
  // A refusal does not keep the previous line: only the start character is left.
  EXPECT_EQ(gHexLine, ":");
}

TEST(EncodeRecordLine, RefusesARecordShorterThanItsLength) {
  // Length 2 needs six bytes, four before the data and two of data, but only five are given.
  const std::uint8_t record[] = {2, 0, 0, 0, 0x11};
  std::string line = "old";
  EXPECT_FALSE(EncodeRecordLine(record, line));
  EXPECT_EQ(line, ":");
}

TEST(DecodeRecordLine, FillsTheCallersRecordAndLeavesTheGlobalsAlone) {
  gHexLine = ":00000001FF";
  gHexRecord.fill(0xEE);
  THexRecord record{};
  ASSERT_TRUE(DecodeRecordLine(":0100000520DA", record));
  EXPECT_EQ(record[kRecType], 5);
  EXPECT_EQ(record[kRecData], 0x20);
  EXPECT_EQ(gHexLine, ":00000001FF");
  EXPECT_EQ(gHexRecord[kRecLength], 0xEE);
}

// The checksum is stored right behind the data, so with length 0 it sits at kRecData. A decoded
// record therefore takes five bytes more than its length.
TEST(DecodeHexRecord, EndRecordKeepsItsChecksumAfterTheData) {
  gHexLine = ":00000001FF";
  ASSERT_TRUE(DecodeHexRecord());
  EXPECT_EQ(gHexRecord[kRecLength], 0);
  EXPECT_EQ(gHexRecord[kRecAddrHigh], 0);
  EXPECT_EQ(gHexRecord[kRecAddrLow], 0);
  EXPECT_EQ(gHexRecord[kRecType], 1);
  EXPECT_EQ(gHexRecord[kRecData], 0xFF);
}

class DecodeHexRecordRejects : public ::testing::TestWithParam<std::string> {};

TEST_P(DecodeHexRecordRejects, MalformedLine) {
  gHexLine = GetParam();
  EXPECT_FALSE(DecodeHexRecord());
}

// The shortest valid line has 11 characters: the colon and five pairs, for length, two address
// bytes, type and checksum.
INSTANTIATE_TEST_SUITE_P(Lines, DecodeHexRecordRejects,
                         ::testing::Values(":00000001ff",                    // lower-case digits
                                           ":0000001FF",                     // shorter than 11
                                           ":00000001FF\r\n",                // line end after the checksum
                                           ":00000001FF\n",                  //
                                           ":4100000000" + std::string(130, '0') + "BF",  // length above 64
                                           ":00000001FE",                    // wrong checksum
                                           "X00000001FF",                    // no start character
                                           ":0100000520D",                   // one character short
                                           ":0100000520DA0",                 // one character long
                                           ":01000005G0DA",                  // not a hex digit
                                           ""));

TEST(HexDigits, NibbleConversionIsUpperCaseOnly) {
  const std::string digits = "0123456789ABCDEF";
  for (std::uint8_t v = 0; v < 16; ++v) {
    std::uint8_t value = 99;
    EXPECT_TRUE(HexDigitToNibble(digits[v], value));
    EXPECT_EQ(value, v);
    // The high half of the byte is set on purpose: only the low four bits may choose the digit.
    EXPECT_EQ(NibbleToHexDigit(static_cast<std::uint8_t>(0xF0 | v)), digits[v]);
  }
  // Includes the neighbours of the valid ranges: '/' and ':' around the digits, '@' and 'G' around
  // the letters.
  for (char ch : std::string("abcdefG:/@ \r")) {
    std::uint8_t value = 99;
    EXPECT_FALSE(HexDigitToNibble(ch, value)) << ch;
    EXPECT_EQ(value, 99) << "value must stay unchanged for " << ch;
  }
}

TEST(HexLineChecksum, ZeroForPairsThatIncludeTheirChecksum) {
  // The second argument counts pairs, not characters. Without its checksum pair, as in the third
  // call, the result is the checksum to append.
  EXPECT_EQ(HexLineChecksum("00000001FF", 5), 0);
  EXPECT_EQ(HexLineChecksum("0100000520DA", 6), 0);
  EXPECT_EQ(HexLineChecksum("0100000520", 5), 0xDA);
  EXPECT_NE(HexLineChecksum("0100000520DB", 6), 0);
  // Fewer characters than pairs asked for reads nothing beyond the text.
  EXPECT_EQ(HexLineChecksum("01", 6), 0xFF);
  // A digit garbled into a non-digit is never taken for a consistent record,
  // even where counting it as 0 would leave the sum intact.
  EXPECT_NE(HexLineChecksum("x100000531C9", 6), 0);
  // The six pairs present do sum to zero, so asking for a seventh must itself spoil the result.
  EXPECT_NE(HexLineChecksum("0100000531C9", 7), 0);
}

TEST(MakeWord, HighByteFirst) {
  EXPECT_EQ(MakeWord(0x66, 0x17), 0x6617);
  // The high bit must not turn the result negative: 0xFFFE is 65534, not -2.
  EXPECT_EQ(MakeWord(0xFF, 0xFE), 0xFFFE);
  EXPECT_EQ(MakeWord(0, 0x0F), 15);
}

}  // namespace
}  // namespace orv
