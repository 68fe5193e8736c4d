// The virtual logger's power: cuts at chosen moments of a real update over a
// pseudo-terminal, and what the logger is when power comes back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CampaignImage.h"
#include "Oracle.h"
#include "SimOptions.h"
#include "UpdateLoop.h"
#include "VirtualLogger.h"

namespace orv::campaign {
namespace {

using sim::TPowerCut;
using sim::TPowerCutPhase;
using sim::TVirtualLogger;
using sim::TVirtualLoggerConfig;

// The messages of an update of the short image from the application: two
// wake-up frames, identify, entry command, identify, info request, memory
// read, programming start, the blocks (the vector block last), application
// start, identify.
constexpr std::uint32_t kEntryMessage = 4;
constexpr std::uint32_t kInfoMessage = 6;
constexpr std::uint32_t kFirstBlockMessage = 9;
constexpr std::uint32_t kVectorBlockMessage = kFirstBlockMessage + kShortImageBlocks - 1;
constexpr std::uint16_t kProgrammedClass = 0x6618;

TPowerCut Cut(std::uint32_t message, TPowerCutPhase phase, std::uint32_t character = 1,
              std::optional<std::uint32_t> backAfter = std::nullopt) {
  return {message, phase, character, backAfter};
}

class PowerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { UseCampaignWorker(); }

