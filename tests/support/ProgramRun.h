#pragma once
// Runs a program of ours as a user would and keeps what it wrote.
#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace orv::test {

struct TRunResult {
  int status = -1;  // the exit status; -1 when the program did not exit by itself
  std::string out;
  std::string err;
};

using TEnvironment = std::vector<std::pair<std::string, std::string>>;

// All that the file at `path` holds; empty when there is none.
std::string FileText(const std::filesystem::path& path);

// Runs `argv` (argv[0] is the program's path) with no terminal and no input,
// with `environment` set on top of ours; standard output and error go through
// files in `folder`. `whileRunning` gets the process id before it is waited for.
TRunResult RunProgram(const std::vector<std::string>& argv, const TEnvironment& environment,
                      const std::filesystem::path& folder, const std::function<void(pid_t)>& whileRunning = {});

// Types text on the keyboard of a program that RunProgramAtKeyboard runs.
using TTypeKeys = std::function<void(const std::string&)>;

// Runs `argv` as RunProgram does, but with a keyboard as its standard input:
// a pseudo-terminal, raw and the controlling terminal of no process, so that
// what `whileRunning` types reaches the program as input and no key becomes
// a signal. (Wine gives a Windows program whose input is a terminal a console
// that reads it.)
TRunResult RunProgramAtKeyboard(const std::vector<std::string>& argv, const TEnvironment& environment,
                                const std::filesystem::path& folder,
                                const std::function<void(const TTypeKeys&)>& whileRunning);

// Runs `argv` as RunProgram does, but as `| head -N` would take its output:
// standard output goes to a pipe whose reader goes away after `linesRead`
// lines, standard error to a pipe that nobody reads. `out` holds those lines.
TRunResult RunProgramIntoClosedPipes(const std::vector<std::string>& argv, const TEnvironment& environment,
                                     std::size_t linesRead);

// What reached a terminal so far.
using TScreenSoFar = std::function<std::string()>;

// Runs `argv` as RunProgram does, but on a terminal of its own `columns`
// wide (a pseudo-terminal with TERM=xterm as its input, output and error):
// `out` holds all that reached the terminal, both streams as it showed them.
// `whileRunning` also gets what has reached it so far.
TRunResult RunProgramOnTerminal(const std::vector<std::string>& argv, const TEnvironment& environment,
                                const std::function<void(pid_t, const TScreenSoFar&)>& whileRunning,
                                unsigned short columns = 80);

// Whether process `pid`, a child not yet waited for, has ended.
bool HasEnded(pid_t pid);

// The lines of `text`, without their line ends (LF or CR LF).
std::vector<std::string> Lines(const std::string& text);

// The text after the time stamp of a report line ("hh-nn-ss -> text").
std::string ReportText(const std::string& line);

}  // namespace orv::test
