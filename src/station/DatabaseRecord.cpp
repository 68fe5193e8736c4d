#include "DatabaseRecord.h"

#include <poll.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "CsvRecord.h"
#include "DatabaseUri.h"
#include "PgLink.h"
#include "RecordSpool.h"
#include "catalogue/uVersion.h"
#include "platform/XdgFolder.h"
#include "run/LoggerState.h"
#include "uitext/uPrintableText.h"

namespace orv {
namespace {

namespace fs = std::filesystem;
using TClock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// The pauses between two tries while the server is away: each twice the one
// before, from the first to the longest.
constexpr milliseconds kFirstRetry{1000};
constexpr milliseconds kLongestRetry{8000};
// How long the end waits for the rows on their way, and then for the
// writer's thread to stop.
constexpr milliseconds kSettleTime{3000};
constexpr milliseconds kStopTime{1000};
// The rows sent between two rewrites of the spool.
constexpr std::size_t kRowsARewrite = 50;

constexpr const char* kTableMissing = "SELECT to_regclass('orv7_attempt') IS NULL";
// The record's columns, after the attempt's id, the station and the label.
constexpr const char* kCreateTable = R"(CREATE TABLE IF NOT EXISTS orv7_attempt (
  attempt_id uuid PRIMARY KEY,
  station text,
  label text,
  started timestamptz NOT NULL,
  ended timestamptz NOT NULL,
  port text NOT NULL,
  adapter text,
  class_before integer,
  version_before text,
  image text,
  image_sha256 text,
  exit_status integer,
  logger_state text NOT NULL,
  duration_s double precision NOT NULL,
  repeats integer NOT NULL,
  outcome text
))";
// A row sent again (its commit came, its spool's change did not) is there already.
constexpr const char* kInsertRow = R"(INSERT INTO orv7_attempt (attempt_id, station, label, started, ended, port,
  adapter, class_before, version_before, image, image_sha256, exit_status, logger_state, duration_s, repeats, outcome)
VALUES ($1::uuid, $2, $3, to_timestamp($4::double precision), to_timestamp($5::double precision), $6, $7,
  $8::integer, $9, $10, $11, $12::integer, $13, $14::double precision, $15::integer, $16)
ON CONFLICT (attempt_id) DO NOTHING)";

// The SQLSTATEs that the writer looks for.
constexpr const char* kDuplicateTable = "42P07";
constexpr const char* kUndefinedTable = "42P01";

using TParameter = std::optional<std::string>;

// A text cell: NULL where the CSV's cell is empty.
TParameter Text(const std::string& text) { return text.empty() ? TParameter() : TParameter(text); }

template <class TNumber>
TParameter Number(const std::optional<TNumber>& number) {
  return number ? TParameter(std::to_string(*number)) : TParameter();
}

// The row's cells in the order of kInsertRow's parameters, as the CSV has them.
std::vector<TParameter> RowParameters(const TAttempt& row) {
  return {row.attemptId,
          Text(row.station),
          Text(row.label),
          std::to_string(row.started),
          std::to_string(row.ended),
          row.port,
          Text(row.adapter),
          Number(row.classBefore),
          row.versionBefore ? TParameter(VersionText(*row.versionBefore)) : TParameter(),
          Text(row.image),
          Text(row.imageSha256),
          Number(row.exitStatus),
          std::string(LoggerStateName(row.state)),
          DurationCell(row.duration),
          std::to_string(row.repeats),
          Text(row.outcome)};
}

// "1 row", "2 rows".
std::string RowCount(std::size_t count) { return std::to_string(count) + (count == 1 ? " row" : " rows"); }

// The writer's thread and what it shares with the sink. The thread keeps it
// for as long as it runs: after a stop, a thread that does not end in time
// (a lookup of the server's name that the system does not answer) is let go
// rather than waited for.
class TDatabaseWriter {
 public:
  TDatabaseWriter(std::string uri, fs::path spool)
      : FUri(std::move(uri)), FShown(UriWithoutPassword(FUri)), FSpool(std::move(spool)) {}

  const std::string& Shown() const { return FShown; }
  const TRecordSpool& Spool() const { return FSpool; }
  std::string SpoolPath() const { return FSpool.Path().string(); }
  // A new row is in the spool.
  void Wake() const { FWake.Wake(); }

  std::vector<TRecordNews> TakeNews() {
    std::lock_guard lock(FMutex);
    return std::exchange(FNews, {});
  }

  // Asks for one last pass at once, and waits for it, at most kSettleTime.
  void Settle() {
    std::unique_lock lock(FMutex);
    FClosing = true;
    FWake.Wake();
    FChanged.wait_for(lock, kSettleTime, [this] { return FEnded; });
  }

  // Asks the thread to stop; whether it ended within `time`.
  bool Stop(milliseconds time) {
    FStopping = true;
    FWake.Wake();
    std::unique_lock lock(FMutex);
    return FChanged.wait_for(lock, time, [this] { return FEnded; });
  }

