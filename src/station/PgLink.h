#pragma once
// One connection to a PostgreSQL server through libpq, for the thread of a
// database's writer: libpq without blocking, so that no step waits longer
// than its time, and a stop that the thread is asked for ends any step at
// once.
#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

struct pg_conn;

namespace orv {

// How long a connection may take to be made, and a statement to be answered.
inline constexpr std::chrono::seconds kConnectTime{10};
inline constexpr std::chrono::seconds kAnswerTime{30};

// What wakes the writer's thread from a wait: a pipe, written to on a new row,
// on the close and on the stop.
class TWakePipe {
 public:
  TWakePipe();
  ~TWakePipe();
  TWakePipe(const TWakePipe&) = delete;
  TWakePipe& operator=(const TWakePipe&) = delete;

  // Never blocks: a pipe that is full has woken its reader already.
  void Wake() const;
  // Readable when woken.
  int ReadEnd() const { return FEnds[0]; }
  // Reads away what woke it.
  void Drain() const;

 private:
  int FEnds[2] = {-1, -1};
};

// What became of a statement.
struct TPgAnswer {
  enum class TKind {
    Done,     // the server carried it out
    Refused,  // the server refused it (sqlState, message); the connection stays
    Lost,     // the connection went, or no answer came in time, or the stop came (message)
  };
  TKind kind = TKind::Lost;
  std::string sqlState;
  std::string message;               // on one line
  std::optional<std::string> value;  // Done: the first row's first column, when it is there and not NULL
  std::vector<std::string> notices;  // the SQLSTATE of each notice that came with it
};

class TPgLink {
 public:
  // `wake` is woken when `stopping` may have changed (or the thread has other
  // news); a wait reads it away.
  TPgLink(std::string uri, const TWakePipe& wake, const std::atomic<bool>& stopping);
  ~TPgLink();
  TPgLink(const TPgLink&) = delete;
  TPgLink& operator=(const TPgLink&) = delete;

  bool Connected() const { return FConnection != nullptr; }

  // Connects, within kConnectTime. Returns an empty string, or why not on one line.
  std::string Connect();

  // Runs one statement, its parameters sent apart from it as text (none:
  // NULL), within kAnswerTime. A connection that is lost is let go.
  TPgAnswer Run(const char* sql, const std::vector<std::optional<std::string>>& parameters = {});

  // Lets the connection go.
  void Drop();

 private:
  enum class TWait { Ready, Stopped, TimedOut };
  TWait WaitFor(bool read, bool write, std::chrono::steady_clock::time_point deadline);
  TPgAnswer Lost(std::string why);

  const std::string FUri;
  const TWakePipe& FWake;
  const std::atomic<bool>& FStopping;
  pg_conn* FConnection = nullptr;
  std::vector<std::string> FNotices;
};

}  // namespace orv
