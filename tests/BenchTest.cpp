// The production bench (orv7-update --watch) against virtual loggers that are
// put on their adapters and taken off, as an operator would.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "CliFixture.h"
#include "FlashCheck.h"
#include "RecordFile.h"
#include "VirtualLogger.h"

namespace orv {
namespace {

namespace fs = std::filesystem;
using sim::TVirtualLogger;
using sim::TVirtualLoggerConfig;
using test::Column;
using test::CommandLine;
using test::CsvRows;
using test::JsonEvents;
using test::Lines;
using test::Occurrences;
using test::RecordRows;
using test::TInterruptAtTheEnd;
using test::TRow;
using test::TRunResult;
using test::WaitFor;

const TRow& kColumns = test::kRecordColumns;

TVirtualLoggerConfig TakenOff() {
  TVirtualLoggerConfig config;
  config.startTakenOff = true;
  return config;
}

class Bench : public CommandLine {
 protected:
  // How many times the bench has said `what` of `port` on standard error.
  std::size_t Said(const std::string& port, const std::string& what) const {
    std::size_t count = 0;
    // The bracket that closes the port name keeps /dev/pts/1 from matching lines about
    // /dev/pts/10.
    for (const std::string& line : Lines(ErrorSoFar()))
      if (line.rfind("[" + port + "] ", 0) == 0 && line.find(what) != std::string::npos) ++count;
    return count;
  }

  fs::path record;

