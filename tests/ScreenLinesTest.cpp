// The lines redrawn in place, fitted to terminals of every width and to the
// port names that adapters get.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "multiport/ScreenLines.h"
#include "uitext/uPrintableText.h"

namespace orv {
namespace {

// 62 columns: with a gap of 2 and the 67 of kFailedWithState this makes 131, the most that 132
// columns allow.
const std::string kFtdi = "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0";
// 87 columns, so beside the same status it has to shrink to 62.
const std::string kCp2102 = "/dev/serial/by-id/usb-Silicon_Labs_CP2102_USB_to_UART_Bridge_Controller_0001-if00-port0";

// These must match the parts that Failed() returns: kFailed joins the first and the last,
// kFailedWithState all three.
const std::string kFailed = "FAILED, exit 47; take it off";
const std::string kFailedWithState = "FAILED, exit 47: in its bootloader, firmware unchanged; take it off";
const std::string kPassed = "PASSED: updated; take it off";

// Only the middle part is marked as one that may give way; the exit status and the instruction are
// not.
std::vector<TLinePart> Failed() {
  return {{"FAILED, exit 47"}, {": in its bootloader, firmware unchanged", TGiveWay::State}, {"; take it off"}};
}

// The second part ends with two spaces and the third begins with two, so four stand before the
// step.
std::vector<TLinePart> Updating(const std::string& step) {
  return {{"updating"}, {" 23%  6 min 1 s left  "}, {"  " + step, TGiveWay::Step}};
}

// The port name at the start of a fitted line, as it must look: whole, or its
// start, "…" and at least its last 12 columns.
void ExpectPortKept(const std::string& line, const std::string& port) {
  if (line.rfind(port, 0) == 0) return;
  const auto ellipsis = line.find("…");
  // ASSERT leaves only this helper, not the calling test, but that is enough to keep npos out of
  // the substr calls below.
  ASSERT_NE(ellipsis, std::string::npos) << line;
  const std::string head = line.substr(0, ellipsis);
  // An empty head would pass the prefix check below, so it is ruled out first.
  EXPECT_FALSE(head.empty()) << line;
  EXPECT_EQ(port.rfind(head, 0), 0U) << line;
  // The tail runs up to the first double space, where the gap before the status begins, so a port
  // name tested here must not contain one itself. The 3 is the size of "…" in UTF-8 bytes.
  const std::string tail = line.substr(ellipsis + std::string("…").size(), line.find("  ") - ellipsis - 3);
  // Measured in columns, since a name may hold characters of several bytes.
  EXPECT_GE(TextColumns(tail), 12U) << line;
  EXPECT_TRUE(port.ends_with(tail)) << line;
}

struct TWidthAndPort {
  std::size_t columns;
  std::string port;
};

void PrintTo(const TWidthAndPort& c, std::ostream* os) { *os << c.columns << " columns, " << PrintableText(c.port); }

class FittedScreen : public ::testing::TestWithParam<TWidthAndPort> {};

TEST_P(FittedScreen, ShowsOneRowPerLineAndNeverCutsWhatTheOperatorMustDo) {
  const auto& [columns, port] = GetParam();
  const std::vector<TScreenLine> screen{
      {"", {{"Bench: 1 passed, 1 failed, 2 in all, 1 min 5 s; no new loggers"}}},
      {port, Failed()},
      {port, {{kPassed}}},
      {port, Updating("The firmware is being written")},
  };
  const std::vector<std::string> lines = FitScreen(screen, columns);
  // The checks below index the lines, so a wrong count has to end the test here.
  ASSERT_EQ(lines.size(), screen.size());
  for (const std::string& line : lines) {
    // The last column stays free, as a full row can make a terminal wrap.
    EXPECT_LE(TextColumns(line), columns - 1) << line;
    EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << line;
  }
  if (columns < 60) return;  // too narrow for a shortened name and the status: cut at the width
  // Starts at 1 because the summary line has no port name.
  for (std::size_t i = 1; i < lines.size(); ++i) ExpectPortKept(lines[i], port);
  // Which one appears depends on the width: on 60 columns the 67 of the long status can never fit,
  // on 80 they do beside "/dev/pts/7", with 10 + 2 + 67 = 79.
  EXPECT_TRUE(lines[1].ends_with(kFailed) || lines[1].ends_with(kFailedWithState)) << lines[1];
  EXPECT_TRUE(lines[2].ends_with(kPassed)) << lines[2];
  EXPECT_NE(lines[3].find("updating 23%  6 min 1 s left"), std::string::npos) << lines[3];
}

// Copies kFtdi and kCp2102 when it is initialized, so it must stay below them.
const std::string kPortNames[] = {
    "/dev/pts/7",    "/dev/pts/153", "/dev/ttyUSB10", kFtdi, kCp2102, "COM12",
    "/dev/serial/by-path/M\xC3\xBCnchen-\xE6\x97\xA5\xE6\x9C\xAC-usb-0:1.4:1.0-port0",
    "/dev/tty\\x1B[31mUSB0",  // a name with an escape, as it is shown
};

// Crosses 4 widths with 8 names, which gives 32 cases.
std::vector<TWidthAndPort> WidthsAndPorts() {
  std::vector<TWidthAndPort> cases;
  for (const std::size_t columns : {40, 60, 80, 132})
    for (const std::string& port : kPortNames) cases.push_back({columns, port});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Widths, FittedScreen, ::testing::ValuesIn(WidthsAndPorts()),
                         [](const ::testing::TestParamInfo<TWidthAndPort>& info) {
                           std::string name = std::to_string(info.param.columns) + "Columns_";
                           // Test names may hold only letters, digits and underscores. Bytes above
                           // 0x7F can be negative as char, which isalnum does not accept, hence
                           // the cast. The index keeps names apart that become equal this way.
                           for (const char c : info.param.port)
                             name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           return name + "_" + std::to_string(info.index);
                         });

// The shorter name is padded to the longer one's 12 columns, so both statuses start in the same
// column.
TEST(FitScreen, KeepsEveryPartWhereTheLineFits) {
  const auto lines = FitScreen({{"/dev/pts/7", Failed()}, {"/dev/pts/153", {{kPassed}}}}, 132);
  EXPECT_EQ(lines, (std::vector<std::string>{"/dev/pts/7    " + kFailedWithState, "/dev/pts/153  " + kPassed}));
}

TEST(FitScreen, LeavesTheStateOutBeforeTheStatusAndShortensTheNamesFirst) {
  // 12 + 2 + 67 columns: one too many for 80.
  EXPECT_EQ(FitScreen({{"/dev/ttyUSB0", Failed()}}, 80), std::vector<std::string>{"/dev/ttyUSB0  " + kFailed});
  // The names give way first: both lines keep their state on 132 columns.
  const auto lines = FitScreen({{kFtdi, Failed()}, {kCp2102, Failed()}}, 132);
  for (const std::string& line : lines) {
    EXPECT_TRUE(line.ends_with(kFailedWithState)) << line;
    EXPECT_EQ(TextColumns(line), 131U) << line;
  }
  ExpectPortKept(lines[1], kCp2102);
}

TEST(FitScreen, CutsAStepTextAtItsEnd) {
  const auto lines = FitScreen({{"/dev/ttyUSB0", Updating(std::string(100, 's'))}}, 80);
  // 14 columns for the name and gap, 32 up to the step, 32 letters and the "…" make 79, one less
  // than the width.
  EXPECT_EQ(lines[0], "/dev/ttyUSB0  updating 23%  6 min 1 s left    " + std::string(32, 's') + "…");
}

TEST(FitScreen, CutsALineThatNothingElseMakesFit) {
  const auto lines = FitScreen({{"", {{std::string(50, 'b')}}}, {"/dev/pts/153", {{kPassed}}}}, 30);
  // Both lines are cut to 29 columns without an ellipsis: 12 + 2 leave 15, just enough for
  // "PASSED: updated".
  EXPECT_EQ(lines, (std::vector<std::string>{std::string(29, 'b'), "/dev/pts/153  PASSED: updated"}));
}

}  // namespace
}  // namespace orv
