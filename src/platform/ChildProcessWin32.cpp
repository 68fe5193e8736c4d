// Win32 backend of the child process: CreateProcessW with anonymous pipes as
// the child's standard handles. The ends this process keeps are never
// inheritable; the child's ends are inheritable only until CreateProcessW has
// run and are handed to that child alone through the attribute list's handle
// list, so children started at the same time, from any thread, never inherit
// each other's pipes.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "ChildExitStatus.h"
#include "ChildProcess.h"
#include "LineSplitter.h"
#include "WinText.h"
#include "WindowsArgument.h"

namespace orv {
namespace {

[[noreturn]] void ThrowStartFailure(const std::string& program, DWORD error) {
  throw std::runtime_error("cannot start " + program + ": " + SystemErrorText(error) + " (" + std::to_string(error) +
                           ")");
}

void CloseHandleOnce(HANDLE& handle) {
  if (handle != nullptr) CloseHandle(handle);
  handle = nullptr;
}

// One of the child's output streams and the part of a line read from it.
struct TOutputStream {
  HANDLE pipe = nullptr;
  TLineSplitter lines;

  bool ReadLine(std::string& line) {
    return lines.NextLine(line, [this](char* buffer, std::size_t size) -> std::size_t {
      for (;;) {
        // A pipe whose writers have all closed it fails with ERROR_BROKEN_PIPE.
        DWORD count = 0;
        if (!ReadFile(pipe, buffer, static_cast<DWORD>(size), &count, nullptr)) return 0;
        if (count > 0) return count;
      }
    });
  }
};

// The attribute list that limits what CreateProcessW hands down to `handles`.
class THandleList {
 public:
  explicit THandleList(std::vector<HANDLE> handles) : FHandles(std::move(handles)) {
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    FStorage.resize(size);
    auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(FStorage.data());
    if (!InitializeProcThreadAttributeList(list, 1, 0, &size)) return;
    FList = list;
    if (!UpdateProcThreadAttribute(FList, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, FHandles.data(),
                                   FHandles.size() * sizeof(HANDLE), nullptr, nullptr)) {
      DeleteProcThreadAttributeList(FList);
      FList = nullptr;
    }
  }
  ~THandleList() {
    if (FList != nullptr) DeleteProcThreadAttributeList(FList);
  }
  THandleList(const THandleList&) = delete;
  THandleList& operator=(const THandleList&) = delete;

  // Null when the list could not be made.
  LPPROC_THREAD_ATTRIBUTE_LIST Get() const { return FList; }

 private:
  std::vector<HANDLE> FHandles;  // must outlive the list
  std::vector<char> FStorage;
  LPPROC_THREAD_ATTRIBUTE_LIST FList = nullptr;
};

// The loader's path of the program, as it was when the program started: it
// stays the same when the file is renamed.
std::wstring ModulePath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return {};
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    path.resize(path.size() * 2);
  }
}

// A running program's file cannot be overwritten or removed, only renamed
// (an upgrade moves it aside and puts the new one at its path). A handle of
// it, opened while the program starts, follows it to its new name; it lets
// others read, write, rename and remove it as before.
HANDLE OpenOwnProgramFile() {
  return CreateFileW(ModulePath().c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                     nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

const HANDLE gOwnProgramFile = OpenOwnProgramFile();

// The path that the program's file has now; the path it had at the start
// when the system does not tell.
std::wstring OwnProgramFileNow() {
  if (gOwnProgramFile == INVALID_HANDLE_VALUE) return ModulePath();
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetFinalPathNameByHandleW(gOwnProgramFile, path.data(), static_cast<DWORD>(path.size()),
                                                   FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length == 0) return ModulePath();
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    path.resize(length);
  }
}

}  // namespace

std::string OwnProgramPath() { return Utf8FromWide(ModulePath()); }

struct TChildProcess::TImpl {
  HANDLE process = nullptr;
  TOutputStream output;
  TOutputStream error;

  std::mutex inputMutex;  // one line at a time on the input
  HANDLE input = nullptr;
};

TChildProcess::TChildProcess(const std::string& program, const std::vector<std::string>& args)
    : TChildProcess(program, program, args) {}

TChildProcess::TChildProcess(TThisProgram, const std::vector<std::string>& args)
    : TChildProcess(Utf8FromWide(OwnProgramFileNow()), OwnProgramPath(), args) {}

