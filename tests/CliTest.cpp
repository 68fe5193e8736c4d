// A few runs of the real orv7-update program against the virtual logger.
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <thread>
#include <fstream>
#include <sstream>
#include <string>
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
