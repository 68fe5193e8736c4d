#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "catalogue/uVersion.h"

namespace orv {
namespace {

// The built-in image's header as a firmware file writes it.
const std::vector<std::string> kHeaderLines = {
    "bootloader=3", "bootloader version=0", "class=26135", "versionH=1",
    "versionL=52",  "platform=15",          "print=19",    "date=25.10.2017 16:43:58",
};

// 26135 is 0x6617. The members stand in the order of the struct, where the class comes first and
// the bootloader last, while the file starts with the bootloader; the positional initializers
// further down follow the struct.
const TBl3FileHeader kBuiltInHeader{.orv_class = 0x6617, .orv_verH = 1, .orv_verL = 52, .orv_platform = 15,
                                    .orv_print = 19, .orv_date = "25.10.2017 16:43:58", .orv_bl = 3,
                                    .orv_bl_ver = 0};

std::string Join(const std::vector<std::string>& lines, const std::string& end) {
  std::string text;
  for (const auto& line : lines) text += line + end;
  return text;
}

// The text after "=" keeps its blanks, and further equals signs belong to it. A wrong key, a
// missing "=" and an empty value all give "", so a caller cannot tell them apart.
TEST(GetKeyValue, TakesEverythingAfterTheFirstEqualsSignOfAnExactKey) {
  EXPECT_EQ(GetKeyValue("class= 26135 ", "class"), " 26135 ");
  EXPECT_EQ(GetKeyValue("date=a=b", "date"), "a=b");
  EXPECT_EQ(GetKeyValue("date=", "date"), "");
  EXPECT_EQ(GetKeyValue("Class=26135", "class"), "");
  EXPECT_EQ(GetKeyValue("class =26135", "class"), "");
  EXPECT_EQ(GetKeyValue("class", "class"), "");
}

TEST(ReadBl3FileHeader, ReadsTheBuiltInHeaderWithEitherLineEnd) {
  for (const char* end : {"\r\n", "\n"}) {
    std::istringstream input(Join(kHeaderLines, end) + ":00000001FF" + end);
    TBl3FileHeader header;
    EXPECT_TRUE(ReadBl3FileHeader(input, header));
    EXPECT_EQ(header, kBuiltInHeader);
    std::string next;
    std::getline(input, next);  // exactly eight lines consumed
    // getline cuts at "\n", so with "\r\n" the carriage return stays on the line. Had the reader
    // taken one line too few or too many, the end record would not come next.
    EXPECT_EQ(next, std::string(":00000001FF") + (end[0] == '\r' ? "\r" : ""));
  }
}

// One header line replaced; the field it feeds, or the conversion error.
struct TFieldCase {
  std::size_t lineIndex;
  std::string line;
  std::uint16_t TBl3FileHeader::*field;
  std::optional<std::uint16_t> stored;  // empty: raises for `value`
  std::string value = {};