TChildProcess::TChildProcess(const std::string& file, const std::string& name, const std::vector<std::string>& args)
    : FImpl(std::make_unique<TImpl>()) {
  // [0] the read end, [1] the write end; none inheritable yet.
  HANDLE inputPipe[2] = {nullptr, nullptr};
  HANDLE outputPipe[2] = {nullptr, nullptr};
  HANDLE errorPipe[2] = {nullptr, nullptr};
  const auto closeAll = [&] {
    for (HANDLE* pipe : {inputPipe, outputPipe, errorPipe}) {
      CloseHandleOnce(pipe[0]);
      CloseHandleOnce(pipe[1]);
    }
  };
  const auto fail = [&](DWORD error) {
    closeAll();
    ThrowStartFailure(name, error);
  };
  for (HANDLE* pipe : {inputPipe, outputPipe, errorPipe})
    if (!CreatePipe(&pipe[0], &pipe[1], nullptr, 0)) fail(GetLastError());
  HANDLE childEnds[3] = {inputPipe[0], outputPipe[1], errorPipe[1]};
  for (HANDLE end : childEnds)
    if (!SetHandleInformation(end, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT)) fail(GetLastError());

  THandleList handleList({childEnds[0], childEnds[1], childEnds[2]});
  if (handleList.Get() == nullptr) fail(GetLastError());

  STARTUPINFOEXW startup;
  ZeroMemory(&startup, sizeof startup);
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = childEnds[0];
  startup.StartupInfo.hStdOutput = childEnds[1];
  startup.StartupInfo.hStdError = childEnds[2];
  startup.lpAttributeList = handleList.Get();

  // The program's own name is taken up to the next quote, without escapes; a
  // path holds no quotes.
  std::string commandLine = "\"";
  commandLine += name;
  commandLine += '"';
  for (const auto& arg : args) {
    commandLine += ' ';
    commandLine += QuoteWindowsArgument(arg);
  }
  std::wstring wideCommandLine = WideFromUtf8(commandLine);
  const std::wstring wideProgram = WideFromUtf8(file);

  PROCESS_INFORMATION started;
  ZeroMemory(&started, sizeof started);
  // No console at all: the parent's console events (Ctrl-Break, closing the
  // window) reach the parent alone, which passes them on.
  const auto create = [&] {
    return CreateProcessW(wideProgram.c_str(), wideCommandLine.data(), nullptr, nullptr, TRUE,
                          CREATE_NEW_PROCESS_GROUP | DETACHED_PROCESS | EXTENDED_STARTUPINFO_PRESENT, nullptr,
                          nullptr, &startup.StartupInfo, &started) != 0;
  };
  // A start can fail for a moment with ERROR_INTERNAL_ERROR while other
  // processes start (seen under Wine with several test programs at once); a
  // few more attempts, a little apart, before the port's run is given up.
  bool createdIt = create();
  for (int attempt = 1; !createdIt && GetLastError() == ERROR_INTERNAL_ERROR && attempt < 4; ++attempt) {
    Sleep(50);
    createdIt = create();
  }
  if (!createdIt) fail(GetLastError());
  CloseHandle(started.hThread);

  // The child's ends are the child's alone: the output reaches its end when
  // the child (and whoever it gave them to) has closed them.
  CloseHandleOnce(inputPipe[0]);
  CloseHandleOnce(outputPipe[1]);
  CloseHandleOnce(errorPipe[1]);
  FImpl->process = started.hProcess;
  FImpl->input = inputPipe[1];
  FImpl->output.pipe = outputPipe[0];
  FImpl->error.pipe = errorPipe[0];
}

TChildProcess::~TChildProcess() {
  Kill();
  Wait();
  CloseHandleOnce(FImpl->input);
  CloseHandleOnce(FImpl->output.pipe);
  CloseHandleOnce(FImpl->error.pipe);
  CloseHandleOnce(FImpl->process);
}

bool TChildProcess::ReadOutputLine(std::string& line) { return FImpl->output.ReadLine(line); }

bool TChildProcess::ReadErrorLine(std::string& line) { return FImpl->error.ReadLine(line); }

bool TChildProcess::WriteInputLine(const std::string& line) {
  std::string text = line;
  text += '\n';
  const std::lock_guard lock(FImpl->inputMutex);
  const char* data = text.data();
  std::size_t size = text.size();
  while (size > 0) {
    DWORD written = 0;
    // A pipe whose reader has gone fails with ERROR_NO_DATA.
    if (!WriteFile(FImpl->input, data, static_cast<DWORD>(size), &written, nullptr)) return false;
    data += written;
    size -= written;
  }
  return true;
}

int TChildProcess::Wait() {
  // The process handle names the child until the destructor closes it, ended
  // or not, so Wait and Kill need no lock.
  WaitForSingleObject(FImpl->process, INFINITE);
  DWORD code = 0;
  if (!GetExitCodeProcess(FImpl->process, &code)) return -1;
  return ExitStatusOfWindowsExitCode(code);
}

void TChildProcess::Kill() {
  // Fails (access denied) once the child has ended; nothing to do then.
  TerminateProcess(FImpl->process, kKilledChildStatus);
}

}  // namespace orv
