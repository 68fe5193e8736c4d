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

// The name of the spool file of the database of `uri`, one that libpq can
// take: one for each database, whatever password its URI holds and however
// it is written.
std::string SpoolName(const std::string& uri);

}  // namespace orv
