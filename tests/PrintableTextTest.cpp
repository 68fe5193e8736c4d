// Outside text as it is shown: control characters escaped, everything else
// byte for byte.
#include <gtest/gtest.h>

#include <string>

#include "uPrintableText.h"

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
        // Bytes that are no valid UTF-8: the C1 range escaped, the rest kept.
        TPrintableCase{"LoneC1Byte", "\x9B" "2J", "\\x9B2J"},
        TPrintableCase{"Latin1", "M\xFCnchen \xA0\xFF", "M\xFCnchen \xA0\xFF"},
        TPrintableCase{"OverlongEscape", "\xC0\x9B\xE0\x80\x9B", "\xC0\\x9B\xE0\\x80\\x9B"},
        TPrintableCase{"Surrogate", "\xED\xA0\x80", "\xED\xA0\\x80"},
        TPrintableCase{"AboveUnicode", "\xF4\x90\x80\x80", "\xF4\\x90\\x80\\x80"},
        TPrintableCase{"CutAtTheEnd", "ab\xE2\x82", "ab\xE2\\x82"},
        TPrintableCase{"CutBeforeAControl", "\xE2\x82\x1B", "\xE2\\x82\\x1B"},
        TPrintableCase{"C1InsideAValidCharacter", "\xE2\x9B\x84", "\xE2\x9B\x84"}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace orv
