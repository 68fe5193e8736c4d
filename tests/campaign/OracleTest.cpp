// The campaign's oracle over made-up records, and its prediction for a bad
// line over the messages of a clean update.
#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

#include "Oracle.h"
#include "Prediction.h"
#include "engine/uCommNotify.h"
#include "link/BootloaderProtocol.h"
#include "link/CommandFrame.h"
#include "link/Crc8.h"
#include "link/HexRecord.h"

namespace orv::campaign {
namespace {

using sim::TFlashChange;
using TKind = sim::TFlashChange::TKind;

// Fills a whole block with one byte value, so a case can show right data, as 0x22 for block 2, or
// wrong data, as 0x23.
sim::TFlashBlock Filled(std::uint8_t value) {
  sim::TFlashBlock block;
  block.fill(value);
  return block;
}

// An image of blocks 1 and 2 and the vector block.
const sim::TFlash kImage = {{1, Filled(0x11)}, {2, Filled(0x22)}, {kVectorBlock, Filled(0x33)}};

TFlashChange Erase() { return {TKind::Erase, 0, {}}; }
TFlashChange Write(std::uint16_t block, std::uint8_t value) { return {TKind::Write, block, Filled(value)}; }

// One sequence of flash changes in the order they happened; `early` tells whether the vector block
// in it came before the rest of the image was in place.
struct TOrderCase {
  const char* name;
  std::vector<TFlashChange> changes;
  bool early;
};

// GoogleTest finds PrintTo by the argument's namespace, so it has to stay beside the type; a
// failure then shows the case's name.
void PrintTo(const TOrderCase& c, std::ostream* os) { *os << c.name; }

class VectorOrder : public ::testing::TestWithParam<TOrderCase> {};

TEST_P(VectorOrder, IsJudgedFromTheRecord) {
  EXPECT_EQ(VectorBlockTooEarly(GetParam().changes, kImage).has_value(), GetParam().early);
}

// An erase starts the count afresh, and what a block holds when the vector block is written
// decides: block 1 written as 0x11 and then as 0x10 counts as wrong. Without a write of the vector
// block there is nothing to report. The names become parts of test names, so they must be unique
// and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Records, VectorOrder,
    ::testing::Values(
        TOrderCase{"Last", {Erase(), Write(1, 0x11), Write(2, 0x22), Write(kVectorBlock, 0x33)}, false},
        TOrderCase{"InterruptedRunsBeforeAWholeOne",
                   {Erase(), Write(1, 0x11), Erase(), Write(1, 0x11), Write(2, 0x22), Write(kVectorBlock, 0x33)},
                   false},
        TOrderCase{"NothingWrittenYet", {Erase(), Write(1, 0x11)}, false},
        TOrderCase{"BeforeABlock", {Erase(), Write(1, 0x11), Write(kVectorBlock, 0x33), Write(2, 0x22)}, true},
        TOrderCase{"WithoutAProgrammingStart", {Write(1, 0x11), Write(2, 0x22), Write(kVectorBlock, 0x33)}, true},
        TOrderCase{"BlocksOfAnEarlierRunDoNotCount",
                   {Erase(), Write(1, 0x11), Write(2, 0x22), Erase(), Write(1, 0x11), Write(kVectorBlock, 0x33)},
                   true},
        TOrderCase{"ABlockWithOtherData", {Erase(), Write(1, 0x11), Write(2, 0x23), Write(kVectorBlock, 0x33)}, true},
        TOrderCase{"ABlockWrittenAgainWrong",
                   {Erase(), Write(1, 0x11), Write(2, 0x22), Write(1, 0x10), Write(kVectorBlock, 0x33)}, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WrongBytes, CountsEveryByteThatIsNotTheImages) {
  sim::TFlash flash = kImage;
  EXPECT_EQ(WrongBytes(flash, kImage), 0U);
  // Each changed byte counts once, whichever of its bits differs.
  flash[2][5] ^= 0x40;
  flash[2][6] ^= 0x01;
  EXPECT_EQ(WrongBytes(flash, kImage), 2U);
  // A block missing from the flash counts with its whole length, on top of the two bytes changed
  // above.
  flash.erase(1);
  EXPECT_EQ(WrongBytes(flash, kImage), 2U + kBlockLength);
  // A block the image does not have counts whole as well, even when filled with zeros.
  flash[7] = Filled(0);
  EXPECT_EQ(WrongBytes(flash, kImage), 2U + 2 * kBlockLength);
}

// Only the first byte matters here: ConsequenceOf knows a frame by its size and its code, so the
// rest can stay zero without a valid CRC.
std::string Frame(std::uint8_t code) {
  std::string frame(kFrameSize, '\0');
  frame[0] = static_cast<char>(code);
  return frame;
}

// The record is a data length of 1, a zero address, the type and the code as its only data byte.
// It must decode again, or ConsequenceOf would take the message for one that nothing depends on.
std::string Command(std::uint8_t code) {
  std::string line;
  const std::uint8_t record[] = {1, 0, 0, kRecordTypeCommand, code};
  EncodeRecordLine(record, line);
  return line;
}

std::string Block(std::uint16_t block) {
  // The block number goes into the address high byte first: block 0x0102 gives 0x01, 0x02. The
  // data is arbitrary, since the prediction looks only at the record's type and the line's length.
  std::vector<std::uint8_t> record{kBlockLength, static_cast<std::uint8_t>(block >> 8),
                                   static_cast<std::uint8_t>(block), kRecordTypeData};
  record.resize(record.size() + kBlockLength, 0x5A);
  std::string line;
  EncodeRecordLine(record, line);
  return line;
}

// A clean update of two blocks from the application, as the logger records it.
std::vector<sim::TReceivedMessage> CleanUpdate() {
  const std::uint8_t identify = 0x80 | kCmdIdentify;
  // The last number of each entry is the count of characters answered; 0 makes the prediction
  // treat the message as sent once, with no retry.
  return {{Frame(0), 1, true, 0},
          {Frame(0), 1, true, 0},
          {Frame(identify), 1, true, 8},
          {Frame(0x80 | kCmdBootloaderEntry), 1, true, 0},
          {Frame(identify), 1, true, 8},
          {Command(kBlInfoRequest), 1, true, 23},
          {Command(kBlMemoryRead), 1, true, 139},
          {Command(kBlProgrammingStart), 1, true, 13},
          {Block(1), 1, true, 139},
          {Block(kVectorBlock), 1, true, 139},
          {Command(kBlApplicationStart), 1, true, 0},
          {Frame(identify), 1, true, 8}};
}

TEST(Prediction, TellsWhatEachLostMessageEndsTheRunWith) {
  const std::vector<TExchange> exchanges = ExchangesOf(CleanUpdate(), false);
  std::vector<int> failures;
  std::vector<std::optional<int>> firstCharacterChanged;
  std::vector<bool> inBl3;
  for (const TExchange& e : exchanges) {
    failures.push_back(e.failure);
    firstCharacterChanged.push_back(e.firstCharacterChanged);
    inBl3.push_back(e.inBl3);
  }
  EXPECT_EQ(failures, (std::vector<int>{0, 0, ecNoAnswer, ecNotAccepted, ecNoAnswer, ecInvalidAnswer,
                                        ecInvalidAnswer, ecNoAnswer, ecNoAnswer, ecNoAnswer, ecWrongClass,
                                        ecNoAnswer}));
  // An empty value, for exchanges in which a changed first character has no outcome of its own:
  // the frames and the unanswered application start.
  const std::optional<int> frame;
  EXPECT_EQ(firstCharacterChanged,
            (std::vector<std::optional<int>>{frame, frame, frame, frame, frame, ecInvalidAnswer, ecInvalidAnswer, 0,
                                             ecEchoMismatch, ecEchoMismatch, frame, frame}));
  // The mode is noted before the message takes effect, so the entry command still counts as in the
  // application and the application start as in BL3.
  EXPECT_EQ(inBl3, (std::vector<bool>{false, false, false, false, true, true, true, true, true, true, true, false}));
  EXPECT_EQ(exchanges[8].request, 139U);
  EXPECT_EQ(exchanges[8].answer, 139U);
}

struct TRateCase {
  double rate;
  int maxRepeats;
};

void PrintTo(const TRateCase& c, std::ostream* os) { *os << "rate " << c.rate << ", " << c.maxRepeats << " repeats"; }

class PredictionAtRate : public ::testing::TestWithParam<TRateCase> {};

// Every command ends one way or another, and a worse line or fewer repeats
// never make it more likely to complete.
TEST_P(PredictionAtRate, AccountsForEveryEndAndWorsensWithTheLine) {
  const auto [rate, repeats] = GetParam();
  const auto fromApplication = ExchangesOf(CleanUpdate(), false);
  // Skips the two wake-up frames, the first identify and the entry command; what remains starts
  // with the identify that BL3 answers.
  const std::vector<TExchange> fromBl3(fromApplication.begin() + 4, fromApplication.end());
  const TPrediction p = Predict(fromApplication, fromBl3, false, {rate, rate, 0}, repeats);
  const double failed = std::accumulate(p.failed.begin(), p.failed.end(), 0.0,
                                        [](double sum, const auto& entry) { return sum + entry.second; });
  // A command completes, ends with an error or runs out of repeats, so the chances add up to 1 but
  // for rounding.
  EXPECT_NEAR(p.completed + failed + p.gaveUp, 1.0, 1e-12);
  // With no write faults, a wrong echo comes only from a changed first character, and each one
  // counted is also counted as a repeat.
  EXPECT_LE(p.wrongEchoes, p.repeats);
  const TPrediction worse = Predict(fromApplication, fromBl3, false, {rate * 2, rate * 2, 0}, repeats);
  EXPECT_LE(worse.completed, p.completed);
  EXPECT_GE(worse.retries, p.retries);
  // At 0 repeats there is no smaller number to compare with: -1 would make Predict's loop run no
  // run at all.
  if (repeats > 0) {
    EXPECT_LE(Predict(fromApplication, fromBl3, false, {rate, rate, 0}, repeats - 1).completed, p.completed);
  }
  // Exact comparison holds here, since each power taken is of 1 or 0 and no rounding enters.
  if (rate == 0) {
    EXPECT_EQ(p.completed, 1.0);
    EXPECT_EQ(p.retries, 0.0);
  }
}

// Two blocks, each written wrong half the time: a run gets through with a
// chance of 1/4, and each run that does not is repeated at once.
TEST(Prediction, AFlakyFlashRepeatsTheRunAtOnce) {
  const auto fromApplication = ExchangesOf(CleanUpdate(), false);
  const std::vector<TExchange> fromBl3(fromApplication.begin() + 4, fromApplication.end());
  // Three repeats make four runs, so giving up has the chance 0.75^4 = 0.3164. The last run's
  // wrong echo is followed by no repeat and is left out of `wrongEchoes`, which gives 0.75 +
  // 0.5625 + 0.4219 = 1.7344. A wrong echo ends its run at the first attempt, hence no retries.
  const TPrediction p = Predict(fromApplication, fromBl3, false, {0, 0, 0.5}, 3);
  EXPECT_DOUBLE_EQ(p.completed, 1 - 0.75 * 0.75 * 0.75 * 0.75);
  EXPECT_DOUBLE_EQ(p.gaveUp, 0.75 * 0.75 * 0.75 * 0.75);
  EXPECT_DOUBLE_EQ(p.wrongEchoes, 0.75 + 0.75 * 0.75 + 0.75 * 0.75 * 0.75);
  EXPECT_DOUBLE_EQ(p.repeats, p.wrongEchoes);
  EXPECT_DOUBLE_EQ(p.retries, 0);
}

// The rates run from a perfect line to one where a block and its echo, 278 characters, practically
// never get through: at 0.05 each character passes with 0.95 * 0.95 = 0.9025. Doubled in the test,
// the highest is 0.1, still a valid chance.
INSTANTIATE_TEST_SUITE_P(Rates, PredictionAtRate,
                         ::testing::Values(TRateCase{0, 3}, TRateCase{1e-5, 3}, TRateCase{1e-3, 3},
                                           TRateCase{3e-3, 0}, TRateCase{3e-3, 5}, TRateCase{0.05, 3}));

}  // namespace
}  // namespace orv::campaign
