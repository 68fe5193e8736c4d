#pragma once
// A database as --record names it: a libpq connection URI,
// postgresql://[user[:password]@][host][:port][/dbname][?keyword=value&...].
// Its password is never shown: every text that names the database, or that
// libpq says about the URI, leaves it out. (libpq's and the server's messages
// about a connection never repeat a password.)
#include <optional>
#include <string>

namespace orv {

// What stands where a password was.
inline constexpr const char* kHiddenPassword = "***";

// `uri` with each password in it (after the user's name, or a "password"
// parameter) replaced by kHiddenPassword.
std::string UriWithoutPassword(const std::string& uri);

// Why libpq cannot take `uri`, nothing when it can. libpq quotes the part of
// the URI that it cannot read: every password of `uri` is left out of it, as
// written there or decoded.
std::optional<std::string> UriFault(const std::string& uri);

// The settings of `uri` that name its database: every one that libpq reads
// from it but the password, a "keyword=value" line each in libpq's order.
// Two URIs that differ only in the password, or in how they are written,
// name one database. `uri` is one that libpq can take.
std::string DatabaseTarget(const std::string& uri);

// The name of the spool file of the database of `uri`: one for each
// database, whatever password its URI holds.
std::string SpoolName(const std::string& uri);

}  // namespace orv
