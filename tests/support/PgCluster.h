#pragma once
// A PostgreSQL cluster of a test's own: initdb into a temporary folder, and a
// server on a free port of 127.0.0.1 that takes a password (scram-sha-256)
// from the user kUser. The cluster goes with the object, also when the test
// fails; a test process that dies takes its server with it. initdb refuses to
// run as root: as root the server runs as the user postgres that Debian's
// package makes.
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace orv::test {

class TPgCluster {
 public:
  static constexpr const char* kUser = "orv";
  static constexpr const char* kPassword = "cluster-pass-7";
  static constexpr const char* kDatabase = "postgres";

  // Made and started; raises std::runtime_error with what initdb or the
  // server said when it cannot be.
  TPgCluster();
  ~TPgCluster();
  TPgCluster(const TPgCluster&) = delete;
  TPgCluster& operator=(const TPgCluster&) = delete;

  // The server ends (a fast shutdown: the connections are dropped), and is
  // started again on the same port.
  void Stop();
  void Start();

  int Port() const { return FPort; }
  // The URI of its database for `password`.
  std::string Uri(const std::string& password = kPassword) const;

  // The rows of `sql`, run as kUser, a text a column (NULL as the empty
  // text); raises std::runtime_error with the server's message.
  std::vector<std::vector<std::string>> Query(const std::string& sql) const;

 private:
  std::filesystem::path FFolder;
  int FPort = 0;
  pid_t FServer = -1;
};

// A port of 127.0.0.1 that nobody listens on now.
int FreePort();

}  // namespace orv::test
