#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "ReportLog.h"

namespace orv {
namespace {

// Non-blocking, so that a log that is a FIFO or a device never holds a run
// up: a FIFO without a reader fails to open (ENXIO), and a write that would
// wait fails instead (EAGAIN).
int OpenForAppend(const std::string& path) {
  return open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0644);
}

std::string OpenFailureText(int error) {
  if (error == ENXIO) return "it is a FIFO that nobody reads";
  return std::strerror(error);
}

std::string WriteFailureText(int error) {
  if (error == EAGAIN) return "its reader does not keep up";
  return std::strerror(error);
}

}  // namespace

std::string CanAppendToReportLog(const std::string& path) {
  const int fd = OpenForAppend(path);
  if (fd < 0) return OpenFailureText(errno);
  close(fd);
  return {};
}

std::string AppendToReportLog(const std::string& path, const std::string& text, const std::string& firstLine) {
  const int fd = OpenForAppend(path);
  if (fd < 0) return OpenFailureText(errno);
  std::string line = text + '\n';
  std::string failure;
  // O_APPEND puts each write at the end; the lock keeps a line that needs
  // more than one write whole, and lets one writer alone find the file empty.
  if (flock(fd, LOCK_EX) != 0) failure = std::strerror(errno);
  struct stat status {};
  if (failure.empty() && !firstLine.empty() && fstat(fd, &status) == 0 && S_ISREG(status.st_mode) &&
      status.st_size == 0)
    line = firstLine + '\n' + line;
  for (std::size_t done = 0; failure.empty() && done < line.size();) {
    const ssize_t n = write(fd, line.data() + done, line.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      failure = n < 0 ? WriteFailureText(errno) : "nothing was written";
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  close(fd);  // also releases the lock
  return failure;
}

}  // namespace orv
