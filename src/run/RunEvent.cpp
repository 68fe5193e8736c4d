/*
 * Turns events and attempt rows into JSON objects and back. Writing goes from RunEventLine, which
 * sets the fields common to the events, to the Put overload of the kind that the variant holds.
 * Reading goes from DecodeRunEvent, which picks the kind by the first entry of kKindKeys whose key
 * is in the object, to the Take overload of that kind. Take fetches typed values through TFields,
 * which notes a misfit in a flag instead of stopping, so a result counts only once that flag has
 * been tested at the end. Put and Take of a type must change together.
 */
#include "RunEvent.h"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <type_traits>
#include <utility>

#include <nlohmann/json.hpp>

#include "JsonLine.h"
#include "catalogue/uVersion.h"

namespace orv {
namespace {

using nlohmann::json;
using std::chrono::milliseconds;

// The keys of the events' objects, each written and read here alone.
constexpr const char* kTime = "time";
constexpr const char* kPort = "port";
constexpr const char* kLabel = "label";
constexpr const char* kText = "text";
constexpr const char* kCode = "code";
constexpr const char* kValue = "value";
constexpr const char* kEstimateMs = "estimate_ms";
constexpr const char* kRemainingMs = "remaining_ms";
constexpr const char* kLogError = "log_error";
constexpr const char* kRecordError = "record_error";
constexpr const char* kAnotherLogger = "another_logger";
// Several kinds of event and the attempt's row hold this key, so it cannot tell one kind from
// another and has no entry in kKindKeys.
constexpr const char* kExitStatus = "exit_status";
constexpr const char* kLoggerState = "logger_state";
constexpr const char* kOutcome = "outcome";
constexpr const char* kLogLinesLost = "log_lines_lost";
constexpr const char* kError = "error";
constexpr const char* kUpdated = "updated";
constexpr const char* kPorts = "ports";
constexpr const char* kFirstFailedPort = "first_failed_port";
constexpr const char* kSlot = "slot";
constexpr const char* kClass = "class";
constexpr const char* kVersion = "version";
constexpr const char* kPassed = "passed";
constexpr const char* kFailed = "failed";
constexpr const char* kSkipped = "skipped";
constexpr const char* kTotal = "total";
constexpr const char* kPerHour = "per_hour";
constexpr const char* kBench = "bench";
constexpr const char* kAttempt = "attempt";
// The keys from here on name an attempt's fields, next to shared ones such as the port's. Rows
// kept as lines are read back by the same names: after a change of a needed key, a row written
// before it decodes to nothing.
constexpr const char* kAttemptId = "attempt_id";
constexpr const char* kStation = "station";
constexpr const char* kStarted = "started";
constexpr const char* kEnded = "ended";
constexpr const char* kDurationMs = "duration_ms";
constexpr const char* kAdapter = "adapter";
constexpr const char* kClassBefore = "class_before";
constexpr const char* kVersionBefore = "version_before";
constexpr const char* kImage = "image";
constexpr const char* kImageSha256 = "image_sha256";
constexpr const char* kRepeats = "repeats";
constexpr const char* kDatabase = "database";
constexpr const char* kUri = "uri";
constexpr const char* kFailure = "failure";
constexpr const char* kSpooled = "spooled";

// A firmware version word, which an event writes as VersionText does: "1.52".
struct TVersionWord {
  // The major number is in the high byte, the minor one in the low byte: "1.52" is 1 * 256 + 52 =
  // 308.
  std::uint16_t word = 0;
};

// One field's value as its type; false when the field holds another type or
// a number out of the type's range.
bool Read(const json& field, std::string& value) {
  if (!field.is_string()) return false;
  value = field.get<std::string>();
  return true;
}

// Takes whole numbers only; a fraction, a boolean or a number in quotes is refused. The range is
// checked before the cast, so 70000 for a 16-bit field fails instead of wrapping to 4464.
template <class T>
  requires std::is_integral_v<T>
bool Read(const json& field, T& value) {
  // The parser stores a number without a minus sign as unsigned. Read as such, one above the
  // signed 64-bit maximum is still compared correctly; negative numbers go on to the signed branch
  // below.
  if (field.is_number_unsigned()) {
    const auto number = field.get<std::uint64_t>();
    if (!std::in_range<T>(number)) return false;
    value = static_cast<T>(number);
    return true;
  }
  if (!field.is_number_integer()) return false;
  const auto number = field.get<std::int64_t>();
  if (!std::in_range<T>(number)) return false;
  value = static_cast<T>(number);
  return true;
}

// The count is read as a 64-bit integer first, so that the type and range checks of the integer
// overload hold for durations too.
bool Read(const json& field, milliseconds& value) {
  std::int64_t count = 0;
  if (!Read(field, count)) return false;
  value = milliseconds(count);
  return true;
}

bool Read(const json& field, TLoggerState& value) {
  std::string name;
  if (!Read(field, name)) return false;
  // A state travels by name, not by number; a name that LoggerStateNamed does not know makes the
  // field a misfit.
  const std::optional<TLoggerState> state = LoggerStateNamed(name);
  if (!state) return false;
  value = *state;
  return true;
}

bool Read(const json& field, TVersionWord& value) {
  std::string text;
  if (!Read(field, text)) return false;
  const char* const end = text.data() + text.size();
  unsigned major = 0;
  unsigned minor = 0;
  const auto majorRead = std::from_chars(text.data(), end, major);
  // from_chars takes neither a sign nor leading blanks for an unsigned number. The test for the
  // end must come before the dereference: in "1" the digits reach the end and no point follows.
  if (majorRead.ec != std::errc() || majorRead.ptr == end || *majorRead.ptr != '.') return false;
  const auto minorRead = std::from_chars(majorRead.ptr + 1, end, minor);
  // The minor number must use up the rest of the text, so "1.52b" fails. Both numbers must fit a
  // byte, or the shift below would mix them: a minor 256 would spill into the major byte.
  if (minorRead.ec != std::errc() || minorRead.ptr != end || major > 0xFF || minor > 0xFF) return false;
  value.word = static_cast<std::uint16_t>(major << 8 | minor);
  // Written otherwise ("1.5", "01.52") it is no version that an event holds.
  return VersionText(value.word) == text;
}

// Declared ahead of TFields, whose Optional has to find this overload for an attempt nested in an
// event; the definition itself needs TFields and so comes later.
bool Read(const json& field, TAttempt& value);

// The fields of one object as a kind of event takes them. A field that is
// missing where the kind needs it, or holds another type, makes the object a
// garbled one.
class TFields {
 public:
  // Only a reference is kept: the JSON object must outlive the reader.
  explicit TFields(const json& object) : FObject(object) {}

