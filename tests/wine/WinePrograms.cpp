#include "WinePrograms.h"

#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <stdexcept>

namespace orv::test {

namespace fs = std::filesystem;

std::string Setting(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) throw std::runtime_error(std::string(name) + " is not set: run from the Windows build's CTest");
  return value;
}

void WindowsPrograms::SetUp() {
  std::istringstream runner(Setting("ORV_WINE_RUNNER"));
  runner >> FWineRun >> prefix;
  FPreload = Setting("ORV_WINE_TOOLS") + "/liborv_modem_lines.so";
  folder = fs::temp_directory_path() / ("orv7-wine-test-" + std::to_string(getpid()));
  fs::create_directories(folder);
  ASSERT_EQ(RunProgram({FWineRun, prefix}, {}, folder).status, 0) << "the Wine prefix";
}

void WindowsPrograms::TearDown() { fs::remove_all(folder); }

TRunResult WindowsPrograms::Wine(const std::vector<std::string>& args) {
  return RunProgram(WineCommand(args), WineEnvironment(), folder);
}

TRunResult WindowsPrograms::WineInConsole(const std::vector<std::string>& args,
                                          const std::function<void(const TConsoleKeys&)>& whileRunning) {
  std::vector<std::string> withKeys{Setting("ORV_CONSOLE_KEYS_EXE")};
  withKeys.insert(withKeys.end(), args.begin(), args.end());
  return RunProgramAtKeyboard(WineCommand(withKeys), WineEnvironment(), folder,
                              [&](const TTypeKeys& type) { whileRunning(TConsoleKeys(type)); });
}

std::string WindowsPrograms::ErrorSoFar() const { return FileText(folder / "err.txt"); }

std::string WindowsPrograms::OutputSoFar() const { return FileText(folder / "out.txt"); }

std::string WindowsPrograms::WindowsPath(const fs::path& path) { return "Z:" + path.string(); }

std::vector<std::string> WindowsPrograms::WineCommand(const std::vector<std::string>& args) const {
  std::vector<std::string> argv{FWineRun, prefix};
  argv.insert(argv.end(), args.begin(), args.end());
  return argv;
}

TEnvironment WindowsPrograms::WineEnvironment() const {
  return {{"ORV_WINE_PRELOAD", FPreload}, {"LC_ALL", "C.UTF-8"}};
}

}  // namespace orv::test
