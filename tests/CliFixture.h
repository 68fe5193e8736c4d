#pragma once
// What the tests of the command line share: runs of the real orv7-update
// program, each with its own settings folder, and a wait for what it does.
#include <sys/types.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ProgramRun.h"
#include "WaitFor.h"

namespace orv::test {

namespace fs = std::filesystem;

// Runs the command line with its own settings and state folders, no terminal
// and no input: the test suite's build without the update's pauses and with a repeat
// at once, or orv7-update itself for the tests about its pauses.
class CommandLine : public ::testing::Test {
 protected:
  void SetUp() override {
    home = fs::temp_directory_path() / ("orv7-cli-test-" + std::to_string(getpid()));
    fs::create_directories(home / "Halvorn");
  }
  void TearDown() override { fs::remove_all(home); }

  void EnableServiceMode() { std::ofstream(home / "Halvorn" / "Orv.conf") << "[General]\nintern=8157\n"; }

  // Runs the program without pauses; `whileRunning` gets its process id
  // before it is waited for.
  TRunResult Run(const std::vector<std::string>& args, const std::function<void(pid_t)>& whileRunning = {}) {
    return RunProgram(ORV_CLI_PROGRAM_WITHOUT_PAUSES, args, whileRunning);
  }

  // Runs orv7-update, with every pause.
  TRunResult RunWithPauses(const std::vector<std::string>& args, const std::function<void(pid_t)>& whileRunning) {
    return RunProgram(ORV_CLI_PROGRAM, args, whileRunning);
  }

  // Runs the program without pauses on a terminal of its own.
  TRunResult RunOnTerminal(const std::vector<std::string>& args,
                           const std::function<void(pid_t, const TScreenSoFar&)>& whileRunning,
                           unsigned short columns = 80) {
    std::vector<std::string> argv{ORV_CLI_PROGRAM_WITHOUT_PAUSES};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunProgramOnTerminal(argv, Environment(), whileRunning, columns);
  }

  // What the program has written to standard error and output so far (Run
  // and RunWithPauses write them to files as they come).
  std::string ErrorSoFar() const { return FileText(home / "err.txt"); }
  std::string OutputSoFar() const { return FileText(home / "out.txt"); }

  // The program's settings and state (a database's spool) in the test's folder.
  TEnvironment Environment() const {
    return {{"XDG_CONFIG_HOME", home.string()}, {"XDG_STATE_HOME", (home / "state").string()}};
  }

  fs::path home;

 private:
  TRunResult RunProgram(const char* program, const std::vector<std::string>& args,
                        const std::function<void(pid_t)>& whileRunning) {
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), args.begin(), args.end());
    return orv::test::RunProgram(argv, Environment(), home, whileRunning);
  }
};

// How many times `part` stands in `text`.
inline std::size_t Occurrences(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// Ends a bench (SIGINT) when the test's steps are over, also when one of them
// failed.
class TInterruptAtTheEnd {
 public:
  explicit TInterruptAtTheEnd(pid_t pid) : FPid(pid) {}
  ~TInterruptAtTheEnd() { kill(FPid, SIGINT); }
  TInterruptAtTheEnd(const TInterruptAtTheEnd&) = delete;
  TInterruptAtTheEnd& operator=(const TInterruptAtTheEnd&) = delete;

 private:
  pid_t FPid;
};

// The JSON objects of a run's standard output, one a line; a line that is
// not exactly one object fails the test.
inline std::vector<nlohmann::json> JsonEvents(const std::string& out) {
  std::vector<nlohmann::json> events;
  for (const std::string& line : Lines(out)) {
    const nlohmann::json event = nlohmann::json::parse(line, nullptr, false);
    EXPECT_TRUE(event.is_object()) << "not a JSON object: " << line;
    events.push_back(event);
  }
  return events;
}

}  // namespace orv::test
