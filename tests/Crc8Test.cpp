#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "link/Crc8.h"

namespace orv {
namespace {

struct TCrcCase {
  std::vector<std::uint8_t> data;
  std::uint8_t crc;
};

// The bytes and their CRC in hex: "61 62 63 -> 42".
void PrintTo(const TCrcCase& c, std::ostream* os) {
  const auto hex = [os](std::uint8_t byte) {
    char text[3];
    std::snprintf(text, sizeof text, "%02X", byte);
    *os << text;
  };
  if (c.data.empty()) *os << "no bytes";
  for (std::size_t i = 0; i < c.data.size(); ++i) {
    if (i > 0) *os << ' ';
    hex(c.data[i]);
  }
  *os << " -> ";
  hex(c.crc);
}

class Crc8Vectors : public ::testing::TestWithParam<TCrcCase> {};

TEST_P(Crc8Vectors, MatchesCrc8Maxim) {
  const auto& c = GetParam();
  EXPECT_EQ(Crc8(c.data.data(), static_cast<std::uint16_t>(c.data.size())), c.crc);
}

std::vector<std::uint8_t> Ascii(const std::string& text) { return {text.begin(), text.end()}; }

INSTANTIATE_TEST_SUITE_P(
    Vectors, Crc8Vectors,
    ::testing::Values(TCrcCase{Ascii("123456789"), 0xA1}, TCrcCase{Ascii("abc"), 0x42}, TCrcCase{{}, 0x00},
                      TCrcCase{std::vector<std::uint8_t>(7, 0), 0x00},
                      // the identify frame: 81 00 00 00 00 00 00, CRC AA
                      TCrcCase{{0x81, 0, 0, 0, 0, 0, 0}, 0xAA}));

// The array runs on after "abc", so a read past the count of 3 would miss 0x42, the value the
// table gives for "abc" alone; a count of 0 yields 0x00.
TEST(Crc8, CountLimitsTheBytesRead) {
  const std::uint8_t data[] = {'a', 'b', 'c', 'x', 'y'};
  EXPECT_EQ(Crc8(data, 3), 0x42);
  EXPECT_EQ(Crc8(data, 0), 0x00);
}

}  // namespace
}  // namespace orv
