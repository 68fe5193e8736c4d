#include "ProgramRun.h"

#include <fcntl.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>

extern char** environ;

namespace orv::test {
namespace {

// The environment of the program: ours, with `environment` set on top.
std::vector<std::string> MergedEnvironment(const TEnvironment& environment) {
  std::vector<std::string> merged;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    const std::string name = text.substr(0, text.find('='));
    const bool overridden = std::any_of(environment.begin(), environment.end(),
                                        [&](const auto& setting) { return setting.first == name; });
    if (!overridden) merged.push_back(text);
  }
  for (const auto& [name, value] : environment) merged.push_back(name + "=" + value);
  return merged;
}

std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (auto& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

std::string FileText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

namespace {

// Starts `argv` with its standard streams on the given descriptors, which the
// child opens or takes before it executes the program.
pid_t Start(const std::vector<std::string>& argv, const TEnvironment& environment,
            const std::function<void()>& setUpStreamsInChild) {
  // Everything the child needs is made before the fork: the tests have
  // threads (a virtual logger's), and a child of a threaded process may only
  // make async-signal-safe calls until it executes the program (an allocation
  // could wait forever for a lock that another thread held at the fork).
  std::vector<std::string> args = argv;
  std::vector<std::string> env = MergedEnvironment(environment);
  const std::vector<char*> argPointers = Pointers(args);
  const std::vector<char*> envPointers = Pointers(env);
  const pid_t pid = fork();
  if (pid == 0) {
    setUpStreamsInChild();
    execve(argPointers[0], argPointers.data(), envPointers.data());
    _exit(127);
  }
  return pid;
}

int WaitForExit(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// RunProgram with its input from `input`, or from /dev/null when it is -1.
TRunResult RunProgramWithInput(const std::vector<std::string>& argv, const TEnvironment& environment,
                               const std::filesystem::path& folder, int input,
                               const std::function<void(pid_t)>& whileRunning) {
  const std::string outPath = (folder / "out.txt").string();
  const std::string errPath = (folder / "err.txt").string();
  // Only async-signal-safe calls on what was made before the fork.
  const pid_t pid = Start(argv, environment, [&] {
    const int in = input >= 0 ? input : open("/dev/null", O_RDONLY);
    const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(in, STDIN_FILENO);
    dup2(out, STDOUT_FILENO);
    dup2(err, STDERR_FILENO);
  });
  if (whileRunning) whileRunning(pid);
  const int status = WaitForExit(pid);
  return {status, FileText(outPath), FileText(errPath)};
}

}  // namespace

TRunResult RunProgram(const std::vector<std::string>& argv, const TEnvironment& environment,
                      const std::filesystem::path& folder, const std::function<void(pid_t)>& whileRunning) {
  return RunProgramWithInput(argv, environment, folder, -1, whileRunning);
}

TRunResult RunProgramAtKeyboard(const std::vector<std::string>& argv, const TEnvironment& environment,
                                const std::filesystem::path& folder,
                                const std::function<void(const TTypeKeys&)>& whileRunning) {
  int keyboard = -1;
  int input = -1;
  termios raw{};
  cfmakeraw(&raw);
  if (openpty(&keyboard, &input, nullptr, &raw, nullptr) != 0) return {};
  // The program gets a copy of `input` as its standard input, and neither end.
  fcntl(keyboard, F_SETFD, FD_CLOEXEC);
  fcntl(input, F_SETFD, FD_CLOEXEC);
  const TTypeKeys type = [keyboard](const std::string& keys) {
    for (std::size_t sent = 0; sent < keys.size();) {
      const ssize_t n = write(keyboard, keys.data() + sent, keys.size() - sent);
      if (n > 0) {
        sent += static_cast<std::size_t>(n);
      } else if (errno != EINTR) {
        return;
      }
    }
  };
  TRunResult result = RunProgramWithInput(argv, environment, folder, input, [&](pid_t) {
    close(input);
    whileRunning(type);
  });
  close(keyboard);
  return result;
}

TRunResult RunProgramIntoClosedPipes(const std::vector<std::string>& argv, const TEnvironment& environment,
                                     std::size_t linesRead) {
  int out[2];
  int err[2];
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) return {};
  const pid_t pid = Start(argv, environment, [&] {
    const int in = open("/dev/null", O_RDONLY);
    dup2(in, STDIN_FILENO);
    dup2(out[1], STDOUT_FILENO);
    dup2(err[1], STDERR_FILENO);
  });
  close(out[1]);
  close(err[1]);
  close(err[0]);  // nobody reads standard error
  TRunResult result;
  char ch = 0;
  for (std::size_t lines = 0; lines < linesRead && read(out[0], &ch, 1) == 1;) {
    result.out.push_back(ch);
    if (ch == '\n') ++lines;
  }
  close(out[0]);
  result.status = WaitForExit(pid);
  return result;
}

TRunResult RunProgramOnTerminal(const std::vector<std::string>& argv, const TEnvironment& environment,
                                const std::function<void(pid_t, const TScreenSoFar&)>& whileRunning,
                                unsigned short columns) {
  TEnvironment withTerminal = environment;
  withTerminal.emplace_back("TERM", "xterm");
  std::vector<std::string> args = argv;
  std::vector<std::string> env = MergedEnvironment(withTerminal);
  const std::vector<char*> argPointers = Pointers(args);
  const std::vector<char*> envPointers = Pointers(env);
  int terminal = -1;
  winsize size{};
  size.ws_row = 24;
  size.ws_col = columns;
  // As in Start: only async-signal-safe calls in the child.
  const pid_t pid = forkpty(&terminal, nullptr, nullptr, &size);
  if (pid == 0) {
    execve(argPointers[0], argPointers.data(), envPointers.data());
    _exit(127);
  }
  if (pid < 0) return {};
  std::mutex screenMutex;
  std::string screen;
  // Read all along, so that the program never waits for its terminal.
  std::thread reader([&] {
    char buffer[4096];
    for (;;) {
      const ssize_t count = read(terminal, buffer, sizeof buffer);
      if (count > 0) {
        const std::lock_guard lock(screenMutex);
        screen.append(buffer, static_cast<std::size_t>(count));
      } else if (count == 0 || errno != EINTR) {
        break;  // EIO once the program has let go of the terminal
      }
    }
  });
  if (whileRunning) whileRunning(pid, [&] {
    const std::lock_guard lock(screenMutex);
    return screen;
  });
  TRunResult result;
  result.status = WaitForExit(pid);
  reader.join();
  close(terminal);
  result.out = screen;
  return result;
}

bool HasEnded(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  std::getline(stat, text);
  const std::size_t state = text.rfind(") ");
  return state == std::string::npos || text.substr(state + 2, 1) == "Z";
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

std::string ReportText(const std::string& line) {
  const auto arrow = line.find(" -> ");
  return arrow == std::string::npos ? "<" + line + ">" : line.substr(arrow + 4);
}

}  // namespace orv::test
