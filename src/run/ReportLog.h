#pragma once
// The report log of --log FILE: every report line of every run, appended to
// a text file that is never truncated (platform/FileAppend.h). Several
// processes may append to one file at the same time (several loggers of one
// invocation, or two invocations): each line is written whole.
#include <ctime>
#include <string>

namespace orv {

// What the user reads at the end when the log at `path` did not take `lost`
// lines, the first for `reason`: "12 lines of the report could not be written
// to the log "..." (No space left on device)." The path made printable.
std::string LostLogLinesText(int lost, const std::string& path, const std::string& reason);

// A local date and time as the log writes it: "2024-05-01 12:00:00".
std::string LogDateTime(const std::tm& local);

// A log line: the local date and time, the port, then the text, both made
// printable: one line, whatever the port's name holds.
std::string ReportLogLine(const std::string& port, const std::string& text);

// Appends the log line of `text` on `port` to the log at `path`. Returns an
// empty string, or the operating system's reason why it could not.
std::string AppendToReportLog(const std::string& path, const std::string& port, const std::string& text);

}  // namespace orv
