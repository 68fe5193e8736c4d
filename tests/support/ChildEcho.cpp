// The child that the child-process tests start:
//   orv_child_echo args A B ...  writes each argument on a line of its own,
//                                ending with "\r\n", the last one without end
//   orv_child_echo echo          writes each line of its input back, until its end
//   orv_child_echo echo-both     the same, and "err:" + the line to standard error
//   orv_child_echo exit N        ends with status N
//   orv_child_echo hang          writes "ready", then sleeps for a minute
// Input and output are binary on Windows too, so line ends are exactly these.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace {

void Write(std::FILE* stream, const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fflush(stream);
}

int Echo(bool toError) {
  for (std::string line; std::getline(std::cin, line);) {
    Write(stdout, line + "\n");
    if (toError) Write(stderr, "err:" + line + "\n");
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
#endif
  // On Windows the C runtime's argv, in UTF-8 like orv7-update's: this program
  // carries the same manifest (UTF-8 as its code page).
  const std::vector<std::string> args(argv + 1, argv + argc);
  const std::string mode = args.empty() ? "" : args[0];
  if (mode == "args") {
    for (std::size_t i = 1; i < args.size(); ++i) Write(stdout, args[i] + (i + 1 < args.size() ? "\r\n" : ""));
    return 0;
  }
  if (mode == "echo" || mode == "echo-both") return Echo(mode == "echo-both");
  if (mode == "exit" && args.size() == 2) return std::atoi(args[1].c_str());
  if (mode == "hang") {
    Write(stdout, "ready\n");
    std::this_thread::sleep_for(std::chrono::minutes(1));
    return 0;
  }
  Write(stderr, "usage: orv_child_echo args A... | echo | echo-both | exit N | hang\n");
  return 2;
}
