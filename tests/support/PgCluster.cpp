/*
 * Runs PostgreSQL's own programs as child processes to give a test a private database server. The
 * constructor makes a folder, waits there for initdb to finish, picks a port and calls Start; each
 * Query then opens a connection of its own to the address that Uri builds. FServer links Start and
 * Stop: it holds the process id from the fork until Stop has waited for it, and is -1 otherwise.
 * FPort stays the same after construction, so an address handed out earlier still holds after a
 * restart.
 */
#include "PgCluster.h"

#include <fcntl.h>
#include <grp.h>
#include <libpq-fe.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <system_error>

#include "ProgramRun.h"
#include "WaitFor.h"

namespace orv::test {
namespace {

namespace fs = std::filesystem;

// Who runs initdb and the server: this process's user, or, as root, postgres.
struct TServerUser {
  // While this is false the ids below mean nothing: the zeros do not ask for root.
  bool change = false;
  uid_t uid = 0;
  gid_t gid = 0;
};

TServerUser ServerUser() {
  if (geteuid() != 0) return {};
  const passwd* postgres = getpwnam("postgres");
  if (!postgres)
    throw std::runtime_error("initdb refuses root, and there is no user postgres (Debian's package postgresql "
                             "makes it: scripts/install-deps)");
  return {true, postgres->pw_uid, postgres->pw_gid};
}

// Starts `argv` as the server's user, its output into `log`; the child gets
// SIGINT when this thread ends, so that no server outlives its test.
pid_t StartAs(const TServerUser& user, std::vector<std::string> argv, const fs::path& log) {
  // Built before the fork, because an allocation in the child could wait forever for a lock that
  // another thread held. The pointers lead into `argv`, so its strings must stay untouched until
  // execv.
  std::vector<char*> pointers;
  for (std::string& arg : argv) pointers.push_back(arg.data());
  pointers.push_back(nullptr);
  // Appending keeps the log of an earlier start when the server is started again.
  const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (out < 0) throw std::system_error(errno, std::generic_category(), "cannot open " + log.string());
  if (user.change && fchown(out, user.uid, user.gid) != 0)
    throw std::system_error(errno, std::generic_category(), "cannot give " + log.string() + " to postgres");
  const pid_t pid = fork();
  if (pid == 0) {
    // Only async-signal-safe calls: the test has threads.
    const int in = open("/dev/null", O_RDONLY);
    dup2(in, STDIN_FILENO);
    dup2(out, STDOUT_FILENO);
    dup2(out, STDERR_FILENO);
    // Groups go first: after setuid the process may no longer change them.
    if (user.change && (setgroups(0, nullptr) != 0 || setgid(user.gid) != 0 || setuid(user.uid) != 0)) _exit(126);
    // Linux clears this setting when the user id changes, so it must follow setuid; it survives
    // execv.
    prctl(PR_SET_PDEATHSIG, SIGINT);
    execv(pointers[0], pointers.data());
    _exit(127);
  }
  close(out);
  if (pid < 0) throw std::system_error(errno, std::generic_category(), "cannot fork");
  return pid;
}

// Returns 0 to 255 for a normal exit and -1 for death by a signal, which the constructor thus also
// takes as a failed initdb.
int WaitForExit(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

fs::path Program(const char* name) { return fs::path(ORV_PG_BIN_DIR) / name; }

// Changes the owner of `path` alone, not of what a folder holds, so a file made later needs its
// own call.
void GiveTo(const TServerUser& user, const fs::path& path) {
  if (user.change && chown(path.c_str(), user.uid, user.gid) != 0)
    throw std::system_error(errno, std::generic_category(), "cannot give " + path.string() + " to postgres");
}

}  // namespace

// Binding to port 0 makes the kernel choose a free one, which getsockname reads back in network
// byte order: the bytes 0xD4 0x31 become 54321.
int FreePort() {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0)
    throw std::system_error(errno, std::generic_category(), "cannot find a free port");
  close(fd);
  return ntohs(address.sin_port);
}

TPgCluster::TPgCluster() {
  const TServerUser user = ServerUser();
  // Not below TMPDIR: the server's socket file needs a short path.
  char folder[] = "/tmp/orv7-pg-XXXXXX";
  if (!mkdtemp(folder)) throw std::system_error(errno, std::generic_category(), "mkdtemp");
  FFolder = folder;
  try {
    // mkdtemp makes the folder for its owner alone, so postgres could not enter it otherwise.
    GiveTo(user, FFolder);
    const fs::path passwordFile = FFolder / "password";
    // The temporary stream closes at the end of this statement, so the password is on file before
    // initdb reads it.
    std::ofstream(passwordFile) << kPassword << '\n';
    GiveTo(user, passwordFile);
    // The socket file's folder and TCP both take the password.
    const pid_t initdb = StartAs(user,
                                 {Program("initdb").string(), "--pgdata=" + (FFolder / "data").string(),
                                  "--username=" + std::string(kUser), "--pwfile=" + passwordFile.string(),
                                  "--auth=scram-sha-256", "--no-sync", "--no-instructions"},
                                 FFolder / "initdb.log");
    if (WaitForExit(initdb) != 0) throw std::runtime_error("initdb failed: " + FileText(FFolder / "initdb.log"));
    FPort = FreePort();
    Start();
  } catch (...) {
    // No destructor runs for an object that was never made.
    Stop();
    std::error_code ignored;
    fs::remove_all(FFolder, ignored);
    throw;
  }
}

TPgCluster::~TPgCluster() {
  // The server must be gone before its folder is removed, or it could still write there.
  Stop();
  std::error_code ignored;
  fs::remove_all(FFolder, ignored);
}

void TPgCluster::Start() {
  const TServerUser user = ServerUser();
  // What a test needs to be quick, not what keeps data through a power loss.
  FServer = StartAs(user,
                    {Program("postgres").string(), "-D", (FFolder / "data").string(), "-p", std::to_string(FPort), "-c",
                     "listen_addresses=127.0.0.1", "-c", "unix_socket_directories=" + FFolder.string(), "-c",
                     "fsync=off", "-c", "synchronous_commit=off", "-c", "full_page_writes=off"},
                    FFolder / "server.log");
  const std::string ping = "host=127.0.0.1 port=" + std::to_string(FPort) + " dbname=" + kDatabase;
  // A server that ends early stops the wait at once instead of using up the half minute; the check
  // below tells the two outcomes apart.
  const bool up = test::WaitFor([&] { return PQping(ping.c_str()) == PQPING_OK || HasEnded(FServer); });
  if (!up || HasEnded(FServer))
    throw std::runtime_error("the server did not start: " + FileText(FFolder / "server.log"));
}

void TPgCluster::Stop() {
  // Besides making a second Stop harmless, this keeps -1 from kill, which would signal every
  // process it may reach.
  if (FServer < 0) return;
  kill(FServer, SIGINT);
  WaitForExit(FServer);
  FServer = -1;
}

std::string TPgCluster::Uri(const std::string& password) const {
  return "postgresql://" + std::string(kUser) + ":" + password + "@127.0.0.1:" + std::to_string(FPort) + "/" +
         kDatabase;
}

std::vector<std::vector<std::string>> TPgCluster::Query(const std::string& sql) const {
  const std::unique_ptr<PGconn, decltype(&PQfinish)> connection(PQconnectdb(Uri().c_str()), PQfinish);
  if (PQstatus(connection.get()) != CONNECTION_OK)
    throw std::runtime_error("cannot connect to the test's cluster: " + std::string(PQerrorMessage(connection.get())));
  // Declared after the connection, so it is cleared first, also when an exception leaves. A
  // command without rows, such as CREATE TABLE, gives an empty list.
  const std::unique_ptr<PGresult, decltype(&PQclear)> result(PQexec(connection.get(), sql.c_str()), PQclear);
  const ExecStatusType status = PQresultStatus(result.get());
  if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK)
    throw std::runtime_error(sql + ": " + PQresultErrorMessage(result.get()));
  std::vector<std::vector<std::string>> rows;
  for (int row = 0; row < PQntuples(result.get()); ++row) {
    rows.emplace_back();
    for (int column = 0; column < PQnfields(result.get()); ++column)
      rows.back().push_back(PQgetvalue(result.get(), row, column));
  }
  return rows;
}

}  // namespace orv::test
