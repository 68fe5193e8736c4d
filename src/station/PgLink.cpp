/*
 * Runs SQL statements over one libpq connection without blocking calls, for a single thread that
 * another can interrupt. Connect makes the connection, Run sends a statement and gathers its
 * results, and both do their waiting in WaitFor, which polls the socket together with the wake
 * pipe and checks the stop flag on each turn. A stop, a timeout or a broken connection ends in
 * Drop, so the owner has to call Connect again before the next Run. A statement that the server
 * refuses leaves the connection in place.
 */
#include "PgLink.h"

#include <fcntl.h>
#include <libpq-fe.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <system_error>

#include "uitext/uPrintableText.h"

namespace orv {
namespace {

using TClock = std::chrono::steady_clock;

// A message of libpq's or the server's on one line: its lines joined, each
// without the blanks around it.
std::string OnOneLine(const char* message) {
  // Joins with "; " and skips blank lines: "a\n  b \n" gives "a; b". A null message, as libpq
  // returns for a missing field, gives an empty string.
  std::string line;
  std::string text = message ? message : "";
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    std::string part = text.substr(start, end - start);
    start = end + 1;
    const std::size_t first = part.find_first_not_of(" \t");
    if (first == std::string::npos) continue;
    part = part.substr(first, part.find_last_not_of(" \t") - first + 1);
    line += (line.empty() ? "" : "; ") + part;
  }
  return PrintableText(line);
}

}  // namespace

TWakePipe::TWakePipe() {
  // Both ends are non-blocking: Wake must not wait on a full pipe, and Drain relies on read
  // failing once the pipe is empty.
  if (pipe2(FEnds, O_CLOEXEC | O_NONBLOCK) != 0)
    throw std::system_error(errno, std::generic_category(), "cannot make a pipe for the database's writer");
}

TWakePipe::~TWakePipe() {
  close(FEnds[0]);
  close(FEnds[1]);
}

void TWakePipe::Wake() const {
  if (write(FEnds[1], "", 1) < 0) {
    // Full: woken already.
  }
}

void TWakePipe::Drain() const {
  char buffer[64];
  while (read(FEnds[0], buffer, sizeof buffer) > 0) {
  }
}

// The pipe and the flag are held by reference, so both must outlive the link.
TPgLink::TPgLink(std::string uri, const TWakePipe& wake, const std::atomic<bool>& stopping)
    : FUri(std::move(uri)), FWake(wake), FStopping(stopping) {}

TPgLink::~TPgLink() { Drop(); }

// May be called repeatedly: the pointer is reset, which is also what Connected and Run test.
void TPgLink::Drop() {
  if (FConnection) PQfinish(FConnection);
  FConnection = nullptr;
}

// Ready means that the socket has something to report, an error or hang-up included; the libpq
// call that follows finds out which. Waking alone does not end the wait, it only leads to another
// look at the flag.
TPgLink::TWait TPgLink::WaitFor(bool read, bool write, TClock::time_point deadline) {
  for (;;) {
    if (FStopping) return TWait::Stopped;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - TClock::now());
    if (left.count() <= 0) return TWait::TimedOut;
    // The socket is asked for on every turn, since libpq may change it while it is connecting.
    pollfd fds[2] = {{PQsocket(FConnection), static_cast<short>((read ? POLLIN : 0) | (write ? POLLOUT : 0)), 0},
                     {FWake.ReadEnd(), POLLIN, 0}};
    // The cast cut off the fraction of a millisecond, so one is added: with 9.4 ms left, poll
    // waits 10 and does not wake just short of the deadline.
    const int ready = poll(fds, 2, static_cast<int>(left.count()) + 1);
    if (ready < 0 && errno != EINTR) return TWait::TimedOut;
    if (ready <= 0) continue;
    // Drained before the flag is read again: a wake that comes after this leaves the pipe
    // readable, so the next poll returns at once.
    if (fds[1].revents != 0) FWake.Drain();
    if (fds[0].revents != 0) return FStopping ? TWait::Stopped : TWait::Ready;
  }
}

