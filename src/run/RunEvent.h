#pragma once
// The events between processes. A port process (--json) writes one JSON
// object per line on its standard output for every step of its runs; the
// runner of several ports and the bench read them back, pass them on with
// their port, and write events of their own in the same way. Each kind of
// event is a type here; RunEventLine makes the line of one, DecodeRunEvent
// takes one back.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "AttemptRecord.h"
#include "LoggerState.h"
#include "uitext/uNotifyText.h"

namespace orv {

// The line on a port process's standard input that cancels its run.
inline constexpr const char* kCancelLine = "cancel";

// A line of the report that no notification gave: "Start at serial port ...".
struct TReportLineEvent {
  std::string text;

  bool operator==(const TReportLineEvent&) const = default;
};

// A notification of a run with the text that the front end shows for it;
// from the programming start on also the time that the update takes (with
// ncUpdateBegins) or the time left (progress, every block written).
struct TNotifyEvent {
  std::int32_t code = 0;
  std::int32_t value = 0;
  std::string text;
  std::optional<std::chrono::milliseconds> estimate{};
  std::optional<std::chrono::milliseconds> remaining{};

  bool operator==(const TNotifyEvent&) const = default;
};

// The report log did not take a line: why (said for the first one only).
struct TLogErrorEvent {
  std::string failure;

  bool operator==(const TLogErrorEvent&) const = default;
};

// The record did not take the attempt's row: why.
struct TRecordErrorEvent {
  std::string failure;

  bool operator==(const TRecordErrorEvent&) const = default;
};

// Another logger answers where the runs' logger was: what it runs ("Orv7WD V1.40").
struct TAnotherLoggerEvent {
  std::string runs;

  bool operator==(const TAnotherLoggerEvent&) const = default;
};

// A port process's attempt (--attempt-row): its whole row, before the run's
// last event. The runner takes it for the sinks of the record that port
// processes leave to it (a database) and passes it on to no one.
struct TAttemptRowEvent {
  TAttempt attempt;

  bool operator==(const TAttemptRowEvent&) const = default;
};

// The last event of a port's runs, also of a request refused before any run:
// the exit status, the logger's state, the text that ended the run (or why
// none began), and how many lines the report log lost, when it lost any.
struct TRunOutcomeEvent {
  int exitStatus = 0;
  TLoggerState state = TLoggerState::NotChanged;
  std::string outcome;
  int logLinesLost = 0;
  // A usage error or a refused request: the message, as standard error has it.
  std::optional<std::string> error{};

  bool operator==(const TRunOutcomeEvent&) const = default;
};

// The last event of the runner of several ports: how many loggers were
// updated, and the first port in the order given that failed, when one did.
struct TPortsOutcomeEvent {
  int exitStatus = 0;
  int updated = 0;
  int ports = 0;
  std::optional<std::string> firstFailedPort{};

  bool operator==(const TPortsOutcomeEvent&) const = default;
};

// The bench's counters over every slot.
struct TBenchCounters {
  int passed = 0;
  int failed = 0;
  int skipped = 0;
  int total = 0;

  bool operator==(const TBenchCounters&) const = default;
};

// How an attempt on a bench slot ended.
struct TSlotResult {
  int exitStatus = 0;
  TLoggerState state = TLoggerState::NotChanged;

  bool operator==(const TSlotResult&) const = default;
};

// A bench slot's new state (its port is the event's): what the logger on it
// answered (updating, left alone), how its attempt ended (passed, failed),
// and the bench's counters once the slot has a result.
struct TSlotEvent {
  std::string slot;  // as SlotStateName gives it
  std::optional<TLoggerAnswer> logger{};
  std::optional<TSlotResult> result{};
  std::optional<TBenchCounters> counters{};

  bool operator==(const TSlotEvent&) const = default;
};

// A step of the bench's own: "stopping", "cancelling".
struct TBenchStepEvent {
  std::string step;

  bool operator==(const TBenchStepEvent&) const = default;
};

// The bench's last event: its counters, the loggers an hour (not in its
// first minute), the port of the first attempt that failed, when one did.
struct TBenchOutcomeEvent {
  int exitStatus = 0;
  TBenchCounters counters;
  std::optional<long> perHour{};
  std::optional<std::string> firstFailedPort{};

  bool operator==(const TBenchOutcomeEvent&) const = default;
};

using TRunEventKind = std::variant<TReportLineEvent, TNotifyEvent, TLogErrorEvent, TRecordErrorEvent,
                                   TAnotherLoggerEvent, TAttemptRowEvent, TRunOutcomeEvent, TPortsOutcomeEvent,
                                   TSlotEvent, TBenchStepEvent, TBenchOutcomeEvent, TDatabaseEvent>;

struct TRunEvent {
  TRunEventKind what;
  std::string time = TimeStampNow();  // "hh-nn-ss", when it happened
  // The port that the event is about: a port process's events as the runner
  // passes them on, a slot's, a process that could not start.
  std::optional<std::string> port{};
  // The label of the bench slot (--slot), or of the run (--label), that it is
  // about.
  std::optional<std::string> label{};

  bool operator==(const TRunEvent&) const = default;
};

// The event as one line of JSON, without a line end. Text that is not valid
// UTF-8 (a port name, a file's header) still gives valid JSON: such bytes
// become U+FFFD.
std::string RunEventLine(const TRunEvent& event);

// The event on `line`; nothing for a line that is no event: not JSON, not an
// object, an object of no kind of event, or one whose fields do not fit its
// kind (a garbled line, what a crashing process left).
std::optional<TRunEvent> DecodeRunEvent(std::string_view line);

// An attempt's row as one line of JSON, the object that its row event holds,
// without a line end; and the row on `line`, nothing for a line that holds
// none (garbled, or cut off by a crash). A database's spool keeps its rows so.
std::string AttemptLine(const TAttempt& attempt);
std::optional<TAttempt> DecodeAttemptLine(std::string_view line);

}  // namespace orv
