// The estimate of an update's duration: the line time of what the worker
// sends and reads, worked out by hand for small images, and its messages.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "catalogue/uFWVersions.h"
#include "link/BootloaderProtocol.h"
#include "link/HexRecord.h"
#include "run/UpdateEstimate.h"

namespace orv {
namespace {

using std::chrono::milliseconds;

// A data record of `dataBytes` bytes at block `block`.
std::string DataLine(std::uint16_t block, std::uint8_t dataBytes = kBlockLength) {
  std::vector<std::uint8_t> record = {dataBytes, static_cast<std::uint8_t>(block >> 8),
                                      static_cast<std::uint8_t>(block & 0xFF), kRecordTypeData};
  record.resize(record.size() + dataBytes, 0x5A);
  std::string line;
  EncodeRecordLine(record, line);
  return line;
}

const std::string kEnd = ":00000001FF";

// Loads `lines` as the file image (source 0).
void LoadFileImage(std::vector<std::string> lines) {
  gFileHeader = TBl3FileHeader{};
  gFileLines = std::move(lines);
}

// Hand-computed: the programming start is 13 characters out and 13 back, a
// block 139 out and 139 back, the final identify 8 out and 8 back; 10 bits a
// character at 9600 baud; 500 ms + 4000 ms of pauses, during which the 13
// characters of the application start go out.
struct TTotalCase {
  const char* name;
  std::vector<std::string> lines;
  std::int32_t blocks;
  milliseconds total;
};

void PrintTo(const TTotalCase& c, std::ostream* os) { *os << c.name; }

class UpdateEstimateTotal : public ::testing::TestWithParam<TTotalCase> {};

TEST_P(UpdateEstimateTotal, IsTheLineTimeOfEveryCharacterAndThePauses) {
  LoadFileImage(GetParam().lines);
  const TUpdateEstimate estimate(0);
  EXPECT_EQ(estimate.Blocks(), GetParam().blocks);
  EXPECT_EQ(estimate.Total(), GetParam().total);
  EXPECT_EQ(estimate.RemainingAt(0), GetParam().total);
}

INSTANTIATE_TEST_SUITE_P(
    SmallImages, UpdateEstimateTotal,
    ::testing::Values(
        // 26 + 278 + 16 = 320 characters: 333.3 ms.
        TTotalCase{"VectorBlockOnly", {DataLine(kVectorBlock), kEnd}, 1, milliseconds(4833)},
        // Records of another length are not sent: 26 + 2 x 278 + 16 = 598
        // characters, 622.9 ms.
        TTotalCase{"ShortRecordLeftOut", {DataLine(0x200), DataLine(0x210, 16), DataLine(kVectorBlock), kEnd}, 2,
                   milliseconds(5123)},
        // 26 + 10 x 278 + 16 = 2822 characters: 2939.6 ms.
        TTotalCase{"TenBlocks",
                   {DataLine(0x200), DataLine(0x201), DataLine(0x202), DataLine(0x203), DataLine(0x204),
                    DataLine(kVectorBlock), DataLine(0x400), DataLine(0x401), DataLine(0x402), DataLine(0x403),
                    kEnd},
                   10, milliseconds(7440)}),
    [](const auto& info) { return std::string(info.param.name); });

// Lines 0, 1 blocks, 2 the vector block, 3 a short record, 4 a block, 5 the
// end: the worker posts index x 99 / 5 after lines 1, 3 and 4 (19, 59, 79),
// then ncImageWritten once the vector block is written.
struct TRemainingCase {
  std::int32_t percent;
  milliseconds remaining;
};

void PrintTo(const TRemainingCase& c, std::ostream* os) {
  *os << c.percent << " % -> " << c.remaining.count() << " ms";
}

class UpdateEstimateRemaining : public ::testing::TestWithParam<TRemainingCase> {};

TEST_P(UpdateEstimateRemaining, CountsTheBlocksAfterTheLineThatPostedThePercentage) {
  LoadFileImage({DataLine(0x200), DataLine(0x201), DataLine(kVectorBlock), DataLine(0x202, 16), DataLine(0x400),
                 kEnd});
  EXPECT_EQ(TUpdateEstimate(0).RemainingAt(GetParam().percent), GetParam().remaining);
}

INSTANTIATE_TEST_SUITE_P(
    HeldBackVectorBlock, UpdateEstimateRemaining,
    ::testing::Values(TRemainingCase{-5, milliseconds(5702)},  // as 0: 26 + 4 x 278 + 16 characters
                      TRemainingCase{19, milliseconds(5096)},  // block 4 and the vector block: 2 x 278 + 16
                      TRemainingCase{59, milliseconds(5096)},  // the short record sent nothing
                      TRemainingCase{79, milliseconds(4806)},  // the vector block: 278 + 16
                      TRemainingCase{99, milliseconds(4517)},  // the identify: 16
                      TRemainingCase{120, milliseconds(4517)}));

TEST(UpdateEstimateOfTheBuiltInImage, FallsWithEveryPercentageToTheTail) {
  const TUpdateEstimate estimate(1);
  EXPECT_EQ(estimate.Blocks(), 1603);
  // 26 + 1603 x 278 + 16 characters: 464.246 s, and the pauses.
  EXPECT_EQ(estimate.Total(), milliseconds(468746));
  for (std::int32_t percent = 1; percent <= 98; ++percent)
    EXPECT_LT(estimate.RemainingAt(percent), estimate.RemainingAt(percent - 1)) << percent;
  EXPECT_EQ(estimate.AfterImage(), milliseconds(4517));
  // At 98 the vector block at least is still to go.
  EXPECT_GE(estimate.RemainingAt(98), milliseconds(4517 + 290));
}

struct TFormatCase {
  milliseconds duration;
  const char* text;
};

void PrintTo(const TFormatCase& c, std::ostream* os) { *os << c.duration.count() << " ms -> " << c.text; }

class FormatDurationCases : public ::testing::TestWithParam<TFormatCase> {};

TEST_P(FormatDurationCases, WritesTheDurationForAMessage) {
  EXPECT_EQ(FormatDuration(GetParam().duration), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Durations, FormatDurationCases,
    ::testing::Values(TFormatCase{milliseconds(-1500), "0 s"}, TFormatCase{milliseconds(0), "0 s"},
                      TFormatCase{milliseconds(499), "0 s"}, TFormatCase{milliseconds(45'000), "45 s"},
                      TFormatCase{milliseconds(59'499), "59 s"}, TFormatCase{milliseconds(59'500), "1 min"},
                      TFormatCase{milliseconds(468'746), "7 min 49 s"},
                      TFormatCase{milliseconds(470'000), "7 min 50 s"},
                      TFormatCase{milliseconds(3'599'400), "59 min 59 s"},
                      TFormatCase{milliseconds(3'599'600), "1 h"},
                      TFormatCase{milliseconds(3'729'000), "1 h 2 min"},   // 1 h 2 min 9 s
                      TFormatCase{milliseconds(3'750'000), "1 h 3 min"},   // 1 h 2 min 30 s
                      TFormatCase{milliseconds(7'170'000), "2 h"}));      // 1 h 59 min 30 s

}  // namespace
}  // namespace orv
