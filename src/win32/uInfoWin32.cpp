#include "uInfoWin32.h"

#include <commctrl.h>

#include <string>

#include "platform/WinText.h"
#include "uScreenWin32.h"
#include "uWindowClassWin32.h"
#include "uitext/uNotifyText.h"

namespace orv::win32 {
namespace {

// In pixels at 96 pixels per inch.
constexpr int kColumnSlack = 5;
constexpr int kWindowSlack = 30;
constexpr int kFontHeight = 10;
constexpr int kPanelHeight = 37;
constexpr TRect kButton1{13, 7, 98, 24};

constexpr DWORD kStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME;
constexpr DWORD kExStyle = WS_EX_DLGMODALFRAME;  // a dialog's frame, without an icon

class TfrmInfo {
 public:
  explicit TfrmInfo(const TOverview& overview) : FOverview(overview) {}

  INT_PTR HandleMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

 private:
  void Build(HWND dialog);
  void AddImageRow(int row, const std::array<std::string, 6>& texts);
  int AutoSizeColumns();
  void PlaceControls();
  int Px(int design) const { return Scaled(design, FDpi, kDialogDesignDpi); }

  const TOverview& FOverview;
  HWND FDialog = nullptr;
  HWND ListView1 = nullptr;
  HWND Button1 = nullptr;
  UINT FDpi = USER_DEFAULT_SCREEN_DPI;
  TFont FFont;
};

void TfrmInfo::Build(HWND dialog) {
  FDialog = dialog;
  FDpi = GetDpiForWindow(dialog);
  FFont = TFont(kFontHeight, kDialogDesignDpi, FDpi);
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  // Read-only, and a click on a column header does nothing.
  ListView1 = CreateWindowExW(WS_EX_CLIENTEDGE, WC_LISTVIEWW, L"",
                              WS_CHILD | WS_VISIBLE | WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS |
                                  LVS_NOSORTHEADER,
                              0, 0, 0, 0, dialog, reinterpret_cast<HMENU>(idListView1), instance, nullptr);
  ListView_SetExtendedListViewStyle(ListView1, LVS_EX_FULLROWSELECT);
  Button1 = CreateWindowExW(0, WC_BUTTONW, L"OK", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 0, 0, 0,
                            dialog, reinterpret_cast<HMENU>(idButton1), instance, nullptr);
  FFont.ApplyTo(dialog);
  // The program's icon where a window manager shows one anyway (Windows shows
  // none in a dialog's frame).
  const HICON icon = LoadIconW(instance, MAKEINTRESOURCEW(kIconId));
  SendMessageW(dialog, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));

  for (int column = 0; column < static_cast<int>(kOverviewColumns.size()); ++column) {
    std::wstring header = WideFromUtf8(kOverviewColumns[static_cast<std::size_t>(column)]);
    LVCOLUMNW item{};
    item.mask = LVCF_TEXT | LVCF_SUBITEM;
    item.pszText = header.data();
    item.iSubItem = column;
    ListView_InsertColumn(ListView1, column, &item);
  }
  for (std::size_t row = 0; row < FOverview.rows.size(); ++row) AddImageRow(static_cast<int>(row), FOverview.rows[row]);

  // Over the main window, as high as its frame, as wide as the columns need.
  const int clientWidth = AutoSizeColumns() + Px(kWindowSlack);
  const SIZE outer = OuterSize(clientWidth, Px(kPanelHeight), kStyle, kExStyle, false, FDpi);
  SetWindowPos(dialog, nullptr, 0, 0, outer.cx, outer.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  SetVisibleFrame(dialog, {FOverview.left, FOverview.top, VisibleFrame(dialog).width, FOverview.outerHeight}, 0);
  PlaceControls();
}

void TfrmInfo::AddImageRow(int row, const std::array<std::string, 6>& texts) {
  for (int column = 0; column < static_cast<int>(texts.size()); ++column) {
    std::wstring text = WideFromUtf8(texts[static_cast<std::size_t>(column)]);
    LVITEMW item{};
    item.mask = LVIF_TEXT;
    item.iItem = row;
    item.iSubItem = column;
    item.pszText = text.data();
    if (column == 0) {
      ListView_InsertItem(ListView1, &item);
    } else {
      ListView_SetItem(ListView1, &item);
    }
  }
}

int TfrmInfo::AutoSizeColumns() {
  // The list view fits a column to the wider of its header and its widest
  // entry (LVSCW_AUTOSIZE_USEHEADER), but the last column it stretches to
  // the list's edge instead; an empty column after the six keeps each of
  // them from being the last while they are fitted.
  const int columns = static_cast<int>(kOverviewColumns.size());
  LVCOLUMNW spare{};
  ListView_InsertColumn(ListView1, columns, &spare);
  int sum = 0;
  for (int column = 0; column < columns; ++column) {
    ListView_SetColumnWidth(ListView1, column, LVSCW_AUTOSIZE_USEHEADER);
    const int width = ListView_GetColumnWidth(ListView1, column) + Px(kColumnSlack);
    ListView_SetColumnWidth(ListView1, column, width);
    sum += width;
  }
  ListView_DeleteColumn(ListView1, columns);
  return sum;
}

void TfrmInfo::PlaceControls() {
  RECT client{};
  GetClientRect(FDialog, &client);
  const int panelTop = client.bottom - Px(kPanelHeight);
  MoveWindow(ListView1, 0, 0, client.right, panelTop, TRUE);
  const TRect button = Scaled(kButton1, FDpi, kDialogDesignDpi);
  MoveWindow(Button1, button.left, panelTop + button.top, button.width, button.height, TRUE);
}

INT_PTR TfrmInfo::HandleMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM /*lParam*/) {
  switch (message) {
    case WM_INITDIALOG:
      Build(dialog);
      SetFocus(Button1);
      return FALSE;  // the focus is set
    case WM_SIZE:
      if (ListView1) PlaceControls();
      return TRUE;
    case WM_COMMAND:
      // "OK", Enter, Escape and the frame's close box.
      if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) EndDialog(dialog, LOWORD(wParam));
      return TRUE;
  }
  return FALSE;
}

INT_PTR CALLBACK InfoDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) SetWindowLongPtrW(dialog, DWLP_USER, lParam);
  auto* info = reinterpret_cast<TfrmInfo*>(GetWindowLongPtrW(dialog, DWLP_USER));
  return info ? info->HandleMessage(dialog, message, wParam, lParam) : FALSE;
}

// A dialog template without controls: the overview makes them itself, in
// pixels. The title follows the template's fixed part.
#pragma pack(push, 2)
struct TInfoTemplate {
  DLGTEMPLATE dialog{kStyle, kExStyle, 0, 0, 0, 0, 0};
  WORD menu = 0;
  WORD windowClass = 0;
  wchar_t title[9] = L"Overview";
};
#pragma pack(pop)

}  // namespace

void ShowOverviewModal(HWND owner, const TOverview& overview) {
  alignas(DWORD) static const TInfoTemplate kTemplate;
  TfrmInfo frmInfo(overview);
  DialogBoxIndirectParamW(GetModuleHandleW(nullptr), &kTemplate.dialog, owner, &InfoDialogProc,
                          reinterpret_cast<LPARAM>(&frmInfo));
}

}  // namespace orv::win32
