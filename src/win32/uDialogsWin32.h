#pragma once
// The modal dialogs of the main window on Windows: the question, the message
// boxes and the open-file dialog. Each returns when the user has closed it;
// meanwhile its owner is disabled and the thread's messages are dispatched.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <string>

#include "window/uMainView.h"

namespace orv::win32 {

inline constexpr const wchar_t* kConfirmTitle = L"Confirm";

// A question titled "Confirm" with the buttons "Yes" and "No", in these
// words whatever the language of Windows, Enter pressing `defaultAnswer`'s;
// true on "Yes".
bool AskYesNo(HWND owner, const std::string& question, TAnswer defaultAnswer);

// A message box with an OK button, titled `title`; `icon` is MB_ICONERROR
// or 0.
void ShowBox(HWND owner, const std::string& title, const std::string& text, UINT icon);

// The open-file dialog with the file types of kFileFilters, firmware files
// first, starting in `folder`: the chosen file, or empty when the user
// cancelled.
std::string ChooseOpenFile(HWND owner, const std::string& folder);

}  // namespace orv::win32
