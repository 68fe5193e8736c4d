// The virtual logger, talked to over its pseudo-terminal with the real serial
// code, byte by byte, as the updater talks to a logger.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "CommandFrame.h"
#include "Crc8.h"
#include "HexRecord.h"
#include "SerialPort.h"
#include "VirtualLogger.h"

namespace orv::sim {
namespace {

using namespace std::chrono_literals;

// The updater's end of the line.
class TPortSide {
 public:
  explicit TPortSide(const std::string& path) : FPort(OpenComPort(path, 9600)) {}
  ~TPortSide() { CloseComPort(FPort); }
  TPortSide(const TPortSide&) = delete;
  TPortSide& operator=(const TPortSide&) = delete;

  bool IsOpen() const { return FPort != kInvalidPortHandle; }

  // Sends `request`, then reads up to `answerLength` bytes: what arrived within
  // the port's read time-out.
  std::string Exchange(const std::string& request, std::size_t answerLength) {
    EXPECT_TRUE(ComPurge(FPort));
    std::uint32_t written = 0;
    EXPECT_TRUE(ComWrite(FPort, reinterpret_cast<const std::uint8_t*>(request.data()),
                         static_cast<std::uint32_t>(request.size()), written));
    EXPECT_EQ(written, request.size());
    std::string answer(answerLength, '\0');
    std::uint32_t received = 0;
    if (answerLength > 0) {
      EXPECT_TRUE(ComRead(FPort, reinterpret_cast<std::uint8_t*>(answer.data()),
                          static_cast<std::uint32_t>(answerLength), received));
    }
    answer.resize(received);
    return answer;
  }

