#pragma once
// The rows that wait for a database (--record postgresql://...): a file of
// their own, a row a line as run/RunEvent.h's AttemptLine writes it, oldest
// first. A row is on the disk before Append returns, and leaves only when
// the server has confirmed it (Remove). Several processes may share a spool
// (two invocations that record to one database): every change is made under
// a lock on a file beside it, held for the file's work alone and never over
// the network, so that no Append waits for a server.
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "run/AttemptRecord.h"

namespace orv {

class TRecordSpool {
 public:
  explicit TRecordSpool(std::filesystem::path path) : FPath(std::move(path)) {}

  const std::filesystem::path& Path() const { return FPath; }

  // Whether rows can be kept here: makes the spool's folder where it is
  // missing and opens the spool. Returns an empty string, or why not.
  std::string WhyNoRowCanBeKept() const;

  // Appends the row, and returns once it is on the disk. Returns an empty
  // string, or why it could not.
  std::string Append(const TAttempt& attempt) const;

  // The rows in the spool, oldest first; none when there is no spool. A line
  // that holds no row (what a crash in the middle of an append left) is
  // passed over. Raises std::system_error when the spool cannot be read.
  std::vector<TAttempt> Rows() const;

  // Takes the rows of the attempts `arrived` out: the spool is written anew
  // beside itself, without them and without lines that hold no row, and
  // renamed over the old one. Raises std::system_error when it cannot.
  void Remove(const std::set<std::string>& arrived) const;

 private:
  std::filesystem::path FPath;
};

}  // namespace orv
