// The whole update against the virtual logger over a pseudo-terminal: the real
// worker and serial code, with pauses recorded instead of waited for.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <mutex>

#include "FlashCheck.h"
#include "RecordingTarget.h"
#include "VirtualLogger.h"
#include "WaitFor.h"
#include "catalogue/uFWVersions.h"
#include "engine/uOptions.h"
#include "engine/uOrv7cCommThread.h"

namespace orv {
namespace {

using namespace std::chrono_literals;
using sim::TVirtualLogger;
using sim::TVirtualLoggerConfig;
using test::TNotification;
using test::TRecordingTarget;
using TPosts = std::vector<TNotification>;

// Guards gPauses, which the worker's thread fills while the test's thread clears and reads it.
std::mutex gPauseMutex;
std::vector<std::uint32_t> gPauses;

// The updater with its pauses recorded instead of waited for.
class TUpdaterWithoutPauses : public TOrv7cCommThread {
 public:
  using TOrv7cCommThread::TOrv7cCommThread;

 protected:
  // Returns at once, so retries cost no time; the recorded lengths let a test tell a smooth run
  // from one that had to repeat something.
  void Pause(std::uint32_t ms) override {
    std::lock_guard lock(gPauseMutex);
    gPauses.push_back(ms);
  }
};

// A run that posted nothing gets a pair of -1, since back() on an empty vector is undefined; the
// test then fails on its comparison instead of crashing.
TNotification Outcome(const TPosts& posted) { return posted.empty() ? TNotification{-1, -1} : posted.back(); }

// The values of the notifications with code `code`, in order.
std::vector<std::int32_t> ValuesOf(const TPosts& posted, std::int32_t code) {
  std::vector<std::int32_t> values;
  for (const auto& [c, v] : posted)
    if (c == code) values.push_back(v);
  return values;
}

// The notifications other than progress.
TPosts WithoutProgress(const TPosts& posted) {
  TPosts kept;
  std::copy_if(posted.begin(), posted.end(), std::back_inserter(kept),
               [](const TNotification& n) { return n.first != ncProgress; });
  return kept;
}

// Runs the real worker against a virtual logger, one run per call of Update. Options, the loaded
// file and the selected image are globals shared with the worker, so a test sets them after SetUp
// and before Update, and reads gSelectedImage only once Update has returned.
class UpdateAgainstVirtualLogger : public ::testing::Test {
 protected:
  // gFileHeader keeps its old value, so a test that fills gFileLines sets the header as well.
  void SetUp() override {
    gCancel = false;
    gCheckModel = gCheckClass = gCheckUpdateId = true;
    gReadInfoOnly = false;
    gSelectedImage = -1;
    gFileLines.clear();
    std::lock_guard lock(gPauseMutex);
    gPauses.clear();
  }
  void TearDown() override { SetUp(); }

  // Runs one update against a logger with `config` and returns what was posted.
  TPosts Update(const TVirtualLoggerConfig& config = {}) {
    logger = std::make_unique<TVirtualLogger>(config);
    auto target = std::make_shared<TRecordingTarget>();
    CreateCommThread<TUpdaterWithoutPauses>(target, 0, logger->PortPath());
    TPosts posted = target->WaitForOutcome(60s);
    // The outcome can be posted before the worker's thread has ended. Waiting for that end keeps
    // the thread from using the globals while TearDown resets them, and makes the comparison below
    // final: a late notification would already be in the list.
    EXPECT_TRUE(test::WaitFor([] { return !TCommThread::AnyWorkerRunning(); })) << "the worker's thread did not end";
    EXPECT_EQ(target->Posted(), posted) << "nothing may follow the outcome";
    return posted;
  }

