// The events between processes: every kind as its JSON line, and back.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "run/RunEvent.h"

namespace orv {
namespace {

using std::chrono::milliseconds;

struct TEventCase {
  const char* name;
  TRunEvent event;
  std::string line;
};

void PrintTo(const TEventCase& c, std::ostream* os) { *os << c.name; }

class RunEventLines : public ::testing::TestWithParam<TEventCase> {};

TEST_P(RunEventLines, AreTheObjectThatScriptsReadAndComeBackTheSame) {
  EXPECT_EQ(RunEventLine(GetParam().event), GetParam().line);
  const std::optional<TRunEvent> decoded = DecodeRunEvent(GetParam().line);
  ASSERT_TRUE(decoded) << GetParam().line;
  EXPECT_TRUE(*decoded == GetParam().event) << RunEventLine(*decoded);
}

constexpr const char* kAt = "12-07-50";

// An attempt whose row has every cell.
TAttempt FullAttempt() {
  TAttempt attempt;
  attempt.attemptId = "0b6d3c5e-8a51-4c1e-9d0f-2a7c4e6b8f13";
  attempt.started = 1714564800;
  attempt.ended = 1714565270;
  attempt.duration = milliseconds(470'640);
  attempt.port = "/dev/ttyUSB0";
  attempt.adapter = "USB path 1-2, FTDI FT232R USB UART";
  attempt.classBefore = 26135;
  attempt.versionBefore = 0x0133;
  attempt.image = "built-in Orv7WD V1.52 F5438 WD A10 BL3.0";
  attempt.imageSha256 = std::string(64, 'a');
  attempt.exitStatus = 0;
  attempt.state = TLoggerState::Updated;
  attempt.repeats = 1;
  attempt.outcome = "Update Orv7WD V1.52 succesfully completed.";
  attempt.label = "A1";
  attempt.station = "station-7";
  return attempt;
}

constexpr const char* kFullAttemptObject =
    R"({"adapter":"USB path 1-2, FTDI FT232R USB UART","attempt_id":"0b6d3c5e-8a51-4c1e-9d0f-2a7c4e6b8f13",)"
    R"("class_before":26135,"duration_ms":470640,"ended":1714565270,"exit_status":0,)"
    R"("image":"built-in Orv7WD V1.52 F5438 WD A10 BL3.0",)"
    R"("image_sha256":"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",)"
    R"("label":"A1","logger_state":"updated","outcome":"Update Orv7WD V1.52 succesfully completed.",)"
    R"("port":"/dev/ttyUSB0","repeats":1,"started":1714564800,"station":"station-7","version_before":"1.51"})";

// A logger left alone that never told its class: no class, version or exit status.
TAttempt BareAttempt() {
  TAttempt attempt;
  attempt.attemptId = "5f0c2d1a-3b4e-4f60-8a7b-9c0d1e2f3a4b";
  attempt.port = "COM3";
  return attempt;
}

TRunEvent At(TRunEventKind what, std::optional<std::string> port = std::nullopt,
             std::optional<std::string> label = std::nullopt) {
  return {std::move(what), kAt, std::move(port), std::move(label)};
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, RunEventLines,
    ::testing::Values(
        TEventCase{"ReportLine", At(TReportLineEvent{"Start at serial port \"/dev/ttyUSB0\""}),
                   R"({"text":"Start at serial port \"/dev/ttyUSB0\"","time":"12-07-50"})"},
        TEventCase{"Notification", At(TNotifyEvent{20, 26135, "Class 26135 [Orv7WD]"}),
                   R"({"code":20,"text":"Class 26135 [Orv7WD]","time":"12-07-50","value":26135})"},
        TEventCase{"NotificationWithTheEstimate",
                   At(TNotifyEvent{26, 0, "Update Orv7WD V1.52 BL3.0", milliseconds(469'640)}),
                   R"({"code":26,"estimate_ms":469640,"text":"Update Orv7WD V1.52 BL3.0","time":"12-07-50",)"
                   R"("value":0})"},
        TEventCase{"NotificationWithTheTimeLeft",
                   At(TNotifyEvent{1, 42, "Progress 42%", std::nullopt, milliseconds(271'003)}),
                   R"({"code":1,"remaining_ms":271003,"text":"Progress 42%","time":"12-07-50","value":42})"},
        TEventCase{"NegativeValue", At(TNotifyEvent{-1, -2147483647 - 1, ""}),
                   R"({"code":-1,"text":"","time":"12-07-50","value":-2147483648})"},
        TEventCase{"LogError", At(TLogErrorEvent{"No space left on device"}),
                   R"({"log_error":"No space left on device","time":"12-07-50"})"},
        TEventCase{"RecordError", At(TRecordErrorEvent{"Permission denied"}),
                   R"({"record_error":"Permission denied","time":"12-07-50"})"},
        TEventCase{"AnotherLogger", At(TAnotherLoggerEvent{"Orv7WD V1.40"}),
                   R"({"another_logger":"Orv7WD V1.40","time":"12-07-50"})"},
        TEventCase{"RunOutcome",
                   At(TRunOutcomeEvent{0, TLoggerState::Updated, "Update Orv7WD V1.52 succesfully completed."}),
                   R"({"exit_status":0,"logger_state":"updated",)"
                   R"("outcome":"Update Orv7WD V1.52 succesfully completed.","time":"12-07-50"})"},
        TEventCase{"RunOutcomeWithLostLogLines",
                   At(TRunOutcomeEvent{30, TLoggerState::InBootloader, "Repeat update because communication error!",
                                       3}),
                   R"({"exit_status":30,"log_lines_lost":3,"logger_state":"in-bootloader",)"
                   R"("outcome":"Repeat update because communication error!","time":"12-07-50"})"},
        TEventCase{"RunOutcomeOfAPort",
                   At(TRunOutcomeEvent{1, TLoggerState::NotChanged, "cannot start a process for this port: x"},
                      "/dev/ttyUSB1"),
                   R"({"exit_status":1,"logger_state":"not-changed",)"
                   R"("outcome":"cannot start a process for this port: x","port":"/dev/ttyUSB1","time":"12-07-50"})"},
        TEventCase{"ForwardedNotification", At(TNotifyEvent{41, 0, ""}, "/dev/ttyUSB0"),
                   R"({"code":41,"port":"/dev/ttyUSB0","text":"","time":"12-07-50","value":0})"},
        TEventCase{"PortsOutcome", At(TPortsOutcomeEvent{0, 2, 2}),
                   R"({"exit_status":0,"ports":2,"time":"12-07-50","updated":2})"},
        TEventCase{"PortsOutcomeWithAFailure", At(TPortsOutcomeEvent{30, 1, 2, "/dev/ttyUSB1"}),
                   R"({"exit_status":30,"first_failed_port":"/dev/ttyUSB1","ports":2,"time":"12-07-50","updated":1})"},
        TEventCase{"SlotWaiting", At(TSlotEvent{"waiting"}, "/dev/ttyUSB0"),
                   R"({"port":"/dev/ttyUSB0","slot":"waiting","time":"12-07-50"})"},
        TEventCase{"SlotWaitingWithItsLabel", At(TSlotEvent{"waiting"}, "/dev/ttyUSB3", "A1"),
                   R"({"label":"A1","port":"/dev/ttyUSB3","slot":"waiting","time":"12-07-50"})"},
        TEventCase{"SlotUpdating", At(TSlotEvent{"updating", TLoggerAnswer{26135, 0x0133}}, "/dev/ttyUSB0"),
                   R"({"class":26135,"port":"/dev/ttyUSB0","slot":"updating","time":"12-07-50","version":"1.51"})"},
        TEventCase{"SlotFailed",
                   At(TSlotEvent{"failed", std::nullopt, TSlotResult{30, TLoggerState::InBootloader},
                                 TBenchCounters{1, 1, 0, 2}},
                      "/dev/ttyUSB0"),
                   R"({"exit_status":30,"failed":1,"logger_state":"in-bootloader","passed":1,"port":"/dev/ttyUSB0",)"
                   R"("skipped":0,"slot":"failed","time":"12-07-50","total":2})"},
        TEventCase{"SlotSkipped",
                   At(TSlotEvent{"skipped", TLoggerAnswer{26135, 0x0134}, std::nullopt, TBenchCounters{0, 0, 1, 1}},
                      "COM3"),
                   R"({"class":26135,"failed":0,"passed":0,"port":"COM3","skipped":1,"slot":"skipped",)"
                   R"("time":"12-07-50","total":1,"version":"1.52"})"},
        TEventCase{"BenchStep", At(TBenchStepEvent{"stopping"}), R"({"bench":"stopping","time":"12-07-50"})"},
        TEventCase{"BenchOutcome", At(TBenchOutcomeEvent{0, TBenchCounters{3, 0, 1, 4}}),
                   R"({"exit_status":0,"failed":0,"passed":3,"skipped":1,"time":"12-07-50","total":4})"},
        TEventCase{"BenchOutcomeWithTheRateAndAFailure",
                   At(TBenchOutcomeEvent{44, TBenchCounters{40, 2, 0, 42}, 58L, "/dev/ttyUSB3"}),
                   R"({"exit_status":44,"failed":2,"first_failed_port":"/dev/ttyUSB3","passed":40,"per_hour":58,)"
                   R"("skipped":0,"time":"12-07-50","total":42})"},
        TEventCase{"AttemptRow", At(TAttemptRowEvent{FullAttempt()}, std::nullopt, "A1"),
                   std::string(R"({"attempt":)") + kFullAttemptObject + R"(,"label":"A1","time":"12-07-50"})"},
        TEventCase{"AttemptRowOfALoggerLeftAlone", At(TAttemptRowEvent{BareAttempt()}),
                   R"({"attempt":{"adapter":"","attempt_id":"5f0c2d1a-3b4e-4f60-8a7b-9c0d1e2f3a4b",)"
                   R"("duration_ms":0,"ended":0,"image":"","image_sha256":"","label":"",)"
                   R"("logger_state":"not-changed","outcome":"","port":"COM3","repeats":0,"started":0,"station":""},)"
                   R"("time":"12-07-50"})"},
        TEventCase{"DatabaseAway",
                   At(TDatabaseEvent{"away", "postgresql://station:***@db.plant/quality", "Connection refused", 3}),
                   R"({"database":"away","failure":"Connection refused","spooled":3,"time":"12-07-50",)"
                   R"("uri":"postgresql://station:***@db.plant/quality"})"},
        TEventCase{"DatabaseBack", At(TDatabaseEvent{"back", "postgres://db.plant/quality", "", 0}),
                   R"({"database":"back","spooled":0,"time":"12-07-50","uri":"postgres://db.plant/quality"})"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RunEventLine, StaysValidJsonForTextThatIsNotUtf8) {
  const std::string line = RunEventLine(At(TReportLineEvent{"Start at serial port /dev/orv-\xff\xfe"}, "/dev/\xff"));
  const std::optional<TRunEvent> decoded = DecodeRunEvent(line);
  ASSERT_TRUE(decoded) << line;
  EXPECT_EQ(std::get<TReportLineEvent>(decoded->what).text, "Start at serial port /dev/orv-\xEF\xBF\xBD\xEF\xBF\xBD");
  EXPECT_EQ(decoded->port, "/dev/\xEF\xBF\xBD");
}

// The spool's lines: an attempt's object alone.
TEST(AttemptLine, IsTheObjectOfTheRowEventAndComesBackTheSame) {
  EXPECT_EQ(AttemptLine(FullAttempt()), kFullAttemptObject);
  EXPECT_EQ(DecodeAttemptLine(kFullAttemptObject), FullAttempt());
  EXPECT_EQ(DecodeAttemptLine(AttemptLine(BareAttempt())), BareAttempt());
  const std::string line = AttemptLine(FullAttempt());
  // What a crash in the middle of its write leaves, and lines of another kind.
  EXPECT_EQ(DecodeAttemptLine(line.substr(0, line.size() - 1)), std::nullopt);
  EXPECT_EQ(DecodeAttemptLine(""), std::nullopt);
  EXPECT_EQ(DecodeAttemptLine(R"({"attempt_id":"x"})"), std::nullopt);
  EXPECT_EQ(DecodeAttemptLine(RunEventLine(At(TReportLineEvent{"Start"}))), std::nullopt);
}

struct TNoEventCase {
  const char* name;
  std::string line;
};

void PrintTo(const TNoEventCase& c, std::ostream* os) { *os << c.name; }

class LinesThatAreNoEvent : public ::testing::TestWithParam<TNoEventCase> {};

TEST_P(LinesThatAreNoEvent, DecodeToNothing) { EXPECT_EQ(DecodeRunEvent(GetParam().line), std::nullopt); }

INSTANTIATE_TEST_SUITE_P(
    Lines, LinesThatAreNoEvent,
    ::testing::Values(
        TNoEventCase{"Empty", ""}, TNoEventCase{"Text", "Segmentation fault"},
        TNoEventCase{"CutOff", R"({"code":20,"text":"Class 26135 [Orv7WD]","ti)"},
        TNoEventCase{"BytesThatAreNotUtf8", "{\"text\":\"\xff\",\"time\":\"12-07-50\"}"},
        TNoEventCase{"NotAnObject", R"(["text","time"])"}, TNoEventCase{"Null", "null"},
        TNoEventCase{"ObjectOfNoKind", R"({"time":"12-07-50","colour":"red"})"},
        TNoEventCase{"WithoutItsTime", R"({"text":"Start"})"},
        TNoEventCase{"TimeNotAText", R"({"text":"Start","time":120750})"},
        TNoEventCase{"CodeNotANumber", R"({"code":"20","text":"","time":"12-07-50","value":0})"},
        TNoEventCase{"NotificationWithoutItsValue", R"({"code":20,"text":"","time":"12-07-50"})"},
        TNoEventCase{"ValueBeyondItsRange", R"({"code":1,"text":"","time":"12-07-50","value":2147483648})"},
        TNoEventCase{"FractionalCode", R"({"code":1.5,"text":"","time":"12-07-50","value":0})"},
        TNoEventCase{"TimeLeftNotANumber", R"({"code":1,"remaining_ms":"1","text":"","time":"12-07-50","value":0})"},
        TNoEventCase{"UnknownLoggerState",
                     R"({"exit_status":0,"logger_state":"happy","outcome":"","time":"12-07-50"})"},
        TNoEventCase{"OutcomeWithoutItsExitStatus", R"({"logger_state":"updated","outcome":"","time":"12-07-50"})"},
        TNoEventCase{"PortNotAText", R"({"port":7,"text":"Start","time":"12-07-50"})"},
        TNoEventCase{"LabelNotAText", R"({"label":1,"port":"p","slot":"waiting","time":"12-07-50"})"},
        TNoEventCase{"SlotWithAClassAlone", R"({"class":26135,"port":"p","slot":"updating","time":"12-07-50"})"},
        TNoEventCase{"SlotWithAVersionWrittenOtherwise",
                     R"({"class":26135,"port":"p","slot":"updating","time":"12-07-50","version":"1.5"})"},
        TNoEventCase{"SlotWithSomeCounters", R"({"passed":1,"port":"p","slot":"passed","time":"12-07-50"})"},
        TNoEventCase{"ClassBeyondItsRange",
                     R"({"class":65536,"port":"p","slot":"updating","time":"12-07-50","version":"1.52"})"},
        TNoEventCase{"AttemptNotAnObject", R"({"attempt":"row","time":"12-07-50"})"},
        TNoEventCase{"AttemptWithoutItsId",
                     R"({"attempt":{"adapter":"","duration_ms":0,"ended":0,"image":"","image_sha256":"",)"
                     R"("label":"","logger_state":"not-changed","outcome":"","port":"COM3","repeats":0,"started":0,)"
                     R"("station":""},"time":"12-07-50"})"},
        TNoEventCase{"DatabaseWithoutItsUri", R"({"database":"away","spooled":0,"time":"12-07-50"})"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orv
