// The Windows orv7-update.exe (ORV_CLI_EXE), run under Wine, against the
// native virtual logger through a COM port mapped to the logger's
// pseudo-terminal.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "FlashCheck.h"
#include "ProgramRun.h"
#include "VirtualLogger.h"
#include "WineComPort.h"
#include "WinePrograms.h"

namespace orv {
namespace {

namespace fs = std::filesystem;
using sim::TVirtualLogger;
using sim::TVirtualLoggerConfig;
using test::Lines;
using test::ReportText;
using test::TRunResult;

class WindowsCommandLine : public test::WindowsPrograms {
 protected:
  void SetUp() override {
    WindowsPrograms::SetUp();
    exe = test::Setting("ORV_CLI_EXE");
  }

  // Runs orv7-update.exe with `args` and the port of `logger` last.
  TRunResult Update(const TVirtualLogger& logger, std::vector<std::string> args) {
    const test::TWineComPort port(prefix, logger.PortPath());
    portName = port.Name();
    args.insert(args.begin(), exe);
    args.push_back(portName);
    return Wine(args);
  }

  std::vector<std::string> Texts(const TRunResult& run) {
    std::vector<std::string> texts;
    for (const auto& line : Lines(run.out)) texts.push_back(ReportText(line));
    return texts;
  }

  std::string StartText() const { return "Start at serial port \"" + portName + "\""; }

  std::string exe, portName;
};

TEST_F(WindowsCommandLine, UpdatesTheLoggerToTheImage) {
  TVirtualLogger logger;
  const TRunResult run = Update(logger, {"--yes"});
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  const auto texts = Texts(run);
  ASSERT_FALSE(texts.empty());
  EXPECT_EQ(texts.front(), StartText());
  EXPECT_EQ(texts.back(), "Update Orv7WD V1.52 succesfully completed.");
  EXPECT_TRUE(test::FlashHoldsImage(logger.Flash(), 1));
}

TEST_F(WindowsCommandLine, WrongEchoIsRepeatedOnceThenTheUpdateCompletes) {
  TVirtualLoggerConfig config;
  config.wrongEchoAtBlock = 100;
  TVirtualLogger logger(config);
  const TRunResult run = Update(logger, {"--yes"});
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  const auto texts = Texts(run);
  EXPECT_EQ(std::count(texts.begin(), texts.end(), "Repeat because programming error!"), 1);
  EXPECT_EQ(std::count(texts.begin(), texts.end(), StartText()), 2);
  ASSERT_FALSE(texts.empty());
  EXPECT_EQ(texts.back(), "Update Orv7WD V1.52 succesfully completed.");
  EXPECT_TRUE(test::FlashHoldsImage(logger.Flash(), 1));
}

// Service mode comes from the user's part of the registry.
TEST_F(WindowsCommandLine, ServiceModeFromTheRegistryReadsInfoOnly) {
  const std::string key = "HKCU\\Software\\Halvorn\\Orv";
  ASSERT_EQ(Wine({"reg", "add", key, "/v", "intern", "/t", "REG_DWORD", "/d", "8157", "/f"}).status, 0);
  TVirtualLogger logger;
  const TRunResult run = Update(logger, {"--info-only"});
  Wine({"reg", "delete", key, "/f"});
  EXPECT_EQ(run.status, 70) << run.out << run.err;
  ASSERT_FALSE(Texts(run).empty());
  EXPECT_EQ(Texts(run).back(), "Only read update info!");
  EXPECT_EQ(logger.Counters().programmingStarts, 0);
}

TEST_F(WindowsCommandLine, ServiceOptionWithoutServiceModeIsRefused) {
  TVirtualLogger logger;
  const TRunResult run = Update(logger, {"--info-only"});
  EXPECT_EQ(run.status, 2) << run.out << run.err;
  EXPECT_NE(run.err.find("--info-only needs service mode"), std::string::npos) << run.err;
}

// The Windows build has no database client: a database record is refused
// before anything goes to the logger, its password shown nowhere.
TEST_F(WindowsCommandLine, DatabaseRecordIsRefusedBeforeTheLoggerIsSentAnything) {
  TVirtualLogger logger;
  const TRunResult run = Update(logger, {"--yes", "--record", "postgresql://station:s3cret@db.plant/quality"});
  EXPECT_EQ(run.status, 2) << run.out << run.err;
  EXPECT_NE(run.err.find("records to CSV files only"), std::string::npos) << run.err;
  EXPECT_EQ((run.out + run.err).find("s3cret"), std::string::npos) << run.err;
  EXPECT_EQ(logger.Counters(), sim::TLoggerCounters{});
}

TEST_F(WindowsCommandLine, SilentLoggerEndsWithThirtyWhenTheRepeatsRunOut) {
  TVirtualLoggerConfig config;
  config.silentFromStart = true;
  TVirtualLogger logger(config);
  const TRunResult run = Update(logger, {"--yes", "--max-repeats", "1"});
  EXPECT_EQ(run.status, 30) << run.out << run.err;
  const std::string repeat = "Repeat update because communication error!";
  EXPECT_EQ(Texts(run), (std::vector<std::string>{StartText(), repeat, StartText(), repeat}));
}

// One process per port under Windows too: two loggers at once, one healthy,
// one silent; the summary gives each its row and the silent one's status. The
// log's name, not ASCII, reaches both processes intact (UTF-8 throughout).
TEST_F(WindowsCommandLine, SeveralLoggersAtOnceGetAProcessAndARowEach) {
  TVirtualLogger healthy;
  TVirtualLoggerConfig silentConfig;
  silentConfig.silentFromStart = true;
  TVirtualLogger silent(silentConfig);
  const test::TWineComPort healthyPort(prefix, healthy.PortPath());
  const test::TWineComPort silentPort(prefix, silent.PortPath());
  const fs::path logPath = folder / "Z\xC3\xA4hler.log";
  const std::string logName = WindowsPath(logPath);
  const TRunResult run =
      Wine({exe, "--yes", "--max-repeats", "0", "--log", logName, healthyPort.Name(), silentPort.Name()});
  EXPECT_EQ(run.status, 30) << run.out << run.err;
  EXPECT_TRUE(test::FlashHoldsImage(healthy.Flash(), 1));
  EXPECT_NE(run.out.find("[" + healthyPort.Name() + "] "), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("1 of 2 loggers updated. Exit status 30: that of " + silentPort.Name()), std::string::npos)
      << run.out;
  std::ifstream logFile(logPath);
  ASSERT_TRUE(logFile.is_open()) << run.err;
  const std::string log{std::istreambuf_iterator<char>(logFile), {}};
  EXPECT_NE(log.find(healthyPort.Name()), std::string::npos) << log;
  EXPECT_NE(log.find(silentPort.Name()), std::string::npos) << log;
}

}  // namespace
}  // namespace orv
