// The record in a PostgreSQL database (--record postgresql://...), against a
// server of the test's own and virtual loggers: the rows with their types and
// the CSV's attempt ids, and every attempt once in the table, in the order of
// the attempts, whether the server goes away in the middle of a bench, never
// answers, refuses the password, or the program is killed.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "CliFixture.h"
#include "PgCluster.h"
#include "RecordFile.h"
#include "VirtualLogger.h"
#include "station/PgLink.h"

namespace orv {
namespace {

namespace fs = std::filesystem;
using sim::TVirtualLogger;
using sim::TVirtualLoggerConfig;
using test::Column;
using test::FileText;
using test::Lines;
using test::Occurrences;
using test::RecordRows;
using test::TInterruptAtTheEnd;
using test::TPgCluster;
using test::TRow;
using test::TRunResult;
using test::WaitFor;
using TClock = std::chrono::steady_clock;

// A logger that answers V1.40, which an update makes V1.52.
TVirtualLoggerConfig Older(bool takenOff = true) {
  TVirtualLoggerConfig config;
  config.appVersion = 0x0128;
  config.startTakenOff = takenOff;
  return config;
}

// A server that takes connections and never answers: a socket that listens
// on the port and never accepts.
class TSilentServer {
 public:
  explicit TSilentServer(int port) : FSocket(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    const int yes = 1;
    setsockopt(FSocket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    listening = bind(FSocket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && listen(FSocket, 16) == 0;
  }
  ~TSilentServer() { close(FSocket); }
  TSilentServer(const TSilentServer&) = delete;
  TSilentServer& operator=(const TSilentServer&) = delete;

  bool listening = false;

 private:
  int FSocket;
};

class Database : public test::CommandLine {
 protected:
  void SetUp() override {
    CommandLine::SetUp();
    record = home / "bench.csv";
    // A local time that is not UTC, so that the table's moments are seen to
    // be the CSV's local ones. Set before any thread of the test's.
    setenv("TZ", "ORV-05:30", 1);
  }

  // The attempt ids in the table, in the order in which their rows arrived
  // (the table is only ever added to).
  std::vector<std::string> TableIds() const {
    if (cluster.Query("SELECT to_regclass('orv7_attempt') IS NULL")[0][0] == "t") return {};
    std::vector<std::string> ids;
    for (const auto& row : cluster.Query("SELECT attempt_id FROM orv7_attempt ORDER BY ctid")) ids.push_back(row[0]);
    return ids;
  }

  std::vector<std::string> CsvIds() const {
    std::vector<std::string> ids;
    for (const TRow& row : RecordRows(record))
      if (row.size() == test::kRecordColumns.size()) ids.push_back(row[Column("attempt_id")]);
    return ids;
  }

  // The spool files of the test's state folder.
  std::vector<fs::path> Spools() const {
    std::vector<fs::path> spools;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(home / "state" / "orv7-update", error))
      if (entry.path().extension() == ".spool") spools.push_back(entry.path());
    return spools;
  }

  // The attempt ids in the spools, oldest first; a line cut off is none.
  std::vector<std::string> SpoolIds() const {
    std::vector<std::string> ids;
    for (const fs::path& spool : Spools()) {
      for (const std::string& line : Lines(FileText(spool))) {
        const nlohmann::json row = nlohmann::json::parse(line, nullptr, false);
        if (row.is_object() && row.contains("attempt_id")) ids.push_back(row["attempt_id"]);
      }
    }
    return ids;
  }

  // The next logger on the bench's slot: this one is taken off, and once the
  // slot waits again (a JSON event), a new one is put on.
  void NextLogger(TVirtualLogger& logger) const {
    const std::size_t waits = Occurrences(OutputSoFar(), R"("slot":"waiting")");
    logger.TakeOff();
    ASSERT_TRUE(WaitFor([&] { return Occurrences(OutputSoFar(), R"("slot":"waiting")") > waits; })) << ErrorSoFar();
    logger.PutOn();
  }

  // The password is nowhere that the program wrote to.
  void ExpectNoPasswordAnywhere(const std::string& password, const std::vector<TRunResult>& runs) const {
    for (const TRunResult& run : runs) {
      EXPECT_EQ(run.out.find(password), std::string::npos) << run.out;
      EXPECT_EQ(run.err.find(password), std::string::npos) << run.err;
    }
    EXPECT_EQ(FileText(record).find(password), std::string::npos);
    for (const fs::path& spool : Spools()) EXPECT_EQ(FileText(spool).find(password), std::string::npos) << spool;
  }

  std::string Shown() const { return "postgresql://orv:***@127.0.0.1:" + std::to_string(cluster.Port()) + "/postgres"; }

  TPgCluster cluster;
  fs::path record;
};

// A bench with a logger updated (on a labelled slot), one left alone and one
// that fails, then a single run: each row in the table with the CSV's cells
// and attempt id, an empty cell NULL, the moments the CSV's local ones.
TEST_F(Database, RowsArriveWithTheirTypesAndTheAttemptIdsOfTheCsv) {
  TVirtualLogger updated(Older());
  TVirtualLoggerConfig currentConfig;
  currentConfig.startTakenOff = true;
  TVirtualLogger current(currentConfig);
  TVirtualLoggerConfig otherIdConfig = Older();
  otherIdConfig.updateId = 1;  // no image for it
  TVirtualLogger otherId(otherIdConfig);
  const std::string uri = cluster.Uri();
  const TRunResult bench = Run({"--yes", "--watch", "--skip-current", "--json", "--record", uri, "--record",
                                record.string(), "--slot", "A1=" + updated.PortPath(), current.PortPath(),
                                otherId.PortPath()},
                               [&](pid_t pid) {
                                 TInterruptAtTheEnd stop(pid);
                                 updated.PutOn();
                                 current.PutOn();
                                 otherId.PutOn();
                                 ASSERT_TRUE(WaitFor([&] { return CsvIds().size() == 3 && TableIds().size() == 3; }))
                                     << ErrorSoFar();
                               });
  EXPECT_EQ(bench.status, 47) << bench.err;
  EXPECT_EQ(Occurrences(bench.err, "made the table orv7_attempt in the database " + Shown()), 1U) << bench.err;
  // The port processes' rows are the bench's to record, no one else's to read.
  EXPECT_EQ(bench.out.find(R"("attempt":)"), std::string::npos) << bench.out;

  TVirtualLogger desk(Older(false));
  const TRunResult single =
      Run({"--yes", "--record", uri, "--record", record.string(), "--label", "Desk", desk.PortPath()});
  EXPECT_EQ(single.status, 0) << single.err;
  EXPECT_EQ(single.err.find("made the table"), std::string::npos) << single.err;

  const std::vector<std::vector<std::string>> columns = cluster.Query(
      "SELECT column_name, data_type FROM information_schema.columns WHERE table_name = 'orv7_attempt' "
      "ORDER BY ordinal_position");
  const std::vector<std::vector<std::string>> expected{
      {"attempt_id", "uuid"},         {"station", "text"},        {"label", "text"},
      {"started", "timestamp with time zone"}, {"ended", "timestamp with time zone"}, {"port", "text"},
      {"adapter", "text"},            {"class_before", "integer"}, {"version_before", "text"},
      {"image", "text"},              {"image_sha256", "text"},   {"exit_status", "integer"},
      {"logger_state", "text"},       {"duration_s", "double precision"}, {"repeats", "integer"},
      {"outcome", "text"}};
  EXPECT_EQ(columns, expected);

  // Each CSV row as the table gives it back, the moments at the program's
  // local time (UTC+05:30).
  const std::string asCsv =
      "SELECT to_char(started AT TIME ZONE INTERVAL '+05:30', 'YYYY-MM-DD HH24:MI:SS'), "
      "to_char(ended AT TIME ZONE INTERVAL '+05:30', 'YYYY-MM-DD HH24:MI:SS'), port, coalesce(adapter, ''), "
      "coalesce(class_before::text, ''), coalesce(version_before, ''), coalesce(image, ''), "
      "coalesce(image_sha256, ''), coalesce(exit_status::text, ''), logger_state, to_char(duration_s, 'FM99990.0'), "
      "repeats::text, coalesce(outcome, ''), coalesce(label, ''), attempt_id::text FROM orv7_attempt "
      "WHERE attempt_id = '";
  const std::vector<TRow> rows = RecordRows(record);
  ASSERT_EQ(rows.size(), 4U);
  for (const TRow& row : rows) {
    const auto table = cluster.Query(asCsv + row[Column("attempt_id")] + "'");
    ASSERT_EQ(table.size(), 1U) << row[Column("attempt_id")];
    EXPECT_EQ(table[0], row);
  }
  char host[256] = {};
  gethostname(host, sizeof host - 1);
  EXPECT_EQ(cluster.Query("SELECT count(*) FROM orv7_attempt WHERE station = '" + std::string(host) + "'"),
            (std::vector<std::vector<std::string>>{{"4"}}));
  // Empty cells are NULL: the exit status of the logger left alone, the
  // labels of the ports given as such.
  EXPECT_EQ(cluster.Query("SELECT logger_state FROM orv7_attempt WHERE exit_status IS NULL"),
            (std::vector<std::vector<std::string>>{{"not-changed"}}));
  EXPECT_EQ(cluster.Query("SELECT count(*) FROM orv7_attempt WHERE label IS NULL"),
            (std::vector<std::vector<std::string>>{{"2"}}));
  ExpectNoPasswordAnywhere(TPgCluster::kPassword, {bench, single});
}

// The server goes in the middle of a bench and comes back: the rows of the
// attempts made meanwhile arrive once each, in the order of the attempts,
// and the JSON events say when it went and came back.
TEST_F(Database, ServerStoppedAndStartedAgainDuringABenchGetsEveryRowOnceInOrder) {
  TVirtualLogger logger(Older());
  const TRunResult bench =
      Run({"--yes", "--watch", "--json", "--record", cluster.Uri(), "--record", record.string(), logger.PortPath()},
          [&](pid_t pid) {
            TInterruptAtTheEnd stop(pid);
            logger.PutOn();
            ASSERT_TRUE(WaitFor([&] { return TableIds().size() == 1; })) << ErrorSoFar();
            cluster.Stop();
            for (std::size_t attempts = 2; attempts <= 3; ++attempts) {
              NextLogger(logger);
              ASSERT_TRUE(WaitFor([&] { return CsvIds().size() == attempts; })) << ErrorSoFar();
            }
            ASSERT_TRUE(WaitFor([&] { return OutputSoFar().find(R"("database":"away")") != std::string::npos; }));
            // The bench spools a row once its port process has written the CSV's.
            const std::vector<std::string> csv = CsvIds();
            EXPECT_TRUE(WaitFor([&] { return SpoolIds() == std::vector<std::string>(csv.begin() + 1, csv.end()); }))
                << ErrorSoFar();
            cluster.Start();
            ASSERT_TRUE(WaitFor([&] { return TableIds().size() == 3; })) << ErrorSoFar();
          });
  EXPECT_EQ(bench.status, 0) << bench.err;
  EXPECT_EQ(TableIds(), CsvIds());
  EXPECT_TRUE(SpoolIds().empty());
  EXPECT_EQ(bench.err.find("wait for the database"), std::string::npos) << bench.err;
  std::vector<std::string> states;
  for (const nlohmann::json& event : test::JsonEvents(bench.out)) {
    if (!event.contains("database")) continue;
    states.push_back(event["database"]);
    EXPECT_EQ(event["uri"], Shown());
  }
  EXPECT_EQ(states, (std::vector<std::string>{"away", "back"})) << bench.out;
  ExpectNoPasswordAnywhere(TPgCluster::kPassword, {bench});
}

// A server that takes the connection and never answers: the bench updates
// its loggers as fast as without it, every row waits in the spool, the end
// waits only a short while; the next invocation delivers the rows.
TEST_F(Database, ServerThatNeverAnswersHoldsNothingUpAndTheNextInvocationDeliversTheRows) {
  cluster.Stop();
  auto silent = std::make_unique<TSilentServer>(cluster.Port());
  ASSERT_TRUE(silent->listening);
  TVirtualLogger logger(Older());
  TClock::time_point interrupted;
  const TRunResult bench =
      Run({"--yes", "--watch", "--json", "--record", cluster.Uri(), "--record", record.string(), logger.PortPath()},
          [&](pid_t pid) {
            TInterruptAtTheEnd stop(pid);
            const TClock::time_point first = TClock::now();
            logger.PutOn();
            for (std::size_t attempts = 1; attempts <= 3; ++attempts) {
              if (attempts > 1) NextLogger(logger);
              ASSERT_TRUE(WaitFor([&] { return CsvIds().size() == attempts && SpoolIds() == CsvIds(); }))
                  << ErrorSoFar();
            }
            // A station that waited for the server would have waited for a
            // connection to give up before its second attempt, and again before
            // its third.
            EXPECT_LT(TClock::now() - first, 2 * kConnectTime);
            interrupted = TClock::now();
          });
  // Nor does the end wait for one.
  EXPECT_LT(TClock::now() - interrupted, kConnectTime);
  EXPECT_EQ(bench.status, 0) << bench.err;
  EXPECT_NE(bench.err.find("3 rows wait for the database " + Shown() + " in the spool \"" + Spools().at(0).string() +
                           "\": the next orv7-update that records there sends them."),
            std::string::npos)
      << bench.err;

  silent.reset();
  cluster.Start();
  TVirtualLogger next(Older(false));
  const TRunResult single = Run({"--yes", "--record", cluster.Uri(), "--record", record.string(), next.PortPath()});
  EXPECT_EQ(single.status, 0) << single.err;
  EXPECT_EQ(CsvIds().size(), 4U);
  EXPECT_EQ(TableIds(), CsvIds());
  EXPECT_TRUE(SpoolIds().empty());
  EXPECT_EQ(single.err.find("wait for the database"), std::string::npos) << single.err;
}

// A password that the server refuses: said clearly, the run's outcome stays,
// the row waits; with the right password (the same spool) it arrives.
TEST_F(Database, WrongPasswordIsSaidAndTheRowWaitsForTheRightOne) {
  TVirtualLogger logger(Older(false));
  const std::string wrong = "wrong-pass-9";
  const TRunResult refused =
      Run({"--yes", "--json", "--record", cluster.Uri(wrong), "--record", record.string(), logger.PortPath()});
  EXPECT_EQ(refused.status, 0) << refused.err;
  EXPECT_NE(refused.err.find("orv7-update: the database postgresql://orv:***@"), std::string::npos) << refused.err;
  EXPECT_NE(refused.err.find("password authentication failed for user \"orv\""), std::string::npos) << refused.err;
  const std::vector<nlohmann::json> events = test::JsonEvents(refused.out);
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().value("exit_status", -1), 0);
  EXPECT_TRUE(std::any_of(events.begin(), events.end(), [](const nlohmann::json& event) {
    return event.value("database", "") == "away" &&
           event.value("failure", "").find("password authentication failed") != std::string::npos;
  })) << refused.out;
  EXPECT_EQ(SpoolIds(), CsvIds());
  EXPECT_TRUE(TableIds().empty());
  ExpectNoPasswordAnywhere(wrong, {refused});

