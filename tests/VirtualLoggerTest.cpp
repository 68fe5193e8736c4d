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

#include "SimOptions.h"
#include "VirtualLogger.h"
#include "WaitFor.h"
#include "link/BootloaderProtocol.h"
#include "link/CommandFrame.h"
#include "link/Crc8.h"
#include "link/HexRecord.h"
#include "link/SerialPort.h"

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

// The bootloader-entry command with parameter byte `index` (1 to 6) set to
// `value`; the CRC is valid.
std::string EntryWith(int index, std::uint8_t value) {
  std::array<std::uint8_t, 6> params{0x81, 0x00, kBootGuardFirst, kBootGuardSecond, 0x00, 0x00};
  params[static_cast<std::size_t>(index - 1)] = value;
  return Frame(0x82, params);
}

const std::string kEntry = EntryWith(1, 0x81);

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
  EXPECT_EQ(counters.entryFramesRight + counters.entryFramesWrong, 0);
  EXPECT_EQ(logger.Mode(), TLoggerMode::Application);
}

// The adapter stays while loggers are taken off it and put on, one after
// another: none answers while off, and each new one starts as its settings
// make it, whatever the one before was left in.
TEST(VirtualLogger, IsTakenOffAndANewOnePutOn) {
  TVirtualLoggerConfig config;
  config.startTakenOff = true;
  TVirtualLogger logger(config);
  TPortSide port(logger.PortPath());
  ASSERT_TRUE(port.IsOpen());
  EXPECT_FALSE(logger.On());
  EXPECT_EQ(port.Exchange(kIdentify, kFrameSize), "");

  logger.PutOn();
  EXPECT_TRUE(logger.On());
  EXPECT_EQ(port.Exchange(kIdentify, kFrameSize), IdentifyAnswer(0x6617, 0x0134));
  EXPECT_EQ(port.Exchange(kEntry, 0), "");
  EXPECT_EQ(port.Exchange(kIdentify, kFrameSize), IdentifyAnswer(kClassBootloaderBl3, 0x0300));

  logger.TakeOff();
  EXPECT_EQ(port.Exchange(kIdentify, kFrameSize), "");
  EXPECT_EQ(logger.Counters().identifyFrames, 2) << "the logger taken off heard nothing more";

  logger.PutOn();
  EXPECT_EQ(port.Exchange(kIdentify, kFrameSize), IdentifyAnswer(0x6617, 0x0134));
  EXPECT_EQ(logger.Counters().identifyFrames, 1);
  EXPECT_EQ(logger.Mode(), TLoggerMode::Application);
}

struct TEntryCase {
  const char* name;
  std::string entry;
  std::string identifyAfter;
  int right;
  int wrong;
};

void PrintTo(const TEntryCase& c, std::ostream* os) { *os << c.name; }

class VirtualLoggerEntry : public ::testing::TestWithParam<TEntryCase> {};

// The updater sends the entry command, and a repeated run finds the logger
// again after reopening the port: the logger's state outlives the port side.
TEST_P(VirtualLoggerEntry, SwitchesToBl3OnlyOnTheExactFrame) {
  const TEntryCase& c = GetParam();
  TVirtualLogger logger;
  {
    TPortSide port(logger.PortPath());
    ASSERT_TRUE(port.IsOpen());
    port.Exchange(c.entry, 0);
    // No answer comes: the logger counts the frame in the background.
    ASSERT_TRUE(test::WaitFor(
        [&] { return logger.Counters().entryFramesRight + logger.Counters().entryFramesWrong == 1; }));
  }
  TPortSide reopened(logger.PortPath());
  ASSERT_TRUE(reopened.IsOpen());
  EXPECT_EQ(reopened.Exchange(kIdentify, kFrameSize), c.identifyAfter);
  EXPECT_EQ(logger.Counters().entryFramesRight, c.right);
  EXPECT_EQ(logger.Counters().entryFramesWrong, c.wrong);
}

const std::string kApplicationIdentity = IdentifyAnswer(0x6617, 0x0134);
const std::string kBl3Identity = IdentifyAnswer(0xC802, 0x0300);

