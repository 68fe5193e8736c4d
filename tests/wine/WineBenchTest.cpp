// The production bench of the Windows orv7-update.exe (--watch), run under
// Wine, against native virtual loggers on COM ports of the prefix that are
// put on their adapters and taken off, as an operator would; the operator's
// Ctrl-C reaches the bench as its console's CTRL_C_EVENT. ORV_CLI_EXE is the
// program with every pause, ORV_CLI_EXE_WITHOUT_PAUSES the test suite's build
// without them.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "CsvRows.h"
#include "FlashCheck.h"
#include "ProgramRun.h"
#include "VirtualLogger.h"
#include "WaitFor.h"
#include "WineComPort.h"
#include "WinePrograms.h"

namespace orv {
namespace {

namespace fs = std::filesystem;
using sim::TVirtualLogger;
using sim::TVirtualLoggerConfig;
using test::FileText;
using test::Lines;
using test::ReportText;
using test::TConsoleKeys;
using test::TRunResult;
using test::WaitFor;

// The record's rows after its header, each with its cells by the names of
// the header's columns.
using TRecordRow = std::map<std::string, std::string>;

std::vector<TRecordRow> RecordRows(const fs::path& path) {
  const std::vector<std::vector<std::string>> cells = test::CsvRows(path);
  std::vector<TRecordRow> rows;
  for (std::size_t i = 1; i < cells.size(); ++i) {
    EXPECT_EQ(cells[i].size(), cells[0].size()) << FileText(path);
    TRecordRow& row = rows.emplace_back();
    for (std::size_t c = 0; c < cells[i].size() && c < cells[0].size(); ++c) row[cells[0][c]] = cells[i][c];
  }
  return rows;
}

TVirtualLoggerConfig TakenOff() {
  TVirtualLoggerConfig config;
  config.startTakenOff = true;
  return config;
}

// A USB serial adapter on the bench, a socket for a virtual logger: the
// logger's pseudo-terminal as a COM port of the prefix.
class TAdapter {
 public:
  TAdapter(const std::string& prefix, const TVirtualLoggerConfig& config)
      : FLogger(std::make_unique<TVirtualLogger>(config)), FPort(prefix, FLogger->PortPath()) {}

  const std::string& Name() const { return FPort.Name(); }
  TVirtualLogger& Logger() { return *FLogger; }

  // The adapter is pulled out: its port is gone, and a handle that had it
  // open has lost its line.
  void Unplug() {
    FPort.Unplug();
    FLogger.reset();
  }

 private:
  std::unique_ptr<TVirtualLogger> FLogger;
  test::TWineComPort FPort;
};

// Ends the bench when the test's steps are over, also when one of them failed.
class TCtrlCAtTheEnd {
 public:
  explicit TCtrlCAtTheEnd(const TConsoleKeys& keys) : FKeys(keys) {}
  ~TCtrlCAtTheEnd() { FKeys.CtrlC(); }
  TCtrlCAtTheEnd(const TCtrlCAtTheEnd&) = delete;
  TCtrlCAtTheEnd& operator=(const TCtrlCAtTheEnd&) = delete;

 private:
  const TConsoleKeys& FKeys;
};

class WindowsBench : public test::WindowsPrograms {
 protected:
  void SetUp() override {
    WindowsPrograms::SetUp();
    record = folder / "bench.csv";
  }

  // Runs the bench of the build without pauses, or of orv7-update.exe, with
  // `args` in a console whose keys `whileRunning` presses.
  TRunResult Bench(std::vector<std::string> args, const std::function<void(const TConsoleKeys&)>& whileRunning,
                   bool withPauses = false) {
    args.insert(args.begin(), test::Setting(withPauses ? "ORV_CLI_EXE" : "ORV_CLI_EXE_WITHOUT_PAUSES"));
    return WineInConsole(args, whileRunning);
  }

  // How many times the bench has said `what` of `port` on standard error.
  std::size_t Said(const std::string& port, const std::string& what) const {
    std::size_t count = 0;
    for (const std::string& line : Lines(ErrorSoFar()))
      if (line.rfind("[" + port + "] ", 0) == 0 && line.find(what) != std::string::npos) ++count;
    return count;
  }

  bool SaidAtAll(const std::string& what) const { return ErrorSoFar().find(what) != std::string::npos; }

  // How many report lines of the port processes say `text` so far.
  std::size_t Reported(const std::string& text) const {
    const std::vector<std::string> lines = Lines(OutputSoFar());
    return static_cast<std::size_t>(
        std::count_if(lines.begin(), lines.end(), [&](const std::string& line) { return ReportText(line) == text; }));
  }

