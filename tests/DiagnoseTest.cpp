// orv7-update --diagnose as a user runs it, on pseudo-terminals: one that
// another process holds, one that nothing is in the way of, one that is not
// there.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "CliFixture.h"
#include "PortPeer.h"
#include "ProgramRun.h"

extern char** environ;

namespace orv {
namespace {

using test::CommandLine;
using test::FileText;
using test::TRunResult;
using test::WaitFor;

// A process that has `port` open as its standard input and waits: "sleep".
class THolder {
 public:
  explicit THolder(const std::string& port) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, port.c_str(), O_RDWR | O_NOCTTY, 0);
    char sleep[] = "sleep";
    char seconds[] = "300";
    char* argv[] = {sleep, seconds, nullptr};
    const int failure = posix_spawnp(&FPid, "sleep", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failure != 0) FPid = -1;
  }
  ~THolder() {
    if (FPid <= 0) return;
    kill(FPid, SIGKILL);
    waitpid(FPid, nullptr, 0);
  }
  THolder(const THolder&) = delete;
  THolder& operator=(const THolder&) = delete;

  pid_t Pid() const { return FPid; }

  // Whether the process runs the command with the port open: it opens the
  // port before the command starts.
  bool Holds() const { return FileText("/proc/" + std::to_string(FPid) + "/comm") == "sleep\n"; }

 private:
  pid_t FPid = -1;
};

TEST_F(CommandLine, DiagnoseNamesTheProcessThatHoldsThePort) {
  test::TPortPeer peer;
  const THolder holder(peer.PortPath());
  ASSERT_GT(holder.Pid(), 0) << "sleep did not start";
  ASSERT_TRUE(WaitFor([&] { return holder.Holds(); }));

  const TRunResult run = Run({"--diagnose", peer.PortPath()});
  EXPECT_EQ(run.status, 1) << run.out << run.err;
  const std::string pid = std::to_string(holder.Pid());
  EXPECT_NE(run.out.find("  problem  Process " + pid + " (sleep) has the port open.\n"
                         "           Close that program ('kill " + pid + "' ends it), then try again.\n"),
            std::string::npos)
      << run.out;
  EXPECT_TRUE(run.out.ends_with("\n1 problem stands in the way on " + peer.PortPath() + ".\n")) << run.out;
}

// A pseudo-terminal is no USB adapter: nothing is said of a driver,
// ModemManager or brltty.
TEST_F(CommandLine, DiagnoseFindsNothingInTheWayOfAFreePort) {
  test::TPortPeer peer;
  const TRunResult run = Run({"--diagnose", peer.PortPath()});
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_TRUE(run.out.starts_with(peer.PortPath() + "\n  ok       The port is there.\n"
                                                    "  ok       You may read and write it.\n"))
      << run.out;
  EXPECT_TRUE(run.out.ends_with("\nNothing stands in the way on " + peer.PortPath() + ".\n")) << run.out;
  for (const char* unsaid : {"problem", "note", "Driver", "ModemManager", "brltty"})
    EXPECT_EQ(run.out.find(unsaid), std::string::npos) << unsaid << " in:\n" << run.out;
  EXPECT_EQ(run.err, "");
}

TEST_F(CommandLine, DiagnosePointsToTheListOfAdaptersForAPortThatIsNotThere) {
  const TRunResult run = Run({"--diagnose", "orv-no-such-port"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out,
            "orv-no-such-port\n"
            "  problem  orv-no-such-port: No such file or directory.\n"
            "           Check the cable and the port name; 'orv7-update --list-ports' lists the adapters.\n"
            "1 problem stands in the way on orv-no-such-port.\n");
}

}  // namespace
}  // namespace orv