  void SetUp() override {
    // The base fixture goes first, so that home is settled before the record's path is built on
    // it.
    CommandLine::SetUp();
    record = home / "bench.csv";
  }
};

TEST_F(Bench, UpdatesEachLoggerOnceWhenItIsPutOnAndRecordsEveryAttempt) {
  TVirtualLogger first(TakenOff());
  auto second = std::make_unique<TVirtualLogger>(TakenOff());
  const std::string secondPort = second->PortPath();
  // When the second adapter is unplugged its pseudo-terminal goes, but its
  // number stays taken until the bench has ended: freed, it could come back
  // at once as the port of a test running beside this one.
  const int secondNumber = open(secondPort.c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(secondNumber, 0);
  const TRunResult run = Run({"--yes", "--watch", "--record", record.string(), first.PortPath(), secondPort},
                             [&](pid_t pid) {
    TInterruptAtTheEnd stop(pid);
    const auto rows = [&] { return RecordRows(record).size(); };
    first.PutOn();
    ASSERT_TRUE(WaitFor([&] { return rows() == 1; }));
    EXPECT_TRUE(test::FlashHoldsImage(first.Flash(), 1));
    // Left on, it is asked again and again, and never updated again.
    const int asked = first.Counters().identifyFrames;
    ASSERT_TRUE(WaitFor([&] { return first.Counters().identifyFrames >= asked + 5; }));
    EXPECT_EQ(first.Counters().programmingStarts, 1);

    first.TakeOff();
    second->PutOn();
    ASSERT_TRUE(WaitFor([&] { return rows() == 2 && Said(first.PortPath(), "waiting for a logger") == 2; }));
    // Another logger on the first adapter.
    first.PutOn();
    ASSERT_TRUE(WaitFor([&] { return rows() == 3; }));
    EXPECT_EQ(first.Counters().programmingStarts, 1);
    EXPECT_TRUE(test::FlashHoldsImage(first.Flash(), 1));

    // An adapter that goes.
    second.reset();
    ASSERT_TRUE(WaitFor([&] { return Said(secondPort, "no adapter") == 1; }));
  });
  close(secondNumber);
  EXPECT_EQ(run.status, 0) << run.err;

  const std::vector<TRow> rows = CsvRows(record);
  ASSERT_EQ(rows.size(), 4U);
  EXPECT_EQ(rows.front(), kColumns);
  const std::vector<std::string> ports{first.PortPath(), secondPort, first.PortPath()};
  for (std::size_t i = 0; i < ports.size(); ++i) {
    const TRow& row = rows[i + 1];
    ASSERT_EQ(row.size(), kColumns.size()) << i;
    EXPECT_EQ(row[Column("port")], ports[i]);
    EXPECT_EQ(row[Column("class_before")], "26135");
    EXPECT_EQ(row[Column("version_before")], "1.52");
    EXPECT_EQ(row[Column("image")], "built-in Orv7WD V1.52 F5438 WD A10 BL3.0");
    EXPECT_EQ(row[Column("image_sha256")].size(), 64U);
    EXPECT_EQ(row[Column("exit_status")], "0");
    EXPECT_EQ(row[Column("logger_state")], "updated");
    EXPECT_EQ(row[Column("repeats")], "0");
    EXPECT_EQ(row[Column("outcome")], "Update Orv7WD V1.52 succesfully completed.");
    EXPECT_EQ(row[Column("started")].size(), 19U) << row[Column("started")];
    EXPECT_LE(row[Column("started")], row[Column("ended")]);
    EXPECT_EQ(row[Column("attempt_id")].size(), 36U) << row[Column("attempt_id")];
    for (std::size_t j = 1; j < i + 1; ++j) EXPECT_NE(rows[j][Column("attempt_id")], row[Column("attempt_id")]);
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
TEST_F(Bench, UpdatesALoggerPutOnAtOnceAfterTheLastWasTakenOff) {
  TVirtualLogger logger(OlderTakenOff());
  const TRunResult run = Run({"--yes", "--watch", "--record", record.string(), logger.PortPath()}, [&](pid_t pid) {
    TInterruptAtTheEnd stop(pid);
    logger.PutOn();
    ASSERT_TRUE(WaitFor([&] { return RecordRows(record).size() == 1; }));
    logger.TakeOff();
    logger.PutOn();
    ASSERT_TRUE(WaitFor([&] { return RecordRows(record).size() == 2; })) << ErrorSoFar();
  });
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(test::FlashHoldsImage(logger.Flash(), 1));
  for (const TRow& row : RecordRows(record)) {
    ASSERT_EQ(row.size(), kColumns.size());
    EXPECT_EQ(row[Column("version_before")], "1.40");
    EXPECT_EQ(row[Column("logger_state")], "updated");
  }
}

// A slot named by its place: the link that udev keeps on the fixture's socket
// moves to another device when the adapter comes back under another name (a
// hub reset), and the slot follows it, keeping its label in every event and
// row and its counters.
TEST_F(Bench, SlotNamedByItsPlaceFollowsItsAdapterToAnotherName) {
  auto before = std::make_unique<TVirtualLogger>(OlderTakenOff());
  const std::string beforePort = before->PortPath();
  // Its number stays taken while the bench runs (see above).
  const int beforeNumber = open(beforePort.c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(beforeNumber, 0);
  TVirtualLogger after(OlderTakenOff());
  const fs::path link = home / "pci-0000:00:14.0-usb-0:2.4:1.0-port0";
  fs::create_symlink(beforePort, link);
  const TRunResult run = Run({"--yes", "--watch", "--json", "--record", record.string(), "--slot",
                              "Socket 3 = " + link.string()},
                             [&](pid_t pid) {
    TInterruptAtTheEnd stop(pid);
    before->PutOn();
    ASSERT_TRUE(WaitFor([&] { return RecordRows(record).size() == 1; })) << ErrorSoFar();
    // The adapter goes; udev makes the link again for the name it comes back
    // under, with another logger on.
    before.reset();
    ASSERT_TRUE(WaitFor([&] { return OutputSoFar().find("\"no-adapter\"") != std::string::npos; }));
    after.PutOn();
    const fs::path moved = link.string() + ".new";
    fs::create_symlink(after.PortPath(), moved);
    fs::rename(moved, link);
    ASSERT_TRUE(WaitFor([&] { return RecordRows(record).size() == 2; })) << ErrorSoFar();
  });
  close(beforeNumber);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(test::FlashHoldsImage(after.Flash(), 1));
  const std::vector<TRow> rows = RecordRows(record);
  ASSERT_EQ(rows.size(), 2U);
  const std::vector<std::string> ports{beforePort, after.PortPath()};
  for (std::size_t i = 0; i < rows.size(); ++i) {
    ASSERT_EQ(rows[i].size(), kColumns.size());
    EXPECT_EQ(rows[i][Column("port")], ports[i]);
    EXPECT_EQ(rows[i][Column("label")], "Socket 3");
    EXPECT_EQ(rows[i][Column("exit_status")], "0");
  }

  std::vector<std::string> states;  // the slot's, each with its port
  const std::vector<nlohmann::json> events = JsonEvents(run.out);
  ASSERT_FALSE(events.empty());
  for (const nlohmann::json& event : events) {
    if (event.contains("port")) {
      EXPECT_EQ(event.value("label", ""), "Socket 3") << event;
    }
    if (event.contains("slot"))
      states.push_back(event.at("slot").get<std::string>() + " " + event.value("port", ""));
  }
  const std::vector<std::string> expected{"waiting " + beforePort, "updating " + beforePort,
                                          "passed " + beforePort, "no-adapter " + beforePort,
                                          "updating " + after.PortPath(), "passed " + after.PortPath()};
  EXPECT_EQ(states, expected);
  EXPECT_EQ(events.back().value("passed", -1), 2) << events.back();
}

// A logger taken off in the middle of its update (as a power loss), and
// another put on while its run is repeated: the first keeps its row, erased,
// and the second is updated in an attempt of its own.
TEST_F(Bench, RecordsALoggerSwappedInTheMiddleOfItsUpdateAndUpdatesTheNextOnItsOwn) {
  TVirtualLogger logger(OlderTakenOff());
  const TRunResult run = Run({"--yes", "--watch", "--max-repeats", "50", "--record", record.string(),
                              logger.PortPath()},
                             [&](pid_t pid) {
    TInterruptAtTheEnd stop(pid);
    logger.PutOn();
    ASSERT_TRUE(WaitFor([&] { return logger.Counters().dataBlocks >= 20; }));
    logger.TakeOff();
    // Put on while the repeated run asks for a logger on the port.
    ASSERT_TRUE(WaitFor([&] { return Occurrences(OutputSoFar(), "Start at serial port") >= 2; })) << ErrorSoFar();
    logger.PutOn();
    ASSERT_TRUE(WaitFor([&] { return RecordRows(record).size() == 2; })) << ErrorSoFar();
  });
  EXPECT_EQ(run.status, 30) << run.err;
  const std::vector<TRow> rows = RecordRows(record);
  ASSERT_EQ(rows.size(), 2U);
  ASSERT_EQ(rows[0].size(), kColumns.size());
  EXPECT_EQ(rows[0][Column("exit_status")], "30");
  EXPECT_EQ(rows[0][Column("logger_state")], "in-bootloader");
  EXPECT_EQ(rows[0][Column("outcome")], "Taken off: another logger answers in its place, it runs Orv7WD V1.40");
  ASSERT_EQ(rows[1].size(), kColumns.size());
  EXPECT_EQ(rows[1][Column("version_before")], "1.40");
  EXPECT_EQ(rows[1][Column("exit_status")], "0");
  EXPECT_EQ(rows[1][Column("repeats")], "0");
  EXPECT_TRUE(test::FlashHoldsImage(logger.Flash(), 1));
  EXPECT_NE(run.out.find("1 passed, 1 failed, 2 in all"), std::string::npos) << run.out;
}

// Nobody watches a bench whose terminal was closed: the update under way
// finishes and is recorded, then the bench ends.
TEST_F(Bench, EndsAfterTheUpdatesUnderWayWhenTheTerminalIsClosed) {
  TVirtualLogger logger(TakenOff());
  TVirtualLogger next(TakenOff());
  const TRunResult run = Run({"--yes", "--watch", "--record", record.string(), logger.PortPath(), next.PortPath()},
                             [&](pid_t pid) {
    logger.PutOn();
    ASSERT_TRUE(WaitFor([&] { return logger.Counters().dataBlocks >= 10; }));
    kill(pid, SIGHUP);
    ASSERT_TRUE(WaitFor([&] { return Occurrences(ErrorSoFar(), "The terminal was closed") == 1; })) << ErrorSoFar();
    next.PutOn();
    if (!WaitFor([&] { return test::HasEnded(pid); })) {
      ADD_FAILURE() << "the bench goes on after a hang-up\n" << ErrorSoFar();
      for (int i = 0; i < 3; ++i) kill(pid, SIGINT);
    }
  });
  EXPECT_EQ(run.status, 0) << run.err;
  const std::vector<TRow> rows = RecordRows(record);
  ASSERT_EQ(rows.size(), 1U);
  EXPECT_EQ(rows[0][Column("port")], logger.PortPath());
  EXPECT_EQ(rows[0][Column("logger_state")], "updated");
  EXPECT_EQ(next.Counters().programmingStarts, 0);
}

// The rows of a terminal's output on which `text` stands, escape sequences
// left out.
std::vector<std::string> RowsWith(const std::string& screen, const std::string& text) {
  std::vector<std::string> rows;
  std::string row;
  for (std::size_t i = 0; i <= screen.size(); ++i) {
    if (i == screen.size() || screen[i] == '\n' || screen[i] == '\r') {
      if (row.find(text) != std::string::npos) rows.push_back(row);
      row.clear();
    } else if (screen[i] == '\x1b' && i + 1 < screen.size() && screen[i + 1] == '[') {
      i += 2;
      while (i < screen.size() && !std::isalpha(static_cast<unsigned char>(screen[i]))) ++i;
    } else {
      row += screen[i];
    }
  }
  return rows;
}

struct TBenchScreen {
  const char* name;
  unsigned short columns;
  const char* failed;  // what the failed slot's line says after its port
};

void PrintTo(const TBenchScreen& c, std::ostream* os) { *os << c.name; }

class BenchScreen : public Bench, public ::testing::WithParamInterface<TBenchScreen> {};

// On a terminal: a line per slot, the counters, and the bells.
TEST_P(BenchScreen, ShowsEachSlotOnOneRowAndRingsOnceForAPassAndThreeTimesForAFailure) {
  TVirtualLogger healthy(TakenOff());
  TVirtualLoggerConfig noImage = TakenOff();
  noImage.updateId = 0x0001;  // no image fits: error 47 after the bootloader entry
  TVirtualLogger failing(noImage);
  const TRunResult run = RunOnTerminal(
      {"--yes", "--watch", "--record", record.string(), healthy.PortPath(), failing.PortPath()},
      [&](pid_t pid, const test::TScreenSoFar& screen) {
        TInterruptAtTheEnd stop(pid);
        healthy.PutOn();
        failing.PutOn();
        ASSERT_TRUE(WaitFor([&] { return Occurrences(screen(), "\a") == 4; })) << screen();
      },
      GetParam().columns);
  EXPECT_EQ(run.status, 47);
  // The port column is as wide as the longer name.
  const std::size_t column = std::max(healthy.PortPath().size(), failing.PortPath().size()) + 2;
  const auto slotLine = [&](const std::string& port, const std::string& text) {
    return port + std::string(column - port.size(), ' ') + text;
  };
  EXPECT_NE(run.out.find(slotLine(healthy.PortPath(), "PASSED: updated; take it off")), std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find(slotLine(failing.PortPath(), GetParam().failed)), std::string::npos) << run.out;
  for (const std::string& row : RowsWith(run.out, "take it off")) EXPECT_LT(row.size(), GetParam().columns) << row;
  EXPECT_NE(run.out.find("Bench: 1 passed, 1 failed, 2 in all"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("Exit status 47: that of " + failing.PortPath()), std::string::npos) << run.out;
  const std::vector<TRow> rows = RecordRows(record);
  const auto failed = std::find_if(rows.begin(), rows.end(), [&](const TRow& row) {
    return row.size() == kColumns.size() && row[Column("port")] == failing.PortPath();
  });
  ASSERT_NE(failed, rows.end());
  EXPECT_EQ((*failed)[Column("exit_status")], "47");
  EXPECT_EQ((*failed)[Column("logger_state")], "sent-to-bootloader");
  EXPECT_EQ((*failed)[Column("outcome")], "There is no update available or the logger has another update ID!");
}

// Pseudo-terminal names take 10 to 12 columns: 50 columns leave no room for
// the logger's state, which the notice above the lines tells.
INSTANTIATE_TEST_SUITE_P(
    Widths, BenchScreen,
    ::testing::Values(
        TBenchScreen{"Wide", 132, "FAILED, exit 47: in its bootloader, firmware unchanged; take it off"},
        TBenchScreen{"Narrow", 50, "FAILED, exit 47; take it off"}),
    [](const ::testing::TestParamInfo<TBenchScreen>& info) { return std::string(info.param.name); });

// One way to interrupt the bench. The answer delay stretches the update so that the signals arrive
// while it is still running.
struct TStop {
  const char* name;
  int interrupts;
  bool withPauses;  // the third must come while the cancelled run waits for the logger's boot
  std::chrono::milliseconds answerDelay;
  int status;
  const char* rowStatus;  // none: the program ended at once
};

void PrintTo(const TStop& c, std::ostream* os) { *os << c.name; }

class BenchStops : public Bench, public ::testing::WithParamInterface<TStop> {};

// Ctrl-C in its three stages, each said on standard error before the next.
TEST_P(BenchStops, InStages) {
  TVirtualLoggerConfig config = TakenOff();
  config.answerDelay = GetParam().answerDelay;
  TVirtualLogger logger(config);
  TVirtualLogger empty(TakenOff());
  const std::vector<std::string> args{"--yes", "--watch", "--record", record.string(), logger.PortPath(),
                                      empty.PortPath()};
  const std::vector<std::string> stages{"No new loggers", "are cancelled"};
  const auto interrupt = [&](pid_t pid) {
    logger.PutOn();
    ASSERT_TRUE(WaitFor([&] {
      // The interrupts start from a known point: after the logger's application has started once,
      // or with at least 10 data blocks received, in the middle of programming.
      return GetParam().withPauses ? logger.Counters().applicationStarts == 1 : logger.Counters().dataBlocks >= 10;
    }));
    for (int stage = 0; stage < GetParam().interrupts; ++stage) {
      kill(pid, SIGINT);
      // Pending signals of one kind merge into one, so each stage must be announced before the
      // next interrupt is sent. None is awaited after the last, where the callback ends.
      if (stage + 1 < GetParam().interrupts) {
        const std::string& said = stages[static_cast<std::size_t>(stage)];
        ASSERT_TRUE(WaitFor([&] { return ErrorSoFar().find(said) != std::string::npos; }));
      }
    }
  };
  const TRunResult run = GetParam().withPauses ? RunWithPauses(args, interrupt) : Run(args, interrupt);
  EXPECT_EQ(run.status, GetParam().status) << run.err;
  // A program that ended at once promises no finished row, so the record is left unchecked.
  if (!GetParam().rowStatus) return;
  const std::vector<TRow> rows = RecordRows(record);
  ASSERT_EQ(rows.size(), 1U);
  EXPECT_EQ(rows[0][Column("exit_status")], GetParam().rowStatus);
  // Fresh counters stand for a logger that saw no traffic, so the empty port must not have touched
  // this one.
  EXPECT_EQ(empty.Counters(), sim::TLoggerCounters{}) << "no logger was on it";
}

// One interrupt lets the update end with 0. Two cancel it, and 20 is both the program's status and
// the row's. Three give 130, the usual 128 plus the number of the interrupt signal, 2.
INSTANTIATE_TEST_SUITE_P(
    Interrupts, BenchStops,
    ::testing::Values(TStop{"FirstLetsTheUpdateFinish", 1, false, std::chrono::milliseconds(1), 0, "0"},
                      TStop{"SecondCancelsIt", 2, false, std::chrono::milliseconds(20), 20, "20"},
                      TStop{"ThirdEndsAtOnce", 3, true, std::chrono::milliseconds(0), 130, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

// --skip-current, and the bench's events in JSON. A port where no logger
// answers hears nothing but the identify frame.
TEST_F(Bench, LeavesALoggerThatRunsTheImageAloneAndTellsItInJson) {
  TVirtualLogger current(TakenOff());
  TVirtualLoggerConfig olderConfig = TakenOff();
  olderConfig.appVersion = 0x0133;  // 1.51
  TVirtualLogger older(olderConfig);
  TVirtualLoggerConfig silentConfig;
  // This logger is on its adapter from the start but never answers, unlike the two that are put on
  // later.
  silentConfig.silentFromStart = true;
  TVirtualLogger silent(silentConfig);
  const TRunResult run = Run({"--yes", "--watch", "--skip-current", "--json", "--record", record.string(),
                              current.PortPath(), older.PortPath(), silent.PortPath()},
                             [&](pid_t pid) {
    TInterruptAtTheEnd stop(pid);
    current.PutOn();
    older.PutOn();
    // Two rows show that both answering loggers are dealt with, and three identify frames that the
    // silent port was asked repeatedly, so the check of its counters means something.
    ASSERT_TRUE(WaitFor([&] { return RecordRows(record).size() == 2 && silent.Counters().identifyFrames >= 3; }));
  });
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(current.Counters().programmingStarts, 0);
  // Right and wrong entry frames are added up, so not even a failed try to enter the bootloader
  // goes unnoticed.
  EXPECT_EQ(current.Counters().entryFramesRight + current.Counters().entryFramesWrong, 0);
  EXPECT_TRUE(test::FlashHoldsImage(older.Flash(), 1));
  // The number of questions depends on timing and is copied from the logger. Every other counter
  // must still have its starting value.
  sim::TLoggerCounters onlyAsked;
  onlyAsked.identifyFrames = silent.Counters().identifyFrames;
  EXPECT_EQ(silent.Counters(), onlyAsked);

  for (const TRow& row : RecordRows(record)) {
    ASSERT_EQ(row.size(), kColumns.size());
    if (row[Column("port")] != current.PortPath()) continue;
    EXPECT_EQ(row[Column("version_before")], "1.52");
    // Empty and not 0: no update was tried, so there is no exit status to record.
    EXPECT_EQ(row[Column("exit_status")], "");
    EXPECT_EQ(row[Column("logger_state")], "not-changed");
    EXPECT_EQ(row[Column("outcome")], "Left alone: it runs Orv7WD V1.52 already (--skip-current)");
  }

  std::map<std::string, std::vector<std::string>> slots;  // port: its states in order
  const std::vector<nlohmann::json> events = JsonEvents(run.out);
  // Calling back() on an empty vector is undefined, so the test stops here when there are no
  // events.
  ASSERT_FALSE(events.empty());
  for (const nlohmann::json& event : events)
    if (event.contains("slot")) slots[event.at("port")].push_back(event.at("slot"));
  EXPECT_EQ(slots[current.PortPath()], (std::vector<std::string>{"waiting", "skipped"}));
  EXPECT_EQ(slots[older.PortPath()], (std::vector<std::string>{"waiting", "updating", "passed"}));
  EXPECT_EQ(slots[silent.PortPath()], (std::vector<std::string>{"waiting"}));
  const nlohmann::json& end = events.back();
  // The fallback of -1 differs from each expected number, so a missing field fails the check
  // instead of passing as 0.
  EXPECT_EQ(end.value("exit_status", -1), 0) << end;
  EXPECT_EQ(end.value("passed", -1), 1) << end;
  EXPECT_EQ(end.value("skipped", -1), 1) << end;
  // One passed and one skipped make 2. The silent port had no attempt and is not counted.
  EXPECT_EQ(end.value("total", -1), 2) << end;
}

}  // namespace
}  // namespace orv