  logger.TakeOff();
  logger.PutOn();
  const TRunResult right = Run({"--yes", "--record", cluster.Uri(), "--record", record.string(), logger.PortPath()});
  EXPECT_EQ(right.status, 0) << right.err;
  EXPECT_EQ(CsvIds().size(), 2U);
  EXPECT_EQ(TableIds(), CsvIds());
  EXPECT_TRUE(SpoolIds().empty());
}

// Killed with rows in the spool: the next invocation delivers them. Sent
// again after they arrived (as when the program dies between the server's
// commit and the spool's change), they still count once.
TEST_F(Database, KilledWithRowsInTheSpoolTheNextInvocationDeliversThemOnce) {
  cluster.Stop();
  TVirtualLogger logger(Older());
  const TRunResult killed =
      Run({"--yes", "--watch", "--json", "--record", cluster.Uri(), "--record", record.string(), logger.PortPath()},
          [&](pid_t pid) {
            logger.PutOn();
            EXPECT_TRUE(WaitFor([&] { return CsvIds().size() == 1; })) << ErrorSoFar();
            NextLogger(logger);
            EXPECT_TRUE(WaitFor([&] { return CsvIds().size() == 2 && SpoolIds().size() == 2; })) << ErrorSoFar();
            kill(pid, SIGKILL);
          });
  EXPECT_EQ(killed.status, -1);
  ASSERT_EQ(Spools().size(), 1U);
  const fs::path spool = Spools().front();
  const std::string spooled = FileText(spool);

  cluster.Start();
  const auto nextRun = [&] {
    logger.TakeOff();
    logger.PutOn();
    const TRunResult run = Run({"--yes", "--record", cluster.Uri(), "--record", record.string(), logger.PortPath()});
    EXPECT_EQ(run.status, 0) << run.err;
  };
  nextRun();
  EXPECT_EQ(CsvIds().size(), 3U);
  EXPECT_EQ(TableIds(), CsvIds());

  std::ofstream(spool, std::ios::binary | std::ios::trunc) << spooled;
  nextRun();
  EXPECT_EQ(CsvIds().size(), 4U);
  EXPECT_EQ(TableIds(), CsvIds());
  EXPECT_TRUE(SpoolIds().empty());
}

}  // namespace
}  // namespace orv
