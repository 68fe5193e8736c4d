// A few runs of the real orv7-update program against the virtual logger.
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <thread>
#include <fstream>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "ProgramRun.h"
#include "VirtualLogger.h"

namespace orv {
namespace {

namespace fs = std::filesystem;
using sim::TVirtualLogger;
using sim::TVirtualLoggerConfig;
using test::Lines;
using test::ReportText;
using test::TRunResult;

// The values orv7-update writes in its JSON objects: texts and whole numbers.
using TJsonValue = std::variant<std::string, long long>;
using TJsonObject = std::map<std::string, TJsonValue>;

// A strict reader of one JSON object whose values are strings or whole
// numbers, which is all that orv7-update writes.
class TJsonReader {
 public:
  explicit TJsonReader(const std::string& text) : FText(text) {}

  // The object, or nothing when the text is not exactly one such object.
  std::optional<TJsonObject> Object() {
    TJsonObject object;
    if (!Take('{')) return std::nullopt;
    if (!Take('}')) {
      do {
        std::string key;
        std::optional<TJsonValue> value;
        if (!String(key) || !Take(':') || !(value = Value()) || !object.emplace(key, *value).second)
          return std::nullopt;
      } while (Take(','));
      if (!Take('}')) return std::nullopt;
    }
    SkipSpace();
    if (FAt != FText.size()) return std::nullopt;
    return object;
  }

 private:
  void SkipSpace() {
    while (FAt < FText.size() && std::string(" \t\r\n").find(FText[FAt]) != std::string::npos) ++FAt;
  }

  bool Take(char expected) {
    SkipSpace();
    if (FAt >= FText.size() || FText[FAt] != expected) return false;
    ++FAt;
    return true;
  }

  std::optional<TJsonValue> Value() {
    SkipSpace();
    if (FAt < FText.size() && FText[FAt] == '"') {
      std::string text;
      if (!String(text)) return std::nullopt;
      return text;
    }
    const std::size_t start = FAt;
    if (FAt < FText.size() && FText[FAt] == '-') ++FAt;
    const std::size_t digits = FAt;
    while (FAt < FText.size() && FText[FAt] >= '0' && FText[FAt] <= '9') ++FAt;
    // No leading zeros, no fractions: what a whole number looks like in JSON.
    if (FAt == digits || (FText[digits] == '0' && FAt - digits > 1)) return std::nullopt;
    return std::stoll(FText.substr(start, FAt - start));
  }

  bool String(std::string& text) {
    if (!Take('"')) return false;
    while (FAt < FText.size()) {
      const char ch = FText[FAt++];
      if (ch == '"') return true;
      if (static_cast<unsigned char>(ch) < 0x20) return false;
      if (ch != '\\') {
        text += ch;
        continue;
      }
      if (FAt >= FText.size()) return false;
      const char escaped = FText[FAt++];
      static const std::map<char, char> kEscapes = {{'"', '"'}, {'\\', '\\'}, {'/', '/'}, {'b', '\b'},
                                                    {'f', '\f'}, {'n', '\n'},  {'r', '\r'}, {'t', '\t'}};
      if (const auto it = kEscapes.find(escaped); it != kEscapes.end()) {
        text += it->second;
      } else if (escaped == 'u' && FAt + 4 <= FText.size() &&
                 FText.find_first_not_of("0123456789abcdefABCDEF", FAt) >= FAt + 4) {
        const unsigned code = std::stoul(FText.substr(FAt, 4), nullptr, 16);
        FAt += 4;
        text += Utf8(code);
      } else {
        return false;
      }
    }
    return false;
  }

  // A character of the Basic Multilingual Plane in UTF-8.
  static std::string Utf8(unsigned code) {
    const auto byte = [](unsigned value) { return static_cast<char>(value); };
    if (code < 0x80) return {byte(code)};
    if (code < 0x800) return {byte(0xC0 | code >> 6), byte(0x80 | (code & 0x3F))};
    return {byte(0xE0 | code >> 12), byte(0x80 | (code >> 6 & 0x3F)), byte(0x80 | (code & 0x3F))};
  }

  const std::string& FText;
  std::size_t FAt = 0;
};

// Runs orv7-update with its own settings folder, no terminal and no input.
class CommandLine : public ::testing::Test {
 protected:
  void SetUp() override {
    home = fs::temp_directory_path() / ("orv7-cli-test-" + std::to_string(getpid()));
    fs::create_directories(home / "Halvorn");
  }
  void TearDown() override { fs::remove_all(home); }

  void EnableServiceMode() { std::ofstream(home / "Halvorn" / "Orv.conf") << "[General]\nintern=8157\n"; }

