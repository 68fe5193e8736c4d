// The logger's state after the notifications of one or more runs.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "engine/uCommNotify.h"
#include "engine/uOrv7cCommThread.h"
#include "link/BootloaderProtocol.h"
#include "run/LoggerState.h"

namespace orv {
namespace {

using TSeen = std::vector<std::pair<std::int32_t, std::int32_t>>;

// One row of the table: the notifications in the order the tracker gets them, and the state they
// must leave after the last one. States in between are not checked, so a step that matters needs a
// row that ends there.
struct TStateCase {
  // Becomes part of the googletest test name through the generator at the end of the table, so it
  // must be unique and hold only letters, digits and underscores.
  const char* name;
  TSeen seen;
  TLoggerState state;
};

// Googletest finds this by the argument's type, so it has to stay in the namespace of TStateCase;
// without it a failed row would be shown as raw bytes.
void PrintTo(const TStateCase& c, std::ostream* os) { *os << c.name; }

class LoggerState : public ::testing::TestWithParam<TStateCase> {};

TEST_P(LoggerState, FollowsHowFarTheRunsGot) {
  // A new tracker for each row: nothing carries over from the row before, and NothingSeen checks
  // the state it starts in.
  TLoggerStateTracker tracker;
  // The tracker is not replaced at an ncRepeat, as what an earlier run left has to carry into the
  // next one.
  for (const auto& [code, value] : GetParam().seen) tracker.Observe(code, value);
  // Names are compared instead of enum values so that a failure reads well; the std::string makes
  // it a comparison of characters, not of addresses. Two states with the same name would pass for
  // each other here.
  EXPECT_EQ(LoggerStateName(tracker.State()), std::string(LoggerStateName(GetParam().state)));
}

// The class notification has one code for both programs of the logger; only its value tells the
// application from the bootloader.
constexpr std::pair<std::int32_t, std::int32_t> kApplication{ncDeviceClass, kClassOrv7WD};
constexpr std::pair<std::int32_t, std::int32_t> kBootloader{ncDeviceClass, kClassBootloaderBl3};
constexpr std::pair<std::int32_t, std::int32_t> kBegins{ncUpdateBegins, 0};
// The step that parts InBootloader from ProgrammedNotConfirmed: a run that has begun and ends with
// an ncRepeat stays in the former, and with kAllBlocks before that ncRepeat it reaches the latter.
constexpr std::pair<std::int32_t, std::int32_t> kAllBlocks{ncImageWritten, 0};
// High byte 1, low byte 0x34, which is 52: V1.52.
constexpr std::pair<std::int32_t, std::int32_t> kVersion{ncFirmwareVersion, 0x0134};

// What was seen first decides between two of the states: kApplication before kBootloader gives
// SentToBootloader, kBootloader alone FoundInBootloader, and an ncRepeat before kBootloader
// changes neither. How a run ends counts too: after kApplication and kVersion, an ncRepeat means
// SentToBootloader, but ecNotAccepted means NotChanged. RepeatBeginsAgain shows a state going
// back: kAllBlocks had led to ProgrammedNotConfirmed, and the second kBegins returns it to
// InBootloader.
INSTANTIATE_TEST_SUITE_P(
    Notifications, LoggerState,
    ::testing::Values(
        TStateCase{"NothingSeen", {}, TLoggerState::NotChanged},
        TStateCase{"NoAnswer", {{ncRepeat, 0}}, TLoggerState::NotChanged},
        TStateCase{"WrongModel", {kApplication, kVersion, {ncFailed, ecNotAccepted}}, TLoggerState::NotChanged},
        TStateCase{"StaysInItsApplication", {kApplication, kVersion, kApplication, kVersion, {ncFailed, ecNotAccepted}},
                   TLoggerState::NotChanged},
        // Sent to its bootloader by this run, ended before the programming start.
        TStateCase{"NoAnswerAfterTheEntryCommand", {kApplication, kVersion, {ncRepeat, 0}},
                   TLoggerState::SentToBootloader},
        TStateCase{"InfoOnly", {kApplication, kBootloader, {ncUpdateClass, kClassOrv7WD}, {ncFailed, ecInfoOnly}},
                   TLoggerState::SentToBootloader},
        TStateCase{"NoImage", {kApplication, kBootloader, {ncCheckImage, 1}, {ncFailed, ecNoImage}},
                   TLoggerState::SentToBootloader},
        TStateCase{"InvalidInfoAnswer", {kApplication, kBootloader, {ncFailed, ecInvalidAnswer}},
                   TLoggerState::SentToBootloader},
        TStateCase{"UnreadableImageLine", {kApplication, kBootloader, {ncLineUnreadable, 1500}, {ncFailed, ecLineUnreadable}},
                   TLoggerState::SentToBootloader},
        TStateCase{"CancelledInTheBootloader", {kApplication, kBootloader, {ncFailed, ecCancelled}},
                   TLoggerState::SentToBootloader},
        TStateCase{"RepeatFindsItInTheBootloaderItWasSentTo",
                   {kApplication, {ncRepeat, 0}, kBootloader, {ncFailed, ecNoImage}}, TLoggerState::SentToBootloader},
        // In its bootloader before the first run: an earlier update may have
        // erased its application.
        TStateCase{"FoundInItsBootloader", {kBootloader, {ncCheckImage, 1}, {ncFailed, ecNoImage}},
                   TLoggerState::FoundInBootloader},
        TStateCase{"FoundAfterAFirstRunWithoutAnswer", {{ncRepeat, 0}, kBootloader, {ncFailed, ecInfoOnly}},
                   TLoggerState::FoundInBootloader},
        TStateCase{"FoundThenRunningItsApplicationAgain", {kBootloader, {ncRepeat, 0}, kApplication, kVersion,
                                                           {ncFailed, ecNotAccepted}},
                   TLoggerState::NotChanged},
        TStateCase{"FoundThenUpdated", {kBootloader, kBegins, kAllBlocks, kApplication, {ncComplete, 0}},
                   TLoggerState::Updated},
        TStateCase{"ProgrammingBegun", {kBootloader, kBegins}, TLoggerState::InBootloader},
        TStateCase{"WrongEcho", {kBegins, {ncProgress, 40}, {ncEchoMismatch, 700}}, TLoggerState::InBootloader},
        TStateCase{"VectorBlockSentNoEcho", {kBegins, {ncProgress, 98}, {ncVectorBlock, 1}, {ncRepeat, 0}},
                   TLoggerState::InBootloader},
        TStateCase{"VectorBlockEchoed", {kBegins, {ncVectorBlock, 1}, kAllBlocks, {ncRepeat, 0}},
                   TLoggerState::ProgrammedNotConfirmed},
        TStateCase{"ApplicationStartLost", {kBootloader, kBegins, kAllBlocks, kBootloader, {ncFailed, ecWrongClass}},
                   TLoggerState::ProgrammedNotConfirmed},
        TStateCase{"OtherClassAfterRestart", {kBegins, kAllBlocks, {ncDeviceClass, 0x1234}, {ncFailed, ecWrongClass}},
                   TLoggerState::UpdatedOtherClass},
        TStateCase{"Completed", {kBegins, kAllBlocks, kApplication, {ncComplete, 0}}, TLoggerState::Updated},
        // A repeat that fails before its programming start leaves what the run
        // before it left; one that starts programming erases again.
        TStateCase{"RepeatFailsEarly", {kBegins, kAllBlocks, {ncRepeat, 0}, kApplication, {ncFailed, ecNotAccepted}},
                   TLoggerState::ProgrammedNotConfirmed},
        TStateCase{"RepeatBeginsAgain", {kBegins, kAllBlocks, {ncRepeat, 0}, kBootloader, kBegins, {ncRepeat, 0}},
                   TLoggerState::InBootloader},
        TStateCase{"CancelledWhileProgramming", {kBegins, {ncProgress, 12}, {ncFailed, ecCancelled}},
                   TLoggerState::InBootloader}),
    [](const auto& info) { return std::string(info.param.name); });

struct TSameLoggerCase {
  const char* name;
  TLoggerState state;
  TLoggerAnswer answer;
  // True means only that the answer does not rule the logger out, since a class and a version do
  // not identify a single device.
  bool same;
};

void PrintTo(const TSameLoggerCase& c, std::ostream* os) { *os << c.name; }

class SameLogger : public ::testing::TestWithParam<TSameLoggerCase> {};

constexpr TLoggerAnswer kOld{kClassOrv7WD, 0x0128};
constexpr TLoggerAnswer kNew{kClassOrv7WD, 0x0134};

// The logger answered V1.40 (kOld) before its runs, and was to be given V1.52 (kNew).
TEST_P(SameLogger, TellsALoggerPutOnInPlaceOfTheOneThatRunsLeft) {
  // The three answers have one type, so the compiler cannot catch a swap: first the answer before
  // the runs, then the one the image would give, last the one to judge.
  EXPECT_EQ(MayBeTheSameLogger(GetParam().state, kOld, kNew, GetParam().answer), GetParam().same);
}

// V1.16, neither the version before the runs nor the one to be installed, so it fits neither of
// them by chance.
constexpr TLoggerAnswer kOther{kClassOrv7WD, 0x0110};
constexpr TLoggerAnswer kBl3{kClassBootloaderBl3, 0x0300};

// The state limits what may answer. In these rows NotChanged accepts the old version only, and
// InBootloader a bootloader only, because the application is erased. ProgrammedNotConfirmed
// accepts the new version or a bootloader, as the start of the new application was not seen;
// Updated no longer accepts the bootloader. After FoundInBootloader even kOther passes, and after
// UpdatedOtherClass so does a class that is neither application nor bootloader.
INSTANTIATE_TEST_SUITE_P(
    Answers, SameLogger,
    ::testing::Values(TSameLoggerCase{"UnchangedAnswersAsBefore", TLoggerState::NotChanged, kOld, true},
                      TSameLoggerCase{"UnchangedAnswersWithAnotherVersion", TLoggerState::NotChanged, kOther, false},
                      TSameLoggerCase{"SentToBootloaderAnswersFromThere", TLoggerState::SentToBootloader, kBl3, true},
                      TSameLoggerCase{"SentToBootloaderSwitchedOffAndOn", TLoggerState::SentToBootloader, kOld, true},
                      TSameLoggerCase{"SentToBootloaderAnotherVersion", TLoggerState::SentToBootloader, kNew, false},
                      TSameLoggerCase{"FoundInItsBootloaderThenItsApplicationAnswers",
                                      TLoggerState::FoundInBootloader, kOther, true},
                      TSameLoggerCase{"ErasedAnswersFromItsBootloader", TLoggerState::InBootloader, kBl3, true},
                      TSameLoggerCase{"ErasedButAnApplicationAnswers", TLoggerState::InBootloader, kOld, false},
                      TSameLoggerCase{"ErasedButTheImageAnswers", TLoggerState::InBootloader, kNew, false},
                      TSameLoggerCase{"ProgrammedRunsTheImage", TLoggerState::ProgrammedNotConfirmed, kNew, true},
                      TSameLoggerCase{"ProgrammedStillInItsBootloader", TLoggerState::ProgrammedNotConfirmed, kBl3,
                                      true},
                      TSameLoggerCase{"ProgrammedButTheOldVersionAnswers", TLoggerState::ProgrammedNotConfirmed,
                                      kOld, false},
                      TSameLoggerCase{"UpdatedRunsTheImage", TLoggerState::Updated, kNew, true},
                      TSameLoggerCase{"UpdatedButTheOldVersionAnswers", TLoggerState::Updated, kOld, false},
                      TSameLoggerCase{"UpdatedButABootloaderAnswers", TLoggerState::Updated, kBl3, false},
                      TSameLoggerCase{"OtherClassAnswersWithAnything", TLoggerState::UpdatedOtherClass,
                                      TLoggerAnswer{0x1234, 0x0100}, true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orv
