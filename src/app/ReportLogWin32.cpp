#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <string>

#include "ReportLog.h"
#include "WinText.h"

namespace orv {
namespace {

// FILE_APPEND_DATA without FILE_WRITE_DATA: every write goes to the end of the
// file. FILE_READ_ATTRIBUTES tells its size.
HANDLE OpenForAppend(const std::string& path) {
  return CreateFileW(WideFromUtf8(path).c_str(), FILE_APPEND_DATA | FILE_READ_ATTRIBUTES,
                     FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                     OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

std::string CanAppendToReportLog(const std::string& path) {
  const HANDLE file = OpenForAppend(path);
  if (file == INVALID_HANDLE_VALUE) return SystemErrorText(GetLastError());
  CloseHandle(file);
  return {};
}

std::string AppendToReportLog(const std::string& path, const std::string& text, const std::string& firstLine) {
  const HANDLE file = OpenForAppend(path);
  if (file == INVALID_HANDLE_VALUE) return SystemErrorText(GetLastError());
  std::string line = text + "\r\n";
  OVERLAPPED whole{};
  std::string failure;
  // The lock lets one writer alone find the file empty.
  if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &whole))
    failure = SystemErrorText(GetLastError());
  LARGE_INTEGER size{};
  if (failure.empty() && !firstLine.empty() && GetFileSizeEx(file, &size) && size.QuadPart == 0)
    line = firstLine + "\r\n" + line;
  DWORD written = 0;
  if (failure.empty() &&
      (!WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr) || written != line.size()))
    failure = SystemErrorText(GetLastError());
  CloseHandle(file);  // also releases the lock
  return failure;
}

}  // namespace orv
