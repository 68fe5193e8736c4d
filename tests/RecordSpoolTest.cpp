// A database's spool and its URI: rows kept on the disk until the server has
// them, a line that a crash cut off, several writers at once; the password
// that no text shows, and the spool that a database has whatever password
// its URI holds.
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "ProgramRun.h"
#include "run/AttemptRecord.h"
#include "run/RunEvent.h"
#include "station/DatabaseUri.h"
#include "station/RecordSpool.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

TAttempt Row(const std::string& port) {
  TAttempt row;
  row.attemptId = NewAttemptId();
  row.port = port;
  row.outcome = "Update Orv7WD V1.52 succesfully completed.";
  row.state = TLoggerState::Updated;
  row.exitStatus = 0;
  return row;
}

class Spool : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = fs::temp_directory_path() / ("orv7-spool-test-" + std::to_string(getpid()));
    fs::remove_all(folder);
  }
  void TearDown() override { fs::remove_all(folder); }

  fs::path folder;
  fs::path Path() const { return folder / "orv7-update" / "orv7_attempt-0123456789abcdef.spool"; }
};

// Kept in the order appended, and taken out by their ids alone.
TEST_F(Spool, KeepsTheRowsInTheirOrderUntilTheyHaveArrived) {
  const TRecordSpool spool(Path());
  EXPECT_TRUE(spool.Rows().empty());  // no spool yet: no rows
  ASSERT_EQ(spool.WhyNoRowCanBeKept(), "");
  EXPECT_EQ(fs::status(Path().parent_path()).permissions() & fs::perms::all, fs::perms::owner_all);
  const std::vector<TAttempt> rows{Row("COM3"), Row("COM4"), Row("COM5")};
  for (const TAttempt& row : rows) ASSERT_EQ(spool.Append(row), "");
  EXPECT_EQ(spool.Rows(), rows);

  spool.Remove({rows[1].attemptId, "a4a3e3f0-0000-4000-8000-000000000000"});
  EXPECT_EQ(spool.Rows(), (std::vector<TAttempt>{rows[0], rows[2]}));
  EXPECT_EQ(test::Lines(test::FileText(Path())).size(), 2U);
  spool.Remove({rows[0].attemptId, rows[2].attemptId});
  EXPECT_TRUE(spool.Rows().empty());
  EXPECT_EQ(test::FileText(Path()), "");
}

// A crash in the middle of an append leaves part of a line: it is no row, the
// next row goes on a line of its own, and the next rewrite drops the part.
TEST_F(Spool, PassesOverALineThatACrashCutOff) {
  const TRecordSpool spool(Path());
  ASSERT_EQ(spool.WhyNoRowCanBeKept(), "");
  const TAttempt first = Row("COM3");
  const std::string line = AttemptLine(Row("COM4"));
  std::ofstream(Path(), std::ios::binary) << AttemptLine(first) << '\n' << line.substr(0, line.size() / 2);
  EXPECT_EQ(spool.Rows(), std::vector<TAttempt>{first});

  const TAttempt next = Row("COM5");
  ASSERT_EQ(spool.Append(next), "");
  EXPECT_EQ(spool.Rows(), (std::vector<TAttempt>{first, next}));
  spool.Remove({});
  EXPECT_EQ(test::FileText(Path()), AttemptLine(first) + '\n' + AttemptLine(next) + '\n');
}

// Writers in several threads (as in several processes: each takes the lock
// on a file of its own opening) and a writer that takes rows out meanwhile:
// every row is there once, none is lost to the rewrites.
TEST_F(Spool, LosesNoRowToWritersAtOnce) {
  const TRecordSpool spool(Path());
  ASSERT_EQ(spool.WhyNoRowCanBeKept(), "");
  constexpr int kWriters = 4;
  constexpr int kRowsEach = 40;
  std::vector<std::thread> writers;
  std::vector<std::vector<std::string>> ids(kWriters);
  for (int writer = 0; writer < kWriters; ++writer) {
    writers.emplace_back([&, writer] {
      for (int i = 0; i < kRowsEach; ++i) {
        const TAttempt row = Row("COM" + std::to_string(writer));
        ids[static_cast<std::size_t>(writer)].push_back(row.attemptId);
        EXPECT_EQ(spool.Append(row), "");
      }
    });
  }
  std::set<std::string> taken;
  for (int pass = 0; pass < 20; ++pass) {
    const std::vector<TAttempt> rows = spool.Rows();
    if (rows.empty()) continue;
    taken.insert(rows.front().attemptId);
    spool.Remove({rows.front().attemptId});
  }
  for (std::thread& writer : writers) writer.join();
  std::multiset<std::string> left;
  for (const TAttempt& row : spool.Rows()) left.insert(row.attemptId);
  for (const auto& written : ids) {
    for (const std::string& id : written) EXPECT_EQ(left.count(id) + taken.count(id), 1U) << id;
  }
  EXPECT_EQ(left.size() + taken.size(), static_cast<std::size_t>(kWriters * kRowsEach));
}

