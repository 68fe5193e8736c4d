#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "ReportLog.h"

namespace orv {
namespace {

int OpenForAppend(const std::string& path) { return open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644); }

}  // namespace

std::string CanAppendToReportLog(const std::string& path) {
  const int fd = OpenForAppend(path);
  if (fd < 0) return std::strerror(errno);
  close(fd);
  return {};
}

std::string AppendToReportLog(const std::string& path, const std::string& text) {
  const int fd = OpenForAppend(path);
  if (fd < 0) return std::strerror(errno);
  const std::string line = text + '\n';
  std::string failure;
  // O_APPEND puts each write at the end; the lock keeps a line that needs
  // more than one write whole.
  if (flock(fd, LOCK_EX) != 0) failure = std::strerror(errno);
  for (std::size_t done = 0; failure.empty() && done < line.size();) {
    const ssize_t n = write(fd, line.data() + done, line.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      failure = std::strerror(errno);
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  close(fd);  // also releases the lock
  return failure;
}

}  // namespace orv
