// The record of --record: its cells, its rows, and what an attempt's
// notifications give it.
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "engine/uCommNotify.h"
#include "run/AttemptRecord.h"
#include "station/CsvRecord.h"

namespace orv {
namespace {

// Checks the attempt record from its smallest part upwards: a cell's text, a whole row, the
// tracker that gathers a row's values from notifications, the attempt's id and the image digest.
// Cells and trackers are tested from tables of named cases. A tracker is fed its notices in the
// order of arrival, closed with End where a run took place, and then asked for a row, to which the
// caller adds the port, the outcome and the like.
struct TCellCase {
  const char* name;
  std::string text;
  std::string cell;
};

// GoogleTest finds this function by the argument's type, so it must stay in the type's namespace.
// A failure then shows the case's name and not the bytes of the struct.
void PrintTo(const TCellCase& c, std::ostream* os) { *os << c.name; }

class RecordCell : public ::testing::TestWithParam<TCellCase> {};

TEST_P(RecordCell, OpensInASpreadsheetAsTheText) { EXPECT_EQ(CsvCell(GetParam().text), GetParam().cell); }

// The rules that the cases pin: a comma or a quote puts the cell in quotes and doubles the quotes
// inside; a leading =, +, - or @ gets an apostrophe, which lies inside the quotes where both
// apply; control characters become visible text such as \x0D. After that, the tab case starts with
// a backslash and needs no apostrophe. GoogleTest wants each case name unique and free of spaces
// and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Texts, RecordCell,
    ::testing::Values(TCellCase{"Plain", "/dev/ttyUSB0", "/dev/ttyUSB0"},
                      TCellCase{"Empty", "", ""},
                      TCellCase{"Comma", "USB path 1-2, FTDI", "\"USB path 1-2, FTDI\""},
                      TCellCase{"Quotes", "say \"hi\"", "\"say \"\"hi\"\"\""},
                      TCellCase{"Formula", "=HYPERLINK(\"http://x\")", "\"'=HYPERLINK(\"\"http://x\"\")\""},
                      TCellCase{"Plus", "+1", "'+1"},
                      TCellCase{"Minus", "-2+3", "'-2+3"},
                      TCellCase{"At", "@SUM(A1)", "'@SUM(A1)"},
                      TCellCase{"FormulaLaterInTheText", "a=1", "a=1"},
                      // A line break cannot start a row of its own.
                      TCellCase{"LineBreak", "a\r\nb", "a\\x0D\\x0Ab"},
                      TCellCase{"TabBeforeAFormula", "\t=1", "\\x09=1"}),
    [](const auto& info) { return std::string(info.param.name); });

// The moment of a local date and time.
std::time_t LocalMoment(int year, int month, int day, int hour, int minute, int second) {
  std::tm time{};
  // std::tm counts years from 1900 and months from 0, so May 2024 is stored as 124 and 4.
  time.tm_year = year - 1900;
  time.tm_mon = month - 1;
  time.tm_mday = day;
  time.tm_hour = hour;
  time.tm_min = minute;
  time.tm_sec = second;
  // A negative value lets mktime find out whether summer time holds on that date. With 0, a May
  // date would come out an hour off in zones that have summer time then.
  time.tm_isdst = -1;
  return std::mktime(&time);
}

TEST(RecordRow, HoldsEveryColumnInTheHeadersOrder) {
  TAttempt attempt;
  attempt.attemptId = "0b6d3c5e-8a51-4c1e-9d0f-2a7c4e6b8f13";
  attempt.started = LocalMoment(2024, 5, 1, 12, 0, 0);
  attempt.ended = LocalMoment(2024, 5, 1, 12, 7, 50);
  // Finer than the two moments, which lie 470 s apart. The row shows 470.6, so the column must
  // come from this value and not from their difference.
  attempt.duration = std::chrono::milliseconds(470'640);
  attempt.port = "/dev/ttyUSB0";
  attempt.adapter = "USB path 1-2, FTDI FT232R USB UART, serial A50285BI";
  attempt.classBefore = 26135;
  // The high byte is the major number and the low byte the minor one, in plain binary: 0x01 and
  // 0x33 (51) give 1.51.
  attempt.versionBefore = 0x0133;
  attempt.image = "built-in Orv7WD V1.52 F5438 WD A10 BL3.0";
  attempt.imageSha256 = std::string(64, 'a');
  attempt.exitStatus = 0;
  attempt.state = TLoggerState::Updated;
  attempt.repeats = 1;
  attempt.outcome = "Update Orv7WD V1.52 succesfully completed.";
  // Needs both cell rules at once: the apostrophe for the leading = and the quotes for the comma.
  attempt.label = "=A1, left";
  EXPECT_EQ(std::string(kRecordHeader),
            "started,ended,port,adapter,class_before,version_before,image,image_sha256,exit_status,logger_state,"
            "duration_s,repeats,outcome,label,attempt_id");
  // The expected times hold in every time zone, because the moments were built from local time and
  // are written as local time.
  EXPECT_EQ(RecordRow(attempt),
            "2024-05-01 12:00:00,2024-05-01 12:07:50,/dev/ttyUSB0,\"USB path 1-2, FTDI FT232R USB UART, serial "
            "A50285BI\",26135,1.51,built-in Orv7WD V1.52 F5438 WD A10 BL3.0," +
                std::string(64, 'a') + ",0,updated,470.6,1,Update Orv7WD V1.52 succesfully completed.,\"'=A1, left\","
                "0b6d3c5e-8a51-4c1e-9d0f-2a7c4e6b8f13");

  // A logger left alone, that never answered with its class: empty cells.
  TAttempt skipped;
  skipped.started = skipped.ended = attempt.started;
  skipped.port = "COM3";
  skipped.outcome = "Left alone";
  skipped.attemptId = "5f0c2d1a-3b4e-4f60-8a7b-9c0d1e2f3a4b";
  // The six empty cells after the port run from the adapter to the exit status. State, duration
  // and repeats still show their starting values: not-changed, 0.0 and 0.
  EXPECT_EQ(RecordRow(skipped), "2024-05-01 12:00:00,2024-05-01 12:00:00,COM3,,,,,,,not-changed,0.0,0,Left alone,,"
                                "5f0c2d1a-3b4e-4f60-8a7b-9c0d1e2f3a4b");
}

struct TNotice {
  std::int32_t code;
  std::int32_t value;
  // What the program decides to do on this notice. The repeat count depends on it, not on the code
  // alone.
  TNotifyAction action;
};

struct TTrackerCase {
  const char* name;
  std::vector<TNotice> notices;
  std::optional<std::uint16_t> classBefore;
  std::optional<std::uint16_t> versionBefore;
  std::optional<std::int32_t> image;
  int repeats;
};

void PrintTo(const TTrackerCase& c, std::ostream* os) { *os << c.name; }

class AttemptTracker : public ::testing::TestWithParam<TTrackerCase> {};

// An empty optional in a case means that no notice brought that value, which is different from a
// value of 0.
TEST_P(AttemptTracker, KeepsTheFirstAnswerAndCountsTheRepeatsStarted) {
  TAttemptTracker tracker;
  for (const TNotice& notice : GetParam().notices) tracker.Observe(notice.code, notice.value, notice.action);
  EXPECT_EQ(tracker.ClassBefore(), GetParam().classBefore);
  EXPECT_EQ(tracker.VersionBefore(), GetParam().versionBefore);
  EXPECT_EQ(tracker.Image(), GetParam().image);
  EXPECT_EQ(tracker.Repeats(), GetParam().repeats);
}

constexpr auto kNone = TNotifyAction::None;
constexpr auto kPause = TNotifyAction::RepeatAfterPause;

// In "Completed" the logger answers a second time with class 51202 and version 768, yet 26135 and
// 308 stay. The repeat counts include only repeats that a further notice follows: "RepeatedOnce"
// has one after a pause and one at once, each followed, which makes 2, while the last case of two
// requests ends on the second, which leaves 1.
INSTANTIATE_TEST_SUITE_P(
    Runs, AttemptTracker,
    ::testing::Values(
        TTrackerCase{"Completed",
                     {{ncDeviceClass, 26135, kNone}, {ncFirmwareVersion, 308, kNone}, {ncDeviceClass, 51202, kNone},
                      {ncFirmwareVersion, 768, kNone}, {ncCheckImage, 1, kNone},
                      {ncComplete, 0, TNotifyAction::Complete}},
                     26135, 308, 1, 0},
        TTrackerCase{"RepeatedOnce",
                     {{ncDeviceClass, 26135, kNone}, {ncRepeat, 0, kPause}, {ncDeviceClass, 51202, kNone},
                      {ncEchoMismatch, 5, kNone}, {ncFailed, 44, TNotifyAction::RepeatAtOnce},
                      {ncDeviceClass, 51202, kNone}, {ncComplete, 0, TNotifyAction::Complete}},
                     26135, std::nullopt, std::nullopt, 2},
        TTrackerCase{"RepeatAskedWhenNoneWasLeft", {{ncRepeat, 0, kPause}, {ncRepeat, 0, kPause}}, std::nullopt,
                     std::nullopt, std::nullopt, 1},
        TTrackerCase{"NothingAnswered", {{ncFailed, 10, TNotifyAction::Failed}}, std::nullopt, std::nullopt,
                     std::nullopt, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// The row that a tracker makes: what the runs saw, the image that they write,
// and how the caller says the attempt ended.
TEST(AttemptRow, HoldsWhatTheRunsSawAndHowTheAttemptEnded) {
  TAttemptTracker tracker;
  tracker.Observe(ncDeviceClass, 26135, kNone);
  tracker.Observe(ncFirmwareVersion, 308, kNone);
  tracker.Observe(ncRepeat, 0, kPause);
  tracker.Observe(ncCheckImage, 1, kNone);
  // Fixes the end of the attempt. Without this call the row would end at its start, as the next
  // test shows.
  tracker.End();
  const TAttempt row = tracker.Row({.port = "/dev/ttyUSB0",
                                    .adapter = "USB path 1-2",
                                    .exitStatus = 0,
                                    .state = TLoggerState::Updated,
                                    .outcome = "Update Orv7WD V1.52 succesfully completed."});
  EXPECT_EQ(row.port, "/dev/ttyUSB0");
  EXPECT_EQ(row.adapter, "USB path 1-2");
  EXPECT_EQ(row.classBefore, 26135);
  EXPECT_EQ(row.versionBefore, 308);
  // The 1 is the value that came with ncCheckImage. The caller named no firmware file, so the name
  // is that of the built-in image.
  EXPECT_EQ(row.image, ImageName(1, ""));
  EXPECT_EQ(row.imageSha256, ImageSha256(1));
  EXPECT_EQ(row.exitStatus, 0);
  EXPECT_EQ(row.state, TLoggerState::Updated);
  EXPECT_EQ(row.repeats, 1);
  EXPECT_EQ(row.outcome, "Update Orv7WD V1.52 succesfully completed.");
  // Equality must pass too: the run here is so short that both moments may be the same.
  EXPECT_LE(row.started, row.ended);
  EXPECT_EQ(row.duration, tracker.Duration());
  EXPECT_GE(row.duration.count(), 0);
  EXPECT_EQ(row.attemptId, tracker.AttemptId());
  EXPECT_FALSE(row.station.empty());
}

// A logger left alone: no run, so the attempt ends when it began, with what
// the logger answered before and the file's image.
TEST(AttemptRow, OfAnAttemptNeverEndedTakesNoTime) {
  TAttemptTracker tracker;
  // Gives class and version without any run. They count as the first answer, so the class observed
  // next does not replace them.
  tracker.Answered({26135, 0x0134});
  tracker.Observe(ncDeviceClass, 51202, kNone);  // the first answer stays
  const TAttempt row = tracker.Row({.port = "COM3", .firmwareFile = "fw.txt", .outcome = "Left alone"});
  EXPECT_EQ(row.started, row.ended);
  EXPECT_EQ(row.duration.count(), 0);
  EXPECT_EQ(row.classBefore, 26135);
  EXPECT_EQ(row.versionBefore, 0x0134);
  // No ncCheckImage was observed, so the image's name comes from the firmware file alone.
  EXPECT_EQ(row.image, "fw.txt");
  EXPECT_EQ(row.exitStatus, std::nullopt);
  EXPECT_EQ(row.state, TLoggerState::NotChanged);
  EXPECT_EQ(row.repeats, 0);
}

// Every attempt has an id of its own, a version 4 UUID, that stays with its
// tracker: the rows of one attempt in two records name it alike.
TEST(AttemptId, IsARandomUuidOfItsOwnForEveryAttempt) {
  // The fixed 4 marks the version, and the digit 8, 9, a or b that opens the fourth group marks
  // the variant.
  const std::regex uuid("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  std::set<std::string> ids;
  for (int i = 0; i < 1000; ++i) {
    const std::string id = NewAttemptId();
    ASSERT_TRUE(std::regex_match(id, uuid)) << id;
    ids.insert(id);
  }
  // The set drops duplicates, so its size reaches 1000 only if no id came twice.
  EXPECT_EQ(ids.size(), 1000U);
  const TAttemptTracker tracker;
  EXPECT_EQ(tracker.Row({}).attemptId, tracker.AttemptId());
  // Asking for a row must not draw a new id, or one attempt would bear different ids in two
  // records.
  EXPECT_EQ(tracker.Row({}).attemptId, tracker.Row({}).attemptId);
  EXPECT_NE(TAttemptTracker().AttemptId(), tracker.AttemptId());
}

#ifndef _WIN32
// The digest is the one that the shell gives for the firmware file that the
// built-in image is made from, as the README tells the reader to check it.
TEST(ImageDigest, IsThatOfTheRecordLinesEachEndedByALineFeed) {
  // Drops the lines that hold an = and removes carriage returns, so the digest covers only the
  // remaining lines, each ended by a line feed. If the file cannot be read, sha256sum still prints
  // the digest of empty input, and the test then fails at the comparison, not at the read.
  const std::string command =
      "grep -v = '" ORV_FIRMWARE_DIR "/Orv7WD_V1_52_PF15_PR19_BL3_0.txt' | tr -d '\\r' | sha256sum";
  FILE* shell = popen(command.c_str(), "r");
  ASSERT_NE(shell, nullptr);
  // One byte more than the 64 hex digits that are read, zeroed, so that the text is terminated.
  // The file name that sha256sum prints after the digest is left unread.
  char digest[65] = {};
  ASSERT_EQ(std::fread(digest, 1, 64, shell), 64U);
  pclose(shell);
  EXPECT_EQ(ImageSha256(1), digest);
}
#endif

}  // namespace
}  // namespace orv
