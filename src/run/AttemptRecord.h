#pragma once
// The record of --record: one row for every attempt to update a logger, for
// the traceability that a production bench needs (which logger, on which
// adapter, from which firmware to which image, with what result). The port
// process that ran the attempt hands its row to its sink; the runner hands it
// the rows of attempts without a process of their own (a logger left alone by
// --skip-current) and of processes that crashed.
#include <chrono>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "LoggerState.h"
#include "uitext/uNotifyText.h"

namespace orv {

// One row of the record.
struct TAttempt {
  std::string attemptId;  // a random UUID that names the attempt in every record
  std::time_t started{};
  std::time_t ended{};
  std::chrono::milliseconds duration{0};
  std::string port;
  std::string adapter;  // as AdapterText gives it
  std::optional<std::uint16_t> classBefore;
  std::optional<std::uint16_t> versionBefore;
  std::string image;        // as ImageName gives it
  std::string imageSha256;  // as ImageSha256 gives it
  std::optional<int> exitStatus;  // none: no run, the logger was left alone
  TLoggerState state = TLoggerState::NotChanged;
  int repeats = 0;
  std::string outcome;
  std::string label;  // the bench slot's (--slot) or the run's (--label); may be empty
  std::string station;  // the host's name, where the attempt was made

  bool operator==(const TAttempt&) const = default;
};

// A new attempt's id: a random UUID (version 4) in lower-case hexadecimal,
// 8-4-4-4-12 digits.
std::string NewAttemptId();

// What the caller of an attempt knows of it for its row: where it ran, with
// which firmware file (--file; empty: the built-in image) and how it ended.
struct TAttemptEnd {
  std::string port{};
  std::string adapter{};  // as AdapterText gives it
  std::string firmwareFile{};
  std::optional<int> exitStatus{};  // none: no run, the logger was left alone
  TLoggerState state = TLoggerState::NotChanged;
  std::string outcome{};
  std::string label{};
};

// One attempt as the record sees it, from when the tracker is made: its id,
// when it began and ended, and what the notifications of its runs tell: the
// class and version that the logger answered with first, the image compared
// last, and how many runs were repeats. It makes the attempt's row.
class TAttemptTracker {
 public:
  // `action` is what the front end does on the notification.
  void Observe(std::int32_t code, std::int32_t value, TNotifyAction action);
  // The logger answered `answer` to the identify frame before any run.
  void Answered(TLoggerAnswer answer);
  // The attempt ends now. One that is never ended (a logger left alone: no
  // run) ends when it began.
  void End();

  const std::string& AttemptId() const { return FAttemptId; }
  std::optional<std::uint16_t> ClassBefore() const { return FClassBefore; }
  std::optional<std::uint16_t> VersionBefore() const { return FVersionBefore; }
  std::optional<std::int32_t> Image() const { return FImage; }
  // The repeats that were started: a repeat asked for last, when none was left, is none.
  int Repeats() const { return FRepeatsAsked - (FRepeatAskedLast ? 1 : 0); }
  // From its beginning to its end.
  std::chrono::milliseconds Duration() const;

  // The attempt's row: its times, what the runs saw, the image that runs
  // with `end.firmwareFile` write (the one compared last, when the runs got
  // that far), and how it ended.
  TAttempt Row(const TAttemptEnd& end) const;

 private:
  struct TMoment {
    std::time_t wall{};
    std::chrono::steady_clock::time_point steady;
  };
  static TMoment Now();
  const TMoment& Ended() const { return FEnded ? *FEnded : FStarted; }

  std::string FAttemptId = NewAttemptId();
  TMoment FStarted = Now();
  std::optional<TMoment> FEnded;
  std::optional<std::uint16_t> FClassBefore;
  std::optional<std::uint16_t> FVersionBefore;
  std::optional<std::int32_t> FImage;
  int FRepeatsAsked = 0;
  bool FRepeatAskedLast = false;
};

// The image source that a run writes to a logger that it fits: the firmware
// file `firmwareFile` (--file) where one is given, else the first built-in
// image.
std::int32_t ImageToWrite(const std::string& firmwareFile);

// The record's name of image `source`: the path of the firmware file (source
// 0, `filePath`), or "built-in " and the image's class, version, platform,
// print and bootloader.
std::string ImageName(std::int32_t source, const std::string& filePath);

// The SHA-256 of image `source`'s record lines as they stand in the image
// (a firmware file's lines without their "=" lines), each followed by a line
// feed, in lower-case hexadecimal: `grep -v = FILE | tr -d '\r' | sha256sum`.
// Empty when the system cannot compute it.
std::string ImageSha256(std::int32_t source);

// The USB serial adapter of `port` as the system knows it: its USB path, maker,
// model and serial number, where known; empty when the system lists no such
// adapter.
std::string AdapterText(const std::string& port);

// A database of the record (--record postgresql://...) that stopped taking
// rows, or takes them again.
struct TDatabaseEvent {
  std::string state;     // "away" or "back"
  std::string database;  // its URI, its password left out
  std::string failure;   // away: why; empty when it is back
  int spooled = 0;       // the rows that wait for it in its spool

  bool operator==(const TDatabaseEvent&) const = default;
};

// What a sink tells of itself while the runs go on: a line for standard
// error, and with --json an event where there is one.
struct TRecordNews {
  std::string text;
  std::optional<TDatabaseEvent> event;
};

// Where the attempts' rows go (--record): the program picks the sinks
// (station/RecordSinks.h) and hands them to the front end that ends an
// attempt.
class TAttemptSink {
 public:
  virtual ~TAttemptSink() = default;

  // Why no row could be taken now, as a message that names the sink; empty
  // when rows can be taken.
  virtual std::string WhyNoRowCanBeTaken() = 0;

  // Takes the attempt's row. Returns an empty string, or why it could not.
  virtual std::string Append(const TAttempt& attempt) = 0;

  // Takes the row of an attempt that a port process ran and wrote to the
  // sinks that port processes write themselves (a CSV file, which they are
  // given as well): only a sink that they leave to the process that runs
  // them (a database) takes it. Returns an empty string, or why it could not.
  virtual std::string AppendFromPortProcess(const TAttempt& attempt) = 0;

  // What the user reads when the sink did not take a row for `reason`.
  virtual std::string LostRowText(const std::string& reason) const = 0;

  // What the sink has to tell since the last call (a database that went away
  // or came back). The front end asks now and then, on its own thread.
  virtual std::vector<TRecordNews> TakeNews() { return {}; }

  // The rows' end: waits a short while for rows still on their way, then
  // tells what became of those that did not arrive, as lines for standard
  // error. No row is taken after it.
  virtual std::vector<std::string> Close() { return {}; }
};

}  // namespace orv
