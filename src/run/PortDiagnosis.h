#pragma once
// What stands between the user and the logger on a port, and what to do about
// it (orv7-update --diagnose): rules over what the system shows of the port
// (config/uPortInspection.h), so that they hold without an adapter at hand.
#include <string>
#include <vector>

#include "config/uPortInspection.h"

namespace orv {

struct TFinding {
  enum class TWeight {
    Fine,      // looked at, and nothing in the way
    Note,      // slows the update, or may matter, but stops none
    Obstacle,  // stands in the way until the user does what its steps say
  };
  TWeight weight = TWeight::Fine;
  std::string text;                // one line; the outside text in it made printable
  std::vector<std::string> steps;  // what to do, a line each
};

struct TDiagnosis {
  std::string port;     // as it was given; empty where no port was looked at
  std::string adapter;  // the adapter's description (DescribeAdapter); empty when not known
  std::vector<TFinding> findings;
};

// The findings on the port that `inspection` looked at. A port that is not
// there gets that alone; a port of no USB adapter (a pseudo-terminal) none
// about drivers, ModemManager or brltty.
TDiagnosis DiagnosePort(const TPortInspection& inspection);

// Where no USB serial adapter is listed and no port was named: that, and
// each USB device there is that brltty's rules take for a braille display.
TDiagnosis DiagnoseWithoutAdapter(const TUsbDevicesInspection& inspection);

// Whether a finding of the diagnosis is an obstacle.
bool StandsInTheWay(const TDiagnosis& diagnosis);

// The word of a finding's weight: "ok", "note", "problem".
const char* WeightWord(TFinding::TWeight weight);

// The port and its adapter on a line, then a line per finding that begins
// with its weight ("ok", "note", "problem") with its steps indented below it,
// then, for a port, a line that sums it up. The port is made printable; each
// line ends with a line feed.
std::string DiagnosisText(const TDiagnosis& diagnosis);

}  // namespace orv