  // Runs the program; `whileRunning` gets its process id before it is waited for.
  TRunResult Run(const std::vector<std::string>& args, const std::function<void(pid_t)>& whileRunning = {}) {
    std::vector<std::string> argv{ORV_CLI_PROGRAM};
    argv.insert(argv.end(), args.begin(), args.end());
    return test::RunProgram(argv, {{"XDG_CONFIG_HOME", home.string()}}, home, whileRunning);
  }

  fs::path home;
};

TEST_F(CommandLine, CompleteUpdateReportsLikeTheReportWindow) {
  TVirtualLogger logger;
  const TRunResult run = Run({"--yes", logger.PortPath()});
  EXPECT_EQ(run.status, 0) << run.err;
  const auto lines = Lines(run.out);
  ASSERT_GT(lines.size(), 15U);
  EXPECT_EQ(ReportText(lines.front()), "Start at serial port \"" + logger.PortPath() + "\"");
  EXPECT_EQ(ReportText(lines[1]), "Class 26135 [Orv7WD]");
  EXPECT_EQ(ReportText(lines[2]), "Version 1.52");
  EXPECT_EQ(ReportText(lines.back()), "Update Orv7WD V1.52 succesfully completed.");
  EXPECT_EQ(ReportText(lines[lines.size() - 2]), "Class 26135 [Orv7WD]");
  for (const auto& line : lines) EXPECT_EQ(line.substr(2, 1) + line.substr(5, 1), "--") << line;
  EXPECT_NE(run.err.find("succesfully completed."), std::string::npos) << "the message box text";
  EXPECT_FALSE(logger.Flash().empty());
}

TEST_F(CommandLine, ServiceModeReadsInfoOnly) {
  EnableServiceMode();
  TVirtualLogger logger;
  const TRunResult run = Run({"--info-only", logger.PortPath()});
  EXPECT_EQ(run.status, 70) << run.err;
  EXPECT_EQ(ReportText(Lines(run.out).back()), "Only read update info!");
  EXPECT_EQ(logger.Counters().programmingStarts, 0);
}

struct TRefusal {
  const char* name;
  bool serviceMode;
  std::vector<std::string> args;
  int status;
  const char* errorText;
};

void PrintTo(const TRefusal& r, std::ostream* os) { *os << r.name; }

class CommandLineRefuses : public CommandLine, public ::testing::WithParamInterface<TRefusal> {};

TEST_P(CommandLineRefuses, WithoutSendingAnything) {
  if (GetParam().serviceMode) EnableServiceMode();
  TVirtualLogger logger;
  std::vector<std::string> args = GetParam().args;
  args.push_back(logger.PortPath());
  const TRunResult run = Run(args);
  EXPECT_EQ(run.status, GetParam().status);
  EXPECT_NE(run.err.find(GetParam().errorText), std::string::npos) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(logger.Counters(), sim::TLoggerCounters{});
}

INSTANTIATE_TEST_SUITE_P(
    Requests, CommandLineRefuses,
    ::testing::Values(TRefusal{"ServiceOptionInNormalMode", false, {"--yes", "cc:-"}, 2, "cc:- needs service mode"},
                      TRefusal{"UpperCaseServiceOptionInNormalMode", false, {"--yes", "CC:-"}, 2,
                               "CC:- needs service mode"},
                      TRefusal{"UpperCaseClearOption", true, {"MF:+"}, 3, "This update clears all measurements!"},
                      TRefusal{"InfoOnlyInNormalMode", false, {"--info-only"}, 2, "--info-only needs service mode"},
                      TRefusal{"FileWithoutFileSupport", true, {"--file", "/etc/hostname"}, 2, "f:+"},
                      TRefusal{"UnreadableFirmwareFile", true, {"f:+", "--file", "/nonexistent/fw.txt"}, 2,
                               "/nonexistent/fw.txt"},
                      TRefusal{"QuestionWithoutTerminal", false, {}, 3, "Do you save your measurements ?"},
                      TRefusal{"ClearQuestionWithoutTerminal", true, {"mf:+"}, 3, "This update clears all measurements!"},
                      TRefusal{"UnknownOption", false, {"--frobnicate"}, 2, "unknown option --frobnicate"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CommandLine, SilentLoggerIsRepeatedUntilTheBoundThenEndsWithThirty) {
  TVirtualLoggerConfig config;
  config.silentFromStart = true;
  TVirtualLogger logger(config);
  const TRunResult run = Run({"--yes", "--max-repeats", "1", logger.PortPath()});
  EXPECT_EQ(run.status, 30);
  std::vector<std::string> texts;
  for (const auto& line : Lines(run.out)) texts.push_back(ReportText(line));
  const std::string start = "Start at serial port \"" + logger.PortPath() + "\"";
  const std::string repeat = "Repeat update because communication error!";
  EXPECT_EQ(texts, (std::vector<std::string>{start, repeat, start, repeat}));
  EXPECT_NE(run.err.find("No repeat left (--max-repeats 1)"), std::string::npos) << run.err;
}

TEST_F(CommandLine, JsonWritesOneObjectPerLineWithTheNotificationsCodesValuesAndTexts) {
  TVirtualLogger logger;
  const TRunResult run = Run({"--yes", "--json", logger.PortPath()});
  EXPECT_EQ(run.status, 0) << run.err;
  struct TEvent {
    long long code;
    long long value;
    std::string text;
    bool operator==(const TEvent&) const = default;
  };
  std::vector<TEvent> events;
  std::vector<std::string> reportOnly;  // objects without a code: lines of the report
  for (const std::string& line : Lines(run.out)) {
    const std::optional<TJsonObject> object = TJsonReader(line).Object();
    ASSERT_TRUE(object) << "not a JSON object: " << line;
    const auto field = [&](const char* name) { return object->count(name) ? &object->at(name) : nullptr; };
    const auto* time = field("time") ? std::get_if<std::string>(field("time")) : nullptr;
    ASSERT_TRUE(time && time->size() == 8 && (*time)[2] == '-' && (*time)[5] == '-') << line;
    const auto* text = field("text") ? std::get_if<std::string>(field("text")) : nullptr;
    ASSERT_TRUE(text) << line;
    if (!field("code")) {
      EXPECT_EQ(object->size(), 2U) << line;
      reportOnly.push_back(*text);
      continue;
    }
    const auto* code = std::get_if<long long>(field("code"));
    const auto* value = field("value") ? std::get_if<long long>(field("value")) : nullptr;
    ASSERT_TRUE(code && value && object->size() == 4U) << line;
    if (*code == 1) {
      EXPECT_EQ(*text, "Progress " + std::to_string(*value) + "%");
      continue;
    }
    events.push_back({*code, *value, *text});
  }
  EXPECT_EQ(reportOnly, std::vector<std::string>{"Start at serial port \"" + logger.PortPath() + "\""});
  EXPECT_EQ(events, (std::vector<TEvent>{{20, 26135, "Class 26135 [Orv7WD]"},
                                          {21, 308, "Version 1.52"},
                                          {20, 51202, "Class 51202 [BL3]"},
                                          {21, 768, "Version 3.0"},
                                          {22, 15, "Platform 15 [F5438 WD]"},
                                          {23, 19, "Print 19 [A10]"},
                                          {24, 0, "Info 0"},
                                          {25, 26135, "Update class 26135 [Orv7WD]"},
                                          {28, 65534, "Update Info FFFE"},
                                          {27, 1, "Check Orv7WD V1.52 BL3.0"},
                                          {26, 0, "Update Orv7WD V1.52 BL3.0"},
                                          {40, 0, "Vector table is saved."},
                                          {40, 1, "Vector table is programmed."},
                                          {20, 26135, "Class 26135 [Orv7WD]"},
                                          {0, 0, "Update Orv7WD V1.52 succesfully completed."}}));
}

// The report texts of a run's standard output.
std::vector<std::string> ReportTexts(const std::string& out) {
  std::vector<std::string> texts;
  for (const auto& line : Lines(out)) texts.push_back(ReportText(line));
  return texts;
}

long long Occurrences(const std::vector<std::string>& texts, const std::string& text) {
  return std::count(texts.begin(), texts.end(), text);
}

TEST_F(CommandLine, WrongEchoIsRepeatedAtOnceUntilTheBoundThenEndsWithFortyFour) {
  TVirtualLoggerConfig config;
  config.badFlashBlock = 0x0202;  // line 2 of the built-in image
  TVirtualLogger logger(config);
  const TRunResult run = Run({"--yes", "--max-repeats", "2", logger.PortPath()});
  EXPECT_EQ(run.status, 44) << run.err;
  const std::vector<std::string> texts = ReportTexts(run.out);
  const std::string repeat = "Repeat because programming error!";
  EXPECT_EQ(Occurrences(texts, "Start at serial port \"" + logger.PortPath() + "\""), 3);
  EXPECT_EQ(Occurrences(texts, "Aborted because programming error at line 2 !"), 3);
  EXPECT_EQ(Occurrences(texts, repeat), 3);
  ASSERT_FALSE(texts.empty());
  EXPECT_EQ(texts.back(), repeat);
  EXPECT_EQ(logger.Counters().programmingStarts, 3);
  // At once: the communication failure's pause is not waited.
  EXPECT_EQ(Occurrences(texts, "Repeat update because communication error!"), 0);
}

struct TInvalidAnswer {
  const char* name;
  std::function<void(TVirtualLoggerConfig&)> logger;
};

void PrintTo(const TInvalidAnswer& c, std::ostream* os) { *os << c.name; }

class CommandLineInvalidAnswer : public CommandLine, public ::testing::WithParamInterface<TInvalidAnswer> {};

TEST_P(CommandLineInvalidAnswer, EndsWithFortySixWithoutARepeat) {
  TVirtualLoggerConfig config;
  GetParam().logger(config);
  TVirtualLogger logger(config);
  const TRunResult run = Run({"--yes", logger.PortPath()});
  EXPECT_EQ(run.status, 46) << run.err;
  const std::vector<std::string> texts = ReportTexts(run.out);
  EXPECT_EQ(Occurrences(texts, "Start at serial port \"" + logger.PortPath() + "\""), 1);
  ASSERT_FALSE(texts.empty());
  EXPECT_EQ(texts.back(), "Aborted because the logger transmitted an invalid answer!");
  EXPECT_EQ(logger.Counters().programmingStarts, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Bootloaders, CommandLineInvalidAnswer,
    ::testing::Values(TInvalidAnswer{"InfoAnswerWithoutItsColon",
                                     [](auto& c) {
                                       c.changedAnswerTo = sim::TMessageAt{sim::TMessageKind::InfoRequest, 1};
                                       c.changedCharacter = 0;
                                     }},
                      TInvalidAnswer{"SilentAtTheMemoryRead",
                                     [](auto& c) {
                                       c.silentFromMessage = sim::TMessageAt{sim::TMessageKind::MemoryRead, 1};
                                     }}),
    [](const auto& info) { return std::string(info.param.name); });

// Waits until `done` holds; false when it does not within half a minute.
bool WaitFor(const std::function<bool()>& done) {
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!done() && std::chrono::steady_clock::now() < giveUp)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return done();
}

TEST_F(CommandLine, SecondInterruptEndsTheProgramAtOnce) {
  TVirtualLogger logger;
  bool started = false;
  const TRunResult run = Run({"--yes", logger.PortPath()}, [&](pid_t pid) {
    // The worker now waits 4 s for the new application: the first interrupt
    // cancels only at the next transfer, so the program is still there for
    // the second.
    started = WaitFor([&] { return logger.Counters().applicationStarts == 1; });
    kill(pid, SIGINT);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    kill(pid, SIGINT);
  });
  ASSERT_TRUE(started);
  EXPECT_EQ(run.status, 130);
  EXPECT_EQ(logger.Counters().identifyFrames, 2) << "the final identify was sent";
  EXPECT_EQ(Occurrences(ReportTexts(run.out), "Process cancelled!"), 0);
}

TEST_F(CommandLine, InterruptCancelsTheRun) {
  TVirtualLoggerConfig config;
  config.answerDelay = std::chrono::milliseconds(20);
  TVirtualLogger logger(config);
  const TRunResult run = Run({"--yes", logger.PortPath()}, [&](pid_t pid) {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (logger.Counters().dataBlocks < 10 && std::chrono::steady_clock::now() < giveUp)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    kill(pid, SIGINT);
  });
  EXPECT_EQ(run.status, 20);
  EXPECT_EQ(ReportText(Lines(run.out).back()), "Process cancelled!");
  EXPECT_LT(logger.Counters().dataBlocks, 1000);
}

TEST_F(CommandLine, FirmwareFileWithBadHeaderIsRefusedNamingTheText) {
  EnableServiceMode();
  const fs::path file = home / "bad.txt";
  std::ofstream(file) << "bootloader=3\nbootloader version=0\nclass=26135x\n";
  TVirtualLogger logger;
  const TRunResult run = Run({"f:+", "--file", file.string(), logger.PortPath()});
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find(file.string()), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("26135x"), std::string::npos) << run.err;
  EXPECT_EQ(logger.Counters(), sim::TLoggerCounters{});
}

TEST_F(CommandLine, PortThatCannotBeOpenedEndsWithTen) {
  const TRunResult run = Run({"--yes", "/dev/orv-no-such-port"});
  EXPECT_EQ(run.status, 10);
  EXPECT_EQ(ReportText(Lines(run.out).back()), "Aborted because serial port \"/dev/orv-no-such-port\" is not ready!");
}

}  // namespace
}  // namespace orv
