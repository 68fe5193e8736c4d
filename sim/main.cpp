// orv7-sim: a virtual Orv7WD logger on a pseudo-terminal, for trying, testing
// and measuring the updater without a logger at hand.
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>

#include "SimOptions.h"
#include "VirtualLogger.h"
#include "link/HexRecord.h"

namespace {

using namespace orv;
using namespace orv::sim;

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

// One Intel HEX data record per block, the block number as its address, in
// rising order, then the end record.
bool WriteFlashFile(const std::string& path, const TFlash& flash) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  for (const auto& [block, data] : flash) {
    THexRecord record{};
    record[kRecLength] = static_cast<std::uint8_t>(kBlockSize);
    record[kRecAddrHigh] = static_cast<std::uint8_t>(block >> 8);
    record[kRecAddrLow] = static_cast<std::uint8_t>(block & 0xFF);
    std::copy(data.begin(), data.end(), record.begin() + kRecData);
    std::string line;
    EncodeRecordLine(record, line);
    file << line << '\n';
  }
  file << ":00000001FF\n";
  file.close();
  return !file.fail();
}

// Each line stamped with the milliseconds since start.
TVirtualLogger::TTrace StderrTrace() {
  const auto start = std::chrono::steady_clock::now();
  return [start](const std::string& text) {
    const auto ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    std::fprintf(stderr, "%10.3f %s\n", ms, text.c_str());
  };
}

}  // namespace

int main(int argc, char** argv) {
  TSimOptions options;
  const std::string error = ParseSimOptions(std::vector<std::string>(argv + 1, argv + argc), options);
  if (!error.empty()) {
    std::cerr << "orv7-sim: " << error << "\nTry 'orv7-sim --help'.\n";
    return kExitUsage;
  }
  if (options.help) {
    std::cout << SimUsage();
    return 0;
  }
  if (options.version) {
    std::cout << "orv7-sim " << ORV_VERSION << '\n';
    return 0;
  }

  // The signals are taken by sigwait below; blocked before the logger's
  // thread starts, so that it inherits the mask and never gets them. SIGUSR1
  // brings power back after a cut; SIGUSR2 takes the logger off its adapter
  // or puts a new one on.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGUSR1);
  sigaddset(&signals, SIGUSR2);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  TFlash flash;
  try {
    TVirtualLogger logger(options.config, options.verbose ? StderrTrace() : TVirtualLogger::TTrace{});
    std::cout << logger.PortPath() << std::endl;
    if (options.verbose) std::cerr << "orv7-sim: serving on " << logger.PortPath() << "\n";
    int signal = 0;
    while (sigwait(&signals, &signal) == 0 && (signal == SIGUSR1 || signal == SIGUSR2)) {
      if (signal == SIGUSR1) {
        logger.PowerBack();
        if (options.verbose) std::cerr << "orv7-sim: power back (SIGUSR1)\n";
      } else if (logger.On()) {
        logger.TakeOff();
        if (options.verbose) std::cerr << "orv7-sim: logger taken off (SIGUSR2)\n";
      } else {
        logger.PutOn();
        if (options.verbose) std::cerr << "orv7-sim: a new logger put on (SIGUSR2)\n";
      }
    }
    if (options.verbose) std::cerr << "orv7-sim: stopped by signal " << signal << "\n";
    flash = logger.Flash();
  } catch (const std::exception& e) {
    std::cerr << "orv7-sim: " << e.what() << "\n";
    return kExitFailure;
  }

  if (!options.flashOut.empty() && !WriteFlashFile(options.flashOut, flash)) {
    std::cerr << "orv7-sim: cannot write the flash to '" << options.flashOut << "'\n";
    return kExitFailure;
  }
  return 0;
}
