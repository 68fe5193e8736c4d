#pragma once
#include <optional>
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
  bool version = false;
};

// Parses the arguments after the program name into `options`. Returns an
// error text naming the bad argument, or empty when all were understood.
std::string ParseSimOptions(const std::vector<std::string>& args, TSimOptions& options);

// The text of --help.
std::string SimUsage();

// A power cut as --power-cut writes it, N[:PHASE[:C]][+M]; none when the text
// is not one.
std::optional<TPowerCut> ParsePowerCut(const std::string& text);
// The text of `cut` that ParsePowerCut reads back, its phase always named.
std::string PowerCutText(const TPowerCut& cut);

}  // namespace orv::sim
