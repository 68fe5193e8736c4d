#pragma once
// The desktop program's --help, the same on every system: how it is used and
// its options. Each entry point adds what its system adds.
namespace orv {

inline constexpr const char* kGuiUsage =
    R"(Usage: orv7-update-gui [options] [cc:- cf:- ci:- cp:- mf:+ mf:- f:+]

Updates the firmware of an Orv7WD data logger connected through a USB serial
adapter, in a window: type or choose the port in the "Comport:" box, press
"Update" and answer "Yes". The bar and the window's title show the progress, a
box the outcome. "Info" > "Firmware" lists the firmware images the program
carries. orv7-update does the same from the command line.

Options:
  -h, --help            show this text
      --version         show the program's version
Service mode only:
  cc:-  the image's class need not equal the logger's update class
  cf:-  switch a logger of another model to its bootloader as well
  ci:-  do not check the logger's update id
  f:+   enable firmware files (the "File" button and "Info" > "File version")
Every mode:
  mf:+  this update clears the measurements (asks before it starts)
)";

}  // namespace orv
