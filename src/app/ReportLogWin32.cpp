#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <string>

#include "ReportLog.h"
#include "WinText.h"

namespace orv {
namespace {

// FILE_APPEND_DATA alone: every write goes to the end of the file.
HANDLE OpenForAppend(const std::string& path) {
  return CreateFileW(WideFromUtf8(path).c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                     OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

std::string CanAppendToReportLog(const std::string& path) {
  const HANDLE file = OpenForAppend(path);
  if (file == INVALID_HANDLE_VALUE) return SystemErrorText(GetLastError());
  CloseHandle(file);
  return {};
}

std::string AppendToReportLog(const std::string& path, const std::string& text) {
  const HANDLE file = OpenForAppend(path);
  if (file == INVALID_HANDLE_VALUE) return SystemErrorText(GetLastError());
  const std::string line = text + "\r\n";
  OVERLAPPED whole{};
  std::string failure;
  if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &whole))
    failure = SystemErrorText(GetLastError());
  DWORD written = 0;
  if (failure.empty() &&
      (!WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr) || written != line.size()))
    failure = SystemErrorText(GetLastError());
  CloseHandle(file);  // also releases the lock
  return failure;
}

}  // namespace orv
