#pragma once
// A child process with its standard input, output and error on pipes: how
// orv7-update runs one copy of itself per port, reads its events line by line
// and sends it control lines. One file per operating system
// (ChildProcessPosix.cpp, ChildProcessWin32.cpp); CMake picks the file.
#include <memory>
#include <string>
#include <vector>

namespace orv {

// The path that the running program was started from, as the system told it
// when the program started (UTF-8 on Windows); the file there may have been
// replaced since. Empty when the system does not tell.
std::string OwnProgramPath();

// Names, for TChildProcess, another copy of the running program.
struct TThisProgram {};

// Exit status of a child ended by Kill(), on both systems: 128 + SIGKILL.
inline constexpr int kKilledChildStatus = 137;

// Thread safety: one thread may read standard output, another standard error,
// and a third write standard input, wait for or kill the child, all at once.
// The destructor must run after all of them are done.
class TChildProcess {
 public:
  // Starts `program` (a path; no search along PATH) with `args` (without the
  // program's name), with the current environment and folder. Its standard
  // input, output and error are pipes of this object, and no other child
  // inherits them. It runs in a process group of its own, so that a terminal's
  // Ctrl-C reaches only the parent (POSIX: a new process group; Windows:
  // CREATE_NEW_PROCESS_GROUP and DETACHED_PROCESS, no console at all, so
  // that no console event of the parent's reaches it).
  // Throws std::runtime_error with the system's reason when it cannot start.
  TChildProcess(const std::string& program, const std::vector<std::string>& args);
  // Starts the very program file that this process runs, as `program` above
  // with OwnProgramPath() as its name, also when the file at that path was
  // replaced or removed since (a package upgrade, a new build copied over
  // it): Linux executes /proc/self/exe, which stays that file; Windows the
  // path that the file has now, renamed or not.
  TChildProcess(TThisProgram, const std::vector<std::string>& args);
  // Kills the child if it still runs, reaps it and closes the pipes. Never throws.
  ~TChildProcess();

  TChildProcess(const TChildProcess&) = delete;
  TChildProcess& operator=(const TChildProcess&) = delete;

  // The next line of the child's standard output, without its "\n" and a "\r"
  // before it; a last line without a line end counts as a line. Blocks until
  // a line is there; false once the output has ended (the child and everyone
  // it handed the pipe to have closed it).
  bool ReadOutputLine(std::string& line);
  // The same for standard error.
  bool ReadErrorLine(std::string& line);

  // Writes `line` and "\n" to the child's standard input. Blocks while the
  // pipe is full. False when the child no longer reads it (it has ended or
  // closed its input); never ends this process with SIGPIPE.
  bool WriteInputLine(const std::string& line);

  // Blocks until the child has ended; its exit status (a child ended by a
  // signal: 128 + the signal's number). Can be called again: the same status.
  int Wait();
  // Ends the child at once (SIGKILL, TerminateProcess) with kKilledChildStatus.
  // Harmless when it has ended already, and when called again.
  void Kill();

 private:
  // Executes `file`, with `name` as its argv[0] and in the failure's text.
  TChildProcess(const std::string& file, const std::string& name, const std::vector<std::string>& args);

  struct TImpl;
  std::unique_ptr<TImpl> FImpl;
};

}  // namespace orv
