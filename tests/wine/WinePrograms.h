#pragma once
// What the tests of the Windows programs under Wine share. Started by the
// Windows build's CTest with ORV_WINE_RUNNER ("wine-run PREFIX"),
// ORV_WINE_TOOLS (this folder of the native build) and the paths of the
// programs under test.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "ProgramRun.h"

namespace orv::test {

// The value of the environment variable `name`; throws std::runtime_error
// when it is not set.
std::string Setting(const char* name);

// The keys of the console that WindowsPrograms::WineInConsole runs a program in.
class TConsoleKeys {
 public:
  explicit TConsoleKeys(const TTypeKeys& type) : FType(type) {}
  // The program gets CTRL_C_EVENT, as when Ctrl-C is pressed in its console
  // window.
  void CtrlC() const { FType("ctrl-c\r"); }

 private:
  const TTypeKeys& FType;
};

// Runs Windows programs in the prefix, each with standard output and error
// in files of a folder of the test's own.
class WindowsPrograms : public ::testing::Test {
 protected:
  // Makes the folder and the prefix.
  void SetUp() override;
  void TearDown() override;

  // Runs a Windows program of the prefix (or a path to one) with `args`.
  // Wine takes the arguments and file names on this side in the locale's
  // encoding: UTF-8, whatever the locale of the test run.
  TRunResult Wine(const std::vector<std::string>& args);

  // Runs a Windows program as Wine does, but in a console of its own (Wine
  // makes one for a program whose input is a terminal) with a keyboard that
  // `whileRunning` presses keys on (orv-console-keys, ORV_CONSOLE_KEYS_EXE).
  TRunResult WineInConsole(const std::vector<std::string>& args,
                           const std::function<void(const TConsoleKeys&)>& whileRunning);

  // What the program run last has written to standard error and output so far.
  std::string ErrorSoFar() const;
  std::string OutputSoFar() const;

  // The name that the Windows programs know `path` of this side by: the
  // prefix's drive Z: is the root here.
  static std::string WindowsPath(const std::filesystem::path& path);

  std::string prefix;
  std::filesystem::path folder;

 private:
  std::vector<std::string> WineCommand(const std::vector<std::string>& args) const;
  TEnvironment WineEnvironment() const;

  std::string FWineRun;
  std::string FPreload;
};

}  // namespace orv::test
