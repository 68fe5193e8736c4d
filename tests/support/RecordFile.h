#pragma once
// The record of --record as a test reads it back: a CSV file, its header
// first; a quoted cell may hold commas, doubled quotes and line breaks.
#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "ProgramRun.h"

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

// The rows of a CSV file, its header first.
inline std::vector<TRow> CsvRows(const std::filesystem::path& path) {
  const std::string text = FileText(path);
  std::vector<TRow> rows;
  TRow row;
  std::string cell;
  bool quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        cell += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        cell += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      row.push_back(std::move(cell));
      cell.clear();
    } else if (c == '\n') {
      row.push_back(std::move(cell));
      cell.clear();
      rows.push_back(std::move(row));
      row.clear();
    } else if (c != '\r') {
      cell += c;
    }
  }
  return rows;
}

// The rows of the record after its header.
inline std::vector<TRow> RecordRows(const std::filesystem::path& path) {
  std::vector<TRow> rows = CsvRows(path);
  if (!rows.empty()) rows.erase(rows.begin());
  return rows;
}

}  // namespace orv::test