 private:
  TPortHandle FPort;
};

std::string Frame(std::uint8_t byte0, std::array<std::uint8_t, 6> params) {
  std::array<std::uint8_t, kFrameSize> frame{byte0};
  std::copy(params.begin(), params.end(), frame.begin() + 1);
  frame[7] = Crc8(frame.data(), 7);
  return std::string(frame.begin(), frame.end());
}

const std::string kBlank(kFrameSize, '\0');
const std::string kIdentify = Frame(0x81, {});

std::string Entry(std::uint8_t guardFirst, std::uint8_t guardSecond) {
  return Frame(0x82, {0x81, 0x00, guardFirst, guardSecond, 0x00, 0x00});
}

std::string IdentifyAnswer(std::uint16_t deviceClass, std::uint16_t version) {
  return Frame(0x81, {0, static_cast<std::uint8_t>(deviceClass >> 8), static_cast<std::uint8_t>(deviceClass),
                      static_cast<std::uint8_t>(version >> 8), static_cast<std::uint8_t>(version), 0});
}

// A record line; `bytes` are length, address high, address low, type, data.
std::string Line(std::vector<std::uint8_t> bytes) {
  std::string line;
  EXPECT_TRUE(EncodeRecordLine(bytes, line));
  return line;
}

std::string Command(std::uint8_t code, std::uint16_t address = 0) {
  return Line({1, static_cast<std::uint8_t>(address >> 8), static_cast<std::uint8_t>(address), 5, code});
}

// A data block whose 64 bytes count up from `first`.
std::string DataBlock(std::uint16_t block, std::uint8_t first) {
  std::vector<std::uint8_t> bytes{64, static_cast<std::uint8_t>(block >> 8), static_cast<std::uint8_t>(block), 0};
  for (int i = 0; i < 64; ++i) bytes.push_back(static_cast<std::uint8_t>(first + i));
  return Line(bytes);
}

TFlashBlock BlockData(std::uint8_t first) {
  TFlashBlock data{};
  for (int i = 0; i < 64; ++i) data[i] = static_cast<std::uint8_t>(first + i);
  return data;
}

// Answers that need no reply arrive in the background; waits until the logger
// has counted what was sent.
void WaitUntil(const std::function<bool()>& done) {
  for (int i = 0; i < 2000 && !done(); ++i) std::this_thread::sleep_for(1ms);
  ASSERT_TRUE(done());
}

TVirtualLoggerConfig InBl3() {
  TVirtualLoggerConfig config;
  config.startInBl3 = true;
  return config;
}

TEST(VirtualLogger, IdentifiesItsApplicationAndIgnoresBlankFrames) {
  TVirtualLogger logger;
  TPortSide port(logger.PortPath());
  ASSERT_TRUE(port.IsOpen());
  EXPECT_EQ(port.Exchange(kBlank, 0), "");
  EXPECT_EQ(port.Exchange(kBlank, 0), "");
  EXPECT_EQ(port.Exchange(kIdentify, kFrameSize), IdentifyAnswer(0x6617, 0x0134));
  const TLoggerCounters counters = logger.Counters();
  EXPECT_EQ(counters.blankFrames, 2);
  EXPECT_EQ(counters.identifyFrames, 1);
  EXPECT_EQ(counters.entryFramesRightGuard + counters.entryFramesWrongGuard, 0);
  EXPECT_EQ(logger.Mode(), TLoggerMode::Application);
}

struct TEntryCase {
  const char* name;
  int guardFirst;
  int guardSecond;
  std::string identifyAfter;
  int rightGuards;
  int wrongGuards;
};

class VirtualLoggerEntry : public ::testing::TestWithParam<TEntryCase> {};

// The updater sends the entry command, and a repeated run finds the logger
// again after reopening the port: the logger's state outlives the port side.
TEST_P(VirtualLoggerEntry, SwitchesToBl3OnlyWithTheGuard) {
  const TEntryCase& c = GetParam();
  TVirtualLogger logger;
  {
    TPortSide port(logger.PortPath());
    ASSERT_TRUE(port.IsOpen());
    port.Exchange(Entry(static_cast<std::uint8_t>(c.guardFirst), static_cast<std::uint8_t>(c.guardSecond)), 0);
    WaitUntil([&] { return logger.Counters().entryFramesRightGuard + logger.Counters().entryFramesWrongGuard == 1; });
  }
  TPortSide reopened(logger.PortPath());
  ASSERT_TRUE(reopened.IsOpen());
  EXPECT_EQ(reopened.Exchange(kIdentify, kFrameSize), c.identifyAfter);
  EXPECT_EQ(logger.Counters().entryFramesRightGuard, c.rightGuards);
  EXPECT_EQ(logger.Counters().entryFramesWrongGuard, c.wrongGuards);
}

INSTANTIATE_TEST_SUITE_P(
    Guards, VirtualLoggerEntry,
    ::testing::Values(
        TEntryCase{"Right", kBootGuardFirst, kBootGuardSecond, IdentifyAnswer(0xC802, 0x0300), 1, 0},
        TEntryCase{"WrongFirst", kBootGuardFirst ^ 0xFF, kBootGuardSecond, IdentifyAnswer(0x6617, 0x0134), 0, 1},
        TEntryCase{"WrongSecond", kBootGuardFirst, kBootGuardSecond ^ 0x01, IdentifyAnswer(0x6617, 0x0134), 0, 1}),
    [](const auto& info) { return std::string(info.param.name); });

struct TBl3Case {
  const char* name;
  std::string request;
  std::string answer;
};

class VirtualLoggerBl3 : public ::testing::TestWithParam<TBl3Case> {};

// Each answer is exactly as long as it must be: one more byte is asked for and
// must not come.
TEST_P(VirtualLoggerBl3, AnswersExactly) {
  const TBl3Case& c = GetParam();
  TVirtualLogger logger(InBl3());
  TPortSide port(logger.PortPath());
  ASSERT_TRUE(port.IsOpen());
  EXPECT_EQ(port.Exchange(c.request, c.answer.size() + 1), c.answer);
}

INSTANTIATE_TEST_SUITE_P(
    Requests, VirtualLoggerBl3,
    ::testing::Values(
        TBl3Case{"Identify", kIdentify, IdentifyAnswer(0xC802, 0x0300)},
        // Platform 15, print 19, info word 0, each high byte first.
        TBl3Case{"Info", ":0100000520DA", ":06000000000F00130000D8"},
        // Block 0x60 (platform 15: 0x1800 / 64): update class 0x6617 and update
        // id 0xFFFE, each LOW byte first.
        TBl3Case{"MemoryRead", ":01006005306A", ":40006000" "1766FEFF" + std::string(120, 'F') + "22"},
        TBl3Case{"ProgrammingStart", ":0100000531C9", ":0100000000FF"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(VirtualLogger, ProgramsEchoesAndBootsTheImage) {
  TVirtualLogger logger(InBl3());
  TPortSide port(logger.PortPath());
  ASSERT_TRUE(port.IsOpen());
  port.Exchange(Command(0x31), 13);
  const std::string block = DataBlock(0x0200, 0x10);
  const std::string vector = DataBlock(0x03DF, 0x80);
  EXPECT_EQ(port.Exchange(block, block.size()), block);
  EXPECT_EQ(port.Exchange(vector, vector.size()), vector);
  EXPECT_EQ(logger.Flash(), (TFlash{{0x0200, BlockData(0x10)}, {0x03DF, BlockData(0x80)}}));

  port.Exchange(Command(0x33), 0);
  EXPECT_EQ(port.Exchange(kIdentify, kFrameSize), IdentifyAnswer(0x6617, 0x0134));
  EXPECT_EQ(logger.Counters().dataBlocks, 2);
  EXPECT_EQ(logger.Counters().applicationStarts, 1);
}

TEST(VirtualLogger, WrongEchoAtBlockNHasAValidChecksumAndOtherText) {
  TVirtualLoggerConfig config = InBl3();
  config.wrongEchoAtBlock = 1;
  TVirtualLogger logger(config);
  TPortSide port(logger.PortPath());
  ASSERT_TRUE(port.IsOpen());
  const std::string block0 = DataBlock(0x0200, 0x10);
  const std::string block1 = DataBlock(0x0201, 0x50);
  EXPECT_EQ(port.Exchange(block0, block0.size()), block0);

  const std::string echo = port.Exchange(block1, block1.size());
  EXPECT_NE(echo, block1);
  THexRecord record{};
  ASSERT_TRUE(DecodeRecordLine(echo, record));
  EXPECT_EQ(MakeWord(record[kRecAddrHigh], record[kRecAddrLow]), 0x0201);
  // The echo is what the flash holds.
  EXPECT_TRUE(std::equal(record.begin() + kRecData, record.begin() + kRecData + 64,
                         logger.Flash().at(0x0201).begin()));
}

// Garbage and unfinished messages are dropped, the next message is heard.
TEST(VirtualLogger, ResynchronisesAfterGarbageAndSilence) {
  TVirtualLogger logger;
  TPortSide port(logger.PortPath());
  ASSERT_TRUE(port.IsOpen());
  port.Exchange("\r\nxyz" + kIdentify.substr(0, 5), 0);
  std::this_thread::sleep_for(100ms);  // the unfinished frame is dropped after silence
  EXPECT_EQ(port.Exchange("\x81" ":01" + kIdentify, kFrameSize), IdentifyAnswer(0x6617, 0x0134));
  EXPECT_EQ(logger.Counters().identifyFrames, 1);
}

TEST(VirtualLogger, ManyLoggersStartAndStop) {
  std::vector<std::unique_ptr<TVirtualLogger>> loggers;
  for (int i = 0; i < 32; ++i) loggers.push_back(std::make_unique<TVirtualLogger>());
  TPortSide port(loggers.back()->PortPath());
  EXPECT_EQ(port.Exchange(kIdentify, kFrameSize), IdentifyAnswer(0x6617, 0x0134));
}

}  // namespace
}  // namespace orv::sim
