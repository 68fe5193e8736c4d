#pragma once
// The records of --record, given once for each: CSV files and databases,
// which each take every row. The front ends hold one sink; for more than one
// record it is the sinks of them all.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "run/AttemptRecord.h"

namespace orv {

// Every row to each of several sinks.
class TRecordSinks : public TAttemptSink {
 public:
  explicit TRecordSinks(std::vector<std::unique_ptr<TAttemptSink>> sinks) : FSinks(std::move(sinks)) {}

  std::string WhyNoRowCanBeTaken() override;
  // Each sink that did not take the row says why in its own words.
  std::string Append(const TAttempt& attempt) override;
  std::string AppendFromPortProcess(const TAttempt& attempt) override;
  // The sinks' words already name them.
  std::string LostRowText(const std::string& reason) const override { return reason; }
  std::vector<TRecordNews> TakeNews() override;
  std::vector<std::string> Close() override;

 private:
  std::vector<std::unique_ptr<TAttemptSink>> FSinks;
};

// The sinks of `records`, as --record gives them (cli/CliProgram.h): a CSV
// file, or a database for a postgresql:// URI; one alone is its own sink.
// Raises std::runtime_error for a database that cannot be opened.
std::unique_ptr<TAttemptSink> OpenRecords(const std::vector<std::string>& records);

}  // namespace orv