  // The thread: sends the spooled rows whenever there are some and the
  // server answers; while it is away, tries again after a pause that grows
  // to kLongestRetry. The close asks for one last pass at once.
  void Write() {
    TPgLink link(FUri, FWake, FStopping);
    milliseconds retry = kFirstRetry;
    while (!FStopping) {
      const bool last = Closing();
      const bool delivered = Deliver(link);
      if (last) break;
      if (delivered) {
        retry = kFirstRetry;
        Pause(std::nullopt);
      } else {
        Pause(TClock::now() + retry);
        retry = std::min(retry * 2, kLongestRetry);
      }
    }
    link.Drop();
    std::lock_guard lock(FMutex);
    FEnded = true;
    FChanged.notify_all();
  }

 private:
  bool Closing() {
    std::lock_guard lock(FMutex);
    return FClosing;
  }

  void Tell(TRecordNews news) {
    std::lock_guard lock(FMutex);
    FNews.push_back(std::move(news));
  }

  // Until a new row comes (`until` none) or until `until`; the close or the
  // stop ends the pause at once.
  void Pause(std::optional<TClock::time_point> until) {
    for (;;) {
      if (FStopping || Closing()) return;
      int timeout = -1;
      if (until) {
        const auto left = std::chrono::duration_cast<milliseconds>(*until - TClock::now()).count();
        if (left <= 0) return;
        timeout = static_cast<int>(left) + 1;
      }
      pollfd wake{FWake.ReadEnd(), POLLIN, 0};
      if (poll(&wake, 1, timeout) <= 0) continue;
      FWake.Drain();
      if (!until) return;
    }
  }

  // Sends the spool's rows, oldest first, until none is left. False when the
  // server is away, or refused a row or the table: then the writer tries
  // again after a pause.
  bool Deliver(TPgLink& link) {
    if (!link.Connected()) {
      if (const std::string failure = link.Connect(); !failure.empty()) return Away(failure);
    }
    if (!FTableReady && !MakeTable(link)) return false;
    Back();
    std::set<std::string> refused;  // in this pass; they stay in the spool
    for (;;) {
      std::vector<TAttempt> rows;
      try {
        rows = FSpool.Rows();
      } catch (const std::system_error& e) {
        return TellOnce("cannot read the spool of the database " + FShown + ": " + PrintableText(e.what()));
      }
      std::erase_if(rows, [&](const TAttempt& row) { return refused.contains(row.attemptId); });
      if (rows.empty()) return refused.empty();
      if (rows.size() > kRowsARewrite) rows.resize(kRowsARewrite);
      std::set<std::string> arrived;
      TPgAnswer answer;
      for (const TAttempt& row : rows) {
        answer = link.Run(kInsertRow, RowParameters(row));
        if (answer.kind == TPgAnswer::TKind::Done) {
          arrived.insert(row.attemptId);
        } else if (answer.kind == TPgAnswer::TKind::Refused) {
          refused.insert(row.attemptId);
          TellOnce("the database " + FShown + " refuses the row of attempt " + row.attemptId + ": " +
                   answer.message + ". It stays in the spool " + QuotedText(SpoolPath()) + " and is sent again.");
          // Made again before the next row is sent.
          if (answer.sqlState == kUndefinedTable) FTableReady = false;
        }
        if (answer.kind == TPgAnswer::TKind::Lost || !FTableReady) break;
      }
      try {
        FSpool.Remove(arrived);
      } catch (const std::system_error& e) {
        return TellOnce("cannot take the rows that the database " + FShown + " has out of its spool: " +
                        PrintableText(e.what()) + "; they are sent again, and counted once");
      }
      if (answer.kind == TPgAnswer::TKind::Lost) return Away(answer.message);
      if (!FTableReady) return false;
    }
  }

  // Makes the table where the database has none. A station may record to a
  // table that is there already without the right to make one.
  bool MakeTable(TPgLink& link) {
    TPgAnswer answer = link.Run(kTableMissing);
    if (answer.kind == TPgAnswer::TKind::Done && answer.value == "t") {
      answer = link.Run(kCreateTable);
      // Another station may have made it a moment before.
      const auto& notices = answer.notices;
      const bool made = std::find(notices.begin(), notices.end(), kDuplicateTable) == notices.end();
      if (answer.kind == TPgAnswer::TKind::Done && made)
        Tell({"made the table orv7_attempt in the database " + FShown + ": it takes the rows of every station that "
              "records there.", std::nullopt});
    }
    if (answer.kind == TPgAnswer::TKind::Lost) return Away(answer.message);
    if (answer.kind == TPgAnswer::TKind::Refused)
      return TellOnce("cannot make the table orv7_attempt in the database " + FShown + ": " + answer.message +
                      ". The rows wait in the spool " + QuotedText(SpoolPath()) + ".");
    FTableReady = true;
    return true;
  }

  // The rows in the spool now, for the events.
  int Spooled() const {
    try {
      return static_cast<int>(FSpool.Rows().size());
    } catch (const std::system_error&) {
      return 0;
    }
  }

