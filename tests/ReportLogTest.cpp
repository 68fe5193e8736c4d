// The report log: appended to, never truncated, whole lines when several
// writers append at once.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sstream>
#endif

#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/FileAppend.h"
#include "run/ReportLog.h"
#include "station/CsvRecord.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> FileLines(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

class ReportLog : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = fs::temp_directory_path() / ("orv7-log-test-" + std::to_string(std::random_device{}()));
    fs::create_directories(folder);
  }
  void TearDown() override { fs::remove_all(folder); }
  fs::path folder;
};

TEST_F(ReportLog, AppendsToWhatTheFileHeld) {
  const fs::path log = folder / "report.log";
  std::ofstream(log) << "earlier line\n";
  ASSERT_EQ(CanAppendToFile(log.string()), "");
  ASSERT_EQ(AppendToFile(log.string(), "first"), "");
  ASSERT_EQ(AppendToFile(log.string(), "second"), "");
  EXPECT_EQ(FileLines(log), (std::vector<std::string>{"earlier line", "first", "second"}));
}

TEST_F(ReportLog, FileThatCannotBeWrittenGivesTheReason) {
  const fs::path log = folder / "no-such-folder" / "report.log";
  EXPECT_NE(CanAppendToFile(log.string()), "");
  EXPECT_NE(AppendToFile(log.string(), "line"), "");
}

#ifndef _WIN32
// A log that is a FIFO or a device never holds the writer up.
TEST_F(ReportLog, FifoOrDeviceNeverBlocksAndSaysWhyALineIsLost) {
  const fs::path fifo = folder / "log.fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(CanAppendToFile(fifo.string()), "it is a FIFO that nobody reads");
  EXPECT_EQ(AppendToFile(fifo.string(), "line"), "it is a FIFO that nobody reads");

  // A reader that never reads: the pipe fills, and then lines are refused.
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  const std::string longLine(4000, 'x');
  std::string failure;
  for (int line = 0; line < 1000 && failure.empty(); ++line) failure = AppendToFile(fifo.string(), longLine);
  EXPECT_EQ(failure, "its reader does not keep up");
  close(reader);

  EXPECT_EQ(AppendToFile("/dev/full", "line"), std::strerror(ENOSPC));
}
#endif

#ifndef _WIN32
// A limit on the size of the files that this process writes, as a full disk
// would set one: a write beyond it is cut short, and the next one fails
// (EFBIG, its signal ignored).
class TFileSizeLimit {
 public:
  explicit TFileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &FBefore);
    FSignalBefore = signal(SIGXFSZ, SIG_IGN);
    rlimit limit = FBefore;
    limit.rlim_cur = bytes;
    FSet = setrlimit(RLIMIT_FSIZE, &limit) == 0;
  }
  ~TFileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &FBefore);
    signal(SIGXFSZ, FSignalBefore);
  }
  TFileSizeLimit(const TFileSizeLimit&) = delete;
  TFileSizeLimit& operator=(const TFileSizeLimit&) = delete;

  bool Set() const { return FSet; }

 private:
  rlimit FBefore{};
  void (*FSignalBefore)(int) = SIG_DFL;
  bool FSet = false;
};

struct TNoRoomCase {
  const char* name;
  std::string held;       // what the file holds before
  std::string firstLine;  // the header, or none
  std::size_t room;       // bytes that the file can grow by
  bool fits;
};

void PrintTo(const TNoRoomCase& c, std::ostream* os) { *os << c.name; }

class ReportLogOutOfRoom : public ReportLog, public ::testing::WithParamInterface<TNoRoomCase> {};

const std::string kLongRow(100, 'r');

