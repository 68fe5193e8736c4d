#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace orv {

// The keys of the command line's JSON events, defined once: a port process
// writes them and the several-ports runner reads them back.
namespace json_key {
inline constexpr const char* kTime = "time";
inline constexpr const char* kCode = "code";
inline constexpr const char* kValue = "value";
inline constexpr const char* kText = "text";
inline constexpr const char* kEstimateMs = "estimate_ms";
inline constexpr const char* kRemainingMs = "remaining_ms";
inline constexpr const char* kLogError = "log_error";
inline constexpr const char* kRecordError = "record_error";
// Another logger answers where the runs' logger was: it runs this ("Orv7WD V1.40").
inline constexpr const char* kAnotherLogger = "another_logger";
// The last event of a run.
inline constexpr const char* kExitStatus = "exit_status";
inline constexpr const char* kLoggerState = "logger_state";
inline constexpr const char* kOutcome = "outcome";
inline constexpr const char* kLogLinesLost = "log_lines_lost";
// Added by the several-ports runner.
inline constexpr const char* kPort = "port";
inline constexpr const char* kUpdated = "updated";
inline constexpr const char* kPorts = "ports";
inline constexpr const char* kFirstFailedPort = "first_failed_port";
// Added by the bench (--watch): a slot's state, what its logger answered, the
// counters, and the bench's own steps.
inline constexpr const char* kSlot = "slot";
inline constexpr const char* kClass = "class";
inline constexpr const char* kVersion = "version";
inline constexpr const char* kPassed = "passed";
inline constexpr const char* kFailed = "failed";
inline constexpr const char* kSkipped = "skipped";
inline constexpr const char* kTotal = "total";
inline constexpr const char* kPerHour = "per_hour";
inline constexpr const char* kBench = "bench";
}  // namespace json_key

// The line on a port process's standard input that cancels its run.
inline constexpr const char* kCancelLine = "cancel";

// One event of the command line's JSON output, on one line. Text that is not
// valid UTF-8 (a port name, a file's header) still gives valid JSON: such
// bytes become U+FFFD.
inline std::string JsonLine(const nlohmann::json& event) {
  return event.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace orv
