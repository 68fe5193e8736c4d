#include "CsvRecord.h"

#include <fstream>
#include <vector>

#include "catalogue/uVersion.h"
#include "platform/FileAppend.h"
#include "platform/LocalTime.h"
#include "run/ReportLog.h"
#include "uitext/uPrintableText.h"

namespace orv {

std::string CsvCell(std::string_view text) {
  std::string cell = PrintableText(text);
  if (!cell.empty() && std::string_view("=+-@").find(cell.front()) != std::string_view::npos)
    cell.insert(cell.begin(), '\'');
  if (cell.find_first_of(",\"\r\n") == std::string::npos) return cell;
  std::string quoted = "\"";
  for (const char c : cell) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + '"';
}

std::string DurationCell(std::chrono::milliseconds duration) {
  return std::to_string(duration.count() / 1000) + "." + std::to_string(duration.count() % 1000 / 100);
}

std::string RecordRow(const TAttempt& attempt) {
  const std::vector<std::string> cells{
      LogDateTime(LocalTimeOf(attempt.started)),
      LogDateTime(LocalTimeOf(attempt.ended)),
      CsvCell(attempt.port),
      CsvCell(attempt.adapter),
      attempt.classBefore ? std::to_string(*attempt.classBefore) : "",
      attempt.versionBefore ? VersionText(*attempt.versionBefore) : "",
      CsvCell(attempt.image),
      attempt.imageSha256,
      attempt.exitStatus ? std::to_string(*attempt.exitStatus) : "",
      LoggerStateName(attempt.state),
      DurationCell(attempt.duration),
      std::to_string(attempt.repeats),
      CsvCell(attempt.outcome),
      CsvCell(attempt.label),
      attempt.attemptId,
  };
  std::string row;
  for (std::size_t i = 0; i < cells.size(); ++i) row += (i == 0 ? "" : ",") + cells[i];
  return row;
}

namespace {

// The first line of the file at `path`, without its line end; empty for an
// empty file. At most `longest` characters of it: enough to tell a header.
std::string FirstLineOf(const std::string& path, std::size_t longest) {
  std::ifstream file(path, std::ios::binary);
  std::string line;
  for (char c = 0; line.size() <= longest && file.get(c) && c != '\n';) line += c;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

}  // namespace

std::string TCsvRecord::WhyNoRowCanBeTaken() {
  if (const std::string failure = CanAppendToFile(FPath); !failure.empty())
    return "cannot write to the record \"" + FPath + "\": " + failure;
  // Rows of one layout under the header of another would not read back.
  const std::string header = FirstLineOf(FPath, std::string_view(kRecordHeader).size());
  if (header.empty() || header == kRecordHeader) return "";
  return "the record \"" + FPath + "\" begins with another header than the one that its rows are written under: " +
         kRecordHeader + ". Give --record a new file (or move this one away), so that no file mixes two layouts.";
}

std::string TCsvRecord::Append(const TAttempt& attempt) { return AppendToFile(FPath, RecordRow(attempt), kRecordHeader); }

std::string TCsvRecord::LostRowText(const std::string& reason) const {
  return "cannot write to the record " + QuotedText(FPath) + ": " + reason + "; the attempt's row is lost.";
}

}  // namespace orv
