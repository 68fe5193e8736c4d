// POSIX backend of the child process: posix_spawn with the pipes as fds 0, 1
// and 2. Every pipe end this process keeps is close-on-exec from its creation
// (pipe2), so children started at the same time, from any thread, never
// inherit each other's pipes.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <system_error>

#include "ChildProcess.h"
#include "LineSplitter.h"

extern char** environ;

namespace orv {
namespace {

void CloseFd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

// A pipe end numbered 0, 1 or 2 (possible when this process runs with a
// standard stream closed) would be overwritten by the child's dup2 onto 0, 1
// and 2 before it is used; such an end moves above them.
int AboveStandardFds(int fd) {
  if (fd > STDERR_FILENO) return fd;
  const int moved = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  const int error = errno;
  close(fd);
  errno = error;
  return moved;
}

// A pipe whose two ends are close-on-exec and above the standard fds; false
// with errno set when it cannot be made.
bool MakePipe(int ends[2]) {
  if (pipe2(ends, O_CLOEXEC) != 0) return false;
  ends[0] = AboveStandardFds(ends[0]);
  ends[1] = AboveStandardFds(ends[1]);
  if (ends[0] >= 0 && ends[1] >= 0) return true;
  const int error = errno;
  CloseFd(ends[0]);
  CloseFd(ends[1]);
  errno = error;
  return false;
}

[[noreturn]] void ThrowStartFailure(const std::string& program, int error) {
  throw std::system_error(error, std::generic_category(), "cannot start " + program);
}

// One of the child's output streams and the part of a line read from it.
struct TOutputStream {
  int fd = -1;
  TLineSplitter lines;

  bool ReadLine(std::string& line) {
    return lines.NextLine(line, [this](char* buffer, std::size_t size) -> std::size_t {
      for (;;) {
        const ssize_t count = read(fd, buffer, size);
        if (count >= 0) return static_cast<std::size_t>(count);
        if (errno != EINTR) return 0;
      }
    });
  }
};

// Writes all of `data` to a pipe. A write to a pipe that nobody reads raises
// SIGPIPE, whose default ends the process; this process's handling of it is
// not ours to change, so the signal is blocked in this thread around the write
// and one that the write raised is taken back before the mask is restored.
bool WriteAll(int fd, const char* data, std::size_t size) {
  sigset_t pipeSignal;
  sigemptyset(&pipeSignal);
  sigaddset(&pipeSignal, SIGPIPE);
  sigset_t previousMask;
  pthread_sigmask(SIG_BLOCK, &pipeSignal, &previousMask);
  sigset_t pendingBefore;
  sigpending(&pendingBefore);
  const bool wasPending = sigismember(&pendingBefore, SIGPIPE) == 1;

  bool written = true;
  while (size > 0) {
    const ssize_t count = write(fd, data, size);
    if (count < 0) {
      if (errno == EINTR) continue;
      if (errno == EPIPE && !wasPending) {
        const timespec noWait{};
        while (sigtimedwait(&pipeSignal, nullptr, &noWait) < 0 && errno == EINTR) {
        }
      }
      written = false;
      break;
    }
    data += count;
    size -= static_cast<std::size_t>(count);
  }
  pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
  return written;
}

int StatusOf(int waitStatus) {
  if (WIFEXITED(waitStatus)) return WEXITSTATUS(waitStatus);
  if (WIFSIGNALED(waitStatus)) return 128 + WTERMSIG(waitStatus);
  return -1;
}

// Once the file that this process runs was replaced or removed, the link
// names it with " (deleted)" after its path.
std::string ReadOwnProgramLink() {
  std::string path(256, '\0');
  for (;;) {
    const ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
    if (length < 0) return {};
    if (static_cast<std::size_t>(length) < path.size()) {
      path.resize(static_cast<std::size_t>(length));
      return path;
    }
    path.resize(path.size() * 2);
  }
}

const std::string& PathAtStart() {
  static const std::string path = ReadOwnProgramLink();
  return path;
}

// Read while the program starts, before main, before anyone can replace it.
[[maybe_unused]] const std::string& gPathReadAtStart = PathAtStart();

}  // namespace

std::string OwnProgramPath() { return PathAtStart(); }

struct TChildProcess::TImpl {
  pid_t pid = -1;
  TOutputStream output;
  TOutputStream error;