  friend std::ostream& operator<<(std::ostream& out, const TFieldCase& c) { return out << '"' << c.line << '"'; }
};

class ReadBl3FileHeaderField : public ::testing::TestWithParam<TFieldCase> {};

TEST_P(ReadBl3FileHeaderField, StoresTheLowWordOrRaises) {
  const auto& c = GetParam();
  auto lines = kHeaderLines;
  lines[c.lineIndex] = c.line;
  std::istringstream input(Join(lines, "\r\n"));
  TBl3FileHeader header;
  if (c.stored) {
    ReadBl3FileHeader(input, header);
    EXPECT_EQ(header.*c.field, *c.stored);
    return;
  }
  try {
    ReadBl3FileHeader(input, header);
    FAIL() << "no conversion error";
  } catch (const EConvertError& error) {
    // Comparing the whole message also shows that the "\r" of the line end is not part of the
    // value: "class=26135 " is quoted as '26135 ', with the blank alone.
    EXPECT_EQ(std::string(error.what()), "'" + c.value + "' is not a valid integer value");
  }
}

constexpr auto kBl = &TBl3FileHeader::orv_bl;
constexpr auto kClass = &TBl3FileHeader::orv_class;
constexpr auto kVerH = &TBl3FileHeader::orv_verH;
constexpr auto kVerL = &TBl3FileHeader::orv_verL;
constexpr auto kPlatform = &TBl3FileHeader::orv_platform;

// Numbers are read as signed 32-bit decimals, then cut to their low 16 bits: 65537 is 0x10001 and
// stores 1, 2147483647 stores 0xFFFF, -2147483648 stores 0 and -2 stores 0xFFFE; one step outside
// the 32-bit range raises. A sign and leading zeros are taken, a trailing blank or hex is not. The
// bootloader line follows another rule: "3 ", "03", an empty value and a wrong separator store
// 0xFFFF without raising.
INSTANTIATE_TEST_SUITE_P(
    Lines, ReadBl3FileHeaderField,
    ::testing::Values(TFieldCase{2, "class=26135", kClass, 0x6617},
                      TFieldCase{2, "class= 26135", kClass, 0x6617},
                      TFieldCase{2, "class=26135 ", kClass, {}, "26135 "},  // trailing blank
                      TFieldCase{2, "Class=26135", kClass, {}, ""},         // key does not match
                      TFieldCase{2, "class =26135", kClass, {}, ""},        //
                      TFieldCase{2, "class=0x6617", kClass, {}, "0x6617"},  // decimal only
                      TFieldCase{2, "class=", kClass, {}, ""},
                      TFieldCase{5, "platform=-2", kPlatform, 0xFFFE},
                      TFieldCase{5, "platform=+15", kPlatform, 15},
                      TFieldCase{5, "platform=-", kPlatform, {}, "-"},
                      TFieldCase{5, "platform=- 2", kPlatform, {}, "- 2"},
                      TFieldCase{4, "versionL=65537", kVerL, 1},
                      TFieldCase{4, "versionL=2147483647", kVerL, 0xFFFF},
                      TFieldCase{4, "versionL=-2147483648", kVerL, 0},
                      TFieldCase{4, "versionL=2147483648", kVerL, {}, "2147483648"},
                      TFieldCase{4, "versionL=-2147483649", kVerL, {}, "-2147483649"},
                      TFieldCase{4, "versionL=000000000000052", kVerL, 52},
                      TFieldCase{3, "versionH=1\t", kVerH, {}, "1\t"},
                      TFieldCase{6, "print", &TBl3FileHeader::orv_print, {}, ""},  // no "="
                      TFieldCase{0, "bootloader=2", kBl, 2},
                      TFieldCase{0, "bootloader=3 ", kBl, 0xFFFF},
                      TFieldCase{0, "bootloader=03", kBl, 0xFFFF},
                      TFieldCase{0, "bootloader:3", kBl, 0xFFFF},
                      TFieldCase{0, "bootloader=", kBl, 0xFFFF}));

// No conversion applies to the date, so its text cannot raise: a key in the wrong case gives an
// empty date, and blanks around the text are kept.
TEST(ReadBl3FileHeader, DateIsTheTextAfterTheFirstEqualsSign) {
  for (const auto& [line, date] : std::vector<std::pair<std::string, std::string>>{
           {"date=a=b", "a=b"}, {"date=", ""}, {"Date=1.1.2000", ""}, {"date= 1.1.2000 ", " 1.1.2000 "}}) {
    auto lines = kHeaderLines;
    lines[7] = line;
    std::istringstream input(Join(lines, "\n"));
    TBl3FileHeader header;
    ReadBl3FileHeader(input, header);
    EXPECT_EQ(header.orv_date, date) << line;
  }
}

TEST(ReadBl3FileHeader, ShortFileReadsMissingLinesAsEmpty) {
  // Each value differs from what the file lines give for that field, so a field left alone can be
  // told from one that was stored.
  const TBl3FileHeader before{.orv_class = 11, .orv_verH = 12, .orv_verL = 13, .orv_platform = 14,
                              .orv_print = 15, .orv_date = "old", .orv_bl = 16, .orv_bl_ver = 17};

  TBl3FileHeader header = before;
  std::istringstream sevenLines(Join({kHeaderLines.begin(), kHeaderLines.end() - 1}, "\r\n"));
  EXPECT_TRUE(ReadBl3FileHeader(sevenLines, header));
  EXPECT_EQ(header, (TBl3FileHeader{0x6617, 1, 52, 15, 19, "", 3, 0}));

  // The fields before the failing line are stored, the others keep their values.
  header = before;
  std::istringstream threeLines(Join({kHeaderLines.begin(), kHeaderLines.begin() + 3}, "\r\n"));
  EXPECT_THROW(ReadBl3FileHeader(threeLines, header), EConvertError);
  // The three lines present, bootloader, its version and the class, are stored. versionH reads as
  // empty text and raises, so its 12 and the fields read after it stay, the date included.
  EXPECT_EQ(header, (TBl3FileHeader{0x6617, 12, 13, 14, 15, "old", 3, 0}));

  header = before;
  std::istringstream empty;
  EXPECT_THROW(ReadBl3FileHeader(empty, header), EConvertError);
  // An empty first line gives 0xFFFF instead of an error; the raise comes from the second line,
  // before orv_bl_ver is stored, so 17 stays.
  EXPECT_EQ(header.orv_bl, 0xFFFF);
  EXPECT_EQ(header.orv_bl_ver, 17);
}

// A stream whose device fails on the first read.
class TFailingBuffer : public std::streambuf {
 protected:
  // A stream catches what its buffer throws and sets badbit, so by default the exception itself
  // does not reach the caller. The reader has to tell this state from a plain end of input, which
  // it treats as empty lines.
  int_type underflow() override { throw std::runtime_error("device gone"); }
};

TEST(ReadBl3FileHeader, ReadFailureRaisesInOutError) {
  TFailingBuffer buffer;
  std::istream input(&buffer);
  TBl3FileHeader header;
  EXPECT_THROW(ReadBl3FileHeader(input, header), EInOutError);
}

// ---------------------------------------------------------------------------
// Identification tables

struct TNameCase {
  std::string (*getName)(std::uint16_t);
  std::uint16_t (*check)(std::uint16_t);
  std::uint16_t code;
  std::string name;
};

TEST(IdentificationTables, NamesAndChecks) {
  const std::vector<TNameCase> cases = {
      {GetClassName, CheckClass, 0x6617, "Orv7WD"},      {GetClassName, CheckClass, 0x660D, "?"},
      {GetClassName, CheckClass, 0xC802, "BL3"},         {GetClassName, CheckClass, 0x6590, "Prototype"},
      {GetClassName, CheckClass, 0xFFFF, "?"},           {GetPlatformName, CheckPlatform, 0xFFFE, "F1611 C-SP"},
      {GetPlatformName, CheckPlatform, 15, "F5438 WD"},  {GetPlatformName, CheckPlatform, 16, "?"},
      {GetPlatformName, CheckPlatform, 0xFFFF, "?"},     {GetPrintName, CheckPrint, 28, "A10 (senZA1 v2)"},
      {GetPrintName, CheckPrint, 19, "A10"},             {GetPrintName, CheckPrint, 29, "?"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.getName(c.code), c.name) << c.code;
    // The expected result is derived from the name: a known code comes back unchanged, and one
    // named "?" gives kUnknownCode.
    EXPECT_EQ(c.check(c.code), c.name == "?" ? kUnknownCode : c.code) << c.code;
  }
}

TEST(IdentificationTables, EachTableKnowsItsRowsAndNoOtherCode) {
  struct TTable {
    std::string (*getName)(std::uint16_t);
    std::uint16_t (*check)(std::uint16_t);
    // How many of the 65536 codes have a name; the 17 platforms are codes 0 to 15 and 0xFFFE.
    int rows;
  };
  for (const auto& table : {TTable{GetClassName, CheckClass, 42}, TTable{GetPlatformName, CheckPlatform, 17},
                            TTable{GetPrintName, CheckPrint, 29}}) {
    int known = 0;
    // Counts in 32 bits, since a 16-bit counter would wrap from 0xFFFF to 0 and the loop would not
    // end.
    for (std::uint32_t code = 0; code <= 0xFFFF; ++code) {
      const auto code16 = static_cast<std::uint16_t>(code);
      const bool named = table.getName(code16) != "?";
      known += named ? 1 : 0;
      ASSERT_EQ(table.check(code16), named ? code16 : kUnknownCode) << code;
    }
    EXPECT_EQ(known, table.rows);
  }
}

// The rows that the update and the overview rely on, pinned so that a changed
// row fails here: the update reads the first address of region 0 of the
// logger's platform (the block with its update class and update id) and
// checks the codes it is told; the report and the overview show the names of
// the built-in image's codes and of the bootloader.
TEST(IdentificationTables, PinTheRowsThatTheUpdateAndTheOverviewUse) {
  struct TPlatformRow {
    std::uint16_t code;
    std::string name;
    TMemoryRegion region0;
  };
  constexpr TMemoryRegion kAbsent{};
  const std::vector<TPlatformRow> platforms = {
      {0, "F1612 A", kAbsent},                    {1, "F1612 B", {true, 0x1000, 0x107F}},
      {2, "F2617 B", {true, 0x1000, 0x103F}},     {3, "F1611 SD", kAbsent},
      {4, "F1611 B", {true, 0x1000, 0x107F}},     {5, "F1610 B", {true, 0x1000, 0x107F}},
      {6, "F1611 C", {true, 0x1000, 0x107F}},     {7, "F2617 C", {true, 0x1000, 0x103F}},
      {8, "F5528 A", {true, 0x1900, 0x197F}},     {9, "F1611 D", {true, 0x1000, 0x10FF}},
      {10, "F2274 A", {true, 0x1000, 0x103F}},    {11, "F5340 SD", {true, 0x1900, 0x197F}},
      {12, "F5328 A", {true, 0x1800, 0x187F}},    {13, "F5419 A", {true, 0x1800, 0x187F}},
      {14, "F5438 A", {true, 0x1800, 0x187F}},    {15, "F5438 WD", {true, 0x1800, 0x187F}},
      {0xFFFE, "F1611 C-SP", {true, 0x1000, 0x107F}},
  };
  for (const TPlatformRow& row : platforms) {
    EXPECT_EQ(GetPlatformName(row.code), row.name) << row.code;
    EXPECT_EQ(CheckPlatform(row.code), row.code) << row.code;
    TPlatformMemoryMap map;
    GetPlatformMemoryMap(row.code, map);
    const TMemoryRegion& region0 = map.regions[0];
    EXPECT_EQ(std::make_tuple(region0.present, region0.first, region0.last),
              std::make_tuple(row.region0.present, row.region0.first, row.region0.last))
        << row.name;
  }

  const std::vector<TNameCase> names = {
      {GetClassName, CheckClass, 0x6617, "Orv7WD"},  // the loggers this tool updates
      {GetClassName, CheckClass, 0xC802, "BL3"},     // their bootloader
      {GetPrintName, CheckPrint, 19, "A10"},         // the built-in image's print
  };
  for (const TNameCase& row : names) {
    EXPECT_EQ(row.getName(row.code), row.name) << row.code;
    EXPECT_EQ(row.check(row.code), row.code) << row.code;
  }
}

// ---------------------------------------------------------------------------
// Memory maps

TPlatformMemoryMap Filled() {
  // Every region starts as present with nonzero addresses, so a lookup that leaves one untouched
  // fails the tests that expect it cleared or replaced.
  TPlatformMemoryMap map;
  map.regions.fill({true, 1, 2});
  return map;
}

TEST(GetPlatformMemoryMap, PlatformOfTheBuiltInImage) {
  TPlatformMemoryMap map = Filled();
  GetPlatformMemoryMap(15, map);
  // Last addresses are inclusive: 0x1800 to 0x187F is 128 bytes, two blocks of 64. The absent
  // regions must be cleared, not left as Filled made them.
  const std::vector<std::tuple<bool, std::int32_t, std::int32_t>> expected = {
      {true, 0x1800, 0x187F}, {true, 0x5C00, 0x63FF}, {false, 0, 0},           {false, 0, 0},
      {false, 0, 0},          {true, 0x8000, 0xF7FF}, {true, 0x10000, 0x42BFF}};
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const auto& r = map.regions[i];
    EXPECT_EQ(std::make_tuple(r.present, r.first, r.last), expected[i]) << "region " << i;
  }
}

TEST(GetPlatformMemoryMap, UnknownPlatformClearsTheMap) {
  for (std::uint16_t platform : {16, 0xFFFF}) {
    TPlatformMemoryMap map = Filled();
    GetPlatformMemoryMap(platform, map);
    for (const auto& r : map.regions) {
      EXPECT_FALSE(r.present);
      EXPECT_EQ(r.first, 0);
      EXPECT_EQ(r.last, 0);
    }
  }
}

TEST(GetPlatformMemoryMap, RegionZeroAbsentOnPlatformsZeroAndThreeReadsAddressZero) {
  for (std::uint16_t platform : {0, 3}) {
    TPlatformMemoryMap map = Filled();
    GetPlatformMemoryMap(platform, map);
    EXPECT_FALSE(map.regions[0].present);
    // The block to read is worked out as first / 64; without a region 0 the start must still lie
    // below 64, which gives block 0.
    EXPECT_EQ(map.regions[0].first / 64, 0);
  }
}

TEST(GetPlatformMemoryMap, MinusTwoDiffersFromPlatformSixOnlyInTheStartOfRegionFive) {
  TPlatformMemoryMap six;
  TPlatformMemoryMap minusTwo;
  GetPlatformMemoryMap(6, six);
  GetPlatformMemoryMap(0xFFFE, minusTwo);
  EXPECT_EQ(six.regions[5].first, 0x4600);
  EXPECT_EQ(minusTwo.regions[5].first, 0x4000);
  // Evens out the one expected difference, so the loop can ask for equality in the whole map.
  minusTwo.regions[5].first = six.regions[5].first;
  for (std::size_t i = 0; i < six.regions.size(); ++i) {
    EXPECT_EQ(six.regions[i].present, minusTwo.regions[i].present);
    EXPECT_EQ(six.regions[i].first, minusTwo.regions[i].first);
    EXPECT_EQ(six.regions[i].last, minusTwo.regions[i].last);
  }
}

TEST(GetPlatformMemoryMap, EveryKnownPlatformHasCodeBelowAndAbove64KiB) {
  for (std::uint32_t code = 0; code <= 0xFFFF; ++code) {
    const auto platform = static_cast<std::uint16_t>(code);
    TPlatformMemoryMap map;
    GetPlatformMemoryMap(platform, map);
    if (CheckPlatform(platform) == kUnknownCode) continue;
    EXPECT_TRUE(map.regions[5].present) << code;
    EXPECT_EQ(map.regions[5].last, 0xF7FF) << code;
    // Region 6 is optional; where it exists it begins right at 64 KiB, while region 5 ends at
    // 0xF7FF on the known platforms, 2 KiB below that limit.
    if (map.regions[6].present) {
      EXPECT_EQ(map.regions[6].first, 0x10000) << code;
    }
    for (const auto& r : map.regions) {
      if (r.present) {
        EXPECT_LT(r.first, r.last) << code;
      }
    }
  }
}

// An image's version and a logger's answer are written alike in the report,
// the overview, the record and the bench's events.
TEST(VersionText, MinorNumberHasTwoDigitsAndTheWordSplitsAtItsHighByte) {
  EXPECT_EQ(VersionText(1u, 52u), "1.52");
  EXPECT_EQ(VersionText(1u, 5u), "1.05");
  EXPECT_EQ(VersionText(12u, 100u), "12.100");
  EXPECT_EQ(VersionText(std::uint16_t{0x0134}), "1.52");
  EXPECT_EQ(VersionText(std::uint16_t{0x0205}), "2.05");
  EXPECT_EQ(ClassVersionText(0x6617, VersionText(1u, 52u)), "Orv7WD V1.52");
  EXPECT_EQ(ClassVersionText(0x660D, "1.00"), "? V1.00");
}

}  // namespace
}  // namespace orv
