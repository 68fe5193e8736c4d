#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <string>

#include "FileAppend.h"
#include "WinText.h"

namespace orv {
namespace {

// FILE_WRITE_DATA, so that a line cut short can be cut off again; each line
// is written at the end all the same (see AppendLocked). FILE_READ_ATTRIBUTES
// tells the file's size.
HANDLE OpenForAppend(const std::string& path) {
  return CreateFileW(WideFromUtf8(path).c_str(), FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_READ_ATTRIBUTES,
                     FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                     OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// The lock lets one writer alone find the file empty, and holds the end still
// while a line cut short (a full disk) is cut off again: left there, the next
// line would go on from it.
std::string AppendLocked(HANDLE file, const std::string& text, const std::string& firstLine) {
  OVERLAPPED whole{};
  if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &whole)) return SystemErrorText(GetLastError());
  LARGE_INTEGER before{};
  const bool disk = GetFileType(file) == FILE_TYPE_DISK && GetFileSizeEx(file, &before);
  std::string line = text + "\r\n";
  if (disk && before.QuadPart == 0 && !firstLine.empty()) line = firstLine + "\r\n" + line;
  // Both offsets all ones: at the end of the file, whatever its handle's position.
  OVERLAPPED atTheEnd{};
  atTheEnd.Offset = MAXDWORD;
  atTheEnd.OffsetHigh = MAXDWORD;
  DWORD written = 0;
  const bool wrote = WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, &atTheEnd);
  if (wrote && written == line.size()) return {};
  std::string failure = wrote ? "the line was written only in part" : SystemErrorText(GetLastError());
  if (disk && !(SetFilePointerEx(file, before, nullptr, FILE_BEGIN) && SetEndOfFile(file)))
    failure += "; part of the line stays in the file (" + SystemErrorText(GetLastError()) + ")";
  return failure;
}

}  // namespace

std::string CanAppendToFile(const std::string& path) {
  const HANDLE file = OpenForAppend(path);
  if (file == INVALID_HANDLE_VALUE) return SystemErrorText(GetLastError());
  CloseHandle(file);
  return {};
}

std::string AppendToFile(const std::string& path, const std::string& text, const std::string& firstLine) {
  const HANDLE file = OpenForAppend(path);
  if (file == INVALID_HANDLE_VALUE) return SystemErrorText(GetLastError());
  const std::string failure = AppendLocked(file, text, firstLine);
  CloseHandle(file);  // also releases the lock
  return failure;
}

}  // namespace orv