// A line is in the file whole or not at all, so that the next one, once there
// is room again, starts a line of its own; a header is written with the first
// line that makes it.
TEST_P(ReportLogOutOfRoom, LeavesNoPartOfALine) {
  const TNoRoomCase& c = GetParam();
  const fs::path file = folder / "record.csv";
  std::ofstream(file, std::ios::binary) << c.held;
  std::string failure;
  {
    const TFileSizeLimit limit(c.held.size() + c.room);
    if (!limit.Set()) GTEST_SKIP() << "no file size limit can be set here";
    failure = AppendToFile(file.string(), kLongRow, c.firstLine);
  }
  EXPECT_EQ(failure, c.fits ? "" : std::strerror(EFBIG));
  ASSERT_EQ(AppendToFile(file.string(), "next", c.firstLine), "");

  std::vector<std::string> expected;
  std::istringstream held(c.held);
  for (std::string line; std::getline(held, line);) expected.push_back(line);
  if (c.held.empty() && !c.firstLine.empty()) expected.push_back(c.firstLine);
  if (c.fits) expected.push_back(kLongRow);
  expected.push_back("next");
  EXPECT_EQ(FileLines(file), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReportLogOutOfRoom,
    ::testing::Values(TNoRoomCase{"RowCutShort", "earlier\n", "", 10, false},
                      TNoRoomCase{"NoRoomAtAll", "earlier\n", "", 0, false},
                      TNoRoomCase{"HeaderCutShort", "", "header", 3, false},
                      TNoRoomCase{"RowAfterTheHeaderCutShort", "", "header", 7 + 10, false},
                      TNoRoomCase{"HeaderAndRowJustFit", "", "header", 7 + 101, true},
                      TNoRoomCase{"RowOneByteShort", "earlier\n", "header", 100, false}),
    [](const auto& info) { return std::string(info.param.name); });
#endif

TEST_F(ReportLog, WritersAtTheSameTimeLeaveEveryLineWhole) {
  const fs::path log = folder / "report.log";
  constexpr int kWriters = 4;
  constexpr int kLines = 200;
  std::vector<std::thread> writers;
  for (int writer = 0; writer < kWriters; ++writer) {
    writers.emplace_back([&, writer] {
      // Long lines, so that a torn write would show.
      const std::string body(300, static_cast<char>('a' + writer));
      for (int line = 0; line < kLines; ++line) AppendToFile(log.string(), body + std::to_string(line));
    });
  }
  for (auto& writer : writers) writer.join();
  std::map<char, int> linesOf;
  for (const std::string& line : FileLines(log)) {
    ASSERT_GE(line.size(), 301U) << line;
    EXPECT_EQ(line.find_first_not_of(line[0]), 300U) << line;
    ++linesOf[line[0]];
  }
  for (int writer = 0; writer < kWriters; ++writer) EXPECT_EQ(linesOf[static_cast<char>('a' + writer)], kLines);
}

// A file's first line (the record's header) goes to an empty file once, also
// when several writers find it empty at the same time, and never to a file
// that holds something.
TEST_F(ReportLog, FirstLineOpensAnEmptyFileOnce) {
  const fs::path file = folder / "record.csv";
  constexpr int kWriters = 4;
  std::vector<std::thread> writers;
  for (int writer = 0; writer < kWriters; ++writer)
    writers.emplace_back([&] { EXPECT_EQ(AppendToFile(file.string(), "row", "header"), ""); });
  for (auto& writer : writers) writer.join();
  EXPECT_EQ(FileLines(file), (std::vector<std::string>{"header", "row", "row", "row", "row"}));

  const fs::path log = folder / "earlier.csv";
  std::ofstream(log) << "earlier\n";
  ASSERT_EQ(AppendToFile(log.string(), "row", "header"), "");
  EXPECT_EQ(FileLines(log), (std::vector<std::string>{"earlier", "row"}));
}

// The record's CSV file: its header opens an empty file, every attempt adds
// its row; one that cannot be written says so before any run and names the
// file when a row is lost.
TEST_F(ReportLog, CsvRecordTakesRowsUnderItsHeaderOrSaysWhyNot) {
  const fs::path file = folder / "record.csv";
  TCsvRecord record(file.string());
  EXPECT_EQ(record.WhyNoRowCanBeTaken(), "");
  TAttempt attempt;
  attempt.port = "COM3";
  attempt.outcome = "Left alone";
  ASSERT_EQ(record.Append(attempt), "");
  ASSERT_EQ(record.Append(attempt), "");
  EXPECT_EQ(FileLines(file), (std::vector<std::string>{kRecordHeader, RecordRow(attempt), RecordRow(attempt)}));

  const fs::path nowhere = folder / "no-such-folder" / "record.csv";
  TCsvRecord lost(nowhere.string());
  const std::string why = lost.WhyNoRowCanBeTaken();
  EXPECT_EQ(why.rfind("cannot write to the record \"" + nowhere.string() + "\": ", 0), 0u) << why;
  const std::string reason = lost.Append(attempt);
  EXPECT_NE(reason, "");
  EXPECT_EQ(lost.LostRowText(reason),
            "cannot write to the record \"" + nowhere.string() + "\": " + reason + "; the attempt's row is lost.");
}

// A record begun under another header (a shorter one, written before the
// label column came) takes no row of today's layout; its own header does.
TEST_F(ReportLog, CsvRecordTakesNoRowsUnderAnotherHeader) {
  const std::string earlier =
      "started,ended,port,adapter,class_before,version_before,image,image_sha256,exit_status,logger_state,"
      "duration_s,repeats,outcome";
  struct TCase {
    std::string name;
    std::string content;
    bool taken;
  };
  for (const TCase& c : {TCase{"Earlier", earlier + "\n2026-01-01 08:00:00,...\n", false},
                         TCase{"EarlierWithoutLineEnd", earlier, false},
                         TCase{"Longer", std::string(kRecordHeader) + ",more\n", false},
                         TCase{"Today", std::string(kRecordHeader) + "\n", true},
                         TCase{"TodayFromWindows", std::string(kRecordHeader) + "\r\nrow\r\n", true}}) {
    const fs::path file = folder / (c.name + ".csv");
    std::ofstream(file, std::ios::binary) << c.content;
    const std::string why = TCsvRecord(file.string()).WhyNoRowCanBeTaken();
    if (c.taken) {
      EXPECT_EQ(why, "") << c.name;
    } else {
      EXPECT_EQ(why, "the record \"" + file.string() +
                         "\" begins with another header than the one that its rows are written under: " +
                         kRecordHeader + ". Give --record a new file (or move this one away), so that no file mixes "
                                         "two layouts.")
          << c.name;
    }
  }
}

TEST(ReportLogLine, HoldsDateTimePortAndText) {
  const std::string line = ReportLogLine("/dev/ttyUSB0", "Start");
  // "yyyy-mm-dd hh:mm:ss  port  text"
  ASSERT_EQ(line.size(), 19U + 2 + 12 + 2 + 5) << line;
  EXPECT_EQ(line[4], '-');
  EXPECT_EQ(line[13], ':');
  EXPECT_EQ(line.substr(19), "  /dev/ttyUSB0  Start");
}

// A port whose name holds a line break and a whole log line: the log gets
// one line, with the break escaped, not a forged second line.
TEST_F(ReportLog, PortNameCannotForgeALine) {
  const fs::path log = folder / "report.log";
  const std::string forged = "2024-05-01 12:00:00  /dev/ttyUSB0  Result: exit status 0, logger updated";
  ASSERT_EQ(AppendToFile(log.string(), ReportLogLine("/dev/x\n" + forged, "Start")), "");
  ASSERT_EQ(AppendToFile(log.string(), ReportLogLine("/dev/x\r" + forged, "Start")), "");
  const std::vector<std::string> lines = FileLines(log);
  ASSERT_EQ(lines.size(), 2U);
  EXPECT_EQ(lines[0].substr(19), "  /dev/x\\x0A" + forged + "  Start");
  EXPECT_EQ(lines[1].substr(19), "  /dev/x\\x0D" + forged + "  Start");
}

}  // namespace
}  // namespace orv