  bool Has(const char* key) const { return FObject.contains(key); }
  bool Garbled() const { return FGarbled; }

  template <class T>
  std::optional<T> Optional(const char* key) {
    // A missing field is a plain absence and leaves the flag alone. A field that is there but does
    // not fit, a JSON null included, sets the flag, so the whole object is given up rather than
    // the field ignored.
    const auto field = FObject.find(key);
    if (field == FObject.end()) return std::nullopt;
    T value{};
    if (Read(*field, value)) return value;
    FGarbled = true;
    return std::nullopt;
  }

  template <class T>
  T Needed(const char* key) {
    // Absence counts as garbled here. The caller gets a default value, 0 or an empty string for
    // instance, and goes on reading; that value must not be used before Garbled has been asked.
    const std::optional<T> value = Optional<T>(key);
    if (!value) FGarbled = true;
    return value.value_or(T{});
  }

 private:
  const json& FObject;
  bool FGarbled = false;
};

// Each kind of event: what it writes into its object, and how it takes that back.
void Put(json& object, const TReportLineEvent& event) { object[kText] = event.text; }

void Take(TFields& fields, TReportLineEvent& event) { event.text = fields.Needed<std::string>(kText); }

void Put(json& object, const TNotifyEvent& event) {
  object[kCode] = event.code;
  object[kValue] = event.value;
  object[kText] = event.text;
  // An optional time is written only when it is held. Take turns the missing key back into an
  // empty optional, so "no estimate" and an estimate of 0 ms stay apart.
  if (event.estimate) object[kEstimateMs] = event.estimate->count();
  if (event.remaining) object[kRemainingMs] = event.remaining->count();
}

void Take(TFields& fields, TNotifyEvent& event) {
  event.code = fields.Needed<std::int32_t>(kCode);
  event.value = fields.Needed<std::int32_t>(kValue);
  event.text = fields.Needed<std::string>(kText);
  event.estimate = fields.Optional<milliseconds>(kEstimateMs);
  event.remaining = fields.Optional<milliseconds>(kRemainingMs);
}

void Put(json& object, const TLogErrorEvent& event) { object[kLogError] = event.failure; }

void Take(TFields& fields, TLogErrorEvent& event) { event.failure = fields.Needed<std::string>(kLogError); }

void Put(json& object, const TRecordErrorEvent& event) { object[kRecordError] = event.failure; }

void Take(TFields& fields, TRecordErrorEvent& event) { event.failure = fields.Needed<std::string>(kRecordError); }

void Put(json& object, const TAnotherLoggerEvent& event) { object[kAnotherLogger] = event.runs; }

void Take(TFields& fields, TAnotherLoggerEvent& event) { event.runs = fields.Needed<std::string>(kAnotherLogger); }

void Put(json& object, const TRunOutcomeEvent& event) {
  object[kExitStatus] = event.exitStatus;
  object[kLoggerState] = LoggerStateName(event.state);
  object[kOutcome] = event.outcome;
  // A count of 0 is left out, and Take reads the missing key as 0, so the value survives the round
  // trip.
  if (event.logLinesLost > 0) object[kLogLinesLost] = event.logLinesLost;
  if (event.error) object[kError] = *event.error;
}

void Take(TFields& fields, TRunOutcomeEvent& event) {
  event.exitStatus = fields.Needed<int>(kExitStatus);
  event.state = fields.Needed<TLoggerState>(kLoggerState);
  event.outcome = fields.Needed<std::string>(kOutcome);
  // The fallback also stands in for a value that does not fit, but then the flag is set and the
  // event is dropped.
  event.logLinesLost = fields.Optional<int>(kLogLinesLost).value_or(0);
  event.error = fields.Optional<std::string>(kError);
}

void Put(json& object, const TPortsOutcomeEvent& event) {
  object[kExitStatus] = event.exitStatus;
  object[kUpdated] = event.updated;
  object[kPorts] = event.ports;
  if (event.firstFailedPort) object[kFirstFailedPort] = *event.firstFailedPort;
}

void Take(TFields& fields, TPortsOutcomeEvent& event) {
  event.exitStatus = fields.Needed<int>(kExitStatus);
  event.updated = fields.Needed<int>(kUpdated);
  event.ports = fields.Needed<int>(kPorts);
  event.firstFailedPort = fields.Optional<std::string>(kFirstFailedPort);
}

// The counters go straight into the event's own object, not into a nested one. A slot's event and
// the bench's last event share these four keys, which is why the order of kKindKeys matters.
void Put(json& object, const TBenchCounters& counters) {
  object[kPassed] = counters.passed;
  object[kFailed] = counters.failed;
  object[kSkipped] = counters.skipped;
  object[kTotal] = counters.total;
}

void Take(TFields& fields, TBenchCounters& counters) {
  counters.passed = fields.Needed<int>(kPassed);
  counters.failed = fields.Needed<int>(kFailed);
  counters.skipped = fields.Needed<int>(kSkipped);
  counters.total = fields.Needed<int>(kTotal);
}

void Put(json& object, const TSlotEvent& event) {
  object[kSlot] = event.slot;
  // Class and version are written as a pair, as are the two fields of the result below; Take
  // relies on it.
  if (event.logger) {
    object[kClass] = event.logger->deviceClass;
    object[kVersion] = VersionText(event.logger->version);
  }
  if (event.result) {
    object[kExitStatus] = event.result->exitStatus;
    object[kLoggerState] = LoggerStateName(event.result->state);
  }
  if (event.counters) Put(object, *event.counters);
}

// A part that the slot's object holds in several fields is there whole or not at all.
void Take(TFields& fields, TSlotEvent& event) {
  event.slot = fields.Needed<std::string>(kSlot);
  // One key of a part is enough to demand the rest of it: an object with a class but no version is
  // garbled, while one with neither has no logger answer.
  if (fields.Has(kClass) || fields.Has(kVersion))
    event.logger = TLoggerAnswer{fields.Needed<std::uint16_t>(kClass), fields.Needed<TVersionWord>(kVersion).word};
  if (fields.Has(kExitStatus) || fields.Has(kLoggerState))
    event.result = TSlotResult{fields.Needed<int>(kExitStatus), fields.Needed<TLoggerState>(kLoggerState)};
  // With any counter present, emplace makes the counters and the shared Take fills them; "passed"
  // alone leaves three needed fields missing and garbles the event.
  if (fields.Has(kPassed) || fields.Has(kFailed) || fields.Has(kSkipped) || fields.Has(kTotal))
    Take(fields, event.counters.emplace());
}

void Put(json& object, const TBenchStepEvent& event) { object[kBench] = event.step; }

void Take(TFields& fields, TBenchStepEvent& event) { event.step = fields.Needed<std::string>(kBench); }

// No logger state is written here. With one, the object would match the entry of a run's outcome,
// which stands before this kind's in kKindKeys.
void Put(json& object, const TBenchOutcomeEvent& event) {
  object[kExitStatus] = event.exitStatus;
  Put(object, event.counters);
  if (event.perHour) object[kPerHour] = *event.perHour;
  if (event.firstFailedPort) object[kFirstFailedPort] = *event.firstFailedPort;
}

void Take(TFields& fields, TBenchOutcomeEvent& event) {
  event.exitStatus = fields.Needed<int>(kExitStatus);
  Take(fields, event.counters);
  event.perHour = fields.Optional<long>(kPerHour);
  event.firstFailedPort = fields.Optional<std::string>(kFirstFailedPort);
}

// An attempt's row: its moments as seconds since 1970 (UTC), the rest as the
// record's columns are named.
void Put(json& object, const TAttempt& attempt) {
  object[kAttemptId] = attempt.attemptId;
  object[kStation] = attempt.station;
  object[kStarted] = attempt.started;
  object[kEnded] = attempt.ended;
  object[kDurationMs] = attempt.duration.count();
  object[kPort] = attempt.port;
  object[kAdapter] = attempt.adapter;
  // What was not learnt about the logger before the attempt has no key at all, so the reader can
  // tell it from a class or version of 0.
  if (attempt.classBefore) object[kClassBefore] = *attempt.classBefore;
  if (attempt.versionBefore) object[kVersionBefore] = VersionText(*attempt.versionBefore);
  object[kImage] = attempt.image;
  object[kImageSha256] = attempt.imageSha256;
  if (attempt.exitStatus) object[kExitStatus] = *attempt.exitStatus;
  object[kLoggerState] = LoggerStateName(attempt.state);
  object[kRepeats] = attempt.repeats;
  object[kOutcome] = attempt.outcome;
  object[kLabel] = attempt.label;
}

void Take(TFields& fields, TAttempt& attempt) {
  attempt.attemptId = fields.Needed<std::string>(kAttemptId);
  attempt.station = fields.Needed<std::string>(kStation);
  attempt.started = fields.Needed<std::time_t>(kStarted);
  attempt.ended = fields.Needed<std::time_t>(kEnded);
  attempt.duration = fields.Needed<milliseconds>(kDurationMs);
  attempt.port = fields.Needed<std::string>(kPort);
  attempt.adapter = fields.Needed<std::string>(kAdapter);
  attempt.classBefore = fields.Optional<std::uint16_t>(kClassBefore);
  // The version is parsed by way of TVersionWord, since a bare 16-bit field would be read as a
  // JSON number and the text refused.
  if (const auto version = fields.Optional<TVersionWord>(kVersionBefore)) attempt.versionBefore = version->word;
  attempt.image = fields.Needed<std::string>(kImage);
  attempt.imageSha256 = fields.Needed<std::string>(kImageSha256);
  attempt.exitStatus = fields.Optional<int>(kExitStatus);
  attempt.state = fields.Needed<TLoggerState>(kLoggerState);
  attempt.repeats = fields.Needed<int>(kRepeats);
  attempt.outcome = fields.Needed<std::string>(kOutcome);
  attempt.label = fields.Needed<std::string>(kLabel);
}

// The row gets a TFields of its own. A misfit inside it makes this return false, and the TFields
// of the enclosing event then sets its own flag, so a garbled row garbles the event.
bool Read(const json& field, TAttempt& value) {
  if (!field.is_object()) return false;
  TFields fields(field);
  Take(fields, value);
  return !fields.Garbled();
}

// The row is nested because it has a port, a label and a logger state of its own. Written flat,
// its port and label would replace the event's, and its logger state would make the object pass
// for a run's outcome.
void Put(json& object, const TAttemptRowEvent& event) {
  json attempt = json::object();
  Put(attempt, event.attempt);
  object[kAttempt] = std::move(attempt);
}

void Take(TFields& fields, TAttemptRowEvent& event) { event.attempt = fields.Needed<TAttempt>(kAttempt); }

void Put(json& object, const TDatabaseEvent& event) {
  object[kDatabase] = event.state;
  object[kUri] = event.database;
  // An empty failure is left out and read back as an empty string.
  if (!event.failure.empty()) object[kFailure] = event.failure;
  object[kSpooled] = event.spooled;
}

void Take(TFields& fields, TDatabaseEvent& event) {
  event.state = fields.Needed<std::string>(kDatabase);
  event.database = fields.Needed<std::string>(kUri);
  event.failure = fields.Optional<std::string>(kFailure).value_or("");
  event.spooled = fields.Needed<int>(kSpooled);
}

// Gives each kind a function of the same signature, so that the table below can hold them as plain
// pointers. The event starts from its defaults and is returned even when garbled; the caller looks
// at the flag.
template <class T>
TRunEventKind TakeAs(TFields& fields) {
  T event;
  Take(fields, event);
  return event;
}

// A kind of event, known by a key that the objects of the kinds before it do
// not hold: a slot's event holds the counters and a run's result as well, a
// notification a text.
struct TKindKey {
  const char* key;
  TRunEventKind (*take)(TFields&);
};

// The first match wins, so the order is part of the format. A slot's event with counters holds
// "passed" too and would be taken for the bench's outcome if that entry came first; "text" is last
// because a notification also has it. A new kind goes before any entry whose key it holds as well,
// and without an entry its lines are written but never decoded.
constexpr TKindKey kKindKeys[] = {
    {kSlot, TakeAs<TSlotEvent>},
    {kCode, TakeAs<TNotifyEvent>},
    {kUpdated, TakeAs<TPortsOutcomeEvent>},
    {kLoggerState, TakeAs<TRunOutcomeEvent>},
    {kPassed, TakeAs<TBenchOutcomeEvent>},
    {kBench, TakeAs<TBenchStepEvent>},
    {kLogError, TakeAs<TLogErrorEvent>},
    {kRecordError, TakeAs<TRecordErrorEvent>},
    {kAnotherLogger, TakeAs<TAnotherLoggerEvent>},
    {kAttempt, TakeAs<TAttemptRowEvent>},
    {kDatabase, TakeAs<TDatabaseEvent>},
    {kText, TakeAs<TReportLineEvent>},
};

}  // namespace

std::string RunEventLine(const TRunEvent& event) {
  json object = json::object();
  object[kTime] = event.time;
  if (event.port) object[kPort] = *event.port;
  if (event.label) object[kLabel] = *event.label;
  // Runs after the common fields are set, in the same object: a Put that used the time, port or
  // label key would overwrite them.
  std::visit([&](const auto& what) { Put(object, what); }, event.what);
  return JsonLine(object);
}

std::optional<TRunEvent> DecodeRunEvent(std::string_view line) {
  // With exceptions turned off, bad JSON gives a discarded value, which is no object and so ends
  // at the next test, like a bare number or an array.
  const json object = json::parse(line, nullptr, false);
  if (!object.is_object()) return std::nullopt;
  const auto* kind = std::find_if(std::begin(kKindKeys), std::end(kKindKeys),
                                  [&](const TKindKey& each) { return object.contains(each.key); });
  if (kind == std::end(kKindKeys)) return std::nullopt;
  TFields fields(object);
  // The time is taken from the line, so the event keeps the moment its sender gave it and the
  // member's default, the present time, is not used.
  TRunEvent event{kind->take(fields), fields.Needed<std::string>(kTime), fields.Optional<std::string>(kPort),
                  fields.Optional<std::string>(kLabel)};
  // Asked only now, when the kind's fields and the common ones have all been read: a misfit in
  // either refuses the line.
  if (fields.Garbled()) return std::nullopt;
  return event;
}

std::string AttemptLine(const TAttempt& attempt) {
  json object = json::object();
  Put(object, attempt);
  return JsonLine(object);
}

// A line that does not parse needs no test here, since Read refuses whatever is not an object. The
// parsed value is a temporary that lives until Read returns, long enough for the reference in
// TFields.
std::optional<TAttempt> DecodeAttemptLine(std::string_view line) {
  TAttempt attempt;
  if (!Read(json::parse(line, nullptr, false), attempt)) return std::nullopt;
  return attempt;
}

}  // namespace orv
