#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <string>

#include "ReportLog.h"

namespace orv {
namespace {

std::wstring Wide(const std::string& text) {
  const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
  return wide;
}

std::string SystemText(DWORD error) {
  char* buffer = nullptr;
  const DWORD size =
      FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, error, 0, reinterpret_cast<char*>(&buffer), 0, nullptr);
  std::string text = size != 0 ? std::string(buffer, size) : "error " + std::to_string(error);
  LocalFree(buffer);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
  return text;
}

// FILE_APPEND_DATA alone: every write goes to the end of the file.
HANDLE OpenForAppend(const std::string& path) {
  return CreateFileW(Wide(path).c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

std::string CanAppendToReportLog(const std::string& path) {
  const HANDLE file = OpenForAppend(path);
  if (file == INVALID_HANDLE_VALUE) return SystemText(GetLastError());
  CloseHandle(file);
  return {};
}

std::string AppendToReportLog(const std::string& path, const std::string& text) {
  const HANDLE file = OpenForAppend(path);
  if (file == INVALID_HANDLE_VALUE) return SystemText(GetLastError());
  const std::string line = text + "\r\n";
  OVERLAPPED whole{};
  std::string failure;
  if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &whole)) failure = SystemText(GetLastError());
  DWORD written = 0;
  if (failure.empty() &&
      (!WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr) || written != line.size()))
    failure = SystemText(GetLastError());
  CloseHandle(file);  // also releases the lock
  return failure;
}

}  // namespace orv
