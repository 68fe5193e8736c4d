#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "FileAppend.h"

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

// Writes all of `data`; `written` tells how much went out.
std::string WriteAll(int fd, const std::string& data, std::size_t& written) {
  for (written = 0; written < data.size();) {
    const ssize_t n = write(fd, data.data() + written, data.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? WriteFailureText(errno) : "nothing was written";
    written += static_cast<std::size_t>(n);
  }
  return {};
}

// O_APPEND puts each write at the end. The lock keeps a line that needs more
// than one write whole, lets one writer alone find the file empty, and holds
// the end still while a line cut short (a full disk, a file size limit) is
// cut off again: left there, the next line would go on from it.
std::string AppendLocked(int fd, const std::string& text, const std::string& firstLine) {
  if (flock(fd, LOCK_EX) != 0) return std::strerror(errno);
  struct stat before {};
  const bool regular = fstat(fd, &before) == 0 && S_ISREG(before.st_mode);
  std::string line = text + '\n';
  if (regular && before.st_size == 0 && !firstLine.empty()) line = firstLine + '\n' + line;
  std::size_t written = 0;
  const std::string failure = WriteAll(fd, line, written);
  if (failure.empty() || written == 0 || !regular || ftruncate(fd, before.st_size) == 0) return failure;
  return failure + "; part of the line stays in the file (" + std::strerror(errno) + ")";
}

}  // namespace

std::string CanAppendToFile(const std::string& path) {
  const int fd = OpenForAppend(path);
  if (fd < 0) return OpenFailureText(errno);
  close(fd);
  return {};
}

std::string AppendToFile(const std::string& path, const std::string& text, const std::string& firstLine) {
  const int fd = OpenForAppend(path);
  if (fd < 0) return OpenFailureText(errno);
  const std::string failure = AppendLocked(fd, text, firstLine);
  close(fd);  // also releases the lock
  return failure;
}

}  // namespace orv
