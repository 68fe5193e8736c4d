// orv-wine-loggers PREFIX [OPTIONS]...: virtual loggers on COM ports of a Wine
// prefix, one for each OPTIONS argument (orv7-sim's options, in one argument
// separated by blanks; an empty argument is a healthy logger), so that a
// Windows program under test updates them through COM ports. Prints their
// port names ("COM10 COM11") on its first line, serves until SIGTERM or
// SIGINT, then removes the ports.
#include <signal.h>

#include <iostream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "SimOptions.h"
#include "VirtualLogger.h"
#include "WineComPort.h"

int main(int argc, char** argv) {
  using namespace orv;
  if (argc < 2) {
    std::cerr << "usage: orv-wine-loggers WINEPREFIX [OPTIONS]...\n";
    return 2;
  }
  // Taken by sigwait below; blocked before the loggers' threads start, which
  // inherit the mask.
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTERM);
  sigaddset(&stop, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);

  try {
    std::vector<std::unique_ptr<sim::TVirtualLogger>> loggers;
    std::vector<std::unique_ptr<test::TWineComPort>> ports;
    for (int i = 2; i < argc; ++i) {
      std::istringstream words(argv[i]);
      sim::TSimOptions options;
      const std::string error = sim::ParseSimOptions({std::istream_iterator<std::string>(words), {}}, options);
      if (!error.empty()) {
        std::cerr << "orv-wine-loggers: " << error << '\n';
        return 2;
      }
      loggers.push_back(std::make_unique<sim::TVirtualLogger>(options.config));
      ports.push_back(std::make_unique<test::TWineComPort>(argv[1], loggers.back()->PortPath()));
      std::cout << (i > 2 ? " " : "") << ports.back()->Name();
    }
    std::cout << std::endl;
    int signal = 0;
    sigwait(&stop, &signal);
  } catch (const std::exception& e) {
    std::cerr << "orv-wine-loggers: " << e.what() << '\n';
    return 1;
  }
  return 0;
}