  // The server does not answer, or the connection went: said when it was
  // there before (or at the first try). Returns false, for Deliver.
  bool Away(const std::string& failure) {
    if (FStopping || FAway) return false;
    FAway = true;
    const int spooled = Spooled();
    Tell({"the database " + FShown + " does not take rows now (" + failure + "); they wait in the spool " +
              QuotedText(SpoolPath()) + " (" + std::to_string(spooled) +
              " so far) and go to it when it answers again, asked every few seconds.",
          TDatabaseEvent{"away", FShown, failure, spooled}});
    return false;
  }

  void Back() {
    if (!FAway) return;
    FAway = false;
    const int spooled = Spooled();
    Tell({"the database " + FShown + " answers again: the " + RowCount(spooled) + " in its spool go to it.",
          TDatabaseEvent{"back", FShown, "", spooled}});
  }

  // A fault that the user reads about once, whichever pass meets it again.
  // Returns false, for Deliver.
  bool TellOnce(const std::string& text) {
    if (FStopping || !FTold.insert(text).second) return false;
    Tell({text, std::nullopt});
    return false;
  }

  const std::string FUri;
  const std::string FShown;  // the URI without its password
  const TRecordSpool FSpool;
  const TWakePipe FWake;
  std::atomic<bool> FStopping{false};

  std::mutex FMutex;  // guards the news, the close and the end
  std::condition_variable FChanged;
  std::vector<TRecordNews> FNews;
  bool FClosing = false;
  bool FEnded = false;

  // The thread's own.
  bool FAway = false;
  bool FTableReady = false;
  std::set<std::string> FTold;
};

class TDatabaseRecord final : public TAttemptSink {
 public:
  TDatabaseRecord(std::string uri, fs::path spool)
      : FWriter(std::make_shared<TDatabaseWriter>(std::move(uri), std::move(spool))),
        FThread([writer = FWriter] { writer->Write(); }) {}

  ~TDatabaseRecord() override { Stop(); }

  // OpenDatabaseRecord refused a spool that could keep no row.
  std::string WhyNoRowCanBeTaken() override { return {}; }

  // On the disk first; the writer sends it.
  std::string Append(const TAttempt& attempt) override {
    const std::string failure = FWriter->Spool().Append(attempt);
    FWriter->Wake();
    return failure;
  }

  std::string AppendFromPortProcess(const TAttempt& attempt) override { return Append(attempt); }

  std::string LostRowText(const std::string& reason) const override {
    return "cannot keep the attempt's row for the database " + FWriter->Shown() + " in the spool " +
           QuotedText(FWriter->SpoolPath()) + ": " + reason + "; the database does not get it.";
  }

  std::vector<TRecordNews> TakeNews() override { return FWriter->TakeNews(); }

  std::vector<std::string> Close() override {
    FWriter->Settle();
    Stop();
    const std::string in =
        " for the database " + FWriter->Shown() + " in the spool " + QuotedText(FWriter->SpoolPath());
    try {
      const std::size_t left = FWriter->Spool().Rows().size();
      if (left == 0) return {};
      return {RowCount(left) + (left == 1 ? " waits" : " wait") + in +
              ": the next orv7-update that records there sends " + (left == 1 ? "it." : "them.")};
    } catch (const std::system_error& e) {
      return {"cannot read the rows that wait" + in + ": " + PrintableText(e.what())};
    }
  }

 private:
  void Stop() {
    if (!FThread.joinable()) return;
    if (FWriter->Stop(kStopTime)) {
      FThread.join();
    } else {
      FThread.detach();  // it keeps what it shares with the sink
    }
  }

  const std::shared_ptr<TDatabaseWriter> FWriter;
  std::thread FThread;
};

}  // namespace

std::unique_ptr<TAttemptSink> OpenDatabaseRecord(const std::string& uri) {
  if (const std::optional<std::string> fault = UriFault(uri))
    throw std::runtime_error("--record cannot take this database URI: " + *fault +
                             " (postgresql://USER@HOST:PORT/DATABASE, the password in ~/.pgpass or PGPASSWORD)");
  const std::optional<fs::path> folder = XdgFolder(std::getenv("XDG_STATE_HOME"), std::getenv("HOME"), ".local/state");
  if (!folder)
    throw std::runtime_error("no folder for the spool of the database " + UriWithoutPassword(uri) +
                             ": set HOME or XDG_STATE_HOME");
  const TRecordSpool spool(*folder / "orv7-update" / SpoolName(uri));
  // The writer reads the spool from its start.
  if (const std::string why = spool.WhyNoRowCanBeKept(); !why.empty())
    throw std::runtime_error("cannot keep the rows for the database " + UriWithoutPassword(uri) + " in the spool " +
                             QuotedText(spool.Path().string()) + ": " + why);
  return std::make_unique<TDatabaseRecord>(uri, spool.Path());
}

}  // namespace orv
