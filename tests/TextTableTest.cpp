/*
 * Compares whole rendered tables as strings, which pins the column widths, the gaps, the alignment
 * and the closing newline together.
 */
#include "uitext/TextTable.h"

#include <gtest/gtest.h>

namespace orv {
namespace {

TEST(TableText, ColumnsAsWideAsTheirWidestCellTwoSpacesApartTheLastUnpadded) {
  const std::string text = TableText({{"Port"}, {"Passed", TColumnAlign::Right}, {"Last outcome"}},
                                     {{"/dev/ttyUSB0", "3", "ok"}, {"COM3", "1234567", "failed, exit 47"}});
  EXPECT_EQ(text,
            "Port           Passed  Last outcome\n"
            "/dev/ttyUSB0        3  ok\n"
            "COM3          1234567  failed, exit 47\n");
}

TEST(TableText, AColumnKeepsItsLeastWidthAndGrowsPastIt) {
  // The least width of 8 pads "short" by three before the gap of two; "much longer" has 11
  // characters and widens the column, its title included.
  const std::vector<TTableColumn> columns{{"Port"}, {"State", TColumnAlign::Left, 8}, {"End"}};
  EXPECT_EQ(TableText(columns, {{"p", "short", "x"}}),
            "Port  State     End\n"
            "p     short     x\n");
  EXPECT_EQ(TableText(columns, {{"p", "much longer", "x"}}),
            "Port  State        End\n"
            "p     much longer  x\n");
}

// Cells are as wide as a terminal shows them: letters of two bytes, a wide
// character of two columns.
TEST(TableText, CountsColumnsNotBytes) {
  // The first cell is 12 bytes but 11 columns wide, the second 6 bytes but 5 columns, so padding
  // by bytes would shift the numbers.
  EXPECT_EQ(TableText({{"Port"}, {"Passed", TColumnAlign::Right}},
                      {{"/dev/Z\xC3\xA4hler", "1"}, {"COM\xE6\x97\xA5", "12"}, {"COM3", "3"}}),
            "Port         Passed\n"
            "/dev/Z\xC3\xA4hler       1\n"
            "COM\xE6\x97\xA5            12\n"
            "COM3              3\n");
}

TEST(TableText, WithoutRowsIsTheTitleLine) { EXPECT_EQ(TableText({{"A"}, {"B"}}, {}), "A  B\n"); }

}  // namespace
}  // namespace orv
