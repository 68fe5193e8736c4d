#include "RecordSpool.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "run/RunEvent.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

std::system_error SystemError(const std::string& what) {
  return std::system_error(errno, std::generic_category(), what);
}

// A descriptor that closes itself.
class TFile {
 public:
  explicit TFile(int fd) : FFd(fd) {}
  ~TFile() {
    if (FFd >= 0) close(FFd);
  }
  TFile(const TFile&) = delete;
  TFile& operator=(const TFile&) = delete;

  int Fd() const { return FFd; }
  bool IsOpen() const { return FFd >= 0; }

 private:
  int FFd;
};

// The spool's lock: an exclusive flock on the file beside it, from the
// constructor to the destructor. Other holders hold it for a file's work
// alone, so waiting for it is short.
class TSpoolLock {
 public:
  explicit TSpoolLock(const fs::path& spool)
      : FFile(open((spool.string() + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
    if (!FFile.IsOpen()) throw SystemError("cannot open the lock file " + spool.string() + ".lock");
    while (flock(FFile.Fd(), LOCK_EX) != 0)
      if (errno != EINTR) throw SystemError("cannot lock " + spool.string() + ".lock");
  }

 private:
  TFile FFile;
};

std::string WriteAll(int fd, const std::string& data) {
  for (std::size_t written = 0; written < data.size();) {
    const ssize_t n = write(fd, data.data() + written, data.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? std::strerror(errno) : "nothing was written";
    written += static_cast<std::size_t>(n);
  }
  return {};
}

// Flushes the folder of `path` to the disk: a file made or renamed there is
// only kept when its folder's entry is.
std::string SyncFolderOf(const fs::path& path) {
  const TFile folder(open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder.IsOpen() || fsync(folder.Fd()) != 0) return std::strerror(errno);
  return {};
}

// All that the spool holds; empty when there is none. With the lock held.
std::string SpoolText(const fs::path& path) {
  const TFile file(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file.IsOpen()) {
    if (errno == ENOENT) return {};
    throw SystemError("cannot open " + path.string());
  }
  std::string text;
  char buffer[65536];
  for (;;) {
    const ssize_t n = read(file.Fd(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw SystemError("cannot read " + path.string());
    if (n == 0) return text;
    text.append(buffer, static_cast<std::size_t>(n));
  }
}

// Calls `each` with every whole line of `text` (one that a line feed ends)
// and the row it holds, when it holds one.
template <class TEach>
void ForEachLine(const std::string& text, TEach each) {
  for (std::size_t start = 0, end = text.find('\n'); end != std::string::npos;
       start = end + 1, end = text.find('\n', start)) {
    const std::string_view line(text.data() + start, end - start);
    each(line, DecodeAttemptLine(line));
  }
}

// Appends `line` to the spool. With the lock held.
std::string AppendLocked(const fs::path& path, std::string line) {
  bool made = false;
  // Read as well: its last character tells whether a line was cut off.
  int fd = open(path.c_str(), O_RDWR | O_APPEND | O_CLOEXEC);
  if (fd < 0 && errno == ENOENT) {
    fd = open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    made = true;
  }
  const TFile file(fd);
  if (!file.IsOpen()) return std::strerror(errno);
  struct stat before {};
  if (fstat(file.Fd(), &before) != 0) return std::strerror(errno);
  // A line that a crash cut off ends here: this row goes on a line of its own.
  char last = '\n';
  if (before.st_size > 0 && pread(file.Fd(), &last, 1, before.st_size - 1) != 1) return std::strerror(errno);
  if (last != '\n') line.insert(line.begin(), '\n');
  if (std::string failure = WriteAll(file.Fd(), line); !failure.empty()) {
    // Nothing of the row stays behind.
    if (ftruncate(file.Fd(), before.st_size) != 0) failure += "; part of it stays in the spool";
    return failure;
  }
  if (fsync(file.Fd()) != 0) return std::strerror(errno);
  return made ? SyncFolderOf(path) : std::string();
}

}  // namespace

std::string TRecordSpool::WhyNoRowCanBeKept() const {
  std::error_code error;
  const bool folderMade = fs::create_directories(FPath.parent_path(), error);
  // Whose stations and loggers these are is the user's own business.
  if (folderMade) fs::permissions(FPath.parent_path(), fs::perms::owner_all, error);
  if (error) return "cannot make the folder " + FPath.parent_path().string() + ": " + error.message();
  bool made = true;
  int fd = open(FPath.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0 && errno == EEXIST) {
    made = false;
    fd = open(FPath.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  }
  const TFile file(fd);
  if (!file.IsOpen()) return std::strerror(errno);
  // The rows fsynced into a new spool are kept only once its entry, and its
  // folder's, are on the disk.
  if (folderMade) {
    if (std::string failure = SyncFolderOf(FPath.parent_path()); !failure.empty()) return failure;
  }
  return made ? SyncFolderOf(FPath) : std::string();
}

std::string TRecordSpool::Append(const TAttempt& attempt) const {
  try {
    const TSpoolLock lock(FPath);
    return AppendLocked(FPath, AttemptLine(attempt) + '\n');
  } catch (const std::system_error& e) {
    return e.what();
  }
}

std::vector<TAttempt> TRecordSpool::Rows() const {
  // A rewrite renames a whole spool over the old one: there is one all along.
  std::error_code error;
  if (!fs::exists(FPath, error)) return {};
  const TSpoolLock lock(FPath);
  std::vector<TAttempt> rows;
  ForEachLine(SpoolText(FPath), [&](std::string_view, std::optional<TAttempt> row) {
    if (row) rows.push_back(std::move(*row));
  });
  return rows;
}

void TRecordSpool::Remove(const std::set<std::string>& arrived) const {
  const TSpoolLock lock(FPath);
  const std::string text = SpoolText(FPath);
  std::string kept;
  ForEachLine(text, [&](std::string_view line, const std::optional<TAttempt>& row) {
    if (row && !arrived.contains(row->attemptId)) kept.append(line).append("\n");
  });
  if (kept == text) return;
  const fs::path next = FPath.string() + ".new";
  {
    const TFile file(open(next.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    if (!file.IsOpen()) throw SystemError("cannot write " + next.string());
    if (const std::string failure = WriteAll(file.Fd(), kept); !failure.empty())
      throw std::system_error(std::make_error_code(std::errc::io_error),
                              "cannot write " + next.string() + ": " + failure);
    if (fsync(file.Fd()) != 0) throw SystemError("cannot write " + next.string());
  }
  if (rename(next.c_str(), FPath.c_str()) != 0) throw SystemError("cannot rename " + next.string());
  SyncFolderOf(FPath);
}

}  // namespace orv