  // One command of the short image with at most `maxRepeats` repeats;
  // `firstClass` gets the class the logger identified with first, as the
  // report line gives it.
  TLoopOutcome Update(const TVirtualLogger& logger, int maxRepeats = 1, int* firstClass = nullptr) {
    TLoopSettings settings;
    settings.selectedImage = UseImage(TImageKind::Short);
    settings.maxRepeats = maxRepeats;
    settings.report = [firstClass](const std::string& text) {
      constexpr std::string_view kClass = "Class ";
      if (firstClass && *firstClass < 0 && text.rfind(kClass, 0) == 0)
        *firstClass = std::stoi(text.substr(kClass.size()));
    };
    return RunCommand(logger.PortPath(), settings);
  }
};

struct TPowerBackCase {
  const char* name;
  bool startInBl3;
  TPowerCut cut;
  sim::TLoggerMode modeAfter;
  std::size_t blocksKept;
  int classAfter;  // what the logger identifies with when power is back
};

void PrintTo(const TPowerBackCase& c, std::ostream* os) { *os << c.name; }

class PowerBack : public PowerTest, public ::testing::WithParamInterface<TPowerBackCase> {};

TEST_P(PowerBack, StartsAsItsMemorySays) {
  const TPowerBackCase& c = GetParam();
  TVirtualLoggerConfig config;
  config.startInBl3 = c.startInBl3;
  config.restartClass = kProgrammedClass;  // the programmed image's application tells itself apart
  config.powerCuts = {c.cut};
  TVirtualLogger logger(config);
  // The cut is what counts here, not how the command gives up after it: no
  // repeat waits for the dead logger's time-outs.
  Update(logger, 0);
  ASSERT_FALSE(logger.Powered());

  // Power comes back to the same logger, and to another that only gets its memory.
  TVirtualLoggerConfig fromMemory;
  fromMemory.restartClass = kProgrammedClass;
  fromMemory.powerUpMemory = logger.NonVolatile();
  TVirtualLogger other(fromMemory);
  logger.PowerBack();
  for (TVirtualLogger* back : {&logger, &other}) {
    EXPECT_TRUE(back->Powered());
    EXPECT_EQ(back->Mode(), c.modeAfter);
    EXPECT_EQ(back->Flash().size(), c.blocksKept);
    int firstClass = -1;
    Update(*back, 1, &firstClass);
    EXPECT_EQ(firstClass, c.classAfter);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cuts, PowerBack,
    ::testing::Values(
        TPowerBackCase{"BeforeTheInfoRequestTheApplicationRunsAgain", false,
                       Cut(kInfoMessage, TPowerCutPhase::BeforeMessage), sim::TLoggerMode::Application, 0,
                       0x6617},
        TPowerBackCase{"AfterTheEntryCommandTheApplicationRunsAgain", false,
                       Cut(kEntryMessage, TPowerCutPhase::AfterMessage), sim::TLoggerMode::Application, 0,
                       0x6617},
        TPowerBackCase{"InABlocksEchoBl3KeepsTheBlocksWritten", false,
                       Cut(kFirstBlockMessage + 9, TPowerCutPhase::InAnswer, 70), sim::TLoggerMode::Bl3, 10,
                       0xC802},
        TPowerBackCase{"InTheMiddleOfABlockItIsLost", false,
                       Cut(kFirstBlockMessage + 9, TPowerCutPhase::InMessage, 70), sim::TLoggerMode::Bl3, 9,
                       0xC802},
        TPowerBackCase{"BeforeTheVectorBlockBl3Stays", false,
                       Cut(kVectorBlockMessage, TPowerCutPhase::BeforeMessage), sim::TLoggerMode::Bl3,
                       kShortImageBlocks - 1, 0xC802},
        TPowerBackCase{"AfterTheVectorBlockTheProgrammedImageBoots", false,
                       Cut(kVectorBlockMessage, TPowerCutPhase::AfterMessage), sim::TLoggerMode::Application,
                       kShortImageBlocks, kProgrammedClass},
        TPowerBackCase{"ABrokenOffProgrammingStaysBrokenOff", true, Cut(3, TPowerCutPhase::AfterMessage),
                       sim::TLoggerMode::Bl3, 0, 0xC802}),
    [](const auto& info) { return std::string(info.param.name); });

struct TBrownOutCase {
  const char* name;
  TPowerCut cut;
  int runs;  // of the command that completes
};

void PrintTo(const TBrownOutCase& c, std::ostream* os) { *os << c.name; }

class BrownOut : public PowerTest, public ::testing::WithParamInterface<TBrownOutCase> {};

// Power that comes back while the updater still tries: the run goes on where
// the logger can, and the flash ends up as the image.
TEST_P(BrownOut, TheCommandStillWritesTheImage) {
  TVirtualLoggerConfig config;
  config.powerCuts = {GetParam().cut};
  config.keepRecord = true;
  TVirtualLogger logger(config);
  const TLoopOutcome outcome = Update(logger);
  EXPECT_EQ(outcome.end, TLoopEnd::Completed);
  EXPECT_EQ(outcome.runs, GetParam().runs);
  EXPECT_EQ(logger.Record().powerLosses, 1U);
  const sim::TFlash image = ImageFlash(0);
  EXPECT_EQ(WrongBytes(logger.Flash(), image), 0U);
  EXPECT_EQ(VectorBlockTooEarly(logger.Record().flash, image), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(
    Cuts, BrownOut,
    ::testing::Values(
        // BL3 comes back and takes the block again.
        TBrownOutCase{"InABlocksEcho", Cut(kFirstBlockMessage + 3, TPowerCutPhase::InAnswer, 20, 2), 1},
        // The application comes back: the run ends, and the repeat starts afresh.
        TBrownOutCase{"AfterTheVectorBlock", Cut(kVectorBlockMessage, TPowerCutPhase::InAnswer, 5, 0), 2},
        // Nothing asks anything of the logger before the final identify.
        TBrownOutCase{"BeforeTheApplicationStart", Cut(kVectorBlockMessage + 1, TPowerCutPhase::BeforeMessage, 1, 0),
                      1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PowerTest, PowerStaysAwayUntilBroughtBack) {
  TVirtualLoggerConfig config;
  config.powerCuts = {Cut(kFirstBlockMessage, TPowerCutPhase::BeforeMessage)};
  config.keepRecord = true;
  TVirtualLogger logger(config);
  const TLoopOutcome outcome = Update(logger);
  EXPECT_EQ(outcome.end, TLoopEnd::GaveUp);
  EXPECT_EQ(outcome.code, 30);
  const sim::TLoggerRecord record = logger.Record();
  ASSERT_GE(record.messages.size(), kFirstBlockMessage);
  EXPECT_TRUE(std::none_of(record.messages.begin() + kFirstBlockMessage - 1, record.messages.end(),
                           [](const sim::TReceivedMessage& m) { return m.powered || m.answered != 0; }))
      << "a logger without power takes nothing in and answers nothing";
}

// Everything the logger receives is changed or lost on the way: it hears
// nothing, while its answers' faults would leave what it receives alone. One
// run shows it; a repeat would only wait for the same time-outs again.
TEST_F(PowerTest, FaultsOnWhatTheLoggerReceives) {
  for (const auto set : {&TVirtualLoggerConfig::rxDropProbability, &TVirtualLoggerConfig::rxCorruptProbability}) {
    TVirtualLoggerConfig config;
    config.*set = 1;
    TVirtualLogger logger(config);
    EXPECT_EQ(Update(logger, 0).end, TLoopEnd::GaveUp);
    EXPECT_EQ(logger.Counters(), sim::TLoggerCounters{});
  }
}

// What the logger received in an update on a line that loses and changes
// characters in both directions, drawn from `seed`.
std::vector<std::string> ReceivedOnABadLine(std::uint64_t seed) {
  TVirtualLoggerConfig config;
  config.dropProbability = config.corruptProbability = 3e-4;
  config.rxDropProbability = config.rxCorruptProbability = 3e-4;
  config.seed = seed;
  config.keepRecord = true;
  TVirtualLogger logger(config);
  TLoopSettings settings;
  settings.selectedImage = UseImage(TImageKind::Short);
  RunCommand(logger.PortPath(), settings);
  std::vector<std::string> received;
  for (const sim::TReceivedMessage& message : logger.Record().messages) received.push_back(message.text);
  return received;
}

// A case of the campaign runs again alone the same way: the faults on both
// directions follow from the seed and the conversation alone.
TEST_F(PowerTest, TheSameSeedGivesTheSameBadLine) {
  const std::vector<std::string> first = ReceivedOnABadLine(7);
  EXPECT_EQ(ReceivedOnABadLine(7), first);
  EXPECT_NE(ReceivedOnABadLine(8), first);
}

struct TCutOptionCase {
  const char* text;
  std::optional<TPowerCut> cut;  // none: refused
};

void PrintTo(const TCutOptionCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class PowerCutOption : public ::testing::TestWithParam<TCutOptionCase> {};

TEST_P(PowerCutOption, ReadsTheCutOrRefusesIt) {
  const auto cut = sim::ParsePowerCut(GetParam().text);
  EXPECT_EQ(cut, GetParam().cut);
  if (cut) {
    EXPECT_EQ(sim::ParsePowerCut(sim::PowerCutText(*cut)), cut) << "its text reads back";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, PowerCutOption,
    ::testing::Values(TCutOptionCase{"5", Cut(5, TPowerCutPhase::BeforeMessage)},
                      TCutOptionCase{"17:in-answer:69", Cut(17, TPowerCutPhase::InAnswer, 69)},
                      TCutOptionCase{"3:after+2", Cut(3, TPowerCutPhase::AfterMessage, 1, 2)},
                      TCutOptionCase{"4:in-message+0", Cut(4, TPowerCutPhase::InMessage, 1, 0)},
                      TCutOptionCase{"40:before", Cut(40, TPowerCutPhase::BeforeMessage)},
                      TCutOptionCase{"0", std::nullopt}, TCutOptionCase{"", std::nullopt},
                      TCutOptionCase{"5:sideways", std::nullopt}, TCutOptionCase{"5:before:3", std::nullopt},
                      TCutOptionCase{"5:in-message:x", std::nullopt}, TCutOptionCase{"5+", std::nullopt},
                      TCutOptionCase{"5:in-answer:1:2", std::nullopt}, TCutOptionCase{"5+-1", std::nullopt}));

TEST(SimPowerOptions, EachCutIsForTheNextLifeAndTheOtherFaultsAreSet) {
  sim::TSimOptions options;
  EXPECT_EQ(sim::ParseSimOptions({"--power-cut", "9", "--power-cut=12:in-answer:3+1", "--rx-drop", "0.25",
                                  "--rx-corrupt=0.5", "--flaky-write", "0.125"},
                                 options),
            "");
  EXPECT_EQ(options.config.writeFailProbability, 0.125);
  EXPECT_EQ(options.config.powerCuts,
            (std::vector<TPowerCut>{Cut(9, TPowerCutPhase::BeforeMessage), Cut(12, TPowerCutPhase::InAnswer, 3, 1)}));
  EXPECT_EQ(options.config.rxDropProbability, 0.25);
  EXPECT_EQ(options.config.rxCorruptProbability, 0.5);
  EXPECT_NE(sim::ParseSimOptions({"--rx-drop", "2"}, options), "");
}

}  // namespace
}  // namespace orv::campaign
