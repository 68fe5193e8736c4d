#include <windows.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "Console.h"

namespace orv {
namespace {

TConsoleInterrupts gHandlers{};

// Windows ends the process about 5 s after the console was closed, whatever
// the handler does; waiting less leaves the handler time to return first.
constexpr auto kCloseWait = std::chrono::seconds(3);
constexpr auto kCloseWaitStep = std::chrono::milliseconds(20);

// The worker ends at its next transfer attempt and closes the port on the way
// out; the process must not be torn down before that.
void WaitWhileBusy() {
  const auto giveUp = std::chrono::steady_clock::now() + kCloseWait;
  while (gHandlers.busy() && std::chrono::steady_clock::now() < giveUp)
    std::this_thread::sleep_for(kCloseWaitStep);
}

// Runs on a thread of its own that Windows starts for each event.
BOOL WINAPI OnConsoleControl(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      if (gHandlers.interrupt()) EndAtOnce(kExitInterruptedTwice);
      return TRUE;
    case CTRL_CLOSE_EVENT:
      // The process ends when this returns, so the run's end is waited for here.
      gHandlers.interrupt();
      WaitWhileBusy();
      return TRUE;
    default:
      return FALSE;
  }
}

// A console answers GetConsoleMode; a file, a pipe or NUL does not. The C
// runtime's isatty cannot tell: it also says yes for NUL.
bool IsConsole(DWORD stdHandle) {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(stdHandle), &mode) != 0;
}

// The console's output code page before the program made it UTF-8; 0 when
// the program changed none.
std::atomic<UINT> gCodePageBefore{0};

// The console is shared with the shell that started the program: it gets its
// code page back.
void GiveCodePageBack() {
  if (const UINT before = gCodePageBefore.exchange(0); before != 0) SetConsoleOutputCP(before);
}

}  // namespace

void ShowUtf8OnConsole() {
  if (!IsConsole(STD_OUTPUT_HANDLE) && !IsConsole(STD_ERROR_HANDLE)) return;
  const UINT before = GetConsoleOutputCP();
  if (before == 0 || before == CP_UTF8 || SetConsoleOutputCP(CP_UTF8) == 0) return;
  gCodePageBefore = before;
  std::atexit(GiveCodePageBack);
}

void InstallInterruptHandler(const TConsoleInterrupts& interrupts) {
  gHandlers = interrupts;
  SetConsoleCtrlHandler(OnConsoleControl, TRUE);
}

bool IsInteractiveInput() { return IsConsole(STD_INPUT_HANDLE); }

bool IsInteractiveError() { return IsConsole(STD_ERROR_HANDLE); }

bool ErrorTakesCursorMovement() {
  const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
  DWORD mode = 0;
  return GetConsoleMode(error, &mode) != 0 && SetConsoleMode(error, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

std::size_t ErrorColumns() {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (GetConsoleScreenBufferInfo(GetStdHandle(STD_ERROR_HANDLE), &info) == 0) return 0;
  return static_cast<std::size_t>(info.srWindow.Right - info.srWindow.Left + 1);
}

// TerminateProcess, not exit(): the main thread may hold the runtime's locks
// that an orderly exit would wait for.
void EndAtOnce(int status) {
  GiveCodePageBack();
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(status));
  for (;;) Sleep(INFINITE);  // TerminateProcess does not return for the calling process
}

}  // namespace orv
