/*
 * Takes the place of the database sink in a build with no PostgreSQL client: opening one throws at
 * once.
 */
#include <stdexcept>

#include "DatabaseRecord.h"

namespace orv {

std::unique_ptr<TAttemptSink> OpenDatabaseRecord(const std::string&) {
  throw std::runtime_error(
      "this build of orv7-update records to CSV files only: it has no PostgreSQL client (the Windows build has "
      "none). Give --record a CSV file, or record to the database from a Linux station");
}

}  // namespace orv