  fs::path record;
};

TEST_F(WindowsBench, UpdatesEachLoggerOnceWhenItIsPutOnAndRecordsEveryAttempt) {
  TAdapter first(prefix, TakenOff());
  TAdapter second(prefix, TakenOff());
  const TRunResult run = Bench({"--yes", "--watch", "--record", WindowsPath(record), first.Name(), second.Name()},
                               [&](const TConsoleKeys& keys) {
    TCtrlCAtTheEnd stop(keys);
    const auto rows = [&] { return RecordRows(record).size(); };
    first.Logger().PutOn();
    ASSERT_TRUE(WaitFor([&] { return rows() == 1; })) << ErrorSoFar();
    EXPECT_TRUE(test::FlashHoldsImage(first.Logger().Flash(), 1));
    // Left on, it is asked again and again, and never updated again.
    const int asked = first.Logger().Counters().identifyFrames;
    ASSERT_TRUE(WaitFor([&] { return first.Logger().Counters().identifyFrames >= asked + 5; }));
    EXPECT_EQ(first.Logger().Counters().programmingStarts, 1);

    first.Logger().TakeOff();
    second.Logger().PutOn();
    ASSERT_TRUE(WaitFor([&] { return rows() == 2 && Said(first.Name(), "waiting for a logger") == 2; }))
        << ErrorSoFar();
    // Another logger on the first adapter.
    first.Logger().PutOn();
    ASSERT_TRUE(WaitFor([&] { return rows() == 3; })) << ErrorSoFar();
    EXPECT_EQ(first.Logger().Counters().programmingStarts, 1);
    EXPECT_TRUE(test::FlashHoldsImage(first.Logger().Flash(), 1));

    second.Unplug();
    ASSERT_TRUE(WaitFor([&] { return Said(second.Name(), "no adapter") == 1; })) << ErrorSoFar();
  });
  EXPECT_EQ(run.status, 0) << run.err;

  const std::vector<TRecordRow> rows = RecordRows(record);
  const std::vector<std::string> ports{first.Name(), second.Name(), first.Name()};
  ASSERT_EQ(rows.size(), ports.size()) << FileText(record);
  for (std::size_t i = 0; i < ports.size(); ++i) {
    SCOPED_TRACE(i);
    TRecordRow row = rows[i];
    EXPECT_EQ(row["port"], ports[i]);
    EXPECT_EQ(row["class_before"], "26135");
    EXPECT_EQ(row["version_before"], "1.52");
    EXPECT_EQ(row["image"], "built-in Orv7WD V1.52 F5438 WD A10 BL3.0");
    EXPECT_EQ(row["image_sha256"].size(), 64U);
    EXPECT_EQ(row["exit_status"], "0");
    EXPECT_EQ(row["logger_state"], "updated");
    EXPECT_EQ(row["repeats"], "0");
    EXPECT_EQ(row["outcome"], "Update Orv7WD V1.52 succesfully completed.");
    EXPECT_EQ(row["started"].size(), 19U) << row["started"];
    EXPECT_LE(row["started"], row["ended"]);
  }
  EXPECT_NE(run.out.find("3 passed, 0 failed, 3 in all"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("No attempt failed."), std::string::npos) << run.out;
}

// A logger that answers V1.40, which an update makes V1.52.
TVirtualLoggerConfig OlderTakenOff() {
  TVirtualLoggerConfig config = TakenOff();
  config.appVersion = 0x0128;
  return config;
}

// Taken off and the next one put on before the slot asked again: the new
// logger answers with another version than the one just written.
TEST_F(WindowsBench, UpdatesALoggerPutOnAtOnceAfterTheLastWasTakenOff) {
  TAdapter adapter(prefix, OlderTakenOff());
  const TRunResult run = Bench({"--yes", "--watch", "--record", WindowsPath(record), adapter.Name()},
                               [&](const TConsoleKeys& keys) {
    TCtrlCAtTheEnd stop(keys);
    adapter.Logger().PutOn();
    ASSERT_TRUE(WaitFor([&] { return RecordRows(record).size() == 1; })) << ErrorSoFar();
    adapter.Logger().TakeOff();
    adapter.Logger().PutOn();
    ASSERT_TRUE(WaitFor([&] { return RecordRows(record).size() == 2; })) << ErrorSoFar();
  });
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(test::FlashHoldsImage(adapter.Logger().Flash(), 1));
  for (TRecordRow row : RecordRows(record)) {
    EXPECT_EQ(row["version_before"], "1.40");
    EXPECT_EQ(row["logger_state"], "updated");
  }
}

// A logger taken off in the middle of its update, and another put on while
// its run is repeated: the first keeps its row, erased, and the second is
// updated in an attempt of its own.
TEST_F(WindowsBench, RecordsALoggerSwappedInTheMiddleOfItsUpdateAndUpdatesTheNextOnItsOwn) {
  TAdapter adapter(prefix, OlderTakenOff());
  const TRunResult run = Bench({"--yes", "--watch", "--max-repeats", "50", "--record", WindowsPath(record),
                                adapter.Name()},
                               [&](const TConsoleKeys& keys) {
    TCtrlCAtTheEnd stop(keys);
    adapter.Logger().PutOn();
    ASSERT_TRUE(WaitFor([&] { return adapter.Logger().Counters().dataBlocks >= 20; }));
    adapter.Logger().TakeOff();
    // Put on while the repeated run asks for a logger on the port.
    const std::string start = "Start at serial port \"" + adapter.Name() + "\"";
    ASSERT_TRUE(WaitFor([&] { return Reported(start) >= 2; })) << ErrorSoFar();
    adapter.Logger().PutOn();
    ASSERT_TRUE(WaitFor([&] { return RecordRows(record).size() == 2; })) << ErrorSoFar();
  });
  EXPECT_EQ(run.status, 30) << run.err;
  const std::vector<TRecordRow> rows = RecordRows(record);
  ASSERT_EQ(rows.size(), 2U) << FileText(record);
  TRecordRow taken = rows[0];
  EXPECT_EQ(taken["exit_status"], "30");
  EXPECT_EQ(taken["logger_state"], "in-bootloader");
  EXPECT_EQ(taken["outcome"], "Taken off: another logger answers in its place, it runs Orv7WD V1.40");
  TRecordRow next = rows[1];
  EXPECT_EQ(next["version_before"], "1.40");
  EXPECT_EQ(next["exit_status"], "0");
  EXPECT_EQ(next["repeats"], "0");
  EXPECT_TRUE(test::FlashHoldsImage(adapter.Logger().Flash(), 1));
  EXPECT_NE(run.out.find("1 passed, 1 failed, 2 in all"), std::string::npos) << run.out;
}

struct TStop {
  const char* name;
  std::size_t presses;
  bool withPauses;  // the third must come while the cancelled run waits for the logger's boot
  std::chrono::milliseconds answerDelay;
  int status;
  const char* rowStatus;  // none: the program ended at once
};

void PrintTo(const TStop& c, std::ostream* os) { *os << c.name; }

class WindowsBenchStops : public WindowsBench, public ::testing::WithParamInterface<TStop> {};

// Ctrl-C in its three stages, each said on standard error before the next;
// from the first on, a logger put on is left alone.
TEST_P(WindowsBenchStops, InStages) {
  TVirtualLoggerConfig config = TakenOff();
  config.answerDelay = GetParam().answerDelay;
  TAdapter updating(prefix, config);
  TAdapter next(prefix, TakenOff());
  const std::vector<std::string> stages{"No new loggers", "are cancelled"};
  const TRunResult run = Bench({"--yes", "--watch", "--record", WindowsPath(record), updating.Name(), next.Name()},
                               [&](const TConsoleKeys& keys) {
    updating.Logger().PutOn();
    ASSERT_TRUE(WaitFor([&] {
      const sim::TLoggerCounters counters = updating.Logger().Counters();
      return GetParam().withPauses ? counters.applicationStarts == 1 : counters.dataBlocks >= 10;
    })) << ErrorSoFar();
    for (std::size_t press = 0; press < GetParam().presses; ++press) {
      keys.CtrlC();
      if (press < stages.size()) {
        ASSERT_TRUE(WaitFor([&] { return SaidAtAll(stages[press]); })) << ErrorSoFar();
      }
      if (press == 0) next.Logger().PutOn();
    }
  }, GetParam().withPauses);
  EXPECT_EQ(run.status, GetParam().status) << run.err;
  EXPECT_EQ(next.Logger().Counters().programmingStarts, 0);
  EXPECT_EQ(next.Logger().Counters().entryFramesRight + next.Logger().Counters().entryFramesWrong, 0);
  if (!GetParam().rowStatus) return;
  const std::vector<TRecordRow> rows = RecordRows(record);
  ASSERT_EQ(rows.size(), 1U) << FileText(record);
  TRecordRow row = rows[0];
  EXPECT_EQ(row["port"], updating.Name());
  EXPECT_EQ(row["exit_status"], GetParam().rowStatus);
}

INSTANTIATE_TEST_SUITE_P(
    Interrupts, WindowsBenchStops,
    ::testing::Values(TStop{"FirstLetsTheUpdateFinish", 1, false, std::chrono::milliseconds(1), 0, "0"},
                      TStop{"SecondCancelsIt", 2, false, std::chrono::milliseconds(20), 20, "20"},
                      TStop{"ThirdEndsAtOnce", 3, true, std::chrono::milliseconds(0), 130, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orv
