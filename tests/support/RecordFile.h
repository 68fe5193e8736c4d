#pragma once
// The record of --record as a test reads it back: a CSV file, its header
// first; a quoted cell may hold commas, doubled quotes and line breaks.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "CsvRows.h"

namespace orv::test {

using TRow = std::vector<std::string>;

inline const TRow kRecordColumns{"started",        "ended", "port",         "adapter",     "class_before",
                                 "version_before", "image", "image_sha256", "exit_status", "logger_state",
                                 "duration_s",     "repeats", "outcome",    "label",       "attempt_id"};

// Where the column `name` stands in a row.
inline std::size_t Column(const std::string& name) {
  return static_cast<std::size_t>(std::find(kRecordColumns.begin(), kRecordColumns.end(), name) -
                                  kRecordColumns.begin());
}

// The rows of the record after its header.
inline std::vector<TRow> RecordRows(const std::filesystem::path& path) {
  std::vector<TRow> rows = CsvRows(path);
  if (!rows.empty()) rows.erase(rows.begin());
  return rows;
}

}  // namespace orv::test