std::string TPgLink::Connect() {
  Drop();
  // The URI's own application_name, where it has one, comes first.
  const char* const keywords[] = {"fallback_application_name", "dbname", nullptr};
  const char* const values[] = {"orv7-update", FUri.c_str(), nullptr};
  // The last argument lets libpq expand the URI given as "dbname" into its separate settings.
  FConnection = PQconnectStartParams(keywords, values, 1);
  if (!FConnection) return "out of memory";
  const auto deadline = TClock::now() + kConnectTime;
  // libpq wants the first wait to be for writing, before PQconnectPoll has been called at all.
  PostgresPollingStatusType polled = PGRES_POLLING_WRITING;
  // The status is tested as well because the start itself can fail, and then there is no socket
  // worth waiting for.
  while (PQstatus(FConnection) != CONNECTION_BAD && polled != PGRES_POLLING_OK && polled != PGRES_POLLING_FAILED) {
    const TWait wait = WaitFor(polled == PGRES_POLLING_READING, polled == PGRES_POLLING_WRITING, deadline);
    if (wait == TWait::Stopped) {
      Drop();
      return "the program ends";
    }
    if (wait == TWait::TimedOut) {
      Drop();
      return "no answer within " + std::to_string(kConnectTime.count()) + " s";
    }
    polled = PQconnectPoll(FConnection);
  }
  if (PQstatus(FConnection) != CONNECTION_OK) {
    // Copied before Drop, because PQfinish frees the text that PQerrorMessage points to.
    std::string why = OnOneLine(PQerrorMessage(FConnection));
    if (PQconnectionNeedsPassword(FConnection))
      why += " (it asks for a password: put it in ~/.pgpass, or in PGPASSWORD)";
    Drop();
    return why;
  }
  // From here on a send may leave part of a statement in libpq's buffer, which Run flushes itself.
  PQsetnonblocking(FConnection, 1);
  // The receiver keeps a bare pointer to this link, which holds because the link cannot be copied
  // or moved. Notices arrive while Run reads results, on the same thread.
  PQsetNoticeReceiver(
      FConnection,
      [](void* link, const PGresult* notice) {
        const char* state = PQresultErrorField(notice, PG_DIAG_SQLSTATE);
        static_cast<TPgLink*>(link)->FNotices.push_back(state ? state : "");
      },
      this);
  return {};
}

// The answer keeps its default kind, Lost. `why` is taken by value, so text from libpq is already
// copied when Drop frees the connection.
TPgAnswer TPgLink::Lost(std::string why) {
  Drop();
  TPgAnswer answer;
  answer.message = std::move(why);
  return answer;
}

TPgAnswer TPgLink::Run(const char* sql, const std::vector<std::optional<std::string>>& parameters) {
  if (!FConnection) return Lost("not connected");
  FNotices.clear();
  std::vector<const char*> values;
  // These pointers reach into `parameters`, which stays alive for the whole call; a null pointer
  // is sent as NULL.
  for (const auto& parameter : parameters) values.push_back(parameter ? parameter->c_str() : nullptr);
  if (!PQsendQueryParams(FConnection, sql, static_cast<int>(values.size()), nullptr, values.data(), nullptr, nullptr,
                         0))
    return Lost(OnOneLine(PQerrorMessage(FConnection)));
  // One deadline covers both sending and answering, so a slow flush leaves less time for the
  // answer.
  const auto deadline = TClock::now() + kAnswerTime;
  const auto lostTo = [&](TWait wait) {
    return Lost(wait == TWait::Stopped ? "the program ends"
                                       : "no answer within " + std::to_string(kAnswerTime.count()) + " s");
  };
  // What is left of the statement goes out; an answer that comes meanwhile is taken in.
  for (int flushed = PQflush(FConnection); flushed != 0; flushed = PQflush(FConnection)) {
    if (flushed < 0) return Lost(OnOneLine(PQerrorMessage(FConnection)));
    // Waits for reading too: a server that is itself blocked on sending would otherwise never read
    // the rest of the statement.
    if (const TWait wait = WaitFor(true, true, deadline); wait != TWait::Ready) return lostTo(wait);
    if (!PQconsumeInput(FConnection)) return Lost(OnOneLine(PQerrorMessage(FConnection)));
  }
  TPgAnswer answer;
  answer.kind = TPgAnswer::TKind::Done;
  for (;;) {
    while (PQisBusy(FConnection)) {
      if (const TWait wait = WaitFor(true, false, deadline); wait != TWait::Ready) return lostTo(wait);
      if (!PQconsumeInput(FConnection)) return Lost(OnOneLine(PQerrorMessage(FConnection)));
    }
    // Results are fetched until libpq returns null, even after an error; otherwise the connection
    // would not accept the next statement.
    const std::unique_ptr<PGresult, decltype(&PQclear)> result(PQgetResult(FConnection), PQclear);
    if (!result) break;
    const ExecStatusType status = PQresultStatus(result.get());
    if (status == PGRES_TUPLES_OK && PQntuples(result.get()) > 0 && PQnfields(result.get()) > 0 &&
        !PQgetisnull(result.get(), 0, 0))
      answer.value = PQgetvalue(result.get(), 0, 0);
    // Only the first error is kept.
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK && answer.kind == TPgAnswer::TKind::Done) {
      const char* state = PQresultErrorField(result.get(), PG_DIAG_SQLSTATE);
      answer.kind = TPgAnswer::TKind::Refused;
      answer.sqlState = state ? state : "";
      // What went wrong and its detail, without the statement's text.
      answer.message = OnOneLine(PQresultErrorField(result.get(), PG_DIAG_MESSAGE_PRIMARY));
      if (const char* detail = PQresultErrorField(result.get(), PG_DIAG_MESSAGE_DETAIL))
        answer.message += " (" + OnOneLine(detail) + ")";
    }
  }
  // A connection that broke can show up as an error result, so this check turns Refused into Lost.
  // If that result had no primary message, the connection's own error text is used.
  if (PQstatus(FConnection) == CONNECTION_BAD)
    return Lost(answer.message.empty() ? OnOneLine(PQerrorMessage(FConnection)) : answer.message);
  answer.notices = FNotices;
  return answer;
}

}  // namespace orv
