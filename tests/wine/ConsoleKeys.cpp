// orv-console-keys PROGRAM [ARGS...]: a Windows program of the test suite,
// built in the cross build, that runs PROGRAM in its own console as a shell
// runs a program in the foreground (the same console, the same process group,
// the same standard handles) and is the console's keyboard for the tests: each
// line "ctrl-c" typed on the console has the console send CTRL_C_EVENT to its
// processes, as Windows does when Ctrl-C is pressed in a console window. Ends with PROGRAM's exit code, or 1 when
// it cannot start it.
//
// Wine's console takes a Ctrl-C typed on the terminal it reads for itself and
// sends no process the event, so the key comes as a line and the event from
// GenerateConsoleCtrlEvent. This program reads the lines: Wine's console
// takes keys from its terminal only while a program of the console reads.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstdio>
#include <string>
#include <thread>

#include "platform/WinText.h"
#include "platform/WindowsArgument.h"

namespace {

// The key reaches the program; this one goes on reading. A handler, not
// SetConsoleCtrlHandler(nullptr, TRUE), whose ignoring the program would
// inherit.
BOOL WINAPI LetTheProgramHaveTheKey(DWORD event) { return event == CTRL_C_EVENT; }

// Reads the console's lines until its input fails.
void ReadKeys() {
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  std::string line;
  for (;;) {
    char buffer[256];
    DWORD count = 0;
    if (!ReadConsoleA(input, buffer, sizeof buffer, &count, nullptr)) return;
    for (DWORD i = 0; i < count; ++i) {
      if (buffer[i] == '\r') continue;
      if (buffer[i] != '\n') {
        line += buffer[i];
        continue;
      }
      // To every process of the console in this one's process group.
      if (line == "ctrl-c") GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
      line.clear();
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("usage: orv-console-keys PROGRAM [ARGS...]\n", stderr);
    return 2;
  }
  SetConsoleCtrlHandler(LetTheProgramHaveTheKey, TRUE);
  std::string commandLine = orv::QuoteWindowsArgument(argv[1]);
  for (int i = 2; i < argc; ++i) {
    commandLine += ' ';
    commandLine += orv::QuoteWindowsArgument(argv[i]);
  }
  std::wstring wideCommandLine = orv::WideFromUtf8(commandLine);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started{};
  if (!CreateProcessW(nullptr, wideCommandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                      &started)) {
    std::fprintf(stderr, "orv-console-keys: cannot start %s: %s\n", argv[1],
                 orv::SystemErrorText(GetLastError()).c_str());
    return 1;
  }
  CloseHandle(started.hThread);
  std::thread(ReadKeys).detach();
  WaitForSingleObject(started.hProcess, INFINITE);
  DWORD code = 1;
  GetExitCodeProcess(started.hProcess, &code);
  return static_cast<int>(code);
}
