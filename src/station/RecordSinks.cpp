/*
 * Fans each record call out to several sinks and merges what they return, and builds those sinks
 * from the --record values. Rows go to the sinks one after another in the order given, and one
 * sink's failure does not keep the row from the next.
 */
#include "RecordSinks.h"

#include "CsvRecord.h"
#include "DatabaseRecord.h"
#include "cli/CliOptions.h"

namespace orv {
namespace {

// What `append` gave for each sink that did not take the row, in each one's words.
template <class TAppend>
std::string Failures(const std::vector<std::unique_ptr<TAttemptSink>>& sinks, TAppend append) {
  std::string failures;
  for (const auto& sink : sinks) {
    // An empty string means that the sink took the row. Otherwise the sink words its own loss, and
    // the texts are joined by a space.
    const std::string failure = append(*sink);
    if (failure.empty()) continue;
    if (!failures.empty()) failures += ' ';
    failures += sink->LostRowText(failure);
  }
  return failures;
}

}  // namespace

// One sink that cannot take rows is enough to answer for them all; the first reason found is
// returned.
std::string TRecordSinks::WhyNoRowCanBeTaken() {
  for (const auto& sink : FSinks)
    if (std::string why = sink->WhyNoRowCanBeTaken(); !why.empty()) return why;
  return {};
}

std::string TRecordSinks::Append(const TAttempt& attempt) {
  return Failures(FSinks, [&](TAttemptSink& sink) { return sink.Append(attempt); });
}

std::string TRecordSinks::AppendFromPortProcess(const TAttempt& attempt) {
  return Failures(FSinks, [&](TAttemptSink& sink) { return sink.AppendFromPortProcess(attempt); });
}

std::vector<TRecordNews> TRecordSinks::TakeNews() {
  std::vector<TRecordNews> news;
  for (const auto& sink : FSinks)
    for (TRecordNews& each : sink->TakeNews()) news.push_back(std::move(each));
  return news;
}

std::vector<std::string> TRecordSinks::Close() {
  std::vector<std::string> lines;
  for (const auto& sink : FSinks)
    for (std::string& line : sink->Close()) lines.push_back(std::move(line));
  return lines;
}

std::unique_ptr<TAttemptSink> OpenRecords(const std::vector<std::string>& records) {
  std::vector<std::unique_ptr<TAttemptSink>> sinks;
  for (const std::string& record : records) {
    if (IsDatabaseRecord(record)) {
      // If this throws, the sinks opened before it are destroyed with the vector.
      sinks.push_back(OpenDatabaseRecord(record));
    } else {
      sinks.push_back(std::make_unique<TCsvRecord>(record));
    }
  }
  // An empty list also goes to TRecordSinks, which then accepts rows and stores them nowhere.
  if (sinks.size() == 1) return std::move(sinks.front());
  return std::make_unique<TRecordSinks>(std::move(sinks));
}

}  // namespace orv
