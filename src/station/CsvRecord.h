#pragma once
// The record as a CSV file (--record FILE): a row for every attempt, appended
// whole under a lock on the file (platform/FileAppend.h), so that several
// processes share one file; an empty file gets the header row first.
#include <chrono>
#include <string>
#include <string_view>
#include <utility>

#include "run/AttemptRecord.h"

namespace orv {

inline constexpr const char* kRecordHeader =
    "started,ended,port,adapter,class_before,version_before,image,image_sha256,exit_status,logger_state,"
    "duration_s,repeats,outcome,label,attempt_id";

// One cell of the record: text from outside (a port or adapter name, a
// file path) made printable (so no tab or line break starts it); a cell
// that a spreadsheet would take for a formula (beginning with =, +, - or @)
// behind a single quote, so that it opens as text; in double quotes, with its quotes
// doubled, when it holds a comma, a quote or a line break.
std::string CsvCell(std::string_view text);

// A duration as the record's duration_s gives it: seconds, with the tenths
// that have passed ("470.6" for 470 640 ms).
std::string DurationCell(std::chrono::milliseconds duration);

// The attempt's row, without a line end.
std::string RecordRow(const TAttempt& attempt);


class TCsvRecord : public TAttemptSink {
 public:
  explicit TCsvRecord(std::string path) : FPath(std::move(path)) {}

  std::string WhyNoRowCanBeTaken() override;
  std::string Append(const TAttempt& attempt) override;
  // A port process appends its row itself: it is given the same file.
  std::string AppendFromPortProcess(const TAttempt&) override { return {}; }
  std::string LostRowText(const std::string& reason) const override;

 private:
  std::string FPath;
};

}  // namespace orv