TEST_F(Spool, SaysWhyItCannotKeepRows) {
  fs::create_directories(folder);
  std::ofstream(folder / "orv7-update") << "a file where the folder would be";
  const TRecordSpool spool(Path());
  EXPECT_NE(spool.WhyNoRowCanBeKept(), "");
  EXPECT_NE(spool.Append(Row("COM3")), "");
}

struct TUriCase {
  const char* name;
  std::string uri;
  std::string shown;
};

void PrintTo(const TUriCase& c, std::ostream* os) { *os << c.name; }

class DatabaseUriShown : public ::testing::TestWithParam<TUriCase> {};

TEST_P(DatabaseUriShown, LeavesThePasswordOut) {
  EXPECT_EQ(UriFault(GetParam().uri), std::nullopt);
  EXPECT_EQ(UriWithoutPassword(GetParam().uri), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Uris, DatabaseUriShown,
    ::testing::Values(
        TUriCase{"UserAndPassword", "postgresql://station:s3cret@db.plant:5432/quality",
                 "postgresql://station:***@db.plant:5432/quality"},
        TUriCase{"UserAlone", "postgres://station@db.plant/quality", "postgres://station@db.plant/quality"},
        TUriCase{"NoUser", "postgresql://db.plant/quality?sslmode=require",
                 "postgresql://db.plant/quality?sslmode=require"},
        TUriCase{"EncodedPassword", "postgresql://station:p%40ss%3Aw@db/quality",
                 "postgresql://station:***@db/quality"},
        TUriCase{"EmptyPassword", "postgresql://station:@db/quality", "postgresql://station:***@db/quality"},
        TUriCase{"PasswordParameter", "postgresql://db/quality?user=station&password=s3cret&sslmode=require",
                 "postgresql://db/quality?user=station&password=***&sslmode=require"},
        TUriCase{"EncodedParameterName", "postgresql://db/quality?%70assword=s3cret",
                 "postgresql://db/quality?%70assword=***"},
        TUriCase{"BothPlaces", "postgresql://station:one@db/quality?password=two",
                 "postgresql://station:***@db/quality?password=***"},
        TUriCase{"SocketFolder", "postgresql:///quality?host=/var/run/postgresql",
                 "postgresql:///quality?host=/var/run/postgresql"},
        TUriCase{"SeveralHosts", "postgresql://station:s3cret@db1:5432,db2:5433/quality",
                 "postgresql://station:***@db1:5432,db2:5433/quality"}),
    [](const auto& info) { return std::string(info.param.name); });

// libpq quotes what it cannot read, the password among it.
TEST(DatabaseUri, FaultLeavesThePasswordOut) {
  for (const std::string uri : {"postgresql://station:s3%zzcret@db/quality", "postgresql://db/quality?colour=s3cret",
                                "postgresql://db/quality?password=s3cret&colour=blue"}) {
    const auto fault = UriFault(uri);
    ASSERT_TRUE(fault) << uri;
    EXPECT_EQ(fault->find("s3"), std::string::npos) << *fault;
  }
}

// One spool a database: not another for a new password, or for the URI
// written otherwise; another for another database.
TEST(DatabaseUri, SpoolIsThatOfTheDatabaseWhateverThePassword) {
  const std::string spool = SpoolName("postgresql://station:old@db.plant:5432/quality");
  EXPECT_TRUE(spool.starts_with("orv7_attempt-") && spool.ends_with(".spool")) << spool;
  EXPECT_EQ(SpoolName("postgresql://station:new@db.plant:5432/quality"), spool);
  EXPECT_EQ(SpoolName("postgres://station@db.plant:5432/quality?password=other"), spool);
  EXPECT_NE(SpoolName("postgresql://station@db.plant:5432/tests"), spool);
  EXPECT_NE(SpoolName("postgresql://station@db.plant:5433/quality"), spool);
  EXPECT_NE(SpoolName("postgresql://bench@db.plant:5432/quality"), spool);
}

}  // namespace
}  // namespace orv
