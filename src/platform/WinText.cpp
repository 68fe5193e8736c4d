/*
 * Both conversions call the API twice: first without a buffer to learn the size, then to fill a
 * string of that size. SystemErrorText lets FormatMessageW allocate the message, converts it
 * through Utf8FromWide and trims its end.
 */
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "WinText.h"

namespace orv {

std::wstring WideFromUtf8(std::string_view text) {
  // The API rejects a length of zero, so empty text is answered here.
  if (text.empty()) return {};
  const int length = static_cast<int>(text.size());
  const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), length, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), length, wide.data(), size);
  return wide;
}

std::string Utf8FromWide(std::wstring_view text) {
  if (text.empty()) return {};
  const int length = static_cast<int>(text.size());
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
  std::string narrow(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), length, narrow.data(), size, nullptr, nullptr);
  return narrow;
}

std::string SystemErrorText(unsigned long error) {
  wchar_t* buffer = nullptr;
  const DWORD size =
      FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, error, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string text = size != 0 && buffer != nullptr ? Utf8FromWide(std::wstring_view(buffer, size)) : "";
  // FormatMessageW allocated this buffer for the caller to free; its text has been copied by now.
  if (buffer != nullptr) LocalFree(buffer);
  // Turns "Access is denied.\r\n" into "Access is denied".
  while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == ' ' || text.back() == '.'))
    text.pop_back();
  return text.empty() ? "error " + std::to_string(error) : text;
}

}  // namespace orv
