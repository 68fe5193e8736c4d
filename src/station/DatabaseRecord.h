#pragma once
// The record in a PostgreSQL database (--record postgresql://...): a row in
// the table orv7_attempt for every attempt, from every station that records
// there. A station never waits for the database: each row goes to a spool
// file first (station/RecordSpool.h), on the disk before the attempt counts
// as recorded, and a writer thread with the one connection sends the spooled
// rows, oldest first, whenever the server answers; a row leaves the spool only
// once the server has confirmed it. Sent twice (a crash between the commit
// and the spool's change, two invocations that share one spool), a row still
// counts once: its attempt_id is the table's key. Built where libpq is
// (DatabaseRecord.cpp); the Windows build refuses a database
// (NoDatabaseRecord.cpp).
#include <memory>
#include <string>

#include "run/AttemptRecord.h"

namespace orv {

// The sink of the database of `uri`, its writer started: it sends what a
// spool of an earlier invocation still holds as well. Raises
// std::runtime_error, with what to do, for a URI that libpq cannot read, a
// spool that has no folder, and in a build without a database.
std::unique_ptr<TAttemptSink> OpenDatabaseRecord(const std::string& uri);

}  // namespace orv
