// Photographs the desktop program's Win32 windows for the README, under Wine
// on a display of its own (see scripts/screenshots): the main window in
// normal mode, the overview, and the main window with its report window in
// service mode half-way through an update of the virtual logger named in
// ORV_TEST_LOGGERS. Usage: win32_screenshots.exe OUTPUT_FOLDER; writes
// win32-main-window.bmp, win32-overview.bmp, win32-service-mode-run.bmp.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "ProgramUnderTest.h"
#include "engine/uCommThread.h"
#include "engine/uOrv7cCommThread.h"
#include "win32/uMainWin32.h"

namespace {

using namespace orv;
using namespace orv::test;

// What the screen shows in `area`, as a 24-bit BMP file.
bool SaveScreen(const TRect& area, const std::string& path) {
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP picture = CreateCompatibleBitmap(screen, area.width, area.height);
  const HGDIOBJ previous = SelectObject(memory, picture);
  BitBlt(memory, 0, 0, area.width, area.height, screen, area.left, area.top, SRCCOPY);
  SelectObject(memory, previous);

  BITMAPINFOHEADER header{};
  header.biSize = sizeof header;
  header.biWidth = area.width;
  header.biHeight = area.height;  // bottom-up, as BMP files keep their rows
  header.biPlanes = 1;
  header.biBitCount = 24;
  header.biCompression = BI_RGB;
  const int rowBytes = (area.width * 3 + 3) / 4 * 4;
  std::vector<char> pixels(static_cast<std::size_t>(rowBytes) * static_cast<std::size_t>(area.height));
  GetDIBits(memory, picture, 0, static_cast<UINT>(area.height), pixels.data(), reinterpret_cast<BITMAPINFO*>(&header),
            DIB_RGB_COLORS);
  DeleteObject(picture);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);

  BITMAPFILEHEADER file{};
  file.bfType = 0x4D42;  // "BM"
  file.bfOffBits = sizeof file + sizeof header;
  file.bfSize = file.bfOffBits + static_cast<DWORD>(pixels.size());
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(&file), sizeof file);
  out.write(reinterpret_cast<const char*>(&header), sizeof header);
  out.write(pixels.data(), static_cast<std::streamsize>(pixels.size()));
  std::cout << (out ? "wrote " : "could not write ") << path << std::endl;
  return static_cast<bool>(out);
}

TRect Union(const TRect& a, const TRect& b) {
  const int left = std::min(a.left, b.left);
  const int top = std::min(a.top, b.top);
  return {left, top, std::max(a.Right(), b.Right()) - left, std::max(a.Bottom(), b.Bottom()) - top};
}

// Lets the windows paint and the display show it.
void Settle(const std::vector<HWND>& windows) {
  for (HWND window : windows) RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  Sleep(500);
}

int Run(const std::string& folder) {
  gCommThreadClass = &CreateCommThread<TOrv7cCommThread>;
  bool ok = true;
  {
    const TSerialPortEntry port(L"\\Device\\VCP0", "COM3");
    const TProgramUnderTest program;
    Settle({program.Main()});
    ok &= SaveScreen(ScreenRect(program.Main()), folder + "/win32-main-window.bmp");
    PostMessageW(program.Main(), WM_COMMAND, win32::idMenInfoFirmware, 0);
    const HWND overview = program.WaitForDialog(L"Overview");
    Settle({overview});
    ok &= SaveScreen(ScreenRect(overview), folder + "/win32-overview.bmp");
  }
  {
    const char* logger = std::getenv("ORV_TEST_LOGGERS");
    if (!logger) {
      std::cerr << "ORV_TEST_LOGGERS names no logger's port\n";
      return 1;
    }
    const TServiceModeSetting service;
    const TSerialPortEntry port(L"\\Device\\VCP0", logger);
    const TProgramUnderTest program;
    Click(program.Control(win32::idBtnProg));
    ok &= WaitUntil(
        [&] {
          const std::string title = Text(program.Main());
          return title.back() == '%' && std::atoi(title.c_str()) >= 42;
        },
        "42 % done");
    Settle({program.Main(), program.Report()});
    ok &= SaveScreen(Union(ScreenRect(program.Main()), ScreenRect(program.Report())),
                     folder + "/win32-service-mode-run.bmp");
  }
  return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: win32_screenshots OUTPUT_FOLDER\n";
    return 2;
  }
  return Run(argv[1]);
}