// Every parameter byte counts, not only the guard.
INSTANTIATE_TEST_SUITE_P(
    Guards, VirtualLoggerEntry,
    ::testing::Values(TEntryCase{"Right", kEntry, kBl3Identity, 1, 0},
                      TEntryCase{"WrongFirst", EntryWith(3, kBootGuardFirst ^ 0xFF), kApplicationIdentity, 0, 1},
                      TEntryCase{"WrongSecond", EntryWith(4, kBootGuardSecond ^ 0x01), kApplicationIdentity, 0, 1},
                      TEntryCase{"WrongByte1", EntryWith(1, 0x80), kApplicationIdentity, 0, 1},
                      TEntryCase{"WrongByte2", EntryWith(2, 0x01), kApplicationIdentity, 0, 1},
                      TEntryCase{"WrongByte5", EntryWith(5, 0x01), kApplicationIdentity, 0, 1},
                      TEntryCase{"WrongByte6", EntryWith(6, 0x80), kApplicationIdentity, 0, 1}),
    [](const auto& info) { return std::string(info.param.name); });

struct TBl3Case {
  const char* name;
  std::string request;
  std::string answer;
};

void PrintTo(const TBl3Case& c, std::ostream* os) { *os << c.name; }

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

// The bootloader's requests and what a healthy logger answers.
const std::string kInfoRequest = ":0100000520DA";
// Platform 15, print 19, info word 0, each high byte first.
const std::string kInfoAnswer = ":06000000000F00130000D8";
// Block 0x60 (platform 15: 0x1800 / 64): update class 0x6617 and update id
// 0xFFFE, each LOW byte first.
const std::string kMemoryRead = ":01006005306A";
const std::string kMemoryAnswer = ":40006000" "1766FEFF" + std::string(120, 'F') + "22";
const std::string kProgrammingStart = ":0100000531C9";
const std::string kProgrammingStartAnswer = ":0100000000FF";

INSTANTIATE_TEST_SUITE_P(Requests, VirtualLoggerBl3,
                         ::testing::Values(TBl3Case{"Identify", kIdentify, kBl3Identity},
                                           TBl3Case{"Info", kInfoRequest, kInfoAnswer},
                                           TBl3Case{"MemoryRead", kMemoryRead, kMemoryAnswer},
                                           TBl3Case{"ProgrammingStart", kProgrammingStart, kProgrammingStartAnswer}),
                         [](const auto& info) { return std::string(info.param.name); });

// One message of an update and what a healthy logger answers to it.
struct TStep {
  std::string request;
  std::string answer;
};

// A whole update in brief, from the application to the application booted
// from the new image (one block: the vector block).
std::vector<TStep> UpdateConversation() {
  const std::string vector = DataBlock(0x03DF, 0x80);
  return {{kIdentify, kApplicationIdentity},
          {kEntry, ""},
          {kIdentify, kBl3Identity},
          {kInfoRequest, kInfoAnswer},
          {kMemoryRead, kMemoryAnswer},
          {kProgrammingStart, kProgrammingStartAnswer},
          {vector, vector},
          {Command(0x33), ""},
          {kIdentify, kApplicationIdentity}};
}

struct TSilenceCase {
  const char* name;
  TMessageAt at;
  std::size_t silentFromStep;  // of UpdateConversation()
};

// Power lost as the chosen message arrives: it and everything after it go
// unanswered, though each still reaches the logger. Each message waits for
// the port's read time-out, so the cases, each with a logger and a port of
// its own, talk at the same time.
TEST(VirtualLoggerSilence, AnswersNothingFromTheChosenMessageOn) {
  const TSilenceCase cases[] = {
      {"FirstIdentify", {TMessageKind::Identify, 1}, 0},
      {"Entry", {TMessageKind::BootloaderEntry, 1}, 1},
      {"SecondIdentify", {TMessageKind::Identify, 2}, 2},
      {"Info", {TMessageKind::InfoRequest, 1}, 3},
      {"MemoryRead", {TMessageKind::MemoryRead, 1}, 4},
      {"ProgrammingStart", {TMessageKind::ProgrammingStart, 1}, 5},
      {"ApplicationStart", {TMessageKind::ApplicationStart, 1}, 7},
      {"FinalIdentify", {TMessageKind::Identify, 3}, 8},
  };
  std::vector<std::thread> conversations;
  for (const TSilenceCase& c : cases) {
    conversations.emplace_back([&c] {
      SCOPED_TRACE(c.name);
      TVirtualLoggerConfig config;
      config.silentFromMessage = c.at;
      TVirtualLogger logger(config);
      TPortSide port(logger.PortPath());
      ASSERT_TRUE(port.IsOpen());
      const std::vector<TStep> steps = UpdateConversation();
      for (std::size_t i = 0; i < steps.size(); ++i) {
        const std::string expected = i < c.silentFromStep ? steps[i].answer : "";
        EXPECT_EQ(port.Exchange(steps[i].request, steps[i].answer.size() + 1), expected) << "step " << i;
      }
      EXPECT_EQ(logger.Counters().identifyFrames, 3);
    });
  }
  for (std::thread& conversation : conversations) conversation.join();
}