  std::unique_ptr<TVirtualLogger> logger;
};

TEST_F(UpdateAgainstVirtualLogger, FullUpdateProgramsTheImageAndReportsEveryStep) {
  const TPosts posted = Update();

  // The whole sequence. Progress rises once to each value from 1 to
  // 1602 x 99 / 1603 while the blocks go out; the vector block (line 473) is
  // held back between 29 % and 30 %, and nothing but our own ncImageWritten
  // stands between its echo and the final identify.
  TPosts expected{{ncDeviceClass, 0x6617}, {ncFirmwareVersion, 0x0134}, {ncDeviceClass, 0xC802},
                  {ncFirmwareVersion, 0x0300}, {ncPlatform, 15},          {ncPrint, 19},
                  {ncInfoWord, 0},             {ncUpdateClass, 0x6617},   {ncUpdateId, 0xFFFE},
                  {ncCheckImage, 1},           {ncUpdateBegins, 0}};
  // Integer division makes 1602 * 99 / 1603 equal to 98, so progress stops there; neither 99 nor
  // 100 is posted, and ncComplete alone tells the end.
  for (std::int32_t percent = 1; percent <= 1602 * 99 / 1603; ++percent) {
    expected.push_back({ncProgress, percent});
    // 473 * 99 / 1603 is 29, so the notice that the vector block is held back follows directly on
    // progress 29.
    if (percent == 473 * 99 / 1603) expected.push_back({ncVectorBlock, 0});
  }
  expected.insert(expected.end(),
                  {{ncVectorBlock, 1}, {ncImageWritten, 0}, {ncDeviceClass, 0x6617}, {ncComplete, 0}});
  EXPECT_EQ(posted, expected);
  EXPECT_EQ(gSelectedImage, 1);
  {
    std::lock_guard lock(gPauseMutex);
    // A faultless run pauses these five times. A retry adds a pause, so the exact list also shows
    // that nothing had to be repeated.
    EXPECT_EQ(gPauses, (std::vector<std::uint32_t>{100, 100, 1, 500, 4000}));
  }

  // What the logger holds is the image, block for block.
  EXPECT_TRUE(test::FlashHoldsImage(logger->Flash(), 1));
  const auto counters = logger->Counters();
  EXPECT_EQ(counters.entryFramesRight, 1);
  // The read names its block by address over 64: 0x1800 / 64 is 96, and it happens once.
  EXPECT_EQ(counters.memoryReadBlocks, std::vector<std::uint16_t>{0x1800 / 64});
  EXPECT_EQ(counters.applicationStarts, 1);
}

TEST_F(UpdateAgainstVirtualLogger, LoggerAlreadyInItsBootloaderGetsNoEntryCommand) {
  TVirtualLoggerConfig config;
  config.startInBl3 = true;
  const TPosts posted = Update(config);
  EXPECT_EQ(Outcome(posted), (TNotification{ncComplete, 0}));
  // The first identify already meets the bootloader's class 0xC802, so the application's class
  // appears only after the restart. The final identify posts no firmware version, which leaves
  // just one for the whole run.
  EXPECT_EQ(ValuesOf(posted, ncDeviceClass), (std::vector<std::int32_t>{0xC802, 0x6617}));
  EXPECT_EQ(ValuesOf(posted, ncFirmwareVersion).size(), 1U);
  EXPECT_EQ(logger->Counters().entryFramesRight + logger->Counters().entryFramesWrong, 0);
}

// One way a logger or an option can make a run end, and what it must show.
struct TScenario {
  const char* name;
  // This and the two other functions may be left empty; the test calls only those that are set,
  // since calling an empty std::function throws.
  std::function<void(TVirtualLoggerConfig&)> logger;
  std::function<void()> options;
  TNotification outcome;
  std::function<void(const TPosts&, const sim::TLoggerCounters&)> check;
};

void PrintTo(const TScenario& s, std::ostream* os) { *os << s.name; }

class UpdateScenario : public UpdateAgainstVirtualLogger, public ::testing::WithParamInterface<TScenario> {};

// Options are applied here, after SetUp has reset the globals and before Update starts the worker.
// The check runs after the worker has ended, so it sees the complete list of notifications.
TEST_P(UpdateScenario, EndsAsTheLoggerDemands) {
  const TScenario& scenario = GetParam();
  TVirtualLoggerConfig config;
  if (scenario.logger) scenario.logger(config);
  if (scenario.options) scenario.options();
  const TPosts posted = Update(config);
  EXPECT_EQ(Outcome(posted), scenario.outcome);
  if (scenario.check) scenario.check(posted, logger->Counters());
}

const TNotification kCompleted{ncComplete, 0};
TNotification Failed(std::int32_t error) { return {ncFailed, error}; }

// Looks at both ends of the line: the logger received neither a programming start nor a data
// block, and the updater never announced an update. It has the signature of TScenario::check, so a
// scenario can name it directly or call it from a longer check.
void NothingProgrammed(const TPosts& posted, const sim::TLoggerCounters& counters) {
  EXPECT_EQ(counters.programmingStarts, 0);
  EXPECT_EQ(counters.dataBlocks, 0);
  EXPECT_TRUE(std::none_of(posted.begin(), posted.end(), [](auto& n) { return n.first == ncUpdateBegins; }));
}

// The handshake with a logger that runs its application, and what it posts.
const TPosts kHandshake{{ncDeviceClass, 0x6617}, {ncFirmwareVersion, 0x0134}, {ncDeviceClass, 0xC802},
                        {ncFirmwareVersion, 0x0300}};

TPosts Then(TPosts first, const TPosts& rest) {
  first.insert(first.end(), rest.begin(), rest.end());
  return first;
}

// The last `count` notifications other than progress.
TPosts LastOf(const TPosts& posted, std::size_t count) {
  const TPosts kept = WithoutProgress(posted);
  // The count is capped at the size of the list, so a run that posted less gives a shorter list
  // and a failed comparison, not an iterator before the beginning.
  return TPosts(kept.end() - static_cast<std::ptrdiff_t>(std::min(count, kept.size())), kept.end());
}

sim::TMessageAt First(sim::TMessageKind kind) { return {kind, 1}; }

// The built-in image as a loaded file whose header says it is for bootloader
// generation 2.
void FileForBootloaderTwo() {
  gFileHeader = GetImageHeader(1);
  gFileHeader.orv_bl = 2;
  gFileLines.clear();
  // GetImageLastLine is the index of the end record, not a count, hence <=. The end record has to
  // be copied as well, because a loaded file must finish with it.
  for (std::int32_t line = 0; line <= GetImageLastLine(1); ++line) gFileLines.push_back(GetImageLine(1, line));
  gSelectedImage = 0;
}

// Each entry gives a name, the change to the logger, the options, the outcome and a check; {}
// leaves a part out, so the default logger or the options from SetUp apply.
INSTANTIATE_TEST_SUITE_P(
    Loggers, UpdateScenario,
    ::testing::Values(
        TScenario{"OtherModelIsRefusedWithoutEntryCommand", [](auto& c) { c.appClass = 0x6601; }, {}, Failed(ecNotAccepted),
                  [](const TPosts& posted, const auto& counters) {
                    EXPECT_EQ(counters.entryFramesRight, 0);
                    EXPECT_EQ(posted.size(), 3U);  // class, version, outcome
                  }},
        TScenario{"OtherModelIsUpdatedWithModelCheckOff", [](auto& c) { c.appClass = 0x6601; },
                  [] { gCheckModel = false; }, kCompleted,
                  [](const TPosts&, const auto& counters) { EXPECT_EQ(counters.entryFramesRight, 1); }},
        TScenario{"LoggerThatStaysInItsApplicationIsRefused", [](auto& c) { c.ignoreBootloaderEntry = true; }, {},
                  Failed(ecNotAccepted),
                  [](const TPosts& posted, const auto&) {
                    // The second identify, made after the entry command, still finds the
                    // application's class instead of 0xC802.
                    EXPECT_EQ(ValuesOf(posted, ncDeviceClass), (std::vector<std::int32_t>{0x6617, 0x6617}));
                  }},
        TScenario{"OtherUpdateIdMatchesNoImage", [](auto& c) { c.updateId = 0x1234; }, {}, Failed(ecNoImage),
                  NothingProgrammed},
        TScenario{"UpdateIdIgnoredWithItsCheckOff", [](auto& c) { c.updateId = 0x1234; },
                  [] { gCheckUpdateId = false; }, kCompleted, {}},
        TScenario{"OtherUpdateClassMatchesNoImage", [](auto& c) { c.updateClass = 0x6601; }, {}, Failed(ecNoImage),
                  NothingProgrammed},
        TScenario{"UpdateClassIgnoredWithItsCheckOff", [](auto& c) { c.updateClass = 0x6601; },
                  [] { gCheckClass = false; }, kCompleted, {}},
        TScenario{"UnknownPlatformSkipsTheMemoryRead", [](auto& c) { c.platform = 16; }, {}, Failed(ecNoImage),
                  [](const TPosts& posted, const auto& counters) {
                    EXPECT_EQ(counters.memoryReads, 0);
                    // For platform 16 the updater posts 0xFFFF for all three values instead of
                    // what the logger holds, and no image matches them.
                    EXPECT_EQ(ValuesOf(posted, ncPlatform), std::vector<std::int32_t>{0xFFFF});
                    EXPECT_EQ(ValuesOf(posted, ncUpdateClass), std::vector<std::int32_t>{0xFFFF});
                    EXPECT_EQ(ValuesOf(posted, ncUpdateId), std::vector<std::int32_t>{0xFFFF});
                  }},
        TScenario{"PlatformFourteenIsTakenAsFifteen", [](auto& c) { c.platform = 14; }, {}, kCompleted,
                  [](const TPosts& posted, const auto& counters) {
                    EXPECT_EQ(ValuesOf(posted, ncPlatform), std::vector<std::int32_t>{15});
                    EXPECT_EQ(counters.memoryReadBlocks, std::vector<std::uint16_t>{0x1800 / 64});
                  }},
        TScenario{"ReadInfoOnlyStopsAfterTheSelection", {}, [] { gReadInfoOnly = true; }, Failed(ecInfoOnly),
                  [](const TPosts& posted, const auto& counters) {
                    NothingProgrammed(posted, counters);
                    EXPECT_EQ(gSelectedImage, 1);
                  }},
        TScenario{"ReadInfoOnlyWithoutMatchingImage", [](auto& c) { c.updateId = 0; }, [] { gReadInfoOnly = true; },
                  Failed(ecNoImage), NothingProgrammed},
        TScenario{"WrongEchoNamesTheLine", [](auto& c) { c.wrongEchoAtBlock = 5; }, {}, Failed(ecEchoMismatch),
                  [](const TPosts& posted, const auto&) {
                    EXPECT_EQ(ValuesOf(posted, ncEchoMismatch), std::vector<std::int32_t>{5});
                  }},
        TScenario{"WrongEchoOfTheVectorBlockNamesTheEndRecord", [](auto& c) { c.wrongEchoAtBlock = 1602; }, {},
                  Failed(ecEchoMismatch),
                  [](const TPosts& posted, const auto&) {
                    EXPECT_EQ(ValuesOf(posted, ncEchoMismatch), std::vector<std::int32_t>{1603});
                  }},
        TScenario{"OtherClassAfterTheRestart", [](auto& c) { c.restartClass = 0x6601; }, {}, Failed(ecWrongClass),
                  [](const TPosts& posted, const auto&) {
                    EXPECT_EQ(ValuesOf(posted, ncDeviceClass).back(), 0x6601);
                  }},
        TScenario{"WrongEchoOnlyInTheAddressField",
                  [](auto& c) {
                    c.wrongEchoAtBlock = 5;
                    // Counted from 0, character 5 of a record lies in its address, after the colon
                    // and the two digits of the length, so a comparison of the data alone would
                    // miss it.
                    c.wrongEchoCharacter = 5;
                  },
                  {}, Failed(ecEchoMismatch),
                  [](const TPosts& posted, const auto&) {
                    EXPECT_EQ(ValuesOf(posted, ncEchoMismatch), std::vector<std::int32_t>{5});
                  }},
        TScenario{"WrongEchoOnlyInItsFirstCharacter",
                  [](auto& c) {
                    c.wrongEchoAtBlock = 5;
                    c.wrongEchoCharacter = 0;
                  },
                  {}, Failed(ecEchoMismatch),
                  [](const TPosts& posted, const auto&) {
                    EXPECT_EQ(ValuesOf(posted, ncEchoMismatch), std::vector<std::int32_t>{5});
                  }},
        TScenario{"OtherClassAfterTheRestartWithClassCheckOff",
                  [](auto& c) { c.updateClass = c.restartClass = 0x6601; }, [] { gCheckClass = false; },
                  Failed(ecWrongClass),
                  [](const TPosts& posted, const auto& counters) {
                    // Turning the class check off lets the image be selected for update class
                    // 0x6601, but the class found after the restart is checked all the same. By
                    // then the image is written and the application started.
                    EXPECT_EQ(counters.applicationStarts, 1);
                    EXPECT_EQ(LastOf(posted, 2), (TPosts{{ncDeviceClass, 0x6601}, Failed(ecWrongClass)}));
                  }},
        TScenario{"ImageForAnotherBootloaderIsNeverSelected", {},
                  [] {
                    FileForBootloaderTwo();
                    // With these two checks off, the bootloader generation in the header is what
                    // remains to refuse the file.
                    gCheckClass = gCheckUpdateId = false;
                  },
                  Failed(ecNoImage),
                  [](const TPosts& posted, const auto& counters) {
                    NothingProgrammed(posted, counters);
                    EXPECT_EQ(ValuesOf(posted, ncCheckImage), std::vector<std::int32_t>{0});
                    EXPECT_EQ(gSelectedImage, -1);
                  }},
        // The bootloader's requests are not repeated as a whole run: no valid
        // answer to them is an invalid answer.
        TScenario{"SilentBootloaderAtTheInfoRequest",
                  [](auto& c) { c.silentFromMessage = First(sim::TMessageKind::InfoRequest); }, {},
                  Failed(ecInvalidAnswer),
                  [](const TPosts& posted, const auto& counters) {
                    // The request is sent five times in all before the updater gives up.
                    EXPECT_EQ(counters.infoRequests, 5);
                    EXPECT_EQ(counters.memoryReads, 0);
                    EXPECT_EQ(WithoutProgress(posted), Then(kHandshake, {Failed(ecInvalidAnswer)}));
                    NothingProgrammed(posted, counters);
                  }},
        TScenario{"SilentBootloaderAtTheMemoryRead",
                  [](auto& c) { c.silentFromMessage = First(sim::TMessageKind::MemoryRead); }, {},
                  Failed(ecInvalidAnswer),
                  [](const TPosts& posted, const auto& counters) {
                    EXPECT_EQ(counters.memoryReads, 5);
                    // The info request was answered, yet ncPlatform is not among the
                    // notifications: the updater posts nothing from that answer until the memory
                    // read has succeeded too.
                    EXPECT_EQ(WithoutProgress(posted), Then(kHandshake, {Failed(ecInvalidAnswer)}));
                    NothingProgrammed(posted, counters);
                  }},
        TScenario{"InfoAnswerNotBeginningWithAColon",
                  [](auto& c) {
                    c.changedAnswerTo = First(sim::TMessageKind::InfoRequest);
                    c.changedCharacter = 0;
                  },
                  {}, Failed(ecInvalidAnswer),
                  [](const TPosts& posted, const auto& counters) {
                    EXPECT_EQ(counters.infoRequests, 1) << "an answer that arrived whole is not asked for again";
                    EXPECT_EQ(WithoutProgress(posted), Then(kHandshake, {Failed(ecInvalidAnswer)}));
                  }},
        TScenario{"SilentLoggerAsksForARepeat", [](auto& c) { c.silentFromStart = true; }, {}, {ncRepeat, 0}, {}},
        TScenario{"SilenceAtTheSecondIdentifyAsksForARepeat",
                  [](auto& c) { c.silentFromMessage = sim::TMessageAt{sim::TMessageKind::Identify, 2}; }, {},
                  {ncRepeat, 0},
                  [](const TPosts& posted, const auto& counters) {
                    EXPECT_EQ(posted, (TPosts{{ncDeviceClass, 0x6617}, {ncFirmwareVersion, 0x0134}, {ncRepeat, 0}}));
                    EXPECT_EQ(counters.entryFramesRight, 1);
                    // One identify that the application answered, then five tries that go
                    // unanswered.
                    EXPECT_EQ(counters.identifyFrames, 1 + 5);
                  }},
        TScenario{"SilenceAtTheProgrammingStartAsksForARepeat",
                  [](auto& c) { c.silentFromMessage = First(sim::TMessageKind::ProgrammingStart); }, {},
                  {ncRepeat, 0},
                  [](const TPosts& posted, const auto& counters) {
                    EXPECT_EQ(LastOf(posted, 3), (TPosts{{ncCheckImage, 1}, {ncUpdateBegins, 0}, {ncRepeat, 0}}));
                    EXPECT_EQ(counters.programmingStarts, 5);
                    EXPECT_EQ(counters.dataBlocks, 0);
                  }},
        TScenario{"SilenceAtTheFinalIdentifyAsksForARepeat",
                  [](auto& c) { c.silentFromMessage = sim::TMessageAt{sim::TMessageKind::Identify, 3}; }, {},
                  {ncRepeat, 0},
                  [](const TPosts& posted, const auto& counters) {
                    EXPECT_EQ(LastOf(posted, 3), (TPosts{{ncVectorBlock, 1}, {ncImageWritten, 0}, {ncRepeat, 0}}));
                    EXPECT_EQ(counters.applicationStarts, 1);
                    // Two identifies were answered before the programming, and the third is tried
                    // five times after the restart, which makes 7 frames.
                    EXPECT_EQ(counters.identifyFrames, 2 + 5);
                  }},
        TScenario{"SilenceDuringProgrammingAsksForARepeat", [](auto& c) { c.silentFromBlock = 100; }, {},
                  {ncRepeat, 0}, {}},
        TScenario{"CancelEndsTheRun", {}, [] { gCancel = true; }, Failed(ecCancelled),
                  [](const TPosts& posted, const auto& counters) {
                    EXPECT_EQ(posted.size(), 1U);
                    // gCancel is set before the worker starts, so the run ends before even a blank
                    // frame reaches the logger.
                    EXPECT_EQ(counters.blankFrames, 0);
                  }},
        TScenario{"NoisyLineIsOvercomeByRetries",
                  [](auto& c) {
                    c.corruptProbability = 0.0001;
                    c.noiseProbability = 0.01;
                    c.seed = 7;
                  },
                  {}, kCompleted,
                  [](const TPosts&, const auto&) {
                    std::lock_guard lock(gPauseMutex);
                    EXPECT_GT(gPauses.size(), 5U) << "the faults should have cost some retries";
                  }}),
    [](const auto& info) { return std::string(info.param.name); });

// A loaded firmware file with a faulty body: the run stops before or while programming.
struct TBadBody {
  const char* name;
  std::vector<std::string> lines;
  std::vector<TNotification> expected;  // the last notifications
};

void PrintTo(const TBadBody& b, std::ostream* os) { *os << b.name; }

class BadFirmwareFile : public UpdateAgainstVirtualLogger, public ::testing::WithParamInterface<TBadBody> {};

TEST_P(BadFirmwareFile, StopsAtTheFaultyLine) {
  // The header comes from a built-in image that suits the logger, so that only the lines can stop
  // the run.
  gFileHeader = GetImageHeader(1);
  gFileLines = GetParam().lines;
  gSelectedImage = 0;
  const TPosts posted = Update();
  // The subtraction below would leave the range if fewer notifications had been posted than
  // expected.
  ASSERT_GE(posted.size(), GetParam().expected.size());
  // Progress is not filtered out as in LastOf, so the expected lists also state that none is
  // posted in between.
  EXPECT_EQ(TPosts(posted.end() - static_cast<std::ptrdiff_t>(GetParam().expected.size()), posted.end()),
            GetParam().expected);
  EXPECT_EQ(ValuesOf(posted, ncCheckImage), std::vector<std::int32_t>{0});
}

// The whole built-in image as a loaded file, one record near its end damaged:
// the run stops before the programming start, so the logger keeps its
// application.
TEST_F(UpdateAgainstVirtualLogger, DamagedRecordNearTheEndStopsTheRunBeforeAnythingIsWritten) {
  constexpr std::int32_t kDamagedLine = 1500;
  gFileHeader = GetImageHeader(1);
  for (std::int32_t line = 0; line <= GetImageLastLine(1); ++line) gFileLines.push_back(GetImageLine(1, line));
  // Swaps the last digit for one that surely differs: a 0 becomes 1 and anything else 0. The
  // record then fails its checksum while its length stays right.
  gFileLines[kDamagedLine].back() = gFileLines[kDamagedLine].back() == '0' ? '1' : '0';  // its checksum
  gSelectedImage = 0;
  const TPosts posted = Update();
  EXPECT_EQ(LastOf(posted, 3), (TPosts{{ncCheckImage, 0}, {ncLineUnreadable, kDamagedLine}, Failed(ecLineUnreadable)}));
  EXPECT_EQ(logger->Counters().programmingStarts, 0);
  EXPECT_TRUE(logger->Flash().empty());
}

constexpr std::int32_t kVectorBlockLine = 473;

INSTANTIATE_TEST_SUITE_P(
    Bodies, BadFirmwareFile,
    ::testing::Values(
        TBadBody{"LineThatDoesNotDecode", {GetImageLine(1, 0), "garbage", ":00000001FF"},
                 {{ncCheckImage, 0}, {ncLineUnreadable, 1}, {ncFailed, ecLineUnreadable}}},
        TBadBody{"OnlyTheEndRecord", {":00000001FF"}, {{ncCheckImage, 0}, {ncFailed, ecLastLine}}},
        TBadBody{"EndRecordWithTrailingText", {GetImageLine(1, 0), ":00000001FF "}, {{ncCheckImage, 0}, {ncFailed, ecLastLine}}},
        TBadBody{"NoEndRecord", {GetImageLine(1, 0), GetImageLine(1, 1)}, {{ncCheckImage, 0}, {ncFailed, ecLastLine}}},
        TBadBody{"OtherRecordsAreNotSentAndTheVectorBlockGoesLast",
                 {":0100000500FA", GetImageLine(1, kVectorBlockLine), ":00000001FF"},
                 {{ncUpdateBegins, 0},
                  {ncVectorBlock, 0},
                  {ncVectorBlock, 1},
                  {ncImageWritten, 0},
                  {ncDeviceClass, 0x6617},
                  {ncComplete, 0}}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orv
