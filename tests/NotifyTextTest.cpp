/*
 * Checks how notification codes and their values become text, and where that text goes: report,
 * status, message box, and the action that follows. One table runs through DescribeNotification
 * and compares the whole reaction; separate tests cover the time stamp, the rows of the image
 * overview and the escaping of control characters that come from outside. The texts that name an
 * image depend on the global gSelectedImage, which the fixture sets to 1 and puts back to -1, and
 * which the overview test sets for itself.
 */
#include <gtest/gtest.h>

#include "catalogue/uFWVersions.h"
#include "engine/uCommNotify.h"
#include "uitext/uNotifyText.h"

namespace orv {
namespace {

using A = TNotifyAction;

struct TTextCase {
  std::int32_t code;
  std::int32_t value;
  // Compared as a whole, so a row with the right text but a wrong destination fails too. An empty
  // one, as for code 2, expects no text and the default flags.
  TNotifyReaction reaction;
};

void PrintTo(const TTextCase& c, std::ostream* os) { *os << "code " << c.code << " value " << c.value; }

class NotificationText : public ::testing::TestWithParam<TTextCase> {
 protected:
  // Texts such as "Update Orv7WD V1.52 BL3.0" name the selected image, so one must be selected
  // before DescribeNotification runs.
  void SetUp() override { gSelectedImage = 1; }
  // The selection is global and would otherwise reach the tests that run next.
  void TearDown() override { gSelectedImage = -1; }
};

TEST_P(NotificationText, TextAndWhereItGoes) {
  EXPECT_EQ(DescribeNotification(GetParam().code, GetParam().value, "/dev/ttyUSB0"), GetParam().reaction);
}

// text, report, status, box, status first, action
INSTANTIATE_TEST_SUITE_P(
    Codes, NotificationText,
    ::testing::Values(
        TTextCase{0, 0, {"Update Orv7WD V1.52 succesfully completed.", true, true, true, false, A::Complete}},
        TTextCase{1, 42, {"Progress 42%", true, false, false, false, A::Progress}},
        TTextCase{11, 17, {"Aborted because programming error at line 17 !", true, true, false, false, A::None}},
        TTextCase{12, 5, {"Aborted because conversion error at line  5 !", true, false, false, false, A::None}},
        TTextCase{13, 0, {"Repeat update because communication error!", true, true, false, true, A::RepeatAfterPause}},
        TTextCase{20, 0xC802, {"Class 51202 [BL3]", true, false, false, false, A::None}},
        TTextCase{20, 0x660D, {"Class 26125 [?]", true, false, false, false, A::None}},
        TTextCase{21, 0x0134, {"Version 1.52", true, false, false, false, A::None}},
        TTextCase{21, 0x0105, {"Version 1.5", true, false, false, false, A::None}},
        TTextCase{22, 15, {"Platform 15 [F5438 WD]", true, false, false, false, A::None}},
        TTextCase{22, 0xFFFF, {"Platform 65535 [?]", true, false, false, false, A::None}},
        TTextCase{23, 19, {"Print 19 [A10]", true, false, false, false, A::None}},
        TTextCase{24, 7, {"Info 7", true, false, false, false, A::None}},
        TTextCase{25, 0x6617, {"Update class 26135 [Orv7WD]", true, false, false, false, A::None}},
        TTextCase{26, 0, {"Update Orv7WD V1.52 BL3.0", true, true, false, false, A::None}},
        TTextCase{27, 1, {"Check Orv7WD V1.52 BL3.0", true, false, false, false, A::None}},
        TTextCase{28, 0xFFFE, {"Update Info FFFE", true, false, false, false, A::None}},
        TTextCase{28, 0x00AB, {"Update Info 00AB", true, false, false, false, A::None}},
        TTextCase{40, 0, {"Vector table is saved.", true, false, false, false, A::None}},
        TTextCase{40, 1, {"Vector table is programmed.", true, false, false, false, A::None}},
        TTextCase{40, 2, {}}, TTextCase{2, 0, {}}, TTextCase{9, 0, {}}, TTextCase{50, 0, {}},
        // errors
        TTextCase{10, 10, {"Aborted because serial port \"/dev/ttyUSB0\" is not ready!", true, true, true, false, A::Failed}},
        TTextCase{10, 11, {"Aborted because error when reading/writing to serial port!", true, true, true, false, A::Failed}},
        TTextCase{10, 20, {"Process cancelled!", true, true, true, false, A::Failed}},
        TTextCase{10, 40, {"Aborted because no update is available for this logger!", true, true, true, false, A::Failed}},
        TTextCase{10, 42, {"Aborted because last line is wrong !", true, true, true, false, A::Failed}},
        TTextCase{10, 43, {"Aborted because conversion error!", false, false, true, false, A::Failed}},
        TTextCase{10, 44, {"Repeat because programming error!", true, true, false, false, A::RepeatAtOnce}},
        TTextCase{10, 45, {"Update was not successfull!", true, true, true, false, A::Failed}},
        TTextCase{10, 46, {"Aborted because the logger transmitted an invalid answer!", true, true, true, false, A::Failed}},
        TTextCase{10, 47, {"There is no update available or the logger has another update ID!", true, true, true, false, A::Failed}},
        TTextCase{10, 70, {"Only read update info!", true, true, true, false, A::Failed}},
        TTextCase{10, 0, {"Fatal Exception has occurred!", true, true, true, false, A::Failed}},
        TTextCase{10, 99, {"Fatal Exception has occurred!", true, true, true, false, A::Failed}}));

// A plain TEST does not run the fixture of the same name, so SetUp selects no image here; this
// text needs none.
TEST(NotificationText, PortNotReadyQuotesAnEmptyPortBox) {
  EXPECT_EQ(DescribeNotification(ncFailed, ecPortNotReady, "").text, "Aborted because serial port \"\" is not ready!");
}

TEST(ReportLine, TimeStampThenArrow) {
  // Zeroes the fields that the test leaves alone. Hours, minutes and seconds each take two digits,
  // so 5 becomes 05.
  std::tm time{};
  time.tm_hour = 14;
  time.tm_min = 5;
  time.tm_sec = 9;
  EXPECT_EQ(ReportLine(FormatTimeStamp(time), "Process cancelled!"), "14-05-09 -> Process cancelled!");
  EXPECT_EQ(StartText("ttyUSB0"), "Start at serial port \"ttyUSB0\"");
}

TEST(Overview, BuiltInImageRow) {
  // Set here because this test has no fixture and must not depend on which test ran before.
  gSelectedImage = -1;
  EXPECT_EQ(OverviewSources(), std::vector<std::int32_t>{1});
  EXPECT_EQ(OverviewRow(GetImageHeader(1)),
            (std::array<std::string, 6>{"Orv7WD", "1.52", "F5438 WD", "A10", "25.10.2017 16:43:58", "3.0"}));
  TBl3FileHeader header;
  header.orv_verH = 1;
  header.orv_verL = 5;
  header.orv_bl = 2;
  header.orv_bl_ver = 1;
  // The overview pads the lower part to two digits, unlike the notification text, where 0x0105
  // reads "Version 1.5". The bootloader version is not padded: 2 and 1 give 2.1.
  EXPECT_EQ(OverviewRow(header)[1], "1.05");
  EXPECT_EQ(OverviewRow(header)[5], "2.1");
}

// A port name or a firmware file's date with a terminal escape sequence and a
// line break is shown with both escaped, wherever the texts show it.
TEST(OutsideText, IsShownEscaped) {
  // The hex escape ends at the bracket, which is no hex digit, so the name holds the single byte
  // 0x1B, then [2J, a line break and X.
  const std::string port = "/dev/tty\x1B[2J\nX";
  EXPECT_EQ(StartText(port), "Start at serial port \"/dev/tty\\x1B[2J\\x0AX\"");
  EXPECT_EQ(DescribeNotification(ncFailed, ecPortNotReady, port).text,
            "Aborted because serial port \"/dev/tty\\x1B[2J\\x0AX\" is not ready!");
  TBl3FileHeader header;
  header.orv_date = "25.10.2017\x1B]0;x\x07\r";
  // Column 4 is the date. Just the control bytes are replaced, each by a backslash, an x and two
  // hex digits, so the carriage return becomes \x0D while ]0;x stays as it is.
  EXPECT_EQ(OverviewRow(header)[4], "25.10.2017\\x1B]0;x\\x07\\x0D");
}

}  // namespace
}  // namespace orv
