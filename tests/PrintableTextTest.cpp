// Outside text as it is shown: control characters escaped, everything else
// byte for byte.
#include <gtest/gtest.h>

#include <string>

#include "uitext/uPrintableText.h"

namespace orv {
namespace {

struct TPrintableCase {
  std::string name;
  std::string text;
  std::string shown;
};

void PrintTo(const TPrintableCase& c, std::ostream* os) { *os << c.name; }

class PrintableText : public ::testing::TestWithParam<TPrintableCase> {};

TEST_P(PrintableText, EscapesControlsAndKeepsText) {
  const auto& c = GetParam();
  EXPECT_EQ(orv::PrintableText(c.text), c.shown);
  // A text shown by one process and passed on to another stays as it is.
  EXPECT_EQ(orv::PrintableText(c.shown), c.shown);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PrintableText,
    ::testing::Values(
        // Text stays as it is.
        TPrintableCase{"Empty", "", ""},
        TPrintableCase{"PortName", "/dev/ttyUSB0", "/dev/ttyUSB0"},
        TPrintableCase{"PrintableAscii", " !\"#$%&'()*+,-./09:;<=>?@AZ[\\]^_`az{|}~",
                       " !\"#$%&'()*+,-./09:;<=>?@AZ[\\]^_`az{|}~"},
        TPrintableCase{"WindowsDeviceName", "\\\\.\\COM10", "\\\\.\\COM10"},
        TPrintableCase{"Umlaut", "M\xC3\xBCnchen", "M\xC3\xBCnchen"},
        TPrintableCase{"NoBreakSpaceAfterC1", "\xC2\xA0", "\xC2\xA0"},
        TPrintableCase{"ThreeAndFourBytes", "\xE2\x82\xAC \xF0\x9D\x84\x9E \xF4\x8F\xBF\xBF",
                       "\xE2\x82\xAC \xF0\x9D\x84\x9E \xF4\x8F\xBF\xBF"},
        TPrintableCase{"EscapeAlreadyWritten", "\\x1B[2J", "\\x1B[2J"},
        // Control characters.
        TPrintableCase{"TerminalEscape", "2024-01-01\x1B]0;title\x07", "2024-01-01\\x1B]0;title\\x07"},
        TPrintableCase{"LineBreaks", "a\r\nb\rc", "a\\x0D\\x0Ab\\x0Dc"},
        TPrintableCase{"Nul", std::string("a\0b", 3), "a\\x00b"},
        TPrintableCase{"TabAndUnitSeparator", "\t\x1F", "\\x09\\x1F"},
        TPrintableCase{"Delete", "x\x7F", "x\\x7F"},
        TPrintableCase{"C1AsUtf8", "\xC2\x80\xC2\x9B", "\\xC2\\x80\\xC2\\x9B"},
        // Bytes that are no valid UTF-8, each escaped.
        TPrintableCase{"LoneC1Byte", "\x9B" "2J", "\\x9B2J"},
        TPrintableCase{"Latin1", "M\xFCnchen \xA0\xFF", "M\\xFCnchen \\xA0\\xFF"},
        TPrintableCase{"OverlongEscape", "\xC0\x9B\xE0\x80\x9B", "\\xC0\\x9B\\xE0\\x80\\x9B"},
        TPrintableCase{"Surrogate", "\xED\xA0\x80", "\\xED\\xA0\\x80"},
        TPrintableCase{"AboveUnicode", "\xF4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},
        TPrintableCase{"CutAtTheEnd", "ab\xE2\x82", "ab\\xE2\\x82"},
        TPrintableCase{"CutBeforeAControl", "\xE2\x82\x1B", "\\xE2\\x82\\x1B"},
        TPrintableCase{"C1InsideAValidCharacter", "\xE2\x9B\x84", "\xE2\x9B\x84"},
        // What reorders or breaks a line.
        TPrintableCase{"RightToLeftOverride", "2024-05-01\xE2\x80\xAE" "1.25", "2024-05-01\\u202E1.25"},
        TPrintableCase{"EmbeddingsAndPop", "\xE2\x80\xAA\xE2\x80\xAB\xE2\x80\xAC\xE2\x80\xAD",
                       "\\u202A\\u202B\\u202C\\u202D"},
        TPrintableCase{"Isolates", "\xE2\x81\xA6x\xE2\x81\xA7\xE2\x81\xA8\xE2\x81\xA9",
                       "\\u2066x\\u2067\\u2068\\u2069"},
        TPrintableCase{"LineAndParagraphSeparators", "a\xE2\x80\xA8" "b\xE2\x80\xA9", "a\\u2028b\\u2029"},
        TPrintableCase{"NeighboursStay", "\xE2\x80\xA7\xE2\x80\xAF\xE2\x81\xA5\xE2\x81\xAA",
                       "\xE2\x80\xA7\xE2\x80\xAF\xE2\x81\xA5\xE2\x81\xAA"}),
    [](const auto& info) { return info.param.name; });
TEST(QuotedText, NamesOutsideTextPrintableInQuotes) {
  EXPECT_EQ(QuotedText("/dev/ttyUSB0"), "\"/dev/ttyUSB0\"");
  EXPECT_EQ(QuotedText("log\n\x1B[2Jfile"), "\"log\\x0A\\x1B[2Jfile\"");
  EXPECT_EQ(QuotedText(""), "\"\"");
}

struct TColumnsCase {
  std::string name;
  std::string text;
  std::size_t columns;
  std::string firstFour;  // the start that takes at most 4 columns
  std::string lastFour;   // the end that takes at most 4 columns
};

void PrintTo(const TColumnsCase& c, std::ostream* os) { *os << c.name; }

class TextColumns : public ::testing::TestWithParam<TColumnsCase> {};

TEST_P(TextColumns, CountsWhatATerminalShowsAndNeverSplitsACharacter) {
  const auto& c = GetParam();
  EXPECT_EQ(orv::TextColumns(c.text), c.columns);
  EXPECT_EQ(FirstColumns(c.text, 4), c.firstFour);
  EXPECT_EQ(LastColumns(c.text, 4), c.lastFour);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TextColumns,
    ::testing::Values(TColumnsCase{"Empty", "", 0, "", ""},
                      TColumnsCase{"Ascii", "/dev/ttyUSB0", 12, "/dev", "USB0"},
                      TColumnsCase{"TwoByteLetters", "M\xC3\xBCnchen\xC3\xBC", 8, "M\xC3\xBCnc", "hen\xC3\xBC"},
                      // e + COMBINING ACUTE ACCENT is one column.
                      TColumnsCase{"CombiningMark", "Cafe\xCC\x81s", 5, "Cafe\xCC\x81", "afe\xCC\x81s"},
                      // 日本語: two columns each; a cut never leaves half of one.
                      TColumnsCase{"WideCharacters", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E", 6,
                                   "\xE6\x97\xA5\xE6\x9C\xAC", "\xE6\x9C\xAC\xE8\xAA\x9E"},
                      TColumnsCase{"WideAfterNarrow", "abc\xE6\x97\xA5", 5, "abc", "bc\xE6\x97\xA5"},
                      TColumnsCase{"Emoji", "ok\xF0\x9F\x94\x8C", 4, "ok\xF0\x9F\x94\x8C", "ok\xF0\x9F\x94\x8C"},
                      // Bytes that start no UTF-8 character are shown one column each.
                      TColumnsCase{"Latin1Bytes", "M\xFCnchen", 7, "M\xFCnc", "chen"},
                      TColumnsCase{"EscapedControl", "a\\x1Bb", 6, "a\\x1", "x1Bb"}));

}  // namespace
}  // namespace orv
