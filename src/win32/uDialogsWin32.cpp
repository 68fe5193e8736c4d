#include "uDialogsWin32.h"

#include <commdlg.h>

#include <vector>

#include "platform/WinText.h"
#include "window/uControlTexts.h"

namespace orv::win32 {
namespace {

// MessageBoxW names its buttons in the language of Windows. While a question
// comes up, a hook on the thread's windows gives its two buttons our words as
// soon as the box is about to be activated, before it is first drawn.
thread_local HHOOK tQuestionHook = nullptr;

LRESULT CALLBACK NameQuestionButtons(int code, WPARAM wParam, LPARAM lParam) {
  const HHOOK hook = tQuestionHook;
  if (code == HCBT_ACTIVATE) {
    const auto box = reinterpret_cast<HWND>(wParam);
    if (GetDlgItem(box, IDYES) && GetDlgItem(box, IDNO)) {
      SetDlgItemTextW(box, IDYES, L"Yes");
      SetDlgItemTextW(box, IDNO, L"No");
      UnhookWindowsHookEx(hook);
      tQuestionHook = nullptr;
    }
  }
  return CallNextHookEx(hook, code, wParam, lParam);
}

// The dialog's file types, as GetOpenFileNameW takes them: each name with
// its patterns, then the patterns, each ended by a null, and a null at the
// end; the first is chosen.
std::wstring FileTypeFilters() {
  std::wstring filters;
  for (const TFileFilter& filter : kFileFilters) {
    const std::wstring patterns = WideFromUtf8(filter.patterns);
    filters += WideFromUtf8(filter.name) + L" (" + patterns + L")" + L'\0' + patterns + L'\0';
  }
  return filters + L'\0';
}

}  // namespace

bool AskYesNo(HWND owner, const std::string& question, TAnswer defaultAnswer) {
  tQuestionHook = SetWindowsHookExW(WH_CBT, &NameQuestionButtons, nullptr, GetCurrentThreadId());
  const int answer = MessageBoxW(owner, WideFromUtf8(question).c_str(), kConfirmTitle,
                                 MB_YESNO | MB_ICONQUESTION | MB_APPLMODAL |
                                     (defaultAnswer == TAnswer::Yes ? MB_DEFBUTTON1 : MB_DEFBUTTON2));
  if (tQuestionHook) {
    UnhookWindowsHookEx(tQuestionHook);
    tQuestionHook = nullptr;
  }
  return answer == IDYES;
}

void ShowBox(HWND owner, const std::string& title, const std::string& text, UINT icon) {
  MessageBoxW(owner, WideFromUtf8(text).c_str(), WideFromUtf8(title).c_str(), MB_OK | icon | MB_APPLMODAL);
}

std::string ChooseOpenFile(HWND owner, const std::string& folder) {
  std::vector<wchar_t> fileName(32768, L'\0');  // room for a long path
  const std::wstring initialFolder = WideFromUtf8(folder);
  const std::wstring filters = FileTypeFilters();
  OPENFILENAMEW dialog{};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = owner;
  dialog.lpstrFilter = filters.c_str();
  dialog.lpstrFile = fileName.data();
  dialog.nMaxFile = static_cast<DWORD>(fileName.size());
  dialog.lpstrInitialDir = initialFolder.empty() ? nullptr : initialFolder.c_str();
  dialog.Flags = OFN_EXPLORER | OFN_ENABLESIZING | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY |
                 OFN_NOCHANGEDIR;
  if (!GetOpenFileNameW(&dialog)) return {};
  return Utf8FromWide(fileName.data());
}

}  // namespace orv::win32