  std::mutex inputMutex;  // one line at a time on the input
  int input = -1;

  // The process id stays the child's until it is reaped; Kill sends its
  // signal only before, under this lock, so it never reaches a stranger that
  // got the same id later.
  std::mutex reapMutex;
  bool reaped = false;  // guarded by reapMutex
  int status = -1;      // guarded by reapMutex
};

TChildProcess::TChildProcess(const std::string& program, const std::vector<std::string>& args)
    : TChildProcess(program, program, args) {}

// In the child, before its exec, /proc/self/exe is still this process's
// program file: the one that runs, whatever now stands at its path.
TChildProcess::TChildProcess(TThisProgram, const std::vector<std::string>& args)
    : TChildProcess("/proc/self/exe", OwnProgramPath(), args) {}

TChildProcess::TChildProcess(const std::string& file, const std::string& name, const std::vector<std::string>& args)
    : FImpl(std::make_unique<TImpl>()) {
  int inputPipe[2] = {-1, -1};
  int outputPipe[2] = {-1, -1};
  int errorPipe[2] = {-1, -1};
  const auto closeAll = [&] {
    for (int* pipe : {inputPipe, outputPipe, errorPipe}) {
      CloseFd(pipe[0]);
      CloseFd(pipe[1]);
    }
  };
  if (!MakePipe(inputPipe) || !MakePipe(outputPipe) || !MakePipe(errorPipe)) {
    const int error = errno;
    closeAll();
    ThrowStartFailure(name, error);
  }

  // dup2 leaves the copies on 0, 1 and 2 without close-on-exec; the originals
  // close at the exec.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, inputPipe[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, outputPipe[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, errorPipe[1], STDERR_FILENO);

  // A process group of its own; the signals that this process may ignore or
  // block (SIGPIPE above all) have their defaults again in the child.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  for (const int signal : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGCHLD}) sigaddset(&defaults, signal);
  sigset_t noMask;
  sigemptyset(&noMask);
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setsigmask(&attributes, &noMask);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(name.c_str()));
  for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  pid_t pid = -1;
  const int spawnError = posix_spawn(&pid, file.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (spawnError != 0) {
    closeAll();
    ThrowStartFailure(name, spawnError);
  }

  // The child's ends are the child's alone: the output reaches its end when
  // the child (and whoever it gave them to) has closed them.
  CloseFd(inputPipe[0]);
  CloseFd(outputPipe[1]);
  CloseFd(errorPipe[1]);
  FImpl->pid = pid;
  FImpl->input = inputPipe[1];
  FImpl->output.fd = outputPipe[0];
  FImpl->error.fd = errorPipe[0];
}

TChildProcess::~TChildProcess() {
  Kill();
  Wait();
  CloseFd(FImpl->input);
  CloseFd(FImpl->output.fd);
  CloseFd(FImpl->error.fd);
}

bool TChildProcess::ReadOutputLine(std::string& line) { return FImpl->output.ReadLine(line); }

bool TChildProcess::ReadErrorLine(std::string& line) { return FImpl->error.ReadLine(line); }

bool TChildProcess::WriteInputLine(const std::string& line) {
  std::string text = line;
  text += '\n';
  const std::lock_guard lock(FImpl->inputMutex);
  return WriteAll(FImpl->input, text.data(), text.size());
}

int TChildProcess::Wait() {
  // Waits without reaping, so that a Kill meanwhile still names the child.
  siginfo_t info;
  while (waitid(P_PID, static_cast<id_t>(FImpl->pid), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
  }
  const std::lock_guard lock(FImpl->reapMutex);
  if (!FImpl->reaped) {
    int waitStatus = 0;
    pid_t result;
    while ((result = waitpid(FImpl->pid, &waitStatus, 0)) < 0 && errno == EINTR) {
    }
    FImpl->reaped = true;
    FImpl->status = result == FImpl->pid ? StatusOf(waitStatus) : -1;
  }
  return FImpl->status;
}

void TChildProcess::Kill() {
  const std::lock_guard lock(FImpl->reapMutex);
  if (!FImpl->reaped) kill(FImpl->pid, SIGKILL);
}

}  // namespace orv