struct TChangedAnswerCase {
  const char* name;
  TMessageAt at;
  std::uint32_t character;
  std::string request;
  std::string answer;
};

void PrintTo(const TChangedAnswerCase& c, std::ostream* os) { *os << c.name; }

class VirtualLoggerChangedAnswer : public ::testing::TestWithParam<TChangedAnswerCase> {};

TEST_P(VirtualLoggerChangedAnswer, ChangesTheChosenCharacterAndKeepsTheCheck) {
  const TChangedAnswerCase& c = GetParam();
  TVirtualLoggerConfig config = InBl3();
  config.changedAnswerTo = c.at;
  config.changedCharacter = c.character;
  TVirtualLogger logger(config);
  TPortSide port(logger.PortPath());
  ASSERT_TRUE(port.IsOpen());
  EXPECT_EQ(port.Exchange(c.request, c.answer.size() + 1), c.answer);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, VirtualLoggerChangedAnswer,
    ::testing::Values(
        // The ':' is outside the checksum.
        TChangedAnswerCase{"InfoFirstCharacter", {TMessageKind::InfoRequest, 1}, 0, kInfoRequest,
                           ";06000000000F00130000D8"},
        // Platform 0x000F becomes 0x0000, and the checksum follows.
        TChangedAnswerCase{"InfoPlatform", {TMessageKind::InfoRequest, 1}, 12, kInfoRequest,
                           ":06000000000000130000E7"},
        TChangedAnswerCase{"InfoChecksum", {TMessageKind::InfoRequest, 1}, 22, kInfoRequest,
                           ":06000000000F00130000D9"},
        TChangedAnswerCase{"BeyondTheAnswer", {TMessageKind::InfoRequest, 1}, 23, kInfoRequest, kInfoAnswer},
        TChangedAnswerCase{"OtherMessage", {TMessageKind::MemoryRead, 1}, 0, kInfoRequest, kInfoAnswer},
        // Class 0xC802 becomes 0xC902, and the CRC follows.
        TChangedAnswerCase{"IdentifyClass", {TMessageKind::Identify, 1}, 2, kIdentify,
                           IdentifyAnswer(0xC902, 0x0300)}),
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

class VirtualLoggerWrongEchoCharacter : public ::testing::TestWithParam<std::uint32_t> {};

// The write goes right; the echo differs from the line sent in the chosen
// character alone, and in the checksum that keeps it valid.
TEST_P(VirtualLoggerWrongEchoCharacter, DiffersThereWithAValidChecksum) {
  const std::uint32_t character = GetParam();
  TVirtualLoggerConfig config = InBl3();
  config.wrongEchoAtBlock = 0;
  config.wrongEchoCharacter = character;
  TVirtualLogger logger(config);
  TPortSide port(logger.PortPath());
  ASSERT_TRUE(port.IsOpen());
  const std::string block = DataBlock(0x0201, 0x50);
  const std::string echo = port.Exchange(block, block.size());
  ASSERT_EQ(echo.size(), block.size());
  constexpr std::size_t kChecksumAt = 137;
  for (std::size_t i = 0; i < kChecksumAt; ++i) EXPECT_EQ(echo[i] != block[i], i == character) << "character " << i;
  const bool checksumHolds = HexLineChecksum(std::string_view(echo).substr(1), 69) == 0;
  EXPECT_EQ(checksumHolds, character < kChecksumAt);
  EXPECT_EQ(logger.Flash().at(0x0201), BlockData(0x50));
}

// The ':', the address field, the type, a data digit, and the checksum itself.
INSTANTIATE_TEST_SUITE_P(Characters, VirtualLoggerWrongEchoCharacter, ::testing::Values(0U, 5U, 8U, 9U, 138U));

TEST(VirtualLogger, BadFlashBlockEchoesOtherDataEveryTime) {
  TVirtualLoggerConfig config = InBl3();
  config.badFlashBlock = 0x0201;
  TVirtualLogger logger(config);
  TPortSide port(logger.PortPath());
  ASSERT_TRUE(port.IsOpen());
  const std::string bad = DataBlock(0x0201, 0x50);
  const std::string good = DataBlock(0x0202, 0x60);
  for (int write = 0; write < 3; ++write) {
    EXPECT_NE(port.Exchange(bad, bad.size()), bad) << "write " << write;
    EXPECT_EQ(port.Exchange(good, good.size()), good) << "write " << write;
  }
  EXPECT_NE(logger.Flash().at(0x0201), BlockData(0x50));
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

struct TFaultOptionCase {
  const char* name;
  std::vector<std::string> args;
  std::function<void(const TVirtualLoggerConfig&)> check;  // none: the arguments are refused
};

void PrintTo(const TFaultOptionCase& c, std::ostream* os) { *os << c.name; }

class SimFaultOptions : public ::testing::TestWithParam<TFaultOptionCase> {};

TEST_P(SimFaultOptions, SetTheFaultOrAreRefused) {
  TSimOptions options;
  const std::string error = ParseSimOptions(GetParam().args, options);
  if (!GetParam().check) {
    EXPECT_NE(error, "");
    return;
  }
  EXPECT_EQ(error, "");
  GetParam().check(options.config);
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, SimFaultOptions,
    ::testing::Values(
        TFaultOptionCase{"SilentOnAKind", {"--silent-on", "info"},
                         [](const auto& c) {
                           EXPECT_EQ(c.silentFromMessage, (TMessageAt{TMessageKind::InfoRequest, 1}));
                         }},
        TFaultOptionCase{"SilentOnTheNthOfAKind", {"--silent-on=identify:2"},
                         [](const auto& c) {
                           EXPECT_EQ(c.silentFromMessage, (TMessageAt{TMessageKind::Identify, 2}));
                         }},
        TFaultOptionCase{"ChangedAnswer", {"--change-answer", "memory-read:3", "--change-char", "0"},
                         [](const auto& c) {
                           EXPECT_EQ(c.changedAnswerTo, (TMessageAt{TMessageKind::MemoryRead, 3}));
                           EXPECT_EQ(c.changedCharacter, 0U);
                         }},
        TFaultOptionCase{"EveryKindByName",
                         {"--silent-on", "entry", "--change-answer", "programming-start", "--silent-on",
                          "application-start"},
                         [](const auto& c) {
                           EXPECT_EQ(c.silentFromMessage, (TMessageAt{TMessageKind::ApplicationStart, 1}));
                           EXPECT_EQ(c.changedAnswerTo, (TMessageAt{TMessageKind::ProgrammingStart, 1}));
                         }},
        TFaultOptionCase{"WrongEchoCharacterAndBadBlock", {"--wrong-echo-char", "5", "--bad-block", "0x0201"},
                         [](const auto& c) {
                           EXPECT_EQ(c.wrongEchoCharacter, 5U);
                           EXPECT_EQ(c.badFlashBlock, 0x0201);
                         }},
        TFaultOptionCase{"StartedWithNoLoggerOn", {"--off"}, [](const auto& c) { EXPECT_TRUE(c.startTakenOff); }},
        TFaultOptionCase{"OffTakesNoValue", {"--off=1"}, {}},
        TFaultOptionCase{"UnknownKind", {"--silent-on", "reset"}, {}},
        TFaultOptionCase{"NthFromOne", {"--silent-on", "info:0"}, {}},
        TFaultOptionCase{"NthNotANumber", {"--change-answer", "info:x"}, {}},
        TFaultOptionCase{"NthMissing", {"--change-answer", "info:"}, {}},
        TFaultOptionCase{"BlockBeyondSixteenBits", {"--bad-block", "65536"}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orv::sim
