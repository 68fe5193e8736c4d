#pragma once
#include <string>
#include <vector>

#include "LoggerConfig.h"

namespace orv::sim {

// The command line of orv7-sim.
struct TSimOptions {
  TVirtualLoggerConfig config;
  std::string flashOut;  // empty: the flash is not written out
  bool verbose = false;
  bool help = false;
};

// Parses the arguments after the program name into `options`. Returns an
// error text naming the bad argument, or empty when all were understood.
std::string ParseSimOptions(const std::vector<std::string>& args, TSimOptions& options);

// The text of --help.
std::string SimUsage();

}  // namespace orv::sim
