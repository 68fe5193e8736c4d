#include "AsUnprivileged.h"

#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <system_error>
#include <vector>

namespace orv::test {
namespace {

struct TUser {
  uid_t uid;
  gid_t gid;
  std::string name;
};

// Looked up before the fork. (The probes look up group names in the child,
// which is safe as the test programs fork with no other thread running.)
TUser Unprivileged() {
  if (const passwd* nobody = getpwnam("nobody")) return {nobody->pw_uid, nobody->pw_gid, "nobody"};
  return {65534, 65534, "uid 65534"};
}

// The child's report begins with one of these.
constexpr char kFound = 'F';
constexpr char kCannot = 'C';

std::string Failed(const std::string& call) { return call + " failed: " + std::strerror(errno); }

// In the child: becomes `user`, then runs the probe. The groups go first and
// the user last: a process that is no longer root's may not change either.
std::string ChildReport(const TUser& user, const std::filesystem::path& directory,
                        const std::function<std::string()>& probe) {
  if (setgroups(0, nullptr) != 0) return kCannot + Failed("setgroups(0)");
  if (setgid(user.gid) != 0) return kCannot + Failed("setgid(" + std::to_string(user.gid) + ")");
  if (setuid(user.uid) != 0) return kCannot + Failed("setuid(" + std::to_string(user.uid) + ")");
  if (access(directory.c_str(), X_OK) != 0) return kCannot + Failed("searching " + directory.string());
  try {
    return kFound + probe();
  } catch (const std::exception& error) {
    return kFound + std::string("the probe threw: ") + error.what();
  }
}

void WriteAll(int fd, const std::string& text) {
  std::size_t sent = 0;
  while (sent < text.size()) {
    const ssize_t n = write(fd, text.data() + sent, text.size() - sent);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    sent += static_cast<std::size_t>(n);
  }
}

std::string ReadAll(int fd) {
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return text;
    text.append(buffer, static_cast<std::size_t>(n));
  }
}

// How the child ended, when not by an exit without error.
std::string HowItEnded(pid_t child) {
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFSIGNALED(status)) return "killed by signal " + std::to_string(WTERMSIG(status));
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "ended with status " + std::to_string(status);
  return "";
}

}  // namespace

TProbeRun AsUnprivileged(const std::filesystem::path& directory, const std::function<std::string()>& probe) {
  if (geteuid() != 0) return {probe(), {}};
  const TUser user = Unprivileged();
  int ends[2];
  if (pipe(ends) != 0) return {Failed("pipe"), {}};
  const pid_t child = fork();
  if (child < 0) {
    const std::string why = Failed("fork");
    close(ends[0]);
    close(ends[1]);
    return {why, {}};
  }
  if (child == 0) {
    close(ends[0]);
    WriteAll(ends[1], ChildReport(user, directory, probe));
    _exit(0);  // none of the parent's exit handlers, nor its buffered output a second time
  }
  close(ends[1]);
  const std::string report = ReadAll(ends[0]);
  close(ends[0]);
  const std::string ended = HowItEnded(child);
  if (!ended.empty()) return {"the probe's child process " + ended, {}};
  if (report.empty()) return {"the probe's child process ended without a report", {}};
  if (report[0] == kCannot) return {std::nullopt, "root cannot let " + user.name + " try: " + report.substr(1)};
  return {report.substr(1), {}};
}

bool UnprivilegedIsInGroup(gid_t gid) {
  if (geteuid() == 0) return gid == Unprivileged().gid;
  std::vector<gid_t> groups(static_cast<std::size_t>(std::max(getgroups(0, nullptr), 0)));
  groups.resize(static_cast<std::size_t>(std::max(getgroups(static_cast<int>(groups.size()), groups.data()), 0)));
  return getegid() == gid || std::find(groups.begin(), groups.end(), gid) != groups.end();
}

void GiveToUnprivileged(const std::filesystem::path& directory) {
  const TUser user = Unprivileged();
  const auto give = [&](const std::filesystem::path& path) {
    if (lchown(path.c_str(), user.uid, user.gid) != 0)
      throw std::system_error(errno, std::generic_category(), "lchown " + path.string());
  };
  give(directory);
  for (const auto& entry : std::filesystem::recursive_directory_iterator(directory)) give(entry.path());
}

}  // namespace orv::test
